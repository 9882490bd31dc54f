#include "sdo_texts.h"

#include "kelvarn_dll.h"

#include <cstdio>

namespace kelvarn_cli {

const char* abortCodeMeaning(std::uint32_t code) {
    switch (code) {
    case 0x05030000:
        return "toggle bit not alternated";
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
    case 0x06040047:
        return "general internal incompatibility in the device";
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
    case 0x06090036:
        return "maximum value is less than minimum value";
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
    case 0x08000023:
        return "object dictionary not present or dynamic generation failed";
    default:
        return "";
    }
}

std::string transferResultText(std::int32_t result) {
    if (result == KELVARN_RESULT_OK) return "done";
    if (result == KELVARN_RESULT_TIMEOUT) return "no answer within the time-out (or the connection failed)";
    if (result == KELVARN_RESULT_TOO_LONG)
        return "the node's value is longer than the datatype allows; transfer aborted";
    if (result == KELVARN_RESULT_LENGTH_MISMATCH)
        return "the node's value has another length than the datatype";
    char text[48];
    std::snprintf(text, sizeof text, "SDO abort 0x%08X", static_cast<std::uint32_t>(result));
    const char* meaning = abortCodeMeaning(static_cast<std::uint32_t>(result));
    return *meaning ? std::string(text) + ": " + meaning : std::string(text) + " (unknown abort code)";
}

std::string returnCodeText(std::int32_t code) {
    switch (code) {
    case KELVARN_E_DATATYPE:
        return "datatype not supported for this request";
    case KELVARN_E_BUSY:
        return "a request is already outstanding for this node";
    case KELVARN_E_START:
        return "the request could not be started (no free connection, value longer than 256 characters, or "
               "frame not sent)";
    case KELVARN_E_NODE:
        return "node number outside 1 to 240 and 254";
    case KELVARN_E_ARGUMENT:
        return "invalid argument";
    case KELVARN_E_NO_SEQNR:
        return "no request holds this sequence number";
    case KELVARN_E_NODE_BUSY:
        return "a request is outstanding for this node";
    default:
        return "code " + std::to_string(code);
    }
}

} // namespace kelvarn_cli
