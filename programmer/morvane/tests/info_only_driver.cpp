// A family driver that exports nothing but its info texts: every other entry point takes Morvane's
// default.
#include <cstdio>

#include "programmer/family_driver.h"

extern "C" MOR_API int32_t MOR_GetDriverInfoText(int32_t kind, char* text) {
    const char* answer = kind == MOR_INFO_VERSION ? "1.00-info"
                         : kind == MOR_INFO_DATE  ? "01/01/26"
                                                  : "HCS12(X)";
    std::snprintf(text, MOR_INFO_TEXT_SIZE, "%s", answer);
    return 1;
}
