/*
 * Lists every forwarded entry point once, as an X-macro table, and expands it twice: into the
 * DriverEntry enumeration and into the kDriverEntryNames array of symbol names. Both expansions
 * use only the first column, in table order, so an entry's enumerator value is its index in the
 * names array. The fallback column is an expression over the row's own parameters, such as b for
 * MOR_GetAllocBufferAddress or emptied(text, 0) for MOR_GetDriverInfoText. MOR_GetErrorMessage is
 * appended after the table in both expansions, so it is looked up in a driver like the others but
 * is not part of the forwarded table.
 */
#pragma once
// The family-driver entry points that Morvane forwards, as one table.
#include <array>
#include <cstddef>

#include "programmer/family_driver.h"

// One row per entry point that Morvane forwards unchanged to the loaded family driver:
//   X(name, parameters, arguments passed on, result when no driver is loaded or it lacks the entry point)
// The result is worked out before the call, so a default that empties an output (emptied, cleared)
// empties it on every call, and a driver that answers fills it.
// clang-format off
#define MORVANE_FORWARDED_EXPORTS(X)                                                                         \
    X(MOR_OpenCommunication,         (int32_t a, int32_t b, int32_t c), (a, b, c), 0)                        \
    X(MOR_CloseCommunication,        (void), (), 0)                                                          \
    X(MOR_GetDriverInfoText,         (int32_t kind, char* text), (kind, text), emptied(text, 0))             \
    X(MOR_GlobalMemoryPointers,      (int32_t a, int32_t b, int32_t c), (a, b, c), 0)                        \
    X(MOR_OpenSettingsDialogBox,     (int32_t* result, char* settings), (result, settings), 0)               \
    X(MOR_IsSettingsDialogBox,       (void), (), 1)                                                          \
    X(MOR_SetSettings,               (const char* settings), (settings), 0)                                  \
    X(MOR_OpenErrorMessageDialogBox, (int32_t a, int32_t b, int32_t c), (a, b, c), 0)                        \
    X(MOR_GetDeviceList,             (char** names, const char* type), (names, type), 0)                     \
    X(MOR_SelectDevice,              (int32_t device), (device), 0)                                          \
    X(MOR_GetBufferChecksum,         (int32_t a, int32_t b, int32_t c), (a, b, c), 0)                        \
    X(MOR_GetMemorySpaceInfo,        (int32_t space, uint32_t* info), (space, info), 0)                      \
    X(MOR_IsReservedAddress,         (int32_t space, int32_t address), (space, address), 0)                  \
    X(MOR_GetAllocBufferAddress,     (int32_t a, int32_t b), (a, b), b)                                      \
    X(MOR_GetProgrammingResult,      (VxlProgrammingResult* result), (result), 0)                            \
    X(MOR_ReadSTARTButton,           (int32_t* pressed), (pressed), cleared(pressed, 1))                     \
    X(MOR_EnableSTARTButton,         (int32_t enable), (enable), 1)                                          \
    X(MOR_StartProgramming,          (int32_t mode), (mode), 1)                                              \
    X(MOR_EndProgramming,            (void), (), 1)                                                          \
    X(MOR_BlankCheckMemory,          (int32_t a, int32_t b, int32_t c, int32_t d), (a, b, c, d), 0)          \
    X(MOR_EraseMemory,               (int32_t a, int32_t b, int32_t c, int32_t d), (a, b, c, d), 0)          \
    X(MOR_ProgramMemory,             (int32_t a, int32_t b, int32_t c, int32_t d, int32_t e),                \
                                     (a, b, c, d, e), 0)                                                     \
    X(MOR_ReadMemory,                (int32_t a, int32_t b, int32_t c, int32_t d, int32_t e),                \
                                     (a, b, c, d, e), 0)                                                     \
    X(MOR_VerifyMemory,              (int32_t a, int32_t b, int32_t c, int32_t d, int32_t e),                \
                                     (a, b, c, d, e), 0)                                                     \
    X(MOR_CustomOperation,           (int32_t operation), (operation), 1)                                    \
    X(MOR_CheckCodeMemoryProtection, (void), (), 0)                                                          \
    X(MOR_MaskReservedOptionBytes,   (int32_t a), (a), 0)                                                    \
    X(MOR_OpenOptionBytesDialogBox,  (int32_t a), (a), 0)                                                    \
    X(MOR_GetStepsList,              (int32_t kind, VxlStepPair* list), (kind, list), 0)                     \
    X(MOR_InitDelay,                 (void), (), 0)                                                          \
    X(MOR_SetCallBack,               (MorCallback callback), (callback), 0)                                  \
    X(MOR_OpenSession,               (const char* type, const char* device), (type, device), 0)              \
    X(MOR_CloseSession,              (void), (), 0)                                                          \
    X(MOR_LoadFileToSession,         (const char* path, int32_t format, int32_t space, int32_t address),     \
                                     (path, format, space, address), 0)                                      \
    X(MOR_WriteDataToSession,        (int32_t address, const void* data, int32_t count),                     \
                                     (address, data, count), 0)                                              \
    X(MOR_ReadDataFromSession,       (int32_t address, void* data, int32_t count),                           \
                                     (address, data, count), 0)                                              \
    X(MOR_OpenInstrumentPort,        (int32_t serialNumber), (serialNumber), 0)                              \
    X(MOR_CloseInstrumentPort,       (void), (), 0)                                                          \
    X(MOR_ExecDeviceProgramming,     (const VxlStepPair* steps), (steps), 0)                                 \
    X(MOR_ReadDeviceMemory,          (void), (), 0)
// clang-format on

namespace morvane {

// Every entry point looked up in a driver when it is loaded: the forwarded ones, and the driver's
// error text, which MOR_GetErrorMessage asks for when Morvane has no error of its own.
enum class DriverEntry : size_t {
// Each row becomes one enumerator, and the other three columns are dropped. The enumerators are
// scoped, so they do not clash with the functions of the same names declared in family_driver.h.
#define MORVANE_ENTRY_ID(name, parameters, arguments, unreachable) name,
    MORVANE_FORWARDED_EXPORTS(MORVANE_ENTRY_ID)
#undef MORVANE_ENTRY_ID
        MOR_GetErrorMessage,
    // Count sits one past the last entry: the table has 40 rows, MOR_GetErrorMessage is 40, so
    // Count is 41 and sizes the names array.
    Count
};

constexpr size_t kDriverEntryCount = static_cast<size_t>(DriverEntry::Count);

// Stringizes the same first column in the same order, so kDriverEntryNames[i] is the symbol for
// enumerator i. The trailing "MOR_GetErrorMessage" must stay in step with its enumerator. Fewer
// initializers than 41 compile without error and leave the tail null.
constexpr std::array<const char*, kDriverEntryCount> kDriverEntryNames = {
#define MORVANE_ENTRY_NAME(name, parameters, arguments, unreachable) #name,
    MORVANE_FORWARDED_EXPORTS(MORVANE_ENTRY_NAME)
#undef MORVANE_ENTRY_NAME
        "MOR_GetErrorMessage",
};

// Indexes with no bounds check, so DriverEntry::Count (41) is not a valid argument.
inline const char* nameOf(DriverEntry entry) {
    return kDriverEntryNames[static_cast<size_t>(entry)];
}

} // namespace morvane
