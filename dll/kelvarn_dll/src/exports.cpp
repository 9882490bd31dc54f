// The fifteen exported functions.
#include "kelvarn_dll.h"

#include "nmt.h"
#include "object_dictionary.h"
#include "processing.h"
#include "request_table.h"
#include "sdo_tables.h"
#include "timer.h"
#include "transport.h"

#include <cstdio>
#include <cstdlib>

using namespace kelvarn;

namespace {

// Records whether kelvarnInit started the periodic timer, so that a repeated init can return the
// same result without starting it again.
bool g_timerStarted = false;

// Unloading: stop the tick thread and close the socket.
__attribute__((destructor)) void unloadLibrary() {
    // Runs when the shared library is unloaded, through the GCC/Clang destructor attribute. The
    // tick thread is stopped before the socket is closed.
    timer::stopPeriodic();
    transport::close();
}

} // namespace

extern "C" {

KELVARN_API int32_t kelvarnInit(void) {
    // A second call on a real transport does nothing and returns the first call's result. With a
    // test transport, the full set-up runs again.
    if (processing::initialised() && !processing::hasTestTransport()) return g_timerStarted ? 1 : 0;
    int error = 0;
    if (!transport::open(&error)) {
        std::fprintf(stderr, "error initEPL ret %u\n", static_cast<unsigned>(error));
        // A failed socket open ends the whole process rather than returning an error.
        std::exit(1);
    }
    uint8_t mac[6];
    // The interface MAC is stored in the object dictionary before the tables are reset. The module
    // resets follow, then the initialised flag is set, and only then is operational entered and
    // the timer started.
    transport::interfaceHardwareAddress(mac);
    od::setInterfaceMac(mac);
    od::reset();
    nmt::reset();
    seq::reset();
    server::reset();
    requests::reset();
    processing::setInitialised(true);
    nmt::enterState(nmt::kOperational);
    g_timerStarted = timer::startPeriodic();
    return g_timerStarted ? 1 : 0; // the timer start's result (a timer id in the original)
}

KELVARN_API int32_t kelvarnShutdown(void) {
    requests::shutdown();
    return 0;
}

KELVARN_API int32_t plRegConFunc(int32_t type, KelvarnConFunc function) {
    return requests::registerCallback(type, function) ? KELVARN_ACCEPTED : KELVARN_E_ARGUMENT;
}

KELVARN_API int32_t plSdoRead(int32_t* sequenceNumber, uint8_t node, uint16_t index, uint8_t subindex,
                              int32_t datatype) {
    return requests::startRead(sequenceNumber, node, index, subindex, datatype);
}

KELVARN_API int32_t plSdoWrite(int32_t* sequenceNumber, uint8_t node, uint16_t index, uint8_t subindex,
                               int32_t datatype, const void* value) {
    return requests::startWrite(sequenceNumber, node, index, subindex, datatype, value);
}

KELVARN_API int32_t plSdoReadBlock(uint8_t node, uint16_t index, uint8_t subindex, int32_t datatype,
                                   void* buffer, int32_t* length, int32_t* result) {
    // The sequence number is not needed here, because the caller waits on the node until
    // processing::blockOn delivers the result.
    int32_t sequenceNumber = 0;
    const int32_t rc = requests::startRead(&sequenceNumber, node, index, subindex, datatype);
    if (rc != KELVARN_ACCEPTED) return rc;
    return processing::blockOn(node, result, buffer, length);
}

KELVARN_API int32_t plSdoWriteBlock(uint8_t node, uint16_t index, uint8_t subindex, int32_t datatype,
                                    const void* value, int32_t* result) {
    int32_t sequenceNumber = 0;
    const int32_t rc = requests::startWrite(&sequenceNumber, node, index, subindex, datatype, value);
    if (rc != KELVARN_ACCEPTED) return rc;
    return processing::blockOn(node, result, nullptr, nullptr);
}

KELVARN_API int32_t plSendNmtCmd(int32_t* sequenceNumber, uint8_t node, int32_t form, uint8_t command) {
    return nmt::sendCommand(sequenceNumber, node, form, command);
}

KELVARN_API int32_t plSendNmtCmdBlock(uint8_t node, int32_t form, uint8_t command, int32_t* result) {
    return nmt::sendCommandBlock(node, form, command, result);
}

KELVARN_API int32_t checkForNewAnswer(void) {
    processing::round();
    return 0;
}

KELVARN_API int32_t waitForNewAnswerNode(uint8_t node) {
    processing::waitNode(node);
    return 0;
}

KELVARN_API int32_t waitForNewAnswerSeqNr(int32_t sequenceNumber) {
    return processing::waitSequenceNumber(sequenceNumber);
}

KELVARN_API int32_t plSetNetwork(uint32_t network) {
    return transport::setNetwork(network) ? KELVARN_DONE : KELVARN_E_ARGUMENT;
}

KELVARN_API int32_t plSetSdoTout(uint8_t node, int32_t milliseconds) {
    if (node >= kNodeCount) return KELVARN_E_ARGUMENT; // the table has no entry 255 to write
    if (g_requests[node].busy) return KELVARN_E_NODE_BUSY;
    // Milliseconds times 10, computed unsigned so that overflow wraps instead of being undefined.
    // For example, 300 ms is stored as 3000. A busy node keeps its old value.
    g_requests[node].timeout = static_cast<int32_t>(static_cast<uint32_t>(milliseconds) * 10u);
    return KELVARN_ACCEPTED;
}

KELVARN_API int32_t plSetSdoCloseTout(int32_t milliseconds) {
    // The same ×10 conversion applies here, for example 50 ms becomes 500. The call always reports
    // KELVARN_DONE.
    requests::setCloseDelay(static_cast<int32_t>(static_cast<uint32_t>(milliseconds) * 10u));
    return KELVARN_DONE;
}

} // extern "C"
