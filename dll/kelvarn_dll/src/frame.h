/*
 * Fixes the byte layout of the frames the library exchanges: header offsets, message and service
 * codes, command-layer flags and command ids, connection codes and the abort codes it sends. Four
 * helpers read and write 16- and 32-bit fields little-endian at an arbitrary byte pointer, with no
 * alignment needed.
 */
#pragma once
// Frame layout: one POWERLINK frame per UDP datagram, little-endian fields.
#include <cstddef>
#include <cstdint>

namespace kelvarn {

constexpr std::size_t kHeaderSize = 16;   // header, sequence and command-layer fields
constexpr std::size_t kMaxSegment = 1450; // payload bytes from offset 16
constexpr std::size_t kReceiveBufferSize = 1600;
// 16 + 1450 = 1466 bytes, below kReceiveBufferSize, so the largest frame fits one receive buffer.
constexpr std::size_t kMaxFrameSize = kHeaderSize + kMaxSegment;

constexpr uint8_t kMessageTypeAsnd = 6;
constexpr uint8_t kServiceNmtRequest = 3;
constexpr uint8_t kServiceSdo = 5;
constexpr uint8_t kOwnNode = 0;
constexpr uint8_t kManagingNode = 240;

// Byte offsets.
constexpr std::size_t kOffMessageType = 0;
constexpr std::size_t kOffDestination = 1;
constexpr std::size_t kOffSource = 2;
constexpr std::size_t kOffService = 3;
constexpr std::size_t kOffReceiveSeq = 4;
constexpr std::size_t kOffSendSeq = 5;
constexpr std::size_t kOffTransactionId = 9;
constexpr std::size_t kOffFlags = 10;
constexpr std::size_t kOffCommandId = 11;
constexpr std::size_t kOffSegmentSize = 12;
constexpr std::size_t kOffPayload = 16;

// Command-layer flags (offset 10).
constexpr uint8_t kFlagResponse = 0x80;
constexpr uint8_t kFlagAbort = 0x40;
// Bits 4-5 of the flags byte select one of the four segmentation modes below, while bits 6 and 7
// are separate flags.
constexpr uint8_t kSegMask = 0x30;
constexpr uint8_t kSegExpedited = 0x00;
constexpr uint8_t kSegInitiate = 0x10;
constexpr uint8_t kSegSegment = 0x20;
constexpr uint8_t kSegComplete = 0x30;

// Command IDs (offset 11).
constexpr uint8_t kCmdNil = 0;
constexpr uint8_t kCmdWriteByIndex = 1;
constexpr uint8_t kCmdReadByIndex = 2;

// Connection codes (bits 1-0 of offsets 4 and 5).
constexpr uint8_t kConNone = 0;
constexpr uint8_t kConInit = 1;
constexpr uint8_t kConValid = 2;
constexpr uint8_t kConErrorOrAck = 3;

inline uint16_t rd16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened to uint32_t before shifting, so p[3] << 24 never shifts into the sign bit
// of an int.
inline uint32_t rd32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void wr16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// Writes the least significant byte first. For example, 0x05040000 becomes 00 00 04 05.
inline void wr32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// SDO abort codes the library sends.
constexpr uint32_t kAbortTimeout = 0x05040000;
constexpr uint32_t kAbortUnknownCommand = 0x05040001;
constexpr uint32_t kAbortExpeditedTooLong = 0x05040005;
constexpr uint32_t kAbortObjectMissing = 0x06020000;
constexpr uint32_t kAbortSubindexMissing = 0x06090011;
constexpr uint32_t kAbortWriteOnly = 0x06010001;
constexpr uint32_t kAbortReadOnly = 0x06010002;
constexpr uint32_t kAbortLength = 0x06070010;
constexpr uint32_t kAbortValueTooLow = 0x06090032;
constexpr uint32_t kAbortValueRange = 0x06090030;
constexpr uint32_t kAbortGeneral = 0x08000000;

} // namespace kelvarn
