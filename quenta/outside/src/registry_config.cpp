/*
 * Keeps registry-style keys and values in an INI-style store file, one section per normalised key
 * path. setStorage() selects a key, optionally creating it, and takes a snapshot of the file;
 * getValue() reads that snapshot, while setValue() reloads the file, edits it, writes it back and
 * refreshes the snapshot. Until setStorage() succeeds, reads return their defaults and writes
 * return 0.
 */
#include "outside/registry_config.h"

#include "outside/store_location.h"
#include "text_file.h"

namespace outside {
namespace {

// "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\X" and "HKEY_LOCAL_MACHINE\SOFTWARE\X" name the same key.
std::string normalisedKeyPath(const std::string& path) {
    // Runs of backslashes collapse and ones at either end are dropped, so "\\A\\\\B\\" becomes
    // "A\\B".
    std::string out;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            if (!out.empty()) out += '\\';
            out += path.substr(start, end - start);
        }
        start = end + 1;
    }
    return out;
}

std::optional<IniDocument> loadStore(const std::string& file) {
    if (file.empty()) return std::nullopt;
    const auto text = readStoreFile(file);
    if (!text) return std::nullopt;
    // Normalisation as the section key makes "[\\A\\B]" and "[A\\B]" headers name the same
    // section.
    return IniDocument::parse(*text, normalisedKeyPath);
}

} // namespace

RegistryConfig::RegistryConfig() : RegistryConfig(registryFilePath()) {}

RegistryConfig::RegistryConfig(std::string storeFile) : storeFile_(std::move(storeFile)) {}

int RegistryConfig::setStorage(const std::string& keyPath, int access) {
    // Clearing first means any failure below leaves no key selected.
    selectedKey_.clear();
    snapshot_ = IniDocument();
    const std::string key = normalisedKeyPath(keyPath);
    if (key.empty()) return 0;
    auto document = loadStore(storeFile_);
    if (!document) return 0;
    if (!document->hasSection(key)) {
        if (access != CreateIfMissing) return 0;
        // The header is written with a leading backslash; normalisation still matches it to the
        // key.
        document->addSection("\\" + key);
        // The file is written here only when the key is created.
        if (!replaceStoreFile(storeFile_, document->text())) return 0;
    }
    selectedKey_ = key;
    snapshot_ = std::move(*document);
    return 1;
}

std::string RegistryConfig::getValue(const std::string& name, const std::string& defaultValue) const {
    if (selectedKey_.empty()) return defaultValue;
    // Reads do not reload the file, so values written by others since the last load are not seen.
    return snapshot_.value(selectedKey_, name).value_or(defaultValue);
}

std::string RegistryConfig::getValue(const std::string& name, const char* defaultValue) const {
    return getValue(name, std::string(defaultValue ? defaultValue : ""));
}

int RegistryConfig::getValue(const std::string& name, int defaultValue) const {
    if (selectedKey_.empty()) return defaultValue;
    const auto text = snapshot_.value(selectedKey_, name);
    if (!text) return defaultValue;
    // Text that is not a number gives the default: "abc" gives defaultValue, while "0x10" gives
    // 16.
    return parseStoredNumber(*text).value_or(defaultValue);
}

int RegistryConfig::setValue(const std::string& name, const std::string& value) {
    if (selectedKey_.empty()) return 0;
    // Start from the file as it is now, so that values written by others since the
    // key was selected are kept.
    auto document = loadStore(storeFile_);
    // A missing file or a refused name or value returns 0 and leaves the snapshot as it was.
    if (!document || !document->setValue("\\" + selectedKey_, name, value)) return 0;
    if (!replaceStoreFile(storeFile_, document->text())) return 0;
    snapshot_ = std::move(*document);
    return 1;
}

int RegistryConfig::setValue(const std::string& name, int value) {
    // The number is stored in decimal, which parseStoredNumber reads back.
    return setValue(name, std::to_string(value));
}

} // namespace outside
