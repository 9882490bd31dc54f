#pragma once
// Where Quenta's stores live. Each is a setting: an environment variable names the
// file; without it the file sits in the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config) under "quenta/".
#include <string>

namespace outside {

// QUENTA_REGISTRY_FILE, else <config>/quenta/registry.ini. Empty when no folder is known.
std::string registryFilePath();

// The application's own profile (section "Setup"): QUENTA_PROFILE_FILE,
// else <config>/quenta/quenta.ini. Empty when no folder is known.
std::string profileFilePath();

} // namespace outside
