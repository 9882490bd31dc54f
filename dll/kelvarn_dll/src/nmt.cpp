/*
 * Keeps the local node's NMT state, mirrors it into object 0x1F8C subindex 0, and gates SDO
 * traffic on it. enterState runs the reset chain and starts the local timer in not-active. A
 * remote reset is queued by postLocalReset and applied later by processEvents in a processing
 * round. NMT commands go to other nodes either as an NMT-request frame to node 240 or as an SDO
 * write to 0x1F9E.
 */
#include "nmt.h"

#include "frame.h"
#include "object_dictionary.h"
#include "processing.h"
#include "request_table.h"
#include "transport.h"

#include <cstring>

namespace kelvarn {
namespace nmt {

// The local NMT timer, started on entering not-active. Its expiry moves the node to basic
// Ethernet.
TimerEvent g_localTimer{};

namespace {

uint8_t g_state = kOperational;
// The command queued by postLocalReset, read and cleared by processEvents.
uint8_t g_pendingCommand = 0;

// Accepts node 1..240 plus 254 and 255.
bool validTarget(uint8_t node) {
    return (node >= 1 && node <= 240) || node == 254 || node == 255;
}

bool formZeroCommand(uint8_t command) {
    // Accepts 0x21-0x24 and 0x28-0x2B. Form one accepts only 0x28-0x2B.
    return command >= 0x21 && command <= 0x2B && !(command >= 0x25 && command <= 0x27);
}
bool formOneCommand(uint8_t command) {
    return command >= 0x28 && command <= 0x2B;
}

bool localResetTarget(uint8_t command, uint8_t* target) {
    switch (command) {
    case 0x21:
        *target = kOperational;
        return true;
    case 0x22:
        *target = kStopped;
        return true;
    case 0x23:
        *target = kPreOperational2;
        return true;
    case 0x24:
        *target = kReadyToOperate;
        return true;
    case 0x28:
    case 0x29:
        *target = kResetCommunication;
        return true;
    case 0x2A:
        *target = kResetConfiguration;
        return true;
    case 0x2B:
        *target = kInitialising;
        return true;
    default:
        return false;
    }
}

} // namespace

// Returns to operational directly, without the reset chain, so the local timer stays stopped.
void reset() {
    timer::stop(&g_localTimer);
    g_localTimer.owner = 0;
    g_pendingCommand = 0;
    g_state = kOperational;
    od::setU8(0x1F8C, 0, g_state);
}

uint8_t state() {
    return g_state;
}

// Loops through transient states until it reaches one that waits. For example, kInitialising
// passes 0x29 and 0x39 (reloading communication) and 0x79 (initialising interfaces), then stops at
// 0x1C. Each step is written to 0x1F8C.
void enterState(uint8_t next) {
    for (;;) {
        g_state = next;
        od::setU8(0x1F8C, 0, g_state);
        switch (g_state) {
        case kInitialising:
            next = kResetApplication;
            continue;
        case kResetApplication:
            next = kResetCommunication;
            continue;
        case kResetCommunication:
            od::reloadCommunication();
            next = kResetConfiguration;
            continue;
        case kResetConfiguration:
            od::initialiseInterfaces();
            next = kNotActive;
            continue;
        case kNotActive:
            // The 0x1F99 value is divided by 100 to give the timer length.
            timer::start(&g_localTimer, static_cast<int32_t>(od::getU32(0x1F99, 0) / 100), kTimerLocalNmt);
            return;
        default:
            timer::stop(&g_localTimer);
            return;
        }
    }
}

bool sdoSendAllowed() {
    return g_state == kOperational || g_state == kBasicEthernet || g_state == kPreOperational1 ||
           g_state == kPreOperational2 || g_state == kReadyToOperate;
}

bool sdoCommandAllowed() {
    // Both bits 2 and 3 must be set. For example, 0x1D & 0x0C = 0x0C.
    return sdoSendAllowed() && (g_state & 0x0C) == 0x0C;
}

bool sdoReceiveAllowed() {
    return sdoSendAllowed();
}

bool closeAllowed() {
    return sdoSendAllowed() || g_state == kStopped;
}

bool postLocalReset(uint8_t command) {
    uint8_t target = 0;
    if (!localResetTarget(command, &target)) return false;
    g_pendingCommand = command;
    g_events.fetch_or(kEventNmtCommand, std::memory_order_acq_rel);
    return true;
}

void processEvents() {
    const uint16_t events = g_events.load(std::memory_order_acquire);
    if (!(events & kEventsNmt)) return;
    // The NMT bits are cleared before acting, and a timer event counts only while the node is
    // still not-active.
    g_events.fetch_and(static_cast<uint16_t>(~kEventsNmt), std::memory_order_acq_rel);
    if (events & kEventNmtCommand) {
        uint8_t target = 0;
        if (localResetTarget(g_pendingCommand, &target)) enterState(target);
        g_pendingCommand = 0;
    }
    if ((events & kEventNmtTimer) && g_state == kNotActive) enterState(kBasicEthernet);
}

void localTimerExpired() {
    if (g_state == kNotActive) enterState(kBasicEthernet);
}

int32_t sendCommand(int32_t* sequenceNumber, uint8_t node, int32_t form, uint8_t command) {
    if (!validTarget(node)) return KELVARN_E_ARGUMENT;
    if (form == KELVARN_NMT_FORM_REQUEST) {
        if (sequenceNumber) *sequenceNumber = 0;
        if (!formZeroCommand(command)) return KELVARN_E_ARGUMENT;
        if (!transport::isOpen() && !processing::hasTestTransport()) return KELVARN_E_START;
        // The frame is 18 zeroed bytes: an ASnd header to node 240, the command in byte 4 and the
        // target node in byte 5. It returns KELVARN_DONE because no answer is awaited.
        uint8_t frame[18] = {};
        frame[kOffMessageType] = kMessageTypeAsnd;
        frame[kOffDestination] = kManagingNode;
        frame[kOffSource] = kOwnNode;
        frame[kOffService] = kServiceNmtRequest;
        frame[4] = command; // the command the caller asked for
        frame[5] = node;
        transport::send(kManagingNode, frame, sizeof frame);
        return KELVARN_DONE;
    }
    if (form == KELVARN_NMT_FORM_SDO) {
        if (!formOneCommand(command)) return KELVARN_E_ARGUMENT;
        const int32_t rc = requests::startWrite(sequenceNumber, node, 0x1F9E, 0, KELVARN_DT_U8, &command);
        // The accepted SDO request is marked as carrying an NMT command.
        if (rc == KELVARN_ACCEPTED) g_requests[node].nmtMark = 1;
        return rc;
    }
    return KELVARN_E_ARGUMENT;
}

int32_t sendCommandBlock(uint8_t node, int32_t form, uint8_t command, int32_t* result) {
    int32_t sequenceNumber = 0;
    const int32_t rc = sendCommand(&sequenceNumber, node, form, command);
    // Only an accepted SDO-form command waits. The request form and any refusal return their code
    // at once.
    if (rc != KELVARN_ACCEPTED || form != KELVARN_NMT_FORM_SDO) return rc;
    return processing::blockOn(node, result, nullptr, nullptr);
}

} // namespace nmt
} // namespace kelvarn
