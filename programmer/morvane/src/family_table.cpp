/*
 * Keeps one row per known family, each holding the newest driver offered for it, behind a mutex
 * shared by every method. reset returns each row to no driver and the earliest date. offer
 * replaces a row only for a matching family and a strictly later date. driverFileOf, familyList
 * and driverVersions read the rows. Dates are compared as yyyymmdd integers from parseDriverDate.
 */
#include "family_table.h"

#include <cctype>

namespace morvane {
namespace {

const char* const kFamilies[FamilyTable::kRows] = {"HC08", "HCS08", "HCS12(X)", "RS08"};

bool twoDigits(const std::string& text, size_t at, int& value) {
    if (text.size() < at + 2 || !std::isdigit(static_cast<unsigned char>(text[at])) ||
        !std::isdigit(static_cast<unsigned char>(text[at + 1])))
        return false;
    value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

} // namespace

DriverDate parseDriverDate(const std::string& text) {
    int month = 0, day = 0, year = 0;
    // Expects "MM/DD/YY", with the characters at positions 2 and 5 not checked. For example
    // "03/15/07" gives 2007*10000 + 3*100 + 15 = 20070315, and malformed text gives 0.
    if (!twoDigits(text, 0, month) || !twoDigits(text, 3, day) || !twoDigits(text, 6, year)) return 0;
    if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
    return (2000 + year) * 10000 + month * 100 + day;
}

FamilyTable::FamilyTable() {
    reset();
}

void FamilyTable::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < kRows; ++i)
        rows_[i] = FamilyRow{kFamilies[i], {}, kEarliestDriverDate};
}

void FamilyTable::offer(const DriverInfo& driver) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& row : rows_) {
        // Offers for a family with no row are ignored. On equal dates the first offer stays, which
        // is the earlier file name in catalogue order.
        if (row.family != driver.family || driver.date <= row.date) continue;
        row.driver = driver;
        row.date = driver.date;
    }
}

std::string FamilyTable::driverFileOf(const std::string& family) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& row : rows_)
        if (row.family == family) return row.driver.fileName;
    return {};
}

void FamilyTable::familyList(char** list) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& row : rows_)
        if (!row.driver.fileName.empty()) *list++ = row.family.data();
    *list = nullptr;
}

std::string FamilyTable::driverVersions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (const auto& row : rows_) {
        if (row.driver.fileName.empty()) continue;
        const std::string& path = row.driver.fileName;
        const auto slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const auto dot = name.rfind('.');
        const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
        // Drops the directory: a row for "/x/DrvHC08.so" with version "1.2" adds
        // "\r\nDrvHC08.so=v. 1.2".
        text += "\r\n" + base + extension + "=v. " + row.driver.version;
    }
    return text;
}

FamilyTable& familyTable() {
    static FamilyTable table;
    return table;
}

} // namespace morvane
