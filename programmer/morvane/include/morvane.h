/* Morvane: one programming interface in front of the microcontroller family drivers.
 *
 * Morvane catalogues the "Drv*.so" files in the directory of libMorvane.so (or in the directory that
 * the environment variable MORVANE_DRIVER_DIR names), loads one of them at a time and forwards
 * every family-driver entry point (programmer/family_driver.h) to it. A forwarded call that cannot
 * reach a driver returns its default and leaves "DLL Internal Error" pending. All exports have C
 * linkage; every other symbol of libMorvane.so is hidden.
 *
 * Thread safety: Morvane's own state is locked, and no lock is held while a driver runs, so
 * forwarded calls run concurrently with each other and a driver callback may call Morvane again.
 * A call goes to the driver that was loaded when it started. Unloading waits a moment for calls
 * still running; a driver still busy after that stays loaded until its last call returns (a
 * message on the standard error stream says so).
 */
#ifndef MORVANE_H
#define MORVANE_H

#include <stdint.h>

#include "programmer/family_driver.h"
#include "programmer/vexel_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Finds the instruments and catalogues the family drivers. */
MOR_API int32_t MOR_Init(void);
/* Fills `list` (room for MOR_FAMILY_LIST_CAPACITY pointers) with the family names that have a
 * driver, then a null pointer. The names stay valid until the next MOR_Init. Returns 1. */
MOR_API int32_t MOR_GetFamilyList(char** list);
/* Unloads the loaded driver, then loads the driver of `family` ("HC08", "HCS08", "HCS12(X)",
 * "RS08"; letter case counts). */
MOR_API int32_t MOR_LoadFamilyDriver(const char* family);
/* Unloads the loaded driver, if any; one still busy is unloaded when its last call returns.
 * Returns 1. */
MOR_API int32_t MOR_CloseFamilyDriver(void);
/* TOLVAR_GetDevicesConnected; `instrumentType` is not looked at. */
MOR_API int32_t MOR_GetDevicesConnected(const char* instrumentType, VxlInstrumentRecord* records,
                                        int32_t capacity, int32_t* count);
/* Writes "Morvane.dll=v. 1.00", Tolvar's version and each catalogued driver's (at most
 * MOR_VERSION_TEXT_SIZE bytes). Returns 1. */
MOR_API int32_t MOR_GetVersion(char* text);

#ifdef __cplusplus
}
#endif

#endif
