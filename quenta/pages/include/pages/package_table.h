#pragma once
// The sensor packages that the offset calculation offers, from the registry keys
// "...\Quenta\Package Parameters\Package0", "Package1" ... up to the first key that is missing.
// Each key names a package ("Name") and its geometry in mm ("SEDistance", "InactiveZone").
#include <map>
#include <optional>
#include <string>

namespace quenta {

struct PackageGeometry {
    double seDistance = 0;
    double inactiveZone = 0;
};

class PackageTable {
  public:
    // Reads the packages from the registry store (the configured one when none is named).
    // A later package with the same name replaces the earlier.
    void load(const std::optional<std::string>& registryFile = std::nullopt);
    // By name, in ascending order.
    const std::map<std::string, PackageGeometry>& packages() const { return packages_; }

  private:
    std::map<std::string, PackageGeometry> packages_;
};

} // namespace quenta
