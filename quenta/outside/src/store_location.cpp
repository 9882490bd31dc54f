#include "outside/store_location.h"

#include <cstdlib>

namespace outside {
namespace {

std::string fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string configFile(const char* overrideVariable, const char* fileName) {
    const std::string chosen = fromEnvironment(overrideVariable);
    if (!chosen.empty()) return chosen;
    std::string folder = fromEnvironment("XDG_CONFIG_HOME");
    if (folder.empty()) {
        const std::string home = fromEnvironment("HOME");
        // With neither XDG_CONFIG_HOME nor HOME set, the result is an empty path.
        if (home.empty()) return {};
        folder = home + "/.config";
    }
    return folder + "/quenta/" + fileName;
}

} // namespace

std::string registryFilePath() {
    return configFile("QUENTA_REGISTRY_FILE", "registry.ini");
}

std::string profileFilePath() {
    return configFile("QUENTA_PROFILE_FILE", "quenta.ini");
}

} // namespace outside
