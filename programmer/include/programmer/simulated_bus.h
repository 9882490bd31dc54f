/* The entry points of the simulated instrument bus (libusb_sim.so), which the instrument-bus layer
 * loads instead of libusb when the environment variable VXL_SIMULATED_BUS names a bus description
 * file. Devices are numbered in the order of the description; the description is read again
 * whenever the file changes, while each instrument's target memory and button stay as they are.
 */
#ifndef PROGRAMMER_SIMULATED_BUS_H
#define PROGRAMMER_SIMULATED_BUS_H

#include <stdint.h>

#define VXL_SIMULATED_BUS_VARIABLE "VXL_SIMULATED_BUS"
#define VXL_SIMULATED_BUS_LIBRARY "libusb_sim.so"

#ifdef __cplusplus
extern "C" {
#endif

/* Number of devices plugged into the bus, or -1 when the description cannot be read. */
typedef int32_t (*UsbSimDeviceCountFn)(void);
/* The 18-byte device descriptor of device `index`; 1 or 0. */
typedef int32_t (*UsbSimDeviceDescriptorFn)(int32_t index, uint8_t* descriptor);
/* String descriptor `stringIndex` of device `index` in `language`, at most `length` bytes;
 * returns the bytes written or -1. */
typedef int32_t (*UsbSimStringDescriptorFn)(int32_t index, uint8_t stringIndex, uint16_t language,
                                            uint8_t* buffer, int32_t length);
/* Opens the `number`-th device of the instrument's vendor for this process alone; returns a
 * handle, or -1 when there is no such device or it is held (by another program or already here). */
typedef int32_t (*UsbSimOpenFn)(int32_t number);
typedef void (*UsbSimCloseFn)(int32_t handle);
/* The device index of an opened handle (for its descriptors), or -1. */
typedef int32_t (*UsbSimHandleDeviceFn)(int32_t handle);
/* One command frame and its reply; returns the reply length or -1 when the device is gone. */
typedef int32_t (*UsbSimTransactFn)(int32_t handle, const uint8_t* command, int32_t length, uint8_t* reply,
                                    int32_t capacity);

#ifdef __cplusplus
}
#endif

#endif
