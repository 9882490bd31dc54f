#pragma once
/*
 * Zentiq: one programming session per process over one or more Vexel USB
 * programming instruments. Every configured instrument gets a worker thread;
 * the application polls status or receives progress through one callback.
 *
 * Results: 1 success, 0 failure; after a failure ZEN_GetError explains it.
 * The exports are meant to be called from one application thread.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZENTIQ_BUILDING_LIBRARY)
#define ZEN_API __attribute__((visibility("default")))
#else
#define ZEN_API
#endif

#define ZEN_MAX_INSTRUMENTS 32
#define ZEN_STATUS_TEXT_SIZE 1516

#pragma pack(push, 1)

/* One programmable device as listed by ZEN_GetDeviceList. */
typedef struct ZEN_DeviceEntry {
    char deviceName[50];
    char familyName[20];
} ZEN_DeviceEntry;

/* One instrument seen on the USB bus. */
typedef struct ZEN_ConnectedInstrument {
    int32_t serialNumber;
    int32_t busy; /* non-zero: seen but could not be opened (held by another program) */
} ZEN_ConnectedInstrument;

/* Association of an instrument with the application's number for it. */
typedef struct ZEN_InstrumentConfiguration {
    int32_t serialNumber;
    int32_t logicalId;
} ZEN_InstrumentConfiguration;

/* A status report: a code and a NUL-terminated text. */
typedef struct ZEN_Status {
    int32_t code;
    char text[ZEN_STATUS_TEXT_SIZE];
} ZEN_Status;

#pragma pack(pop)

/* Application callback types. */
enum {
    ZEN_EVENT_OPERATION_STARTED = 0,
    ZEN_EVENT_OPERATION_ENDED = 1,
    ZEN_EVENT_PROGRESS = 2, /* data: {step code, percent} */
    ZEN_EVENT_ERROR = 3     /* data: points to a NUL-terminated text */
};

/* Status codes of ZEN_GetInstrumentStatus / ZEN_GetButtonStatus. */
enum {
    ZEN_STATUS_NO_ERRORS = 0,
    ZEN_STATUS_WORKING = 1,
    ZEN_STATUS_DEVICE_ERROR = 2,
    ZEN_STATUS_THREAD_ERROR = 3
    /* 4-10: failure kinds of the programming result */
};

/* Step codes: the application's numbers for the programming steps. */
enum {
    ZEN_STEP_BLANK_CHECK_FLASH = 0,
    ZEN_STEP_ERASE_FLASH = 1,
    ZEN_STEP_PROGRAM_FLASH = 2,
    ZEN_STEP_VERIFY_FLASH = 3,
    ZEN_STEP_BLANK_CHECK_EEPROM = 4,
    ZEN_STEP_ERASE_EEPROM = 5,
    ZEN_STEP_PROGRAM_EEPROM = 6,
    ZEN_STEP_VERIFY_EEPROM = 7,
    ZEN_STEP_TRIMMING = 8,
    ZEN_STEP_RUN_TARGET = 9,
    ZEN_STEP_NOT_SUPPORTED = 12,
    ZEN_STEP_TARGET_OFF = 13
};

/* Called from the worker thread of the instrument, not the application's thread. */
typedef void (*ZEN_CallBack)(int32_t logicalId, int32_t type, int32_t* data);

ZEN_API int32_t ZEN_GetError(char* text);
ZEN_API int32_t ZEN_StartSession(void);
/* Ends every worker (each may finish its current command; one still busy after a second is left to
 * finish on its own), then closes the device's session and family driver. */
ZEN_API int32_t ZEN_EndSession(void);
ZEN_API int32_t ZEN_GetDeviceList(ZEN_DeviceEntry* list, int32_t capacity, int32_t* count);
ZEN_API int32_t ZEN_GetVersion(char* text);
ZEN_API int32_t ZEN_SetDevice(const char* deviceName);
ZEN_API int32_t ZEN_SetCommunicationSetting(const char* settings, int32_t showDialog);
ZEN_API int32_t ZEN_LoadFileIntoBuffer(const char* path, int32_t argument1, int32_t argument2,
                                       int32_t argument3);
ZEN_API int32_t ZEN_ReadDataFromBuffer(int32_t address, void* data, int32_t count);
ZEN_API int32_t ZEN_WriteDataToBuffer(int32_t address, const void* data, int32_t count);
ZEN_API int32_t ZEN_GetBufferChecksum(int32_t* checksum);
ZEN_API int32_t ZEN_GetDefaultProgrammingSteps(int32_t* codes, int32_t capacity, int32_t* count);
ZEN_API int32_t ZEN_SetProgrammingSteps(const int32_t* codes, int32_t n);
ZEN_API int32_t ZEN_GetInstrumentsConnected(ZEN_ConnectedInstrument* list, int32_t capacity, int32_t* count);
/* Slots that keep their instrument and logical ID keep their worker, busy or not; the workers of the
 * other slots end as at ZEN_EndSession. */
ZEN_API int32_t ZEN_SetInstrumentsConfiguration(const ZEN_InstrumentConfiguration* list, int32_t n);
ZEN_API int32_t ZEN_SetCallBack(ZEN_CallBack callback);
ZEN_API int32_t ZEN_StartProgramming(int32_t logicalId);
ZEN_API int32_t ZEN_ReadDeviceMemory(int32_t logicalId);
/* Reads the START button when the instrument is idle (returns 1 untouched otherwise); a worker that
 * has not read it within a second fails the call with "Critical Thread Error". */
ZEN_API int32_t ZEN_GetButtonStatus(int32_t logicalId, int32_t* pressed, ZEN_Status* status);
ZEN_API int32_t ZEN_GetInstrumentStatus(int32_t logicalId, ZEN_Status* status);

#ifdef __cplusplus
}
#endif
