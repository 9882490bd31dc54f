/*
 * Replaces a file's contents so that readers see either the old or the new text. open() resolves
 * the path through any symbolic link, checks the existing target, and creates a uniquely named
 * temporary file beside it. commit() writes the text, flushes it to disk, closes it and renames it
 * over the target. discard() closes and deletes a temporary file that was never committed; open()
 * and the destructor both call it. While a replacement is open and uncommitted, fd_ and temporary_
 * are both set, and commit() and discard() leave them cleared.
 */
#include "outside/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace outside {
namespace {

// Loops because write may accept fewer bytes than asked. An interrupted call is retried, and a
// zero-byte write is reported as EIO so the loop cannot spin. Returns 0 or an errno value.
int writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {}

ReplacingFile::~ReplacingFile() {
    discard();
}

int ReplacingFile::open() {
    discard();
    // A link to a file elsewhere stays a link: the file behind it is replaced.
    std::string target = path_;
    if (char* resolved = ::realpath(path_.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode)) return EISDIR;
        // Only whether it may be written is asked (not opened: a pipe would block the caller).
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    }
    // mkstemp fills in the six X characters in place, so it needs a writable buffer. Keeping the
    // temporary file in the target's own folder keeps the later rename inside one file system.
    std::string temporary = target + ".XXXXXX";
    fd_ = ::mkstemp(temporary.data());
    if (fd_ < 0) return errno;
    temporary_ = temporary;
    target_ = target;
    ::fchmod(fd_, exists ? (existing.st_mode & 07777) : 0644);
    return 0;
}

int ReplacingFile::commit(const std::string& text) {
    if (fd_ < 0) return EBADF;
    int error = writeAll(fd_, text);
    if (error == 0 && ::fsync(fd_) != 0) error = errno;
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    // The rename runs only if every earlier step succeeded. On any error the temporary file is
    // deleted, so no partial copy is left beside the target.
    if (error == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary_.c_str());
    temporary_.clear();
    return error;
}

void ReplacingFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

} // namespace outside
