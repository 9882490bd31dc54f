#pragma once
// Layout of a POWERLINK SDO frame carried in one UDP datagram (all fields little-endian).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim::powerlink::frame {

constexpr std::uint8_t kMessageTypeAsyncSend = 6;
constexpr std::uint8_t kServiceSdo = 5;
constexpr std::uint8_t kServiceNmtRequest = 3;

// Byte offsets.
constexpr std::size_t kMessageType = 0;
constexpr std::size_t kDestination = 1;
constexpr std::size_t kSource = 2;
constexpr std::size_t kServiceId = 3;
constexpr std::size_t kReceiveSequence = 4;
constexpr std::size_t kSendSequence = 5;
constexpr std::size_t kTransactionId = 9;
constexpr std::size_t kFlags = 10;
constexpr std::size_t kCommandId = 11;
constexpr std::size_t kSegmentSize = 12;
constexpr std::size_t kPayload = 16;

constexpr std::size_t kHeaderLength = 16;      // a sequence-layer-only frame
constexpr std::size_t kMaxSegment = 1450;      // payload bytes of one frame
constexpr std::size_t kMaxInitiateData = 1446; // value bytes after the 4-byte total of an initiate

// Connection codes (bits 1-0 of the two sequence bytes).
enum ConnectionCode : std::uint8_t { kNoConnection = 0, kInitialise = 1, kValid = 2, kErrorOrAckRequest = 3 };

// Command-layer flags.
constexpr std::uint8_t kFlagResponse = 0x80;
constexpr std::uint8_t kFlagAbort = 0x40;
constexpr std::uint8_t kSegmentationMask = 0x30;
constexpr std::uint8_t kExpedited = 0x00;
constexpr std::uint8_t kInitiate = 0x10;
constexpr std::uint8_t kSegment = 0x20;
constexpr std::uint8_t kComplete = 0x30;

// Command IDs.
constexpr std::uint8_t kCommandNil = 0;
constexpr std::uint8_t kCommandWriteByIndex = 1;
constexpr std::uint8_t kCommandReadByIndex = 2;

inline std::uint8_t sequenceByte(std::uint8_t number, std::uint8_t code) {
    return static_cast<std::uint8_t>(((number & 0x3F) << 2) | (code & 0x03));
}
inline std::uint8_t sequenceNumberOf(std::uint8_t byte) {
    return byte >> 2;
}
inline std::uint8_t connectionCodeOf(std::uint8_t byte) {
    return byte & 0x03;
}

inline std::uint16_t getU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t getU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void putU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::vector<std::uint8_t> u32Bytes(std::uint32_t v) {
    std::vector<std::uint8_t> bytes(4);
    putU32(bytes.data(), v);
    return bytes;
}

// The command-layer part of a frame (bytes 8 onwards), before the sequence layer adds its header.
struct CommandSegment {
    std::uint8_t transactionId = 0;
    std::uint8_t flags = 0;
    std::uint8_t commandId = 0;
    std::vector<std::uint8_t> payload;
};

// A whole frame from the header fields, the two sequence bytes and a command segment.
inline std::vector<std::uint8_t> build(std::uint8_t destination, std::uint8_t source,
                                       std::uint8_t receiveByte, std::uint8_t sendByte,
                                       const CommandSegment* command) {
    std::vector<std::uint8_t> bytes(kHeaderLength + (command ? command->payload.size() : 0), 0);
    bytes[kMessageType] = kMessageTypeAsyncSend;
    bytes[kDestination] = destination;
    bytes[kSource] = source;
    bytes[kServiceId] = kServiceSdo;
    bytes[kReceiveSequence] = receiveByte;
    bytes[kSendSequence] = sendByte;
    if (command) {
        bytes[kTransactionId] = command->transactionId;
        bytes[kFlags] = command->flags;
        bytes[kCommandId] = command->commandId;
        putU16(&bytes[kSegmentSize], static_cast<std::uint16_t>(command->payload.size()));
        std::copy(command->payload.begin(), command->payload.end(), bytes.begin() + kPayload);
    }
    return bytes;
}

} // namespace sim::powerlink::frame
