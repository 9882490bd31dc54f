/* kelvarn_dll: the node service library.
 *
 * POWERLINK SDO client and NMT sender over UDP (port 3819). Fifteen exported plain functions with
 * C linkage; every other symbol of libkelvarn_dll.so is hidden. The library has no thread of its
 * own: every answer, time-out and confirmation callback runs inside a call of the host
 * (checkForNewAnswer, the waits, the blocking variants). At most one host thread may be inside
 * the library at a time; a callback must not call into the library.
 *
 * Hosts that load the library by name (dlopen + dlsym) can use the kelvarn_*_fn pointer types
 * below; the inline helpers at the end are header-only and need no symbol from the library.
 *
 * Environment: KELVARN_BIND_ADDRESS, when set to an IPv4 address, is the local address the UDP
 * socket binds (port 3819); any address otherwise.
 */
#ifndef KELVARN_DLL_H
#define KELVARN_DLL_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(KELVARN_DLL_BUILDING)
#define KELVARN_API __declspec(dllexport)
#else
#define KELVARN_API __declspec(dllimport)
#endif
#else
#define KELVARN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Codes returned by the functions ---------------------------------------------- */
enum {
    KELVARN_DONE =
        0, /* blocking variants, plSetNetwork, plSetSdoCloseTout, waitForNewAnswerSeqNr, NMT form 0 */
    KELVARN_ACCEPTED = 1,    /* plSdoRead, plSdoWrite, NMT form 1, plRegConFunc, plSetSdoTout */
    KELVARN_E_DATATYPE = 4,  /* datatype not supported */
    KELVARN_E_BUSY = 5,      /* a request is already outstanding for this node */
    KELVARN_E_TRANSFER = 8,  /* blocking variant: transfer ended with a result other than 0 and -1 */
    KELVARN_E_TIMEOUT = 10,  /* blocking variant: the result was -1 */
    KELVARN_E_START = 13,    /* no sequence connection, string longer than 256, NMT frame not sent */
    KELVARN_E_NODE = 14,     /* node outside 1..240 and 254 (read, write) */
    KELVARN_E_ARGUMENT = 15, /* plRegConFunc, plSetNetwork, NMT commands, plSetSdoTout (node 255) */
    KELVARN_E_NO_SEQNR = 16, /* waitForNewAnswerSeqNr: no entry holds this sequence number */
    KELVARN_E_NODE_BUSY = -9 /* plSetSdoTout: request outstanding, setting unchanged */
};

/* ---- Transfer results, delivered to callbacks and stored for blocking variants ------------ */
#define KELVARN_RESULT_OK ((int32_t)0)
#define KELVARN_RESULT_TIMEOUT ((int32_t)-1)
#define KELVARN_RESULT_TOO_LONG ((int32_t)0xFFFF0000u)        /* value did not fit; aborted */
#define KELVARN_RESULT_LENGTH_MISMATCH ((int32_t)0xFFFD0000u) /* fixed-size read, other length */
/* any other result is the SDO abort code sent by the node */

/* ---- Confirmation callbacks (plRegConFunc) --------------------------------------------------- */
enum { KELVARN_CON_READ = 1, KELVARN_CON_WRITE = 2, KELVARN_CON_NMT = 3 };

/* data points to the node's 256-byte data area; valid until the next request on that node. */
typedef void (*KelvarnReadConFunc)(int32_t sequenceNumber, uint8_t node, uint16_t index, uint8_t subindex,
                                   int32_t datatype, int32_t result, const uint8_t* data);
typedef void (*KelvarnWriteConFunc)(int32_t sequenceNumber, uint8_t node, uint16_t index, uint8_t subindex,
                                    int32_t datatype, int32_t result);
typedef void (*KelvarnNmtConFunc)(int32_t sequenceNumber, uint8_t node, int32_t result);
/* plRegConFunc takes any of the three, cast to this generic function pointer type. */
typedef void (*KelvarnConFunc)(void);

