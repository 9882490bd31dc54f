/* The family-driver interface: the MOR_ entry points that a family driver ("Drv*.so") exports and
 * that Morvane forwards unchanged, with the same names and arguments. Results are 1 for success and
 * 0 for failure unless stated; after a failure MOR_GetErrorMessage gives the text.
 *
 * Instrument port, programming mode and result belong to the calling thread: after
 * MOR_OpenInstrumentPort a thread's calls use the instrument it opened, so several threads can
 * program their instruments at the same time. Session data (device, settings, buffer, callback)
 * is shared by all threads.
 */
#ifndef PROGRAMMER_FAMILY_DRIVER_H
#define PROGRAMMER_FAMILY_DRIVER_H

#include <stdint.h>

#include "programmer/vexel_records.h"

#define MOR_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

MOR_API int32_t MOR_OpenCommunication(int32_t a, int32_t b, int32_t c);
MOR_API int32_t MOR_CloseCommunication(void);
/* kind MOR_INFO_VERSION, MOR_INFO_DATE or MOR_INFO_FAMILY; writes at most MOR_INFO_TEXT_SIZE bytes. */
MOR_API int32_t MOR_GetDriverInfoText(int32_t kind, char* text);
MOR_API int32_t MOR_GlobalMemoryPointers(int32_t a, int32_t b, int32_t c);
MOR_API int32_t MOR_OpenSettingsDialogBox(int32_t* result, char* settings);
MOR_API int32_t MOR_IsSettingsDialogBox(void);
MOR_API int32_t MOR_SetSettings(const char* settings);
MOR_API int32_t MOR_OpenErrorMessageDialogBox(int32_t a, int32_t b, int32_t c);
/* Fills `names` (room for MOR_DEVICE_LIST_CAPACITY pointers) with the device names for the
 * instrument type, then a null pointer. The names belong to the driver: valid while it is loaded. */
MOR_API int32_t MOR_GetDeviceList(char** names, const char* instrumentType);
MOR_API int32_t MOR_SelectDevice(int32_t device);
MOR_API int32_t MOR_GetBufferChecksum(int32_t a, int32_t b, int32_t c);
/* Fills MOR_MEMORY_SPACE_INFO_WORDS words: first address, last address, size, erased value. */
MOR_API int32_t MOR_GetMemorySpaceInfo(int32_t space, uint32_t* info);
/* 1 when the address is reserved (left out of checksums), else 0. */
MOR_API int32_t MOR_IsReservedAddress(int32_t space, int32_t address);
MOR_API int32_t MOR_GetAllocBufferAddress(int32_t a, int32_t b);
MOR_API int32_t MOR_GetProgrammingResult(VxlProgrammingResult* result);
MOR_API int32_t MOR_ReadSTARTButton(int32_t* pressed);
MOR_API int32_t MOR_EnableSTARTButton(int32_t enable);
/* mode VXL_MODE_PROGRAM before MOR_ExecDeviceProgramming, VXL_MODE_READ before MOR_ReadDeviceMemory. */
MOR_API int32_t MOR_StartProgramming(int32_t mode);
MOR_API int32_t MOR_EndProgramming(void);
MOR_API int32_t MOR_BlankCheckMemory(int32_t a, int32_t b, int32_t c, int32_t d);
MOR_API int32_t MOR_EraseMemory(int32_t a, int32_t b, int32_t c, int32_t d);
MOR_API int32_t MOR_ProgramMemory(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
MOR_API int32_t MOR_ReadMemory(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
MOR_API int32_t MOR_VerifyMemory(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
MOR_API int32_t MOR_CustomOperation(int32_t operation);
MOR_API int32_t MOR_CheckCodeMemoryProtection(void);
MOR_API int32_t MOR_MaskReservedOptionBytes(int32_t a);
MOR_API int32_t MOR_OpenOptionBytesDialogBox(int32_t a);
/* kind VXL_STEP_LIST_DEFAULT; fills at most VXL_STEP_LIST_CAPACITY pairs, the end mark included. */
MOR_API int32_t MOR_GetStepsList(int32_t kind, VxlStepPair* list);
MOR_API int32_t MOR_InitDelay(void);
MOR_API int32_t MOR_SetCallBack(MorCallback callback);
MOR_API int32_t MOR_OpenSession(const char* instrumentType, const char* deviceName);
MOR_API int32_t MOR_CloseSession(void);
/* Raw binary image: format 0, memory space 0, load address (0x4000 for the whole flash window). */
MOR_API int32_t MOR_LoadFileToSession(const char* path, int32_t format, int32_t space, int32_t address);
MOR_API int32_t MOR_WriteDataToSession(int32_t address, const void* data, int32_t count);
MOR_API int32_t MOR_ReadDataFromSession(int32_t address, void* data, int32_t count);
MOR_API int32_t MOR_OpenInstrumentPort(int32_t serialNumber);
MOR_API int32_t MOR_CloseInstrumentPort(void);
MOR_API int32_t MOR_ExecDeviceProgramming(const VxlStepPair* steps);
MOR_API int32_t MOR_ReadDeviceMemory(void);
/* Writes the last error text (at most MOR_ERROR_TEXT_SIZE bytes); returns its length + 1. */
MOR_API int32_t MOR_GetErrorMessage(char* text);

#ifdef __cplusplus
}
#endif

#endif
