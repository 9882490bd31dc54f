#pragma once
// The family table: one row per microcontroller family, each with its newest driver file.
#include <array>
#include <mutex>
#include <string>

namespace morvane {

// A calendar date as yyyymmdd, so that later dates compare greater.
using DriverDate = int;
constexpr DriverDate kEarliestDriverDate = 20050101;

// Parses "MM/DD/YY" (two-digit fields at 0, 3 and 6, year counted from 2000); 0 when unusable.
DriverDate parseDriverDate(const std::string& text);

struct DriverInfo {
    std::string fileName; // path the driver is loaded from
    std::string family;
    std::string version;
    DriverDate date = 0;
    std::string dateText;
};

struct FamilyRow {
    std::string family;
    DriverInfo driver; // fileName empty: no driver for this family
    DriverDate date = kEarliestDriverDate;
};

class FamilyTable {
  public:
    static constexpr size_t kRows = 4;

    FamilyTable();
    // Every row back to no driver with the earliest date.
    void reset();
    // The rows of the driver's family take it when it is later than what they hold.
    void offer(const DriverInfo& driver);
    // Driver file of `family` (exact letter case); empty when unknown or without driver.
    std::string driverFileOf(const std::string& family) const;
    // Fills the family names that have a driver and a null pointer; the names live until reset().
    void familyList(char** list);
    // "\r\n<base name><extension>=v. <version>" for each row with a driver.
    std::string driverVersions() const;

  private:
    mutable std::mutex mutex_;
    std::array<FamilyRow, kRows> rows_;
};

FamilyTable& familyTable();

} // namespace morvane
