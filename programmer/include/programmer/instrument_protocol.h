/* The command frames a Vexel instrument answers on its bulk pipe (OUT endpoint 0x01, IN 0x81).
 *
 * Command: opcode byte, then the arguments, little-endian. Reply: status byte (VXL_STATUS_*), then
 * the payload. The family driver speaks it; the simulated instruments answer it.
 */
#ifndef PROGRAMMER_INSTRUMENT_PROTOCOL_H
#define PROGRAMMER_INSTRUMENT_PROTOCOL_H

#include <stdint.h>

#define VXL_PIPE_OUT 0x01
#define VXL_PIPE_IN 0x81
/* Largest command or reply frame. */
#define VXL_FRAME_SIZE 600
/* Largest block one READ or WRITE moves. */
#define VXL_BLOCK_SIZE 512

enum {
    VXL_CMD_CONNECT = 0x01,       /* power the target, enter background debug; reply: device name */
    VXL_CMD_DISCONNECT = 0x02,    /* leave background debug, power the target off */
    VXL_CMD_ERASE = 0x03,         /* mass-erase the flash */
    VXL_CMD_READ = 0x04,          /* u32 address, u16 count; reply: count bytes */
    VXL_CMD_WRITE = 0x05,         /* u32 address, u16 count, count bytes */
    VXL_CMD_BUTTON_ENABLE = 0x06, /* u8 enable */
    VXL_CMD_BUTTON_READ = 0x07,   /* reply: u8 pressed since the last read */
    VXL_CMD_RUN = 0x08            /* reset the target and let it run */
};

enum {
    VXL_STATUS_OK = 0,
    VXL_STATUS_NO_TARGET = 1,     /* no target answers on the debug interface */
    VXL_STATUS_NOT_CONNECTED = 2, /* command needs CONNECT first */
    VXL_STATUS_BAD_ADDRESS = 3,   /* range outside the target's flash */
    VXL_STATUS_WRITE_FAILED = 4,  /* a cell did not take the value (not erased) */
    VXL_STATUS_BAD_COMMAND = 5
};

#endif
