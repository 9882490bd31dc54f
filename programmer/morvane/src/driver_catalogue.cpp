/*
 * Builds the family table from the driver directory. driverDirectory picks the directory and
 * driverFiles lists the matching files in sorted order. catalogueDrivers then loads each file just
 * long enough to read its version, date and family texts through MOR_GetDriverInfoText, unloads
 * it, and offers the result to the shared family table. The first file that cannot be loaded, or
 * that lacks that entry point, stops the scan with a pending error; files offered before it stay
 * in the table.
 */
#include "driver_catalogue.h"

#include <dirent.h>
#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "family_table.h"
#include "pending_error.h"
#include "platform/dynamic_library.h"
#include "programmer/family_driver.h"

namespace morvane {
namespace {

constexpr const char* kDriverDirectoryVariable = "MORVANE_DRIVER_DIR";
constexpr const char* kDriverPattern = "Drv*.so";
// Longest version or date text, and longest family text, kept; infoText cuts longer texts to these
// lengths.
constexpr size_t kVersionChars = 49; // char[50] in the family table
constexpr size_t kFamilyChars = 19;  // char[20]

// Driver files in name order, so that equal dates resolve the same way on every machine.
std::vector<std::string> driverFiles(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    // A missing or unreadable directory gives an empty list, which catalogueDrivers reports as
    // failure.
    if (!dir) return names;
    while (const dirent* entry = readdir(dir))
        if (fnmatch(kDriverPattern, entry->d_name, 0) == 0) names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string infoText(decltype(&MOR_GetDriverInfoText) getInfo, int32_t kind, size_t maxChars) {
    char text[MOR_INFO_TEXT_SIZE] = {};
    getInfo(kind, text);
    // Forces a terminator in case the driver filled every byte. The zeroed buffer makes a driver
    // that writes nothing give an empty text.
    text[MOR_INFO_TEXT_SIZE - 1] = '\0';
    std::string value(text);
    value.resize(std::min(value.size(), maxChars));
    return value;
}

} // namespace

std::string driverDirectory() {
    const char* configured = std::getenv(kDriverDirectoryVariable);
    if (configured && *configured) {
        std::string directory(configured);
        // Lets file names be appended directly, e.g. "drivers" becomes "drivers/".
        if (directory.back() != '/') directory += '/';
        return directory;
    }
    return platform::DynamicLibrary::moduleDirectory(reinterpret_cast<const void*>(&driverDirectory));
}

bool catalogueDrivers() {
    const std::string directory = driverDirectory();
    const std::vector<std::string> files = driverFiles(directory);
    if (files.empty()) return false;
    for (const std::string& name : files) {
        platform::DynamicLibrary library;
        const std::string path = directory + name;
        auto getInfo =
            library.load(path)
                ? reinterpret_cast<decltype(&MOR_GetDriverInfoText)>(library.symbol("MOR_GetDriverInfoText"))
                : nullptr;
        if (!getInfo) {
            setPendingError("DLL Internal Error", name);
            return false;
        }
        DriverInfo driver;
        driver.fileName = path;
        driver.version = infoText(getInfo, MOR_INFO_VERSION, kVersionChars);
        driver.dateText = infoText(getInfo, MOR_INFO_DATE, kVersionChars);
        driver.date = parseDriverDate(driver.dateText);
        driver.family = infoText(getInfo, MOR_INFO_FAMILY, kFamilyChars);
        // Unloaded before the next file is loaded, so only one driver file is open at a time.
        library.unload();
        familyTable().offer(driver);
    }
    return true;
}

} // namespace morvane
