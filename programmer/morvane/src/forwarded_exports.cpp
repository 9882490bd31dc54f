// The family-driver entry points, forwarded unchanged to the loaded driver.
#include "loaded_driver.h"
#include "morvane.h"

namespace {

template <typename Fn, typename... Args> int32_t forward(const char* name, int32_t fallback, Args... args) {
    return morvane::loadedDriver().forward<Fn>(name, fallback, args...);
}

} // namespace

extern "C" {

MOR_API int32_t MOR_OpenCommunication(int32_t a, int32_t b, int32_t c) {
    return forward<decltype(&MOR_OpenCommunication)>("MOR_OpenCommunication", 0, a, b, c);
}

MOR_API int32_t MOR_CloseCommunication(void) {
    return forward<decltype(&MOR_CloseCommunication)>("MOR_CloseCommunication", 0);
}

MOR_API int32_t MOR_GetDriverInfoText(int32_t kind, char* text) {
    if (text) text[0] = '\0';
    return forward<decltype(&MOR_GetDriverInfoText)>("MOR_GetDriverInfoText", 0, kind, text);
}

MOR_API int32_t MOR_GlobalMemoryPointers(int32_t a, int32_t b, int32_t c) {
    return forward<decltype(&MOR_GlobalMemoryPointers)>("MOR_GlobalMemoryPointers", 0, a, b, c);
}

MOR_API int32_t MOR_OpenSettingsDialogBox(int32_t* result, char* settings) {
    return forward<decltype(&MOR_OpenSettingsDialogBox)>("MOR_OpenSettingsDialogBox", 0, result, settings);
}

MOR_API int32_t MOR_IsSettingsDialogBox(void) {
    return forward<decltype(&MOR_IsSettingsDialogBox)>("MOR_IsSettingsDialogBox", 1);
}

MOR_API int32_t MOR_SetSettings(const char* settings) {
    return forward<decltype(&MOR_SetSettings)>("MOR_SetSettings", 0, settings);
}

MOR_API int32_t MOR_OpenErrorMessageDialogBox(int32_t a, int32_t b, int32_t c) {
    return forward<decltype(&MOR_OpenErrorMessageDialogBox)>("MOR_OpenErrorMessageDialogBox", 0, a, b, c);
}

MOR_API int32_t MOR_GetDeviceList(char** names, const char* instrumentType) {
    return forward<decltype(&MOR_GetDeviceList)>("MOR_GetDeviceList", 0, names, instrumentType);
}

MOR_API int32_t MOR_SelectDevice(int32_t device) {
    return forward<decltype(&MOR_SelectDevice)>("MOR_SelectDevice", 0, device);
}

MOR_API int32_t MOR_GetBufferChecksum(int32_t a, int32_t b, int32_t c) {
    return forward<decltype(&MOR_GetBufferChecksum)>("MOR_GetBufferChecksum", 0, a, b, c);
}

MOR_API int32_t MOR_GetMemorySpaceInfo(int32_t space, uint32_t* info) {
    return forward<decltype(&MOR_GetMemorySpaceInfo)>("MOR_GetMemorySpaceInfo", 0, space, info);
}

MOR_API int32_t MOR_IsReservedAddress(int32_t space, int32_t address) {
    return forward<decltype(&MOR_IsReservedAddress)>("MOR_IsReservedAddress", 0, space, address);
}

MOR_API int32_t MOR_GetAllocBufferAddress(int32_t a, int32_t b) {
    return forward<decltype(&MOR_GetAllocBufferAddress)>("MOR_GetAllocBufferAddress", b, a, b);
}

MOR_API int32_t MOR_GetProgrammingResult(VxlProgrammingResult* result) {
    return forward<decltype(&MOR_GetProgrammingResult)>("MOR_GetProgrammingResult", 0, result);
}

MOR_API int32_t MOR_ReadSTARTButton(int32_t* pressed) {
    if (pressed) *pressed = 0; // what an unreachable driver reports; a driver overwrites it
    return forward<decltype(&MOR_ReadSTARTButton)>("MOR_ReadSTARTButton", 1, pressed);
}

MOR_API int32_t MOR_EnableSTARTButton(int32_t enable) {
    return forward<decltype(&MOR_EnableSTARTButton)>("MOR_EnableSTARTButton", 1, enable);
}

MOR_API int32_t MOR_StartProgramming(int32_t mode) {
    return forward<decltype(&MOR_StartProgramming)>("MOR_StartProgramming", 1, mode);
}

MOR_API int32_t MOR_EndProgramming(void) {
    return forward<decltype(&MOR_EndProgramming)>("MOR_EndProgramming", 1);
}

MOR_API int32_t MOR_BlankCheckMemory(int32_t a, int32_t b, int32_t c, int32_t d) {
    return forward<decltype(&MOR_BlankCheckMemory)>("MOR_BlankCheckMemory", 0, a, b, c, d);
}

MOR_API int32_t MOR_EraseMemory(int32_t a, int32_t b, int32_t c, int32_t d) {
    return forward<decltype(&MOR_EraseMemory)>("MOR_EraseMemory", 0, a, b, c, d);
}

MOR_API int32_t MOR_ProgramMemory(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
    return forward<decltype(&MOR_ProgramMemory)>("MOR_ProgramMemory", 0, a, b, c, d, e);
}

MOR_API int32_t MOR_ReadMemory(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
    return forward<decltype(&MOR_ReadMemory)>("MOR_ReadMemory", 0, a, b, c, d, e);
}

MOR_API int32_t MOR_VerifyMemory(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
    return forward<decltype(&MOR_VerifyMemory)>("MOR_VerifyMemory", 0, a, b, c, d, e);
}

MOR_API int32_t MOR_CustomOperation(int32_t operation) {
    return forward<decltype(&MOR_CustomOperation)>("MOR_CustomOperation", 1, operation);
}

MOR_API int32_t MOR_CheckCodeMemoryProtection(void) {
    return forward<decltype(&MOR_CheckCodeMemoryProtection)>("MOR_CheckCodeMemoryProtection", 0);
}

MOR_API int32_t MOR_MaskReservedOptionBytes(int32_t a) {
    return forward<decltype(&MOR_MaskReservedOptionBytes)>("MOR_MaskReservedOptionBytes", 0, a);
}

MOR_API int32_t MOR_OpenOptionBytesDialogBox(int32_t a) {
    return forward<decltype(&MOR_OpenOptionBytesDialogBox)>("MOR_OpenOptionBytesDialogBox", 0, a);
}

MOR_API int32_t MOR_GetStepsList(int32_t kind, VxlStepPair* list) {
    return forward<decltype(&MOR_GetStepsList)>("MOR_GetStepsList", 0, kind, list);
}

MOR_API int32_t MOR_InitDelay(void) {
    return forward<decltype(&MOR_InitDelay)>("MOR_InitDelay", 0);
}

MOR_API int32_t MOR_SetCallBack(MorCallback callback) {
    return forward<decltype(&MOR_SetCallBack)>("MOR_SetCallBack", 0, callback);
}

MOR_API int32_t MOR_OpenSession(const char* instrumentType, const char* deviceName) {
    return forward<decltype(&MOR_OpenSession)>("MOR_OpenSession", 0, instrumentType, deviceName);
}

MOR_API int32_t MOR_CloseSession(void) {
    return forward<decltype(&MOR_CloseSession)>("MOR_CloseSession", 0);
}

MOR_API int32_t MOR_LoadFileToSession(const char* path, int32_t format, int32_t space, int32_t address) {
    return forward<decltype(&MOR_LoadFileToSession)>("MOR_LoadFileToSession", 0, path, format, space,
                                                     address);
}

MOR_API int32_t MOR_WriteDataToSession(int32_t address, const void* data, int32_t count) {
    return forward<decltype(&MOR_WriteDataToSession)>("MOR_WriteDataToSession", 0, address, data, count);
}

MOR_API int32_t MOR_ReadDataFromSession(int32_t address, void* data, int32_t count) {
    return forward<decltype(&MOR_ReadDataFromSession)>("MOR_ReadDataFromSession", 0, address, data, count);
}

MOR_API int32_t MOR_OpenInstrumentPort(int32_t serialNumber) {
    return forward<decltype(&MOR_OpenInstrumentPort)>("MOR_OpenInstrumentPort", 0, serialNumber);
}

MOR_API int32_t MOR_CloseInstrumentPort(void) {
    return forward<decltype(&MOR_CloseInstrumentPort)>("MOR_CloseInstrumentPort", 0);
}

MOR_API int32_t MOR_ExecDeviceProgramming(const VxlStepPair* steps) {
    return forward<decltype(&MOR_ExecDeviceProgramming)>("MOR_ExecDeviceProgramming", 0, steps);
}

MOR_API int32_t MOR_ReadDeviceMemory(void) {
    return forward<decltype(&MOR_ReadDeviceMemory)>("MOR_ReadDeviceMemory", 0);
}
}
