/* Tolvar: finds the Vexel USB programming instruments and tells which of them can be opened.
 *
 * Three exports with C linkage; every other symbol of libTolvar.so is hidden. The bus is real USB
 * through libusb, or the simulated instrument bus when the environment variable VXL_SIMULATED_BUS
 * names a bus description file.
 */
#ifndef TOLVAR_H
#define TOLVAR_H

#include <stdint.h>

#include "programmer/vexel_records.h"

#define TOLVAR_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Fills up to `capacity` records (all of them prepared first: ids, empty strings, reserved area
 * 0xFF, status 5) and sets *count to the number of instruments found on the bus, which may exceed
 * `capacity`. Returns 1, or 0 for missing arguments or a failed bus walk (see TOLVAR_GetError). */
TOLVAR_API int32_t TOLVAR_GetDevicesConnected(VxlInstrumentRecord* records, uint32_t capacity,
                                              int32_t* count);
/* Copies the current error text (at most TOLVAR_ERROR_TEXT_SIZE bytes); returns its length + 1. */
TOLVAR_API int32_t TOLVAR_GetError(char* text);
/* Writes "Tolvar.dll=v. 1.02"; returns 1. */
TOLVAR_API int32_t TOLVAR_GetVersion(char* text);

#ifdef __cplusplus
}
#endif

#endif
