// The client side of the SDO command layer (read and write by index, aborts, time-outs).
#include "sdo_tables.h"

#include "nmt.h"
#include "request_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kelvarn {
namespace client {
namespace {

// Ends the current command: the context goes back to idle and its command timer is stopped, so a
// later expiry or a late answer finds nothing to act on.
void finish(SdoCommandContext& ctx) {
    ctx.state = kCmdIdle;
    timer::stop(&ctx.timer);
}

// The time-out for a command comes from the request-table entry of the context's node, which
// plSetSdoTout can change between requests.
int32_t entryTimeout(const SdoCommandContext& ctx) {
    return g_requests[ctx.node].timeout;
}

// Prints the received and the expected id, then the first 20 frame bytes, printing 0 for any
// position past `length`.
void printBadTransactionId(const uint8_t* frame, std::size_t length, uint8_t expected) {
    std::fprintf(stderr, "sdoClientMsgCon: bad transId %x %x\n", frame[kOffTransactionId], expected);
    for (std::size_t i = 0; i < 20; ++i)
        std::fprintf(stderr, "%x ", i < length ? frame[i] : 0);
    std::fprintf(stderr, "\n");
}

// Copies up to `limit` bytes of a segment into the entry's data area, not beyond the remaining count.
void appendSegment(SdoCommandContext& ctx, const uint8_t* bytes, std::size_t available, std::size_t limit) {
    // Once `remaining` reaches zero, every further segment is dropped with a message; the entry
    // keeps what was already copied.
    if (ctx.remaining <= 0) {
        std::fprintf(stderr,
                     "initClientRead_con segmented transfer: ignoring message, because buffer is full\n");
        return;
    }
    // Takes the smallest of what the frame holds, the per-segment limit and what is still owed.
    // For example, available 20, limit 1450 and remaining 10 give n = 10. The next step then
    // shortens n so that nothing is written past kDataAreaSize.
    std::size_t n = std::min<std::size_t>({available, limit, static_cast<std::size_t>(ctx.remaining)});
    if (ctx.position + static_cast<int32_t>(n) > kDataAreaSize)
        n = static_cast<std::size_t>(kDataAreaSize - ctx.position);
    std::memcpy(g_requests[ctx.node].data + ctx.position, bytes, n);
    ctx.position += static_cast<int32_t>(n);
    ctx.remaining -= static_cast<int32_t>(n);
}

// Handles read answers by segmentation mode. An expedited answer carries the whole value. An
// initiate answer starts a segmented read, and later segments add to it until the complete segment
// confirms it. Each branch first checks the state it needs, so an answer arriving out of order is
// ignored.
void receiveRead(int contextIndex, SdoCommandContext& ctx, uint8_t flags, const uint8_t* payload,
                 std::size_t size) {
    const uint8_t node = ctx.node;
    NodeRequestEntry& e = g_requests[node];
    switch (flags & kSegMask) {
    case kSegExpedited: {
        if (ctx.state != kCmdReadSent) return;
        finish(ctx);
        // A value longer than the caller's capacity is refused with an abort, and a failed confirm
        // with length 0 is sent.
        if (size > static_cast<std::size_t>(ctx.capacity)) {
            sendAbort(contextIndex, kAbortExpeditedTooLong);
            requests::confirmRead(node, KELVARN_RESULT_TOO_LONG, 0);
            return;
        }
        std::memcpy(e.data, payload, size);
        // A shorter value is zero-terminated and becomes the confirmed length. For example,
        // capacity 8 and size 4 give data[4] = 0 and a confirm of 4. When size equals capacity, no
        // terminator is written.
        if (size < static_cast<std::size_t>(ctx.capacity)) {
            e.data[size] = 0;
            ctx.capacity = static_cast<int32_t>(size);
        }
        requests::confirmRead(node, KELVARN_RESULT_OK, ctx.capacity);
        return;
    }
    case kSegInitiate: {
        if (ctx.state != kCmdReadSent) return;
        // The first 4 payload bytes carry the total length. The first segment's data follows them,
        // so only kMaxSegment - 4 bytes of it are taken.
        const uint32_t total = rd32(payload);
        if (total > static_cast<uint32_t>(ctx.capacity)) {
            finish(ctx);
            sendAbort(contextIndex, kAbortGeneral);
            requests::confirmRead(node, KELVARN_RESULT_TOO_LONG, 0);
            return;
        }
        if (total < static_cast<uint32_t>(ctx.capacity)) {
            e.data[total] = 0;
            ctx.capacity = static_cast<int32_t>(total);
        }
        ctx.remaining = ctx.capacity;
        ctx.position = 0;
        ctx.state = kCmdSegmentedRead;
        appendSegment(ctx, payload + 4, size - 4, kMaxSegment - 4);
        // Deliberately: the protocol stops the command time-out here; we restart it at every segment so
        // that a node that falls silent mid-transfer cannot hold the request forever.
        timer::start(&ctx.timer, entryTimeout(ctx), kTimerCommand);
        return;
    }
    case kSegSegment:
        if (ctx.state != kCmdSegmentedRead) return;
        appendSegment(ctx, payload, size, kMaxSegment);
        timer::start(&ctx.timer, entryTimeout(ctx), kTimerCommand);
        return;
    // The complete segment adds its bytes and then confirms with `capacity`, which is the
    // announced total, not the count actually copied.
    default: // complete
        if (ctx.state != kCmdSegmentedRead) return;
        appendSegment(ctx, payload, size, kMaxSegment);
        finish(ctx);
        requests::confirmRead(node, KELVARN_RESULT_OK, ctx.capacity);
        return;
    }
}

} // namespace

// Detaches every client context from the sequence layer.
void reset() {
    for (int i = 0; i < kClientContextCount; ++i)
        seq::detachContext(i);
}

// Returns the first in-use context bound to `node`, or -1 when the node has none.
int findContext(uint8_t node) {
    for (int i = 0; i < kClientContextCount; ++i)
        if (g_contexts[i].inUse && g_contexts[i].node == node) return i;
    return -1;
}

// Claims the first free context for `node`. It starts idle with no connection and an empty
// history. The transaction id is left as it was, so ids continue from the slot's earlier use.
int allocateContext(uint8_t node) {
    for (int i = 0; i < kClientContextCount; ++i) {
        SdoCommandContext& ctx = g_contexts[i];
        if (ctx.inUse) continue;
        ctx.inUse = 1;
        ctx.node = node;
        ctx.connection = -1;
        ctx.state = kCmdIdle;
        ctx.head = ctx.tail = 0;
        return i;
    }
    return -1;
}

// Sends the request-table entry of `node` as one expedited read-by-index or write-by-index
// command. It refuses when the node has no context, when the context is busy, or when the local
// NMT state forbids commands. The context reaches its sent state, and the time-out starts, only
// after the frame was handed over successfully.
int sendCommand(uint8_t node) {
    const int contextIndex = findContext(node);
    if (contextIndex < 0) return kSendNotConnected;
    SdoCommandContext& ctx = g_contexts[contextIndex];
    if (ctx.state != kCmdIdle) return kContextNotIdle;
    if (!nmt::sdoCommandAllowed()) return kSendNotConnected;
    const NodeRequestEntry& e = g_requests[node];
    // Payload layout: index little-endian in bytes 0-1, subindex in byte 2, byte 3 zero, then the
    // value for a write. e.size must stay within kDataAreaSize to fit this buffer.
    uint8_t payload[4 + kDataAreaSize];
    wr16(payload, e.index);
    payload[2] = e.subindex;
    payload[3] = 0;
    std::size_t length = 4;
    // The id wraps from 255 to 0. It is incremented even if the send below fails.
    ctx.transactionId = static_cast<uint8_t>(ctx.transactionId + 1);
    ctx.index = e.index;
    ctx.subindex = e.subindex;
    ctx.kind = e.command;
    ctx.position = 0;
    ctx.remaining = 0;
    uint8_t nextState;
    if (e.command == kCommandRead) {
        ctx.commandId = kCmdReadByIndex;
        ctx.capacity = e.size;
        nextState = kCmdReadSent;
    } else {
        ctx.commandId = kCmdWriteByIndex;
        ctx.capacity = e.size;
        std::memcpy(payload + 4, e.data, static_cast<std::size_t>(e.size));
        length += static_cast<std::size_t>(e.size);
        nextState = kCmdWriteSent; // values from the interface are at most 256 bytes: expedited
    }
    const int rc =
        seq::sendCommandFrame(contextIndex, ctx.transactionId, kSegExpedited, ctx.commandId, payload, length);
    if (rc != 0) return rc;
    ctx.state = nextState;
    timer::start(&ctx.timer, e.timeout, kTimerCommand);
    return 0;
}

// The abort reuses the context's current transaction and command ids so that the node can match
// it. The send result is not checked.
void sendAbort(int contextIndex, uint32_t code) {
    SdoCommandContext& ctx = g_contexts[contextIndex];
    uint8_t payload[4];
    wr32(payload, code);
    seq::sendCommandFrame(contextIndex, ctx.transactionId, kFlagAbort, ctx.commandId, payload,
                          sizeof payload);
}

// Dispatches one command-layer frame. A wrong transaction id is logged and dropped. An idle
// context drops the frame silently. An abort ends the command whatever it was. Otherwise the
// answer must carry the context's command id.
void receive(int contextIndex, const uint8_t* frame, std::size_t length) {
    SdoCommandContext& ctx = g_contexts[contextIndex];
    if (!ctx.inUse) return;
    const uint8_t transactionId = frame[kOffTransactionId];
    if (transactionId != ctx.transactionId) {
        printBadTransactionId(frame, length, ctx.transactionId);
        return;
    }
    if (ctx.state == kCmdIdle) return; // a late or repeated answer: the request was confirmed already
    const uint8_t flags = frame[kOffFlags];
    const uint8_t commandId = frame[kOffCommandId];
    const std::size_t size = rd16(frame + kOffSegmentSize);
    const uint8_t* payload = frame + kOffPayload;
    const uint8_t node = ctx.node;
    if (flags & kFlagAbort) {
        finish(ctx);
        // The abort code read from the payload becomes the request's result.
        requests::confirm(node, static_cast<int32_t>(rd32(payload)));
        return;
    }
    if (commandId != ctx.commandId) return; // an answer to another command
    if (commandId == kCmdWriteByIndex) {
        if (ctx.state != kCmdWriteSent) return;
        finish(ctx);
        requests::confirm(node, KELVARN_RESULT_OK);
        return;
    }
    if (commandId == kCmdReadByIndex) receiveRead(contextIndex, ctx, flags, payload, size);
}

// When a command's time-out expires, the context is set idle, the node is told by an abort, and
// the request table is notified. An out-of-range or idle context is ignored.
void timeoutExpired(int contextIndex) {
    if (contextIndex < 0 || contextIndex >= kClientContextCount) return;
    SdoCommandContext& ctx = g_contexts[contextIndex];
    if (!ctx.inUse || ctx.state == kCmdIdle) return;
    const uint8_t node = ctx.node;
    ctx.state = kCmdIdle;
    sendAbort(contextIndex, kAbortTimeout);
    requests::commandTimedOut(node);
}

} // namespace client
} // namespace kelvarn
