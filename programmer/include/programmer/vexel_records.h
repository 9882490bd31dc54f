/* Records, codes and callback types that cross Zentiq, Morvane, Tolvar and the family drivers.
 *
 * All records are little-endian and packed with the sizes of the 32-bit originals, so that a
 * buffer handed through any of the libraries means the same thing on every side.
 */
#ifndef PROGRAMMER_VEXEL_RECORDS_H
#define PROGRAMMER_VEXEL_RECORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Instrument identity on the bus ----------------------------------------------------------- */
#define VXL_VENDOR_ID 0x1649u
#define VXL_PRODUCT_ID 0x0101u
/* The instrument type every caller names when it asks for device lists and instruments. */
#define VXL_INSTRUMENT_TYPE "Vexel"

/* ---- Instrument record, 2060 bytes, filled by TOLVAR_GetDevicesConnected --------------------- */
#define VXL_INSTRUMENT_STRING_SIZE 256
#define VXL_INSTRUMENT_RESERVED_SIZE 1024
#define VXL_INSTRUMENT_STATUS_OPENED 0     /* opened through the driver device: free to use */
#define VXL_INSTRUMENT_STATUS_NOT_OPENED 5 /* seen on the bus, but held or not openable */
/* Buffer size the system's callers use for enumeration. */
#define VXL_INSTRUMENT_BUFFER_RECORDS 100

#pragma pack(push, 1)
typedef struct VxlInstrumentRecord {
    uint8_t unused[4];                              /* never written */
    uint16_t vendorId;                              /* VXL_VENDOR_ID */
    uint16_t productId;                             /* VXL_PRODUCT_ID */
    char manufacturer[VXL_INSTRUMENT_STRING_SIZE];  /* NUL-terminated */
    char product[VXL_INSTRUMENT_STRING_SIZE];       /* NUL-terminated */
    char serialNumber[VXL_INSTRUMENT_STRING_SIZE];  /* decimal digits, NUL-terminated */
    char devicePath[VXL_INSTRUMENT_STRING_SIZE];    /* driver device that opened it */
    uint8_t reserved[VXL_INSTRUMENT_RESERVED_SIZE]; /* filled with 0xFF */
    int32_t status;                                 /* VXL_INSTRUMENT_STATUS_* */
} VxlInstrumentRecord;

/* ---- Programming result, 1016 bytes, filled by MOR_GetProgrammingResult ----------------------- */
#define VXL_RESULT_TEXT_SIZE 1000

typedef struct VxlProgrammingResult {
    int32_t resultCode; /* VXL_RESULT_* */
    int32_t reserved[3];
    char text[VXL_RESULT_TEXT_SIZE]; /* NUL-terminated, starts at byte 16 */
} VxlProgrammingResult;

/* ---- Programming step list entry ---------------------------------------------------------------- */
typedef struct VxlStepPair {
    int32_t stepId;  /* 0-18; VXL_STEP_LIST_END ends a list */
    int32_t enabled; /* non-zero: run this step */
} VxlStepPair;
#pragma pack(pop)

#define VXL_STEP_LIST_END (-1)
/* Room a caller gives a step list: 19 steps and the end mark. */
#define VXL_STEP_LIST_CAPACITY 20
/* List kind of MOR_GetStepsList that gives the default programming steps. */
#define VXL_STEP_LIST_DEFAULT 5

/* Step ids of the family drivers. */
enum {
    VXL_STEP_BLANK_CHECK_FLASH = 0,
    VXL_STEP_FLASH_PREPARE = 1, /* no application code of its own */
    VXL_STEP_ERASE_FLASH = 2,
    VXL_STEP_PROGRAM_FLASH = 3,
    VXL_STEP_VERIFY_FLASH = 4,
    VXL_STEP_BLANK_CHECK_EEPROM = 5,
    VXL_STEP_EEPROM_PREPARE = 6, /* no application code of its own */
    VXL_STEP_ERASE_EEPROM = 7,
    VXL_STEP_PROGRAM_EEPROM = 8,
    VXL_STEP_VERIFY_EEPROM = 9,
    VXL_STEP_OPTION_FIRST = 10, /* 10-14: device options the application does not support */
    VXL_STEP_OPTION_LAST = 14,
    VXL_STEP_RUN_TARGET = 15,
    VXL_STEP_TRIMMING = 16,
    VXL_STEP_TARGET_OFF = 17,
    VXL_STEP_SECURE_DEVICE = 18,
    VXL_STEP_ID_COUNT = 19
};

