#pragma once
// Result codes of the firmware loaders. The numbers are those the loaders have always
// reported (and that their logs and callers know); any other non-zero result is the
// system error number of the failing port call.
namespace tarvex::firmware {

constexpr int kSuccess = 0;
constexpr int kCancelledByOperator = 1;
constexpr int kNotEnoughMemory = 8;
constexpr int kInvalidParameter = 87;
constexpr int kDeviceIoError = 1117;
constexpr int kTimeout = 1460;

} // namespace tarvex::firmware
