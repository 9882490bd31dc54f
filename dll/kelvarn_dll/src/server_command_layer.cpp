// The server side of the SDO command layer, answering remote requests from the local
// object dictionary.
#include "sdo_tables.h"

#include "object_dictionary.h"

#include <algorithm>
#include <cstring>

namespace kelvarn {
namespace server {
namespace {

// Value of a segmented write being received (local values are at most 32 bytes).
constexpr std::size_t kWriteBufferSize = 256;
// One buffer is enough because only one server context exists; ctx.position is the write offset
// into it.
uint8_t g_writeBuffer[kWriteBufferSize];

void answer(int contextIndex, uint8_t transactionId, uint8_t commandId, const uint8_t* payload,
            std::size_t length) {
    seq::sendCommandFrame(contextIndex, transactionId, kFlagResponse | kSegExpedited, commandId, payload,
                          length);
}

void abort(int contextIndex, uint8_t transactionId, uint8_t commandId, uint32_t code) {
    uint8_t payload[4];
    wr32(payload, code);
    seq::sendCommandFrame(contextIndex, transactionId, kFlagResponse | kFlagAbort, commandId, payload,
                          sizeof payload);
}

// The context goes idle before the dictionary write, so it is free whatever the result. Only the
// bytes actually received (position) are written, and the response carries kCmdWriteByIndex.
void finishWrite(int contextIndex, SdoCommandContext& ctx) {
    ctx.state = kCmdIdle;
    const uint32_t code =
        od::write(ctx.index, ctx.subindex, g_writeBuffer, static_cast<std::size_t>(ctx.position));
    if (code)
        abort(contextIndex, ctx.transactionId, kCmdWriteByIndex, code);
    else
        answer(contextIndex, ctx.transactionId, kCmdWriteByIndex, nullptr, 0);
}

// Copies at most the bytes still expected, and any excess in a segment is dropped. Example:
// remaining 3 and a 5-byte segment copy 3. Remaining starts at a total of at most 256, so the
// buffer never overflows.
void appendWrite(SdoCommandContext& ctx, const uint8_t* bytes, std::size_t size) {
    const std::size_t n = std::min(size, static_cast<std::size_t>(ctx.remaining));
    std::memcpy(g_writeBuffer + ctx.position, bytes, n);
    ctx.position += static_cast<int32_t>(n);
    ctx.remaining -= static_cast<int32_t>(n);
}

} // namespace

void reset() {
    std::memset(g_writeBuffer, 0, sizeof g_writeBuffer);
}

// The segment size is taken from the frame header, not from length.
void receive(int contextIndex, const uint8_t* frame, std::size_t /*length*/) {
    SdoCommandContext& ctx = g_contexts[contextIndex];
    const uint8_t transactionId = frame[kOffTransactionId];
    const uint8_t flags = frame[kOffFlags];
    const uint8_t commandId = frame[kOffCommandId];
    const std::size_t size = rd16(frame + kOffSegmentSize);
    const uint8_t* payload = frame + kOffPayload;

    // A client abort ends any transfer without an answer.
    if (flags & kFlagAbort) { // the remote client gave up
        ctx.state = kCmdIdle;
        return;
    }
    const uint8_t segmentation = flags & kSegMask;
    if (ctx.state == kCmdSegmentedWrite) {
        // During a segmented write, frames of another transaction or command are ignored and the
        // transfer continues.
        if (transactionId != ctx.transactionId || commandId != kCmdWriteByIndex) return;
        if (segmentation == kSegSegment) {
            appendWrite(ctx, payload, size);
            return;
        }
        if (segmentation == kSegComplete) {
            appendWrite(ctx, payload, size);
            finishWrite(contextIndex, ctx);
            return;
        }
        // An expedited or initiate frame of the same transaction abandons the received bytes and
        // is handled as a new command.
        ctx.state = kCmdIdle; // a new command ends the unfinished transfer
    }
    ctx.transactionId = transactionId;
    ctx.commandId = commandId;
    switch (commandId) {
    case kCmdNil:
        answer(contextIndex, transactionId, kCmdNil, nullptr, 0);
        return;
    case kCmdWriteByIndex: {
        if (segmentation == kSegExpedited) {
            const uint16_t index = rd16(payload);
            const uint8_t subindex = payload[2];
            // The value starts at payload offset 4, after the index and subindex.
            const uint32_t code = od::write(index, subindex, payload + 4, size - 4);
            if (code)
                abort(contextIndex, transactionId, commandId, code);
            else
                answer(contextIndex, transactionId, commandId, nullptr, 0);
            return;
        }
        if (segmentation == kSegInitiate) {
            // Layout: total size in bytes 0..3, index at 4, subindex at 6, data from offset 8.
            // Totals over 256 are rejected before the dictionary is asked.
            const uint32_t total = rd32(payload);
            ctx.index = rd16(payload + 4);
            ctx.subindex = payload[6];
            const uint32_t code =
                total > kWriteBufferSize ? kAbortLength : od::checkWrite(ctx.index, ctx.subindex, total);
            if (code) {
                abort(contextIndex, transactionId, commandId, code);
                return;
            }
            ctx.position = 0;
            ctx.remaining = static_cast<int32_t>(total);
            ctx.state = kCmdSegmentedWrite;
            appendWrite(ctx, payload + 8, size - 8);
            return;
        }
        return; // a segment without an initiate: ignored
    }
    case kCmdReadByIndex: {
        // Only expedited read requests are handled; other forms get no answer.
        if (segmentation != kSegExpedited) return;
        uint8_t value[kMaxSegment];
        std::size_t length = 0;
        const uint32_t code = od::read(rd16(payload), payload[2], value, sizeof value, &length);
        if (code)
            abort(contextIndex, transactionId, commandId, code);
        else
            answer(contextIndex, transactionId, commandId, value, length); // local values < 1450 bytes
        return;
    }
    default:
        // Any other command id is answered with kAbortUnknownCommand.
        abort(contextIndex, transactionId, commandId, kAbortUnknownCommand);
        return;
    }
}

} // namespace server
} // namespace kelvarn