/* MOR_StartProgramming modes. */
#define VXL_MODE_READ 1
#define VXL_MODE_PROGRAM 5

/* Result codes of VxlProgrammingResult.resultCode. */
enum {
    VXL_RESULT_OK = 0,
    VXL_RESULT_BLANK_CHECK_FAILED = 1,
    VXL_RESULT_ERASE_FAILED = 2,
    VXL_RESULT_PROGRAM_FAILED = 3,
    VXL_RESULT_VERIFY_FAILED = 4,
    VXL_RESULT_TARGET_NOT_RESPONDING = 5,
    VXL_RESULT_DEVICE_MISMATCH = 6,
    VXL_RESULT_INSTRUMENT_FAILED = 7
};

/* ---- Callback of MOR_SetCallBack ---------------------------------------------------------------- */
/* Called from the thread that programs (the caller of MOR_ExecDeviceProgramming /
 * MOR_ReadDeviceMemory) with the serial number of that thread's instrument. */
typedef void (*MorCallback)(int32_t instrumentSerialNumber, int32_t event, int32_t* data);

enum {
    VXL_EVENT_START = 0,    /* data: unused */
    VXL_EVENT_END = 1,      /* data: unused */
    VXL_EVENT_PROGRESS = 2, /* data: {step id, percent} */
    VXL_EVENT_ERROR = 5     /* data: points to a NUL-terminated text */
};

/* ---- Buffer sizes the libraries write into ------------------------------------------------------ */
/* Error texts of Tolvar, Morvane and the family drivers never exceed these sizes (NUL included). */
#define TOLVAR_ERROR_TEXT_SIZE 256
#define MOR_ERROR_TEXT_SIZE 500
/* Version texts: Tolvar's is short, Morvane's (with Tolvar's and the drivers') fits 500. */
#define TOLVAR_VERSION_TEXT_SIZE 64
#define MOR_VERSION_TEXT_SIZE 500
/* MOR_GetDriverInfoText writes at most this much (NUL included). */
#define MOR_INFO_TEXT_SIZE 256
/* Family list: the four families and the end mark. */
#define MOR_FAMILY_LIST_CAPACITY 5
/* Device list: room for this many name pointers, the end mark included. */
#define MOR_DEVICE_LIST_CAPACITY 64
/* MOR_GetMemorySpaceInfo fills this many words: first address, last address, size, erased value,
 * the rest 0. */
#define MOR_MEMORY_SPACE_INFO_WORDS 8

/* MOR_GetDriverInfoText kinds. */
#define MOR_INFO_VERSION 0
#define MOR_INFO_DATE 9 /* "MM/DD/YY", year counted from 2000 */
#define MOR_INFO_FAMILY 10

#ifdef __cplusplus
}

static_assert(sizeof(VxlInstrumentRecord) == 2060, "instrument record is 2060 bytes");
static_assert(sizeof(VxlProgrammingResult) == 1016, "programming result is 1016 bytes");
static_assert(sizeof(VxlStepPair) == 8, "step pair is 8 bytes");
#else
_Static_assert(sizeof(VxlInstrumentRecord) == 2060, "instrument record is 2060 bytes");
_Static_assert(sizeof(VxlProgrammingResult) == 1016, "programming result is 1016 bytes");
_Static_assert(sizeof(VxlStepPair) == 8, "step pair is 8 bytes");
#endif

#endif
