#pragma once
// The sequence connections and the command contexts with their frame history.
#include "frame.h"
#include "timer.h"

#include <cstdint>

namespace kelvarn {

constexpr int kSeqConnectionCount = 128;
constexpr int kClientContextCount = 128;
constexpr int kServerContext = kClientContextCount; // index of the one server-side context
constexpr int kContextCount = kClientContextCount + 1;
constexpr int kHistorySlots = 10;

enum SeqState : uint8_t { kSeqClosed = 1, kSeqInitSent = 2, kSeqInitAnswered = 3, kSeqConnected = 4 };

enum CommandState : uint8_t {
    kCmdIdle = 16,
    kCmdReadSent = 0x41,
    kCmdSegmentedRead = 0x42,
    kCmdWriteSent = 0x81,
    kCmdSegmentedWrite = 0x82,
};

struct SeqConnection {
    TimerEvent timer; // type 19, sequence-layer time-out
    uint8_t node;
    uint8_t receivedSeq; // 6 bits: last send number received from the peer
    uint8_t ownSeq;      // 6 bits: own send number
    uint8_t state;
    uint8_t server;  // 1 when the peer opened it (our server side)
    int16_t context; // attached command context, -1 none
    int32_t timeout;
};

struct HistorySlot {
    uint8_t payload[kMaxSegment];
    uint16_t length; // payload length
    uint8_t sendSeq;
    uint8_t receiveByte; // offset 4 as sent
    uint8_t sendByte;    // offset 5 as sent
    uint8_t transactionId;
    uint8_t commandId;
    uint8_t flags;
};

struct SdoCommandContext {
    TimerEvent timer; // type 18, command time-out
    uint8_t inUse;
    uint8_t node;
    int16_t connection; // -1 none
    uint8_t transactionId;
    uint8_t commandId;
    uint8_t state;
    uint16_t index;
    uint8_t subindex;
    int32_t capacity;
    int32_t remaining;
    int32_t position;
    uint8_t kind; // kCommandRead / kCommandWrite (client side)
    uint8_t head; // last frame stored
    uint8_t tail; // last frame acknowledged
    HistorySlot history[kHistorySlots];
};

extern SeqConnection g_connections[kSeqConnectionCount];
extern SdoCommandContext g_contexts[kContextCount];

// Send failure codes.
constexpr int kSendNotConnected = 11;
constexpr int kSendHistoryFull = 45;
constexpr int kContextNotIdle = 8;

namespace seq {

void reset();
SeqConnection* find(uint8_t node);

// NoFreeSlot: every command context or every connection is taken.
enum class OpenResult { Failed, NoFreeSlot, Opening, AlreadyConnected };
OpenResult openClient(uint8_t node, int32_t timeout);
// True while the node has a client command context or client connection.
bool holdsClient(uint8_t node);

// Sends a command-layer frame through the context's history (both sides). Returns 0, 11 or 45.
int sendCommandFrame(int contextIndex, uint8_t transactionId, uint8_t flags, uint8_t commandId,
                     const uint8_t* payload, std::size_t length);

// Closes the node's client connection (close frame). Returns 0, or 8 when the context is busy or
// the local state forbids it, or 11 when there is none.
int closeClient(uint8_t node);

void receive(uint8_t node, const uint8_t* frame, std::size_t length);
void timeoutExpired(int connectionIndex);

void detachContext(int contextIndex); // frees a context (timer stopped, history emptied)

} // namespace seq

namespace client {
void reset();
int findContext(uint8_t node);     // -1 none
int allocateContext(uint8_t node); // -1 none free
int sendCommand(uint8_t node);     // 0, 8, 11, 45 or 13 (local state)
void receive(int contextIndex, const uint8_t* frame, std::size_t length);
void timeoutExpired(int contextIndex);
void sendAbort(int contextIndex, uint32_t code);
} // namespace client

namespace server {
void reset();
void receive(int contextIndex, const uint8_t* frame, std::size_t length);
} // namespace server

} // namespace kelvarn
