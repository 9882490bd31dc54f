#pragma once
// The sensor's object dictionary as it leaves the factory.
#include "object_dictionary.h"

namespace sim::powerlink {

// Objects of the sensor (values as the node at `nodeId` starts with them).
ObjectDictionary makeSensorDictionary(const NodeOptions& options, std::uint8_t nodeId);

// Objects with a meaning for the node's behaviour.
namespace object {
constexpr std::uint16_t kDeviceType = 0x1000;
constexpr std::uint16_t kStoreParameters = 0x1010;
constexpr std::uint16_t kIdentity = 0x1018;
constexpr std::uint16_t kSdoSequenceTimeout = 0x1300;
constexpr std::uint16_t kNmtState = 0x1F8C;
constexpr std::uint16_t kNodeIdRecord = 0x1F93; // sub 1 node ID, 2 set by switches, 3 software node ID
constexpr std::uint16_t kNmtResetCommand = 0x1F9E;
constexpr std::uint16_t kNumberOfMagnets = 0x2000;
constexpr std::uint16_t kDirectionReversed = 0x2001;
constexpr std::uint16_t kSensorStatus = 0x2007;
constexpr std::uint16_t kResolution = 0x2008;
constexpr std::uint16_t kReverseOffset = 0x2105;
constexpr std::uint16_t kFactoryOffset = 0x2106;
constexpr std::uint16_t kOffsetCommand = 0x210B;
constexpr std::uint16_t kWriteEnable = 0x2114;
constexpr std::uint16_t kTemperature = 0x2123;
constexpr std::uint16_t kPositions = 0x6020;
constexpr std::uint16_t kVelocities = 0x6030;
constexpr std::uint16_t kFirstManufacturer = 0x2000;
constexpr std::uint16_t kLastManufacturer = 0x2139;
} // namespace object

} // namespace sim::powerlink
