// The family-driver entry points, forwarded unchanged to the loaded driver (see driver_entries.h).
#include "loaded_driver.h"
#include "morvane.h"

namespace {

// Defaults that also empty an output before the call.
int32_t emptied(char* text, int32_t result) {
    if (text) text[0] = '\0';
    return result;
}

int32_t cleared(int32_t* value, int32_t result) {
    if (value) *value = 0;
    return result;
}

} // namespace

#define MORVANE_DEFINE_FORWARDED(name, parameters, arguments, unreachable)                                   \
    MOR_API int32_t name parameters {                                                                        \
        const int32_t fallback = unreachable;                                                                \
        return morvane::loadedDriver().forward(morvane::DriverEntry::name, fallback, [&](void* entry) {      \
            return reinterpret_cast<decltype(&name)>(entry) arguments;                                       \
        });                                                                                                  \
    }

extern "C" {
MORVANE_FORWARDED_EXPORTS(MORVANE_DEFINE_FORWARDED)
}
