#pragma once
// Quenta's registry: keys named by their full path, e.g.
//   "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta\\Firmware Rev Bounds",
// kept as the sections of an INI-style text file that an administrator may edit:
//
//   [\HKEY_LOCAL_MACHINE\SOFTWARE\Norvik\Quenta\Firmware Rev Bounds]
//   Type0Low=0x10
//   Type0High=0x1F
//
// Key paths and value names compare without regard to case, as in a registry;
// repeated or leading backslashes in a path do not matter. Numbers are decimal or
// "0x" hexadecimal (a DWORD: values up to 0xFFFFFFFF read as their 32-bit pattern).
// A value that is missing or cannot be read as asked gives the caller's default.
//
// One local object per use: setStorage takes a snapshot of the file; getValue reads
// the snapshot; setValue rewrites the file at once (atomically, keeping comments).
#include <string>

#include "outside/ini_document.h"

namespace outside {

class RegistryConfig {
  public:
    // How setStorage treats a key that is not in the store.
    enum Access {
        OpenExisting = 0,    // the key must exist (it may hold no values yet)
        CreateIfMissing = 1, // the key is added to the store
    };

    // Uses the store named by registryFilePath() (store_location.h).
    RegistryConfig();
    // Uses the given file; an empty path is a store that holds nothing and takes nothing.
    explicit RegistryConfig(std::string storeFile);

    // Selects the key. Returns 1 when it exists (or was created), else 0; until it
    // returns 1, getValue gives defaults and setValue fails.
    int setStorage(const std::string& keyPath, int access);

    // The value of the selected key, or the default when there is none or it is malformed.
    std::string getValue(const std::string& name, const std::string& defaultValue) const;
    std::string getValue(const std::string& name, const char* defaultValue) const;
    int getValue(const std::string& name, int defaultValue) const;

    // Writes a value into the selected key. Returns 1 on success, 0 when no key is
    // selected, the name or value cannot be stored (line breaks, '=' or '[' in a name),
    // or the file cannot be written.
    int setValue(const std::string& name, const std::string& value);
    int setValue(const std::string& name, int value);

    const std::string& storeFile() const { return storeFile_; }

  private:
    std::string storeFile_;
    std::string selectedKey_; // empty while none is selected
    IniDocument snapshot_;
};

} // namespace outside
