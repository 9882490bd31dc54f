/*
 * Maps a 32-bit SDO abort code to a fixed English description so that aborts can be shown in log
 * lines and messages.
 */
#include "sim/powerlink_sensor.h"

namespace sim::powerlink {

// Each result is a string literal with static storage, so a caller may keep the pointer for as
// long as it likes and never frees it.
const char* abortCodeText(std::uint32_t code) {
    switch (code) {
    case 0x05040000:
        return "SDO protocol timed out";
    case 0x05040001:
        return "command specifier not valid or unknown";
    case 0x05040002:
        return "invalid sequence number";
    case 0x05040004:
        return "invalid block size or CRC";
    case 0x05040005:
        return "out of memory";
    case 0x06010000:
        return "unsupported access to an object";
    case 0x06010001:
        return "attempt to read a write-only object";
    case 0x06010002:
        return "attempt to write a read-only object";
    case 0x06020000:
        return "object does not exist in the object dictionary";
    case 0x06040041:
        return "object cannot be mapped to the PDO";
    case 0x06040042:
        return "PDO length exceeded";
    case 0x06040043:
        return "general parameter incompatibility";
    case 0x06060000:
        return "access failed due to a hardware error";
    case 0x06070010:
        return "data type does not match, length of service parameter does not match";
    case 0x06070012:
        return "data type does not match, length of service parameter too high";
    case 0x06070013:
        return "data type does not match, length of service parameter too low";
    case 0x06090011:
        return "sub-index does not exist";
    case 0x06090030:
        return "value range of parameter exceeded";
    case 0x06090031:
        return "value of parameter written too high";
    case 0x06090032:
        return "value of parameter written too low";
    case 0x060A0023:
        return "resource not available";
    case 0x08000000:
        return "general error";
    case 0x08000020:
        return "data cannot be transferred or stored to the application";
    case 0x08000021:
        return "data cannot be transferred or stored because of local control";
    case 0x08000022:
        return "data cannot be transferred or stored because of the present device state";
    // A code that is not listed, zero included, gives an empty string rather than a null pointer,
    // so the result can be printed without a check. A caller that wants to show the number for an
    // unknown code must test for the empty string itself.
    default:
        return "";
    }
}

} // namespace sim::powerlink
