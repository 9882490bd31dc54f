/*
 * Turns the node service's transfer results and request return codes into sentences for the
 * command-line output. Known results and codes get fixed texts, and any other transfer result is
 * shown as an SDO abort code with the meaning the library gives for it.
 */
#include "sdo_texts.h"

#include "kelvarn_dll.h"

#include <cstdio>

namespace kelvarn_cli {

std::string transferResultText(std::int32_t result) {
    if (result == KELVARN_RESULT_OK) return "done";
    if (result == KELVARN_RESULT_TIMEOUT) return "no answer within the time-out (or the connection failed)";
    if (result == KELVARN_RESULT_TOO_LONG)
        return "the node's value is longer than the datatype allows; transfer aborted";
    if (result == KELVARN_RESULT_LENGTH_MISMATCH)
        return "the node's value has another length than the datatype";
    // Any other result is taken as an abort code, e.g. 0x06020000 prints as "SDO abort 0x06020000:
    // " followed by the library's meaning, and an empty meaning gives "(unknown abort code)"
    // instead; 48 bytes hold the 20-character prefix.
    char text[48];
    std::snprintf(text, sizeof text, "SDO abort 0x%08X", static_cast<std::uint32_t>(result));
    const char* meaning = kelvarnAbortCodeMeaning(static_cast<std::uint32_t>(result));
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
    // Codes not listed fall back to their decimal number.
    default:
        return "code " + std::to_string(code);
    }
}

} // namespace kelvarn_cli
