#pragma once
// Whole-file reading and atomic replacement of the small text stores.
#include <optional>
#include <string>

namespace outside {

// The file's text; an empty text when it does not exist; none when it exists
// but cannot be read or is unreasonably large for a settings file.
std::optional<std::string> readStoreFile(const std::string& path);

// Replaces the file through a temporary file in the same folder and a rename, so that
// a reader sees the old or the new text, never half of one. Creates missing folders.
bool replaceStoreFile(const std::string& path, const std::string& text);

} // namespace outside
