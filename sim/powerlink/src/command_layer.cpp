/*
 * CommandAssembler::accept turns each incoming command segment into a CommandRequest, and the free
 * functions build the segments that answer it. A segmented write is joined across calls: an
 * initiate stores the total length, index and first bytes in the assembler, and later segment and
 * complete frames with the same transaction ID append to it. Because of this, one assembler must
 * see every segment of a connection, in order. A read value that fits one segment is answered
 * expedited; a longer one is split into an initiate and continuation segments.
 */
#include "command_layer.h"

#include "sim/powerlink_sensor.h"

#include <algorithm>

namespace sim::powerlink {

using namespace frame;

namespace {
// Echoes the segment's transaction and command IDs so that the abort sent back matches the
// client's request.
CommandRequest refused(const CommandSegment& segment, std::uint32_t code) {
    CommandRequest r;
    r.kind = CommandRequest::Kind::Refused;
    r.transactionId = segment.transactionId;
    r.commandId = segment.commandId;
    r.abortCode = code;
    return r;
}
} // namespace

CommandRequest CommandAssembler::accept(const CommandSegment& segment) {
    CommandRequest r;
    r.transactionId = segment.transactionId;
    r.commandId = segment.commandId;
    const std::vector<std::uint8_t>& p = segment.payload;

    // Checked before anything else, so an abort is honoured whatever its segmentation bits are,
    // and it cancels any pending segmented write.
    if (segment.flags & kFlagAbort) {
        writeInProgress_ = false;
        r.kind = CommandRequest::Kind::ClientAbort;
        return r;
    }
    // Returns with kind Incomplete, so a stray response is silently ignored.
    if (segment.flags & kFlagResponse) return r; // a server takes requests only

    const std::uint8_t segmentation = segment.flags & kSegmentationMask;
    // Continuation frames carry no index, only value bytes. They are accepted only while a write
    // is open and only with the transaction ID of its initiate; otherwise the answer is a general
    // error.
    if (segmentation == kSegment || segmentation == kComplete) {
        if (!writeInProgress_ || segment.transactionId != pendingWrite_.transactionId)
            return refused(segment, abort_code::kGeneralError);
        pendingWrite_.value.insert(pendingWrite_.value.end(), p.begin(), p.end());
        // An overflow ends the write at once, so any later segment of it is refused as a general
        // error.
        if (pendingWrite_.value.size() > totalLength_) {
            writeInProgress_ = false;
            return refused(segment, abort_code::kLengthMismatch);
        }
        if (segmentation == kSegment) return r;
        writeInProgress_ = false;
        // The complete frame must bring the value to exactly the announced total. For example, a
        // total of 3000 with an initiate carrying 1442 value bytes, a segment of 1450 and a
        // complete of 108 reaches exactly 3000 and is returned.
        if (pendingWrite_.value.size() != totalLength_) return refused(segment, abort_code::kLengthMismatch);
        return pendingWrite_;
    }

    switch (segment.commandId) {
    case kCommandNil:
        r.kind = CommandRequest::Kind::Nil;
        return r;
    case kCommandReadByIndex:
        // Reads arrive only expedited: the payload is a little-endian index followed by a
        // sub-index, and any bytes after those are ignored.
        if (segmentation != kExpedited || p.size() < 3) return refused(segment, abort_code::kGeneralError);
        r.kind = CommandRequest::Kind::Read;
        r.index = getU16(p.data());
        r.subindex = p[2];
        return r;
    case kCommandWriteByIndex:
        if (segmentation == kExpedited) {
            // The payload holds the index (2 bytes), the sub-index, one reserved byte and then the
            // value, so a 4-byte payload writes an empty value.
            if (p.size() < 4) return refused(segment, abort_code::kGeneralError);
            r.kind = CommandRequest::Kind::Write;
            r.index = getU16(p.data());
            r.subindex = p[2];
            r.value.assign(p.begin() + 4, p.end());
            return r;
        }
        // initiate: total length, index, subindex, reserved, first bytes
        if (p.size() < 8) return refused(segment, abort_code::kGeneralError);
        // The total comes first in an initiate, so the index and sub-index sit four bytes later
        // than in an expedited write.
        totalLength_ = getU32(p.data());
        pendingWrite_ = CommandRequest{};
        pendingWrite_.kind = CommandRequest::Kind::Write;
        pendingWrite_.transactionId = segment.transactionId;
        pendingWrite_.commandId = segment.commandId;
        pendingWrite_.index = getU16(p.data() + 4);
        pendingWrite_.subindex = p[6];
        pendingWrite_.value.assign(p.begin() + 8, p.end());
        // An initiate that already exceeds its own total is refused before the write is marked as
        // in progress.
        if (pendingWrite_.value.size() > totalLength_) return refused(segment, abort_code::kLengthMismatch);
        writeInProgress_ = true;
        // Nothing is answered yet: r still has kind Incomplete while the continuation segments are
        // awaited.
        return r;
    default:
        return refused(segment, abort_code::kUnknownCommand);
    }
}

std::vector<CommandSegment> readResponse(std::uint8_t transactionId, const std::vector<std::uint8_t>& value) {
    std::vector<CommandSegment> segments;
    CommandSegment first{transactionId, kFlagResponse, kCommandReadByIndex, {}};
    // The comparison is strict. A value of exactly 1450 bytes is sent segmented: an initiate with
    // 4 plus 1446 bytes, then one complete segment carrying the last 4 bytes.
    if (value.size() < kMaxSegment) {
        first.payload = value;
        segments.push_back(std::move(first));
        return segments;
    }
    first.flags = kFlagResponse | kInitiate;
    first.payload = u32Bytes(static_cast<std::uint32_t>(value.size()));
    // For example, a 3000-byte value gives an initiate with 1446 value bytes, a segment of 1450
    // (2896 sent so far) and a complete segment of 104.
    std::size_t sent = std::min(value.size(), kMaxInitiateData);
    first.payload.insert(first.payload.end(), value.begin(), value.begin() + sent);
    segments.push_back(std::move(first));
    while (sent < value.size()) {
        const std::size_t n = std::min(value.size() - sent, kMaxSegment);
        const bool last = sent + n == value.size();
        CommandSegment s{transactionId,
                         static_cast<std::uint8_t>(kFlagResponse | (last ? kComplete : kSegment)),
                         kCommandReadByIndex,
                         {value.begin() + sent, value.begin() + sent + n}};
        segments.push_back(std::move(s));
        sent += n;
    }
    return segments;
}

CommandSegment writeResponse(std::uint8_t transactionId) {
    return {transactionId, kFlagResponse, kCommandWriteByIndex, {}};
}

CommandSegment nilResponse(std::uint8_t transactionId) {
    return {transactionId, kFlagResponse, kCommandNil, {}};
}

CommandSegment abortResponse(std::uint8_t transactionId, std::uint8_t commandId, std::uint32_t abortCode) {
    // The abort code goes out as the 4-byte little-endian payload, and the request's command ID is
    // echoed back.
    return {transactionId, kFlagResponse | kFlagAbort, commandId, u32Bytes(abortCode)};
}

} // namespace sim::powerlink
