/* Simulated Vexel instrument bus: the controls that tests and demos use.
 *
 * The bus is described by a text file named by the environment variable VXL_SIMULATED_BUS, one
 * plugged device per line, fields "key=value" separated by ';' ('#' starts a comment line):
 *
 *   serial=12345; manufacturer=Vexel; product=Vexel USB BDM; held=0; target=MC9S12NE64
 *
 * Keys: serial (required), manufacturer, product, vendor and product_id (default 0x1649 and 0x0101),
 * language (default 0x0409), held (1: another program has it open), plugged (0: left out),
 * target (the device name the connected target reports, "none" for no target), latency_us (time
 * each command frame takes). The file is read once, and again whenever it changes (its size or
 * modification time, or another file renamed over it).
 *
 * A START-button press is latched by the instrument until it is read while the button is enabled
 * (disabling the button drops it). A press can also come from a file: creating
 * "<description file>.start-<serial>" presses the button once (the file is removed when the
 * instrument next reads its button).
 */
#ifndef USB_SIM_H
#define USB_SIM_H

#include <stdint.h>

#define USB_SIM_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Presses the START button of the instrument with this serial number once; 1, or 0 when unknown. */
USB_SIM_API int32_t usb_sim_press_start(const char* serial);
/* Reads or presets the memory of the target behind the instrument; 1, or 0 when unknown or out of
 * range (the memory is the target's 64 KiB address space). */
USB_SIM_API int32_t usb_sim_read_target(const char* serial, uint32_t address, uint8_t* data, int32_t count);
USB_SIM_API int32_t usb_sim_write_target(const char* serial, uint32_t address, const uint8_t* data,
                                         int32_t count);
/* Number of commands that the instrument has answered so far; -1 when unknown. */
USB_SIM_API int32_t usb_sim_command_count(const char* serial);

#ifdef __cplusplus
}
#endif

#endif
