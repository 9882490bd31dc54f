/*
 * Reads and replaces the small settings text files. readStoreFile tells a missing file (empty
 * text) apart from one that cannot be read or exceeds 4 MiB (no value). replaceStoreFile creates
 * missing parent folders, then hands the text to ReplacingFile for a temporary-file-and-rename
 * write.
 */
#include "text_file.h"

#include "outside/replacing_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace outside {
namespace {

constexpr std::streamoff kLargestStore = 4 * 1024 * 1024;

// Recurses so that parents are created first. An existing non-folder anywhere on the path makes it
// fail. EEXIST is accepted, so a folder made meanwhile by someone else still counts.
bool makeFolders(const std::string& folder) {
    if (folder.empty()) return true;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const auto slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash))) return false;
    return ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

} // namespace

std::optional<std::string> readStoreFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // ENOTDIR covers a path that runs through a plain file. Both cases read as an empty store.
        if (errno == ENOENT || errno == ENOTDIR) return std::string();
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode) || info.st_size > kLargestStore) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

bool replaceStoreFile(const std::string& path, const std::string& text) {
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (!makeFolders(folder)) return false;
    ReplacingFile file(path);
    // commit() runs only after open() has succeeded. If open() fails, no temporary file exists and
    // the destructor has nothing to delete.
    return file.open() == 0 && file.commit(text) == 0;
}

} // namespace outside
