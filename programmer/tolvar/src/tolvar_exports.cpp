/*
 * The three C exports: device discovery on the process's bus, and copies of the error and version
 * texts.
 */
#include <cstdio>
#include <cstring>

#include "device_discovery.h"
#include "error_text.h"
#include "tolvar.h"

extern "C" {

TOLVAR_API int32_t TOLVAR_GetDevicesConnected(VxlInstrumentRecord* records, uint32_t capacity,
                                              int32_t* count) {
    // Missing arguments fail without touching the error text.
    if (!records || !count) return 0;
    std::string error;
    instrument_bus::Bus* bus = instrument_bus::processBus(error);
    return tolvar::discoverInstruments(bus, error, records, capacity, *count) ? 1 : 0;
}

TOLVAR_API int32_t TOLVAR_GetError(char* text) {
    const std::string error = tolvar::currentError();
    if (text) std::memcpy(text, error.c_str(), error.size() + 1);
    // The length is returned even for a null buffer, so a caller can size one first.
    return static_cast<int32_t>(error.size() + 1);
}

TOLVAR_API int32_t TOLVAR_GetVersion(char* text) {
    if (text) std::snprintf(text, TOLVAR_VERSION_TEXT_SIZE, "%s=%s", "Tolvar.dll", "v. 1.02");
    return 1;
}
}