/* ---- Datatype indices (the 25-row datatype table) --------------------------------- */
enum {
    KELVARN_DT_B = 0,
    KELVARN_DT_U8 = 1,
    KELVARN_DT_U16 = 2,
    KELVARN_DT_U24 = 3,
    KELVARN_DT_U32 = 4,
    KELVARN_DT_U40 = 5,
    KELVARN_DT_U48 = 6,
    KELVARN_DT_U56 = 7,
    KELVARN_DT_U64 = 8,
    KELVARN_DT_I8 = 9,
    KELVARN_DT_I16 = 10,
    KELVARN_DT_I24 = 11,
    KELVARN_DT_I32 = 12,
    KELVARN_DT_I40 = 13,
    KELVARN_DT_I48 = 14,
    KELVARN_DT_I56 = 15,
    KELVARN_DT_I64 = 16,
    KELVARN_DT_R32 = 17,
    KELVARN_DT_R64 = 18,
    KELVARN_DT_IP = 19,
    KELVARN_DT_MAC = 20,
    KELVARN_DT_VS = 21,
    KELVARN_DT_OS = 22,
    KELVARN_DT_D = 23,
    KELVARN_DT_US = 24,
    KELVARN_DT_COUNT = 25
};

/* ---- NMT --------------------------------------------------------------------------- */
enum { KELVARN_NMT_FORM_REQUEST = 0, KELVARN_NMT_FORM_SDO = 1 };
enum {
    KELVARN_NMT_START_NODE = 0x21,
    KELVARN_NMT_STOP_NODE = 0x22,
    KELVARN_NMT_ENTER_PREOP2 = 0x23,
    KELVARN_NMT_ENABLE_READY_TO_OPERATE = 0x24,
    KELVARN_NMT_RESET_NODE = 0x28,
    KELVARN_NMT_RESET_COMMUNICATION = 0x29,
    KELVARN_NMT_RESET_CONFIGURATION = 0x2A,
    KELVARN_NMT_SW_RESET = 0x2B
};

/* Size of a node's data area (a read's buffer for plSdoReadBlock must hold this many bytes). */
#define KELVARN_DATA_SIZE 256

/* ---- The fifteen exports ---------------------------------------------------------------------- */
/* kelvarnInit returns the tick timer's start result (1 running, 0 not), not an error code; a socket
 * failure prints "error initEPL ret %u" and ends the process with exit status 1. */
KELVARN_API int32_t kelvarnInit(void);
KELVARN_API int32_t kelvarnShutdown(void);
KELVARN_API int32_t plRegConFunc(int32_t type, KelvarnConFunc function);
KELVARN_API int32_t plSdoRead(int32_t* sequenceNumber, uint8_t node, uint16_t index, uint8_t subindex,
                              int32_t datatype);
KELVARN_API int32_t plSdoWrite(int32_t* sequenceNumber, uint8_t node, uint16_t index, uint8_t subindex,
                               int32_t datatype, const void* value);
KELVARN_API int32_t plSdoReadBlock(uint8_t node, uint16_t index, uint8_t subindex, int32_t datatype,
                                   void* buffer, int32_t* length, int32_t* result);
KELVARN_API int32_t plSdoWriteBlock(uint8_t node, uint16_t index, uint8_t subindex, int32_t datatype,
                                    const void* value, int32_t* result);
KELVARN_API int32_t plSendNmtCmd(int32_t* sequenceNumber, uint8_t node, int32_t form, uint8_t command);
KELVARN_API int32_t plSendNmtCmdBlock(uint8_t node, int32_t form, uint8_t command, int32_t* result);
/* One processing round: every datagram already queued (at most 64), then the timer events. */
KELVARN_API int32_t checkForNewAnswer(void);
KELVARN_API int32_t waitForNewAnswerNode(uint8_t node);
KELVARN_API int32_t waitForNewAnswerSeqNr(int32_t sequenceNumber);
KELVARN_API int32_t plSetNetwork(uint32_t network);
KELVARN_API int32_t plSetSdoTout(uint8_t node, int32_t milliseconds);
KELVARN_API int32_t plSetSdoCloseTout(int32_t milliseconds);

/* ---- Pointer types for hosts that bind by name (dlsym) ------------------------------------- */
typedef int32_t (*kelvarnInit_fn)(void);
typedef int32_t (*kelvarnShutdown_fn)(void);
typedef int32_t (*plRegConFunc_fn)(int32_t, KelvarnConFunc);
typedef int32_t (*plSdoRead_fn)(int32_t*, uint8_t, uint16_t, uint8_t, int32_t);
typedef int32_t (*plSdoWrite_fn)(int32_t*, uint8_t, uint16_t, uint8_t, int32_t, const void*);
typedef int32_t (*plSdoReadBlock_fn)(uint8_t, uint16_t, uint8_t, int32_t, void*, int32_t*, int32_t*);
typedef int32_t (*plSdoWriteBlock_fn)(uint8_t, uint16_t, uint8_t, int32_t, const void*, int32_t*);
typedef int32_t (*plSendNmtCmd_fn)(int32_t*, uint8_t, int32_t, uint8_t);
typedef int32_t (*plSendNmtCmdBlock_fn)(uint8_t, int32_t, uint8_t, int32_t*);
typedef int32_t (*checkForNewAnswer_fn)(void);
typedef int32_t (*waitForNewAnswerNode_fn)(uint8_t);
typedef int32_t (*waitForNewAnswerSeqNr_fn)(int32_t);
typedef int32_t (*plSetNetwork_fn)(uint32_t);
typedef int32_t (*plSetSdoTout_fn)(uint8_t, int32_t);
typedef int32_t (*plSetSdoCloseTout_fn)(int32_t);

