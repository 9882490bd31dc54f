// Entry points of the HCS12(X) family driver. The identity (family, date, version) comes from the
// build, so that test builds can make drivers of other dates and families from the same sources.
#include <cstdio>
#include <cstring>
#include <string>

#include "driver_error.h"
#include "instrument_port.h"
#include "programmer/family_driver.h"
#include "programming.h"
#include "session.h"

#ifndef DRV_FAMILY
// These defaults apply only when the build defines no identity of its own.
#define DRV_FAMILY "HCS12(X)"
#endif
#ifndef DRV_DATE
#define DRV_DATE "11/20/26"
#endif
#ifndef DRV_VERSION
#define DRV_VERSION "2.10"
#endif

namespace {

using hcs12::session;
using hcs12::setError;

// Each stub returns 0 after recording which operation was refused, so the caller can read the
// reason through MOR_GetErrorMessage.
int32_t unsupported(const char* operation) {
    setError(std::string(operation) + " is not supported by the " DRV_FAMILY " driver.");
    return 0;
}

// This maps success to 1 and failure to 0, the status every entry point returns.
int32_t result(bool ok) {
    return ok ? 1 : 0;
}

} // namespace

extern "C" {

#ifndef DRV_WITHOUT_INFO_TEXT
// snprintf cuts the value to MOR_INFO_TEXT_SIZE with a terminating null; a null buffer counts as
// failure.
static bool copyInfo(char* text, const char* value) {
    if (!text) return false;
    std::snprintf(text, MOR_INFO_TEXT_SIZE, "%s", value);
    return true;
}

MOR_API int32_t MOR_GetDriverInfoText(int32_t kind, char* text) {
    switch (kind) {
    case MOR_INFO_VERSION:
        return result(copyInfo(text, DRV_VERSION));
    case MOR_INFO_DATE:
        return result(copyInfo(text, DRV_DATE));
    case MOR_INFO_FAMILY:
        return result(copyInfo(text, DRV_FAMILY));
    default:
        // On an unknown kind the caller's buffer is left as an empty string.
        if (text) text[0] = '\0';
        setError("Unknown driver information kind " + std::to_string(kind) + ".");
        return 0;
    }
}
#endif

// This returns the size the text needs, including its null. With a null buffer it only reports the
// size, so a caller can ask first and allocate. setError keeps the text under MOR_ERROR_TEXT_SIZE,
// so at most that many bytes are copied.
MOR_API int32_t MOR_GetErrorMessage(char* text) {
    const std::string& error = hcs12::lastError();
    if (text) std::memcpy(text, error.c_str(), error.size() + 1);
    return int32_t(error.size() + 1);
}

MOR_API int32_t MOR_InitDelay(void) {
    return 1;
}

// names must hold kDeviceCount + 1 pointers. Setting names[0] to null first leaves an empty list
// on every failure. The pointers refer to the driver's own constant names; const_cast only fits
// the signature.
MOR_API int32_t MOR_GetDeviceList(char** names, const char* instrumentType) {
    if (!names) return 0;
    names[0] = nullptr;
    if (!instrumentType || std::strcmp(instrumentType, VXL_INSTRUMENT_TYPE) != 0) {
        setError(std::string("Instrument type \"") + (instrumentType ? instrumentType : "") +
                 "\" is not supported.");
        return 0;
    }
    for (size_t i = 0; i < hcs12::kDeviceCount; ++i)
        names[i] = const_cast<char*>(hcs12::kDevices[i]);
    names[hcs12::kDeviceCount] = nullptr;
    return 1;
}

MOR_API int32_t MOR_OpenSession(const char* instrumentType, const char* deviceName) {
    // Null arguments become empty strings, so open always receives valid strings and reports the
    // error itself.
    return result(session().open(instrumentType ? instrumentType : "", deviceName ? deviceName : ""));
}

MOR_API int32_t MOR_CloseSession(void) {
    session().close();
    return 1;
}

MOR_API int32_t MOR_SelectDevice(int32_t device) {
    // The range is checked before kDevices is indexed; a negative number is refused before the
    // size_t cast could turn it large.
    if (device < 0 || size_t(device) >= hcs12::kDeviceCount) {
        setError("No device number " + std::to_string(device) + ".");
        return 0;
    }
    // Selecting by number opens a session for this driver's instrument type and the chosen device
    // name.
    return result(session().open(VXL_INSTRUMENT_TYPE, hcs12::kDevices[device]));
}

#ifndef DRV_WITHOUT_SETTINGS
MOR_API int32_t MOR_SetSettings(const char* settings) {
    return result(session().setSettings(settings ? settings : ""));
}
#endif

MOR_API int32_t MOR_IsSettingsDialogBox(void) {
    return 0;
}

MOR_API int32_t MOR_OpenSettingsDialogBox(int32_t* dialogResult, char* /*settings*/) {
    // The dialog result is set to 0 before the refusal, so the caller never reads an unset value.
    if (dialogResult) *dialogResult = 0;
    return unsupported("A settings dialog");
}

MOR_API int32_t MOR_LoadFileToSession(const char* path, int32_t format, int32_t space, int32_t address) {
    // A null path is refused rather than passed to loadFile.
    if (!path) return unsupported("Loading without a file name");
    return result(session().loadFile(path, format, space, address));
}

MOR_API int32_t MOR_WriteDataToSession(int32_t address, const void* data, int32_t count) {
    return result(session().write(address, static_cast<const uint8_t*>(data), count));
}

MOR_API int32_t MOR_ReadDataFromSession(int32_t address, void* data, int32_t count) {
    return result(session().read(address, static_cast<uint8_t*>(data), count));
}

// Only space 0 exists. info receives the first and last flash address, the flash size and the
// erased value, with any further words of MOR_MEMORY_SPACE_INFO_WORDS zero, so the caller must
// provide that many words.
MOR_API int32_t MOR_GetMemorySpaceInfo(int32_t space, uint32_t* info) {
    if (!info) return 0;
    if (space != 0) {
        setError("Memory space " + std::to_string(space) + " does not exist on this device.");
        return 0;
    }
    const uint32_t words[MOR_MEMORY_SPACE_INFO_WORDS] = {hcs12::kFlashFirst, hcs12::kFlashLast,
                                                         hcs12::kFlashSize, hcs12::kErasedValue};
    std::memcpy(info, words, sizeof words);
    return 1;
}

MOR_API int32_t MOR_IsReservedAddress(int32_t space, int32_t address) {
    // The bounds are inclusive, and no address outside space 0 is reserved.
    return result(space == 0 && address >= int32_t(hcs12::kReservedFirst) &&
                  address <= int32_t(hcs12::kReservedLast));
}

MOR_API int32_t MOR_GetStepsList(int32_t kind, VxlStepPair* list) {
    if (!list) return 0;
    if (kind != VXL_STEP_LIST_DEFAULT) {
        setError("Unknown step list kind " + std::to_string(kind) + ".");
        return 0;
    }
    // The whole VXL_STEP_LIST_CAPACITY table is copied, so list must hold that many pairs.
    VxlStepPair steps[VXL_STEP_LIST_CAPACITY];
    hcs12::defaultSteps(steps);
    std::memcpy(list, steps, sizeof steps);
    return 1;
}

MOR_API int32_t MOR_SetCallBack(MorCallback callback) {
    session().setCallback(callback);
    return 1;
}

MOR_API int32_t MOR_OpenInstrumentPort(int32_t serialNumber) {
    return result(hcs12::InstrumentPort::open(serialNumber));
}
MOR_API int32_t MOR_CloseInstrumentPort(void) {
    return result(hcs12::InstrumentPort::close());
}

MOR_API int32_t MOR_EnableSTARTButton(int32_t enable) {
    // current() has already set the error when this thread has no port, so 0 is returned without
    // another message.
    hcs12::InstrumentPort* port = hcs12::InstrumentPort::current();
    if (!port) return 0;
    if (!port->enableButton(enable != 0).ok()) {
        setError("The instrument does not answer the START button request.");
        return 0;
    }
    return 1;
}

MOR_API int32_t MOR_ReadSTARTButton(int32_t* pressed) {
    // pressed is cleared first, so every failure path leaves it 0. A nonzero first payload byte
    // means pressed.
    if (pressed) *pressed = 0;
    hcs12::InstrumentPort* port = hcs12::InstrumentPort::current();
    if (!port || !pressed) return 0;
    const hcs12::CommandResult reply = port->readButton();
    if (!reply.ok() || reply.payload.empty()) {
        setError("The instrument does not answer the START button request.");
        return 0;
    }
    *pressed = reply.payload[0] ? 1 : 0;
    return 1;
}

MOR_API int32_t MOR_StartProgramming(int32_t mode) {
    return result(hcs12::startProgramming(mode));
}
MOR_API int32_t MOR_EndProgramming(void) {
    return result(hcs12::endProgramming());
}
MOR_API int32_t MOR_ExecDeviceProgramming(const VxlStepPair* steps) {
    return result(hcs12::execDeviceProgramming(steps));
}
MOR_API int32_t MOR_ReadDeviceMemory(void) {
    return result(hcs12::readDeviceMemory());
}
MOR_API int32_t MOR_GetProgrammingResult(VxlProgrammingResult* programmingResult) {
    // The result is the one stored by this thread's last programming or read run.
    return result(hcs12::programmingResult(programmingResult));
}

MOR_API int32_t MOR_CheckCodeMemoryProtection(void) {
    return 0;
} // 0: the flash is not protected
MOR_API int32_t MOR_GetAllocBufferAddress(int32_t /*a*/, int32_t b) {
    // This returns its second argument unchanged.
    return b;
}
MOR_API int32_t MOR_CustomOperation(int32_t /*operation*/) {
    return 1;
} // no custom operations: nothing to do

// Operations that work on raw addresses and dialogs: this driver works through sessions and steps.
MOR_API int32_t MOR_OpenCommunication(int32_t, int32_t, int32_t) {
    return unsupported("MOR_OpenCommunication");
}
MOR_API int32_t MOR_CloseCommunication(void) {
    return unsupported("MOR_CloseCommunication");
}
MOR_API int32_t MOR_GlobalMemoryPointers(int32_t, int32_t, int32_t) {
    return unsupported("MOR_GlobalMemoryPointers");
}
MOR_API int32_t MOR_OpenErrorMessageDialogBox(int32_t, int32_t, int32_t) {
    return unsupported("MOR_OpenErrorMessageDialogBox");
}
MOR_API int32_t MOR_GetBufferChecksum(int32_t, int32_t, int32_t) {
    return unsupported("MOR_GetBufferChecksum");
}
MOR_API int32_t MOR_BlankCheckMemory(int32_t, int32_t, int32_t, int32_t) {
    return unsupported("MOR_BlankCheckMemory");
}
MOR_API int32_t MOR_EraseMemory(int32_t, int32_t, int32_t, int32_t) {
    return unsupported("MOR_EraseMemory");
}
MOR_API int32_t MOR_ProgramMemory(int32_t, int32_t, int32_t, int32_t, int32_t) {
    return unsupported("MOR_ProgramMemory");
}
MOR_API int32_t MOR_ReadMemory(int32_t, int32_t, int32_t, int32_t, int32_t) {
    return unsupported("MOR_ReadMemory");
}
MOR_API int32_t MOR_VerifyMemory(int32_t, int32_t, int32_t, int32_t, int32_t) {
    return unsupported("MOR_VerifyMemory");
}
MOR_API int32_t MOR_MaskReservedOptionBytes(int32_t) {
    return unsupported("MOR_MaskReservedOptionBytes");
}
MOR_API int32_t MOR_OpenOptionBytesDialogBox(int32_t) {
    return unsupported("MOR_OpenOptionBytesDialogBox");
}
}
