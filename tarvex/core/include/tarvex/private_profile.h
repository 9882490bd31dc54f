#pragma once
// The program's private settings profile: an INI file of sections and string keys, read and
// written one value at a time, as text. Section and key names compare without regard to case.
#include <string>

namespace tarvex {

class PrivateProfile {
  public:
    explicit PrivateProfile(std::string path) : path_(std::move(path)) {}

    // The profile of this user: $TARVEX_PROFILE when set, else Tarvex/Tarvex.ini in the
    // user's configuration folder ($XDG_CONFIG_HOME, or ~/.config).
    static std::string defaultPath();

    // The stored text, or `fallback` when the section or key is missing.
    std::string getString(const std::string& section, const std::string& key,
                          const std::string& fallback = std::string()) const;
    // Stores the text at once (creating the file and its folder when needed). False when the
    // file cannot be written.
    bool writeString(const std::string& section, const std::string& key, const std::string& value);

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

} // namespace tarvex