/* ---- Header-only helpers (no library symbols) ---------------------------------------------- */

/* Short name of a datatype index ("b", "u8" ... "us"), or 0 outside 0..24. */
static inline const char* kelvarnDatatypeName(int32_t datatype) {
    static const char* const names[KELVARN_DT_COUNT] = {
        "b",   "u8",  "u16", "u24", "u32", "u40", "u48", "u56", "u64", "i8", "i16", "i24", "i32",
        "i40", "i48", "i56", "i64", "r32", "r64", "ip",  "mac", "vs",  "os", "d",   "us"};
    return (datatype >= 0 && datatype < KELVARN_DT_COUNT) ? names[datatype] : 0;
}

/* Size code of a datatype index (1..8 unsigned, -1..-8 signed, 21/22 real, 16..18 strings,
 * 19 domain), or 0 outside 0..24. */
static inline int32_t kelvarnDatatypeSizeCode(int32_t datatype) {
    static const int8_t codes[KELVARN_DT_COUNT] = {1,  1,  2,  3,  4,  5,  6, 7, 8,  -1, -2, -3, -4,
                                                   -5, -6, -7, -8, 21, 22, 4, 6, 16, 17, 19, 18};
    return (datatype >= 0 && datatype < KELVARN_DT_COUNT) ? codes[datatype] : 0;
}

/* Datatype index of a short name, or -1 when there is none. */
static inline int32_t kelvarnDatatypeByName(const char* name) {
    int32_t i;
    for (i = 0; name && i < KELVARN_DT_COUNT; ++i) {
        const char* a = kelvarnDatatypeName(i);
        const char* b = name;
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        if (*a == 0 && *b == 0) return i;
    }
    return -1;
}

/* Meaning of an SDO abort code, or "" for a code the table does not know. */
static inline const char* kelvarnAbortCodeMeaning(uint32_t code) {
    static const struct {
        uint32_t code;
        const char* meaning;
    } meanings[] = {
        {0x05030000u, "toggle bit not alternated"},
        {0x05040000u, "SDO protocol timed out"},
        {0x05040001u, "command specifier not valid or unknown"},
        {0x05040002u, "invalid sequence number"},
        {0x05040004u, "invalid block size or CRC"},
        {0x05040005u, "out of memory"},
        {0x06010000u, "unsupported access to an object"},
        {0x06010001u, "attempt to read a write-only object"},
        {0x06010002u, "attempt to write a read-only object"},
        {0x06020000u, "object does not exist in the object dictionary"},
        {0x06040041u, "object cannot be mapped to the PDO"},
        {0x06040042u, "PDO length exceeded"},
        {0x06040043u, "general parameter incompatibility"},
        {0x06040047u, "general internal incompatibility in the device"},
        {0x06060000u, "access failed due to a hardware error"},
        {0x06070010u, "data type does not match, length of service parameter does not match"},
        {0x06070012u, "data type does not match, length of service parameter too high"},
        {0x06070013u, "data type does not match, length of service parameter too low"},
        {0x06090011u, "sub-index does not exist"},
        {0x06090030u, "value range of parameter exceeded"},
        {0x06090031u, "value of parameter written too high"},
        {0x06090032u, "value of parameter written too low"},
        {0x06090036u, "maximum value is less than minimum value"},
        {0x060A0023u, "resource not available"},
        {0x08000000u, "general error"},
        {0x08000020u, "data cannot be transferred or stored to the application"},
        {0x08000021u, "data cannot be transferred or stored because of local control"},
        {0x08000022u, "data cannot be transferred or stored because of the present device state"},
        {0x08000023u, "object dictionary not present or dynamic generation failed"},
    };
    size_t i;
    for (i = 0; i < sizeof meanings / sizeof meanings[0]; ++i)
        if (meanings[i].code == code) return meanings[i].meaning;
    return "";
}

#ifdef __cplusplus
}
#endif

#endif /* KELVARN_DLL_H */
