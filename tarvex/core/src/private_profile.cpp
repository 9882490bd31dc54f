/*
 * Reads and rewrites an INI-style profile made of [section] headers and key=value lines, matching
 * section and key names without regard to case. Each lookup reads the whole file again, so nothing
 * is cached between getString and writeString. writeString edits the lines in memory, creates any
 * missing parent folders, writes a sibling file and renames it over the profile.
 */
#include "tarvex/private_profile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace tarvex {
namespace {

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool sameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// A file that cannot be opened reads as no lines. A trailing carriage return is dropped so that
// CRLF files match the same way LF files do.
std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Any trimmed line framed by brackets counts, so "[ Settings ]" gives "Settings" and "[]" gives an
// empty name.
bool isSectionLine(const std::string& line, std::string* name) {
    const std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    if (name) *name = trim(t.substr(1, t.size() - 2));
    return true;
}

// Splits at the first '=', so a value may itself contain '='.
bool splitKeyLine(const std::string& line, std::string* key, std::string* value) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) return false;
    *key = trim(line.substr(0, eq));
    if (value) *value = trim(line.substr(eq + 1));
    return true;
}

// Creates each parent folder in turn and ignores failures such as an existing folder. The search
// starts at 1 so that a leading '/' never yields an empty path. For example, "/h/a/T/T.ini"
// creates "/h", "/h/a" and "/h/a/T", but never the file name itself.
void makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
}

} // namespace

// A non-empty TARVEX_PROFILE wins. Otherwise the folder is XDG_CONFIG_HOME, then HOME plus
// "/.config", then ".", so HOME=/home/u gives "/home/u/.config/Tarvex/Tarvex.ini".
std::string PrivateProfile::defaultPath() {
    if (const char* explicitPath = std::getenv("TARVEX_PROFILE"); explicitPath && *explicitPath)
        return explicitPath;
    std::string folder;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        folder = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::string(home) + "/.config";
    else
        folder = ".";
    return folder + "/Tarvex/Tarvex.ini";
}

std::string PrivateProfile::getString(const std::string& section, const std::string& key,
                                      const std::string& fallback) const {
    // Lines before the first header belong to no section. The first matching key wins.
    bool inSection = false;
    for (const auto& line : readLines(path_)) {
        std::string name, value;
        if (isSectionLine(line, &name)) {
            inSection = sameName(name, section);
        } else if (inSection && splitKeyLine(line, &name, &value) && sameName(name, key)) {
            return value;
        }
    }
    return fallback;
}

bool PrivateProfile::writeString(const std::string& section, const std::string& key,
                                 const std::string& value) {
    std::vector<std::string> lines = readLines(path_);
    const std::string entry = key + "=" + value;
    bool inSection = false;
    std::size_t sectionEnd = std::string::npos; // where a new key of the section goes
    bool written = false;
    // Only the first section with a matching name is searched, because the next header ends it. In
    // ["[S]","A=1","","[T]"] sectionEnd becomes 2, so a new key lands after A=1 and before the
    // blank line.
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        std::string name;
        if (isSectionLine(lines[i], &name)) {
            if (inSection) break;
            inSection = sameName(name, section);
            if (inSection) sectionEnd = i + 1;
        } else if (inSection) {
            if (splitKeyLine(lines[i], &name, nullptr) && sameName(name, key)) {
                lines[i] = name + "=" + value; // the key keeps the spelling it has in the file
                written = true;
            } else if (!trim(lines[i]).empty()) {
                sectionEnd = i + 1;
            }
        }
    }
    if (!written) {
        if (sectionEnd == std::string::npos) {
            // A missing section goes at the end, with one blank line separating it from text
            // above.
            if (!lines.empty() && !trim(lines.back()).empty()) lines.push_back("");
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        } else {
            lines.insert(lines.begin() + static_cast<long>(sectionEnd), entry);
        }
    }
    makeFolders(path_);
    // Written beside and renamed over, so that a crash never leaves half a profile.
    const std::string temporary = path_ + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        // If the temporary file cannot be opened or written, the profile stays untouched.
        if (!out) return false;
        for (const auto& line : lines)
            out << line << '\n';
        out.flush();
        if (!out) return false;
    }
    return std::rename(temporary.c_str(), path_.c_str()) == 0;
}

} // namespace tarvex
