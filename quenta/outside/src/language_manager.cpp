/*
 * Loads numbered interface strings from per-language module files named from the install folder,
 * the lowercased application name and a language code, with English as the fallback. init()
 * records which modules exist, and loadLanguage() reads the chosen module and the English one,
 * drops translations whose printf arguments differ from English, then swaps both maps in under the
 * mutex. getString() looks in the chosen map and then in English. The singleton also keeps a help
 * file per language and opens it through an injected DocumentOpener; all shared state is guarded
 * by mutex_.
 */
#include "outside/language_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>

namespace outside {
namespace {

bool isLanguageCode(int code) {
    return std::find(std::begin(LanguageManager::kLanguageCodes), std::end(LanguageManager::kLanguageCodes),
                     code) != std::end(LanguageManager::kLanguageCodes);
}

std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'n')
            out += '\n';
        else if (next == 't')
            out += '\t';
        else if (next == '\\')
            out += '\\';
        else
            out += std::string("\\") + next;
    }
    return out;
}

std::string lowered(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool fileExists(const std::string& path) {
    struct stat info {};
    // Only regular files count, so a directory with the module's name does not.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

bool readLanguageModule(const std::string& path, std::map<int, std::string>& texts) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto equals = line.find('=');
        // Comment lines, lines without '=', empty numbers and numbers longer than five characters
        // are skipped; the length cap keeps stoi from overflowing.
        if (line.empty() || line[0] == '#' || equals == 0 || equals == std::string::npos || equals > 5)
            continue;
        const std::string number = line.substr(0, equals);
        if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        // A repeated number replaces the earlier text; the text itself is not trimmed.
        texts[std::stoi(number)] = unescaped(line.substr(equals + 1));
    }
    // Reaching the end of the file is success; only a stream read error fails.
    return !in.bad();
}

// The signature lists each argument's length and conversion, so "%-5.2f of %ld%%" gives "f,ld" and
// translations can be compared for argument compatibility.
std::string formatSignature(const std::string& text) {
    std::string signature;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        // Flags, width and precision do not change the argument; length and conversion do.
        std::size_t j = i + 1;
        while (j < text.size() && std::string("-+ #0123456789.*").find(text[j]) != std::string::npos)
            ++j;
        std::string conversion;
        while (j < text.size() && std::string("hlLqjzt").find(text[j]) != std::string::npos)
            conversion += text[j++];
        if (j < text.size()) conversion += text[j];
        // A star within this specifier marks an extra int argument, so "%*d" gives "*d".
        if (text.find('*', i) < j) conversion = "*" + conversion; // a star takes an int argument
        if (!signature.empty()) signature += ',';
        signature += conversion;
        i = j;
    }
    return signature;
}

LanguageManager& LanguageManager::instance() {
    static LanguageManager manager;
    return manager;
}

int LanguageManager::init(const std::string& installPath, const std::string& applicationName) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The install path may end in either separator, as a Windows-style setting would.
    std::string folder = installPath;
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    installFolder_ = folder + "/";
    // An install path "/opt/app\\" with application "Demo" gives the stem
    // "/opt/app/languages/demo_".
    moduleStem_ = installFolder_ + "languages/" + lowered(applicationName) + "_";
    available_ = 0;
    for (const int code : kLanguageCodes)
        if (fileExists(moduleStem_ + std::to_string(code) + ".lang")) available_ |= code;
    // Returns 1 when at least one module exists.
    return available_ != 0 ? 1 : 0;
}

std::string LanguageManager::moduleFile(int code) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return moduleStem_.empty() ? std::string() : moduleStem_ + std::to_string(code) + ".lang";
}

int LanguageManager::loadLanguage(int code) {
    // moduleFile() takes mutex_ itself, so it is called before the lock is held; it is empty
    // before init() and after shutDown().
    if (!isLanguageCode(code) || moduleFile(code).empty()) return 0;
    std::map<int, std::string> chosen;
    // A missing or empty module fails and leaves the current language untouched.
    if (!readLanguageModule(moduleFile(code), chosen) || chosen.empty()) return 0;
    std::map<int, std::string> english;
    if (code == English)
        english = chosen;
    else
        readLanguageModule(moduleFile(English), english);

    // If English cannot be read, nothing is filtered and there is no fallback.
    if (!english.empty()) {
        for (auto it = chosen.begin(); it != chosen.end();) {
            const auto reference = english.find(it->first);
            const bool differs = reference != english.end() &&
                                 formatSignature(reference->second) != formatSignature(it->second);
            // A string whose arguments differ from English is dropped, so getString() serves the
            // English text for that number; strings absent from English are kept.
            it = differs ? chosen.erase(it) : std::next(it);
        }
    }
    // The files are read without the lock; it is taken only to swap the new maps in.
    std::lock_guard<std::mutex> lock(mutex_);
    texts_ = std::move(chosen);
    fallback_ = std::move(english);
    current_ = code;
    return 1;
}

int LanguageManager::getAvailLanguages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return available_;
}

int LanguageManager::getCurrentLanguage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

std::string LanguageManager::getString(int number) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto it = texts_.find(number); it != texts_.end()) return it->second;
    if (const auto it = fallback_.find(number); it != fallback_.end()) return it->second;
    return {};
}

bool LanguageManager::hasString(int number) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_.count(number) != 0 || fallback_.count(number) != 0;
}

void LanguageManager::setHelpFile(int code, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    helpFiles_[code] = path;
}

void LanguageManager::setDocumentOpener(DocumentOpener opener) {
    std::lock_guard<std::mutex> lock(mutex_);
    opener_ = std::move(opener);
}

std::string LanguageManager::resolvedHelpPath(const std::string& path) const {
    // Relative help paths are joined to the install folder; paths starting with '/' are used as
    // they are.
    if (path.empty() || path[0] == '/' || installFolder_.empty()) return path;
    return installFolder_ + path;
}

int LanguageManager::displayHelpFile(int code, int& error) const {
    error = 0;
    std::string path;
    DocumentOpener opener;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = helpFiles_.find(code);
        if (it == helpFiles_.end() || it->second.empty()) return NoHelpFile;
        path = resolvedHelpPath(it->second);
        // The path and opener are copied under the lock and used after it is released, so an
        // opener that calls back into the manager does not deadlock.
        opener = opener_;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = errno;
        // Checks run in order: no file registered, file missing with errno in error, no opener
        // set, then the opener's own result.
        return HelpFileMissing;
    }
    if (!opener) return NoViewer;
    return opener(path, error) ? HelpShown : ViewerFailed;
}

void LanguageManager::shutDown() {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.clear();
    fallback_.clear();
    helpFiles_.clear();
    current_ = 0;
    available_ = 0;
    installFolder_.clear();
    // The document opener is kept, so it survives a shutDown() and a later init().
    moduleStem_.clear();
}

} // namespace outside
