// Morvane's own exports: instruments, the driver catalogue, loading a driver, errors and versions.
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver_catalogue.h"
#include "family_table.h"
#include "loaded_driver.h"
#include "morvane.h"
#include "pending_error.h"
#include "tolvar.h"

namespace {

// Reads Tolvar's last error into a zeroed buffer of Tolvar's fixed size and returns it as text.
std::string tolvarError() {
    char text[TOLVAR_ERROR_TEXT_SIZE] = {};
    TOLVAR_GetError(text);
    return text;
}

} // namespace

extern "C" {

MOR_API int32_t MOR_Init(void) {
    // The table is emptied before anything can fail, so a failed Init leaves no families listed
    // and no drivers in the version text.
    morvane::familyTable().reset();
    std::vector<VxlInstrumentRecord> records(VXL_INSTRUMENT_BUFFER_RECORDS);
    int32_t count = 0;
    if (!TOLVAR_GetDevicesConnected(records.data(), VXL_INSTRUMENT_BUFFER_RECORDS, &count)) {
        morvane::setPendingError("Instrument Error", tolvarError());
        return 0;
    }
    // Zero instruments fails here, before any driver file is looked at.
    if (count == 0) {
        morvane::setPendingError("Instrument Error", "No instruments detected.");
        return 0;
    }
    return morvane::catalogueDrivers() ? 1 : 0;
}

MOR_API int32_t MOR_GetFamilyList(char** list) {
    // A null list is ignored, and the call still reports success.
    if (list) morvane::familyTable().familyList(list);
    return 1;
}

MOR_API int32_t MOR_LoadFamilyDriver(const char* family) {
    morvane::LoadedDriver& driver = morvane::loadedDriver();
    // The old driver is unloaded first, so every failure below leaves none loaded.
    driver.unload();
    // A null family becomes an empty name, which finds no driver file and fails below.
    const std::string name = family ? family : "";
    const std::string file = morvane::familyTable().driverFileOf(name);
    if (file.empty()) {
        morvane::setPendingError("DLL Internal Error", name + " Driver Not Found!");
        return 0;
    }
    if (!driver.load(file)) {
        // The file name in angle brackets tells a file that would not load apart from a family
        // with no driver.
        morvane::setPendingError("DLL Internal Error", "<" + file + "> Driver Not Found!");
        return 0;
    }
    // Forwarded to the new driver; if it lacks this entry point, an error is left pending, but the
    // load still returns 1.
    MOR_InitDelay();
    return 1;
}

MOR_API int32_t MOR_CloseFamilyDriver(void) {
    morvane::loadedDriver().unload();
    return 1;
}

MOR_API int32_t MOR_GetDevicesConnected(const char* /*instrumentType*/, VxlInstrumentRecord* records,
                                        int32_t capacity, int32_t* count) {
    // A negative capacity is passed on as 0 rather than wrapping to a large unsigned value.
    if (!TOLVAR_GetDevicesConnected(records, capacity < 0 ? 0u : uint32_t(capacity), count)) {
        morvane::setPendingError("Instrument Error", tolvarError());
        return 0;
    }
    return 1;
}

MOR_API int32_t MOR_GetErrorMessage(char* text) {
    // Morvane's own pending error comes first and is handed out only once.
    const int length = morvane::takePendingError(text);
    if (length > 0) return length;
    if (text) text[0] = '\0';
    // Only when nothing is pending is the driver asked, quietly, so asking cannot itself leave an
    // error. With no driver, the result is 0 and the text stays empty.
    return morvane::loadedDriver().forwardQuietly(
        morvane::DriverEntry::MOR_GetErrorMessage, 0,
        [text](void* entry) { return reinterpret_cast<decltype(&MOR_GetErrorMessage)>(entry)(text); });
}

MOR_API int32_t MOR_GetVersion(char* text) {
    if (!text) return 1;
    char tolvarVersion[TOLVAR_VERSION_TEXT_SIZE] = {};
    TOLVAR_GetVersion(tolvarVersion);
    std::string version = std::string("Morvane.dll") + "=" + "v. 1.00" + "\r\n" + tolvarVersion +
                          morvane::familyTable().driverVersions();
    // Cut so that the text plus its terminator fit MOR_VERSION_TEXT_SIZE.
    version.resize(std::min<size_t>(version.size(), MOR_VERSION_TEXT_SIZE - 1));
    std::memcpy(text, version.c_str(), version.size() + 1);
    return 1;
}
}
