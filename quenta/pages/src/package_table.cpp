/*
 * Fills a name-to-geometry map from numbered registry keys, taken from the given registry file
 * when one is passed and otherwise from the default store. The walk stops at the first index whose
 * key cannot be opened.
 */
#include "pages/package_table.h"

#include "outside/platform.h"
#include "outside/registry_config.h"

namespace quenta {
namespace {

const char* const kPackageKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta\\Package Parameters\\Package";
// Far more than any site keeps; it only bounds the walk over the keys.
constexpr int kMostPackages = 10000;

} // namespace

void PackageTable::load(const std::optional<std::string>& registryFile) {
    packages_.clear();
    for (int n = 0; n < kMostPackages; ++n) {
        outside::RegistryConfig config =
            registryFile ? outside::RegistryConfig(*registryFile) : outside::RegistryConfig();
        // The index is appended straight to the key, as in …Package0 and …Package1. Indices must
        // have no gaps, since a missing one ends the walk; a duplicate Name keeps the last
        // geometry read.
        if (config.setStorage(kPackageKey + std::to_string(n), 0) != 1) break;
        const auto& platform = outside::Platform::instance();
        PackageGeometry geometry;
        geometry.seDistance = platform.intlAtof(config.getValue("SEDistance", ""));
        geometry.inactiveZone = platform.intlAtof(config.getValue("InactiveZone", ""));
        packages_[config.getValue("Name", "")] = geometry;
    }
}

} // namespace quenta
