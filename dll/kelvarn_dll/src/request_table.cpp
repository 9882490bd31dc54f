#include "request_table.h"

#include "datatype_table.h"
#include "processing.h"
#include "sdo_tables.h"

#include <cstring>

namespace kelvarn {

NodeRequestEntry g_requests[kNodeCount];

namespace requests {
namespace {

uint32_t g_sequenceCounter = 0; // one counter for all nodes; never reset by the interface
int32_t g_closeDelay = kDefaultCloseDelay;
KelvarnReadConFunc g_readCon = nullptr;
KelvarnWriteConFunc g_writeCon = nullptr;
KelvarnNmtConFunc g_nmtCon = nullptr;

// What a read or write asks for, recorded in the node's entry.
void describe(NodeRequestEntry& e, uint8_t command, int32_t sizeCode, int32_t datatype, uint16_t index,
              uint8_t subindex, int32_t size) {
    e.sizeCode = sizeCode;
    e.datatype = datatype;
    e.index = index;
    e.subindex = subindex;
    e.size = size;
    e.command = command;
    e.nmtMark = 0;
    e.blockingMark = 0;
}

// Steps common to reads and writes.
int32_t accept(int32_t* sequenceNumber, uint8_t node) {
    NodeRequestEntry& e = g_requests[node];
    if (!processing::initialised()) return KELVARN_E_START; // no socket to send on yet
    bool sendNow = e.connectionOpen != 0;
    if (!sendNow) {
        seq::OpenResult open = seq::openClient(node, e.timeout);
        if (open == seq::OpenResult::NoFreeSlot && releaseIdleConnection())
            open = seq::openClient(node, e.timeout);
        if (open == seq::OpenResult::Failed || open == seq::OpenResult::NoFreeSlot) return KELVARN_E_START;
        sendNow = open == seq::OpenResult::AlreadyConnected;
    }
    timer::stop(&e.closeTimer); // the connection is in use again
    e.sequenceNumber = static_cast<int32_t>(++g_sequenceCounter);
    if (sequenceNumber) *sequenceNumber = e.sequenceNumber;
    e.node = node;
    e.busy = 1;
    e.connectionOpen = 1;
    e.result = KELVARN_RESULT_TIMEOUT; // what a request that ends without confirmation reports
    e.receivedLength = 0;
    if (sendNow && client::sendCommand(node) != 0) endWithoutConfirmation(node);
    return KELVARN_ACCEPTED;
}

// Closes the node's idle client connection now. A close that the sequence layer refuses (the
// local node may not send yet, or the command context is still busy) is tried again on the next
// tick, so that no connection stays open without a timer and holds its slot for good.
bool closeIdleConnection(uint8_t node) {
    NodeRequestEntry& e = g_requests[node];
    if (seq::closeClient(node) == kContextNotIdle) {
        timer::start(&e.closeTimer, kCloseRetryDelay, kTimerCloseDelay);
        return false;
    }
    timer::stop(&e.closeTimer);
    e.connectionOpen = 0;
    e.node = 0;
    return true;
}

void afterConfirmation(uint8_t node) {
    NodeRequestEntry& e = g_requests[node];
    e.busy = 0;
    if (g_closeDelay != 0)
        timer::start(&e.closeTimer, g_closeDelay, kTimerCloseDelay);
    else
        closeIdleConnection(node);
}

} // namespace

void reset() {
    for (int n = 0; n < kNodeCount; ++n) {
        NodeRequestEntry& e = g_requests[n];
        timer::stop(&e.closeTimer);
        std::memset(&e, 0, sizeof e);
        e.closeTimer.owner = static_cast<int16_t>(n);
        e.node = static_cast<uint8_t>(n);
        e.timeout = kDefaultSdoTimeout;
    }
}

bool validRequestNode(uint8_t node) {
    return (node >= 1 && node <= 240) || node == 254;
}

void setCloseDelay(int32_t units) {
    g_closeDelay = units;
}
int32_t closeDelay() {
    return g_closeDelay;
}

bool registerCallback(int32_t type, KelvarnConFunc function) {
    switch (type) {
    case KELVARN_CON_READ:
        g_readCon = reinterpret_cast<KelvarnReadConFunc>(function);
        return true;
    case KELVARN_CON_WRITE:
        g_writeCon = reinterpret_cast<KelvarnWriteConFunc>(function);
        return true;
    case KELVARN_CON_NMT:
        g_nmtCon = reinterpret_cast<KelvarnNmtConFunc>(function);
        return true;
    default:
        return false;
    }
}

void clearCallbacks() {
    g_readCon = nullptr;
    g_writeCon = nullptr;
    g_nmtCon = nullptr;
}

int32_t startRead(int32_t* sequenceNumber, uint8_t node, uint16_t index, uint8_t subindex, int32_t datatype) {
    if (!validRequestNode(node)) return KELVARN_E_NODE;
    NodeRequestEntry& e = g_requests[node];
    if (e.busy) return KELVARN_E_BUSY;
    const SdoDataType* type = dataType(datatype);
    if (!type) return KELVARN_E_DATATYPE;
    e.fixedSize = type->fixedSize;
    const int32_t code = type->sizeCode;
    // The interface admits -7..22 without 0, 9..15, 19, 20; we also admit "i64" (-8).
    if (code < -8 || code > 22 || code == 0 || (code >= 9 && code <= 15) || code == 19 || code == 20)
        return KELVARN_E_DATATYPE;
    int32_t size;
    if (code >= 16 && code <= 18)
        size = kDataAreaSize;
    else if (code == 21)
        size = 4;
    else if (code == 22)
        size = 8;
    else
        size = code < 0 ? -code : code;
    std::memset(e.data, 0, static_cast<std::size_t>(size));
    describe(e, kCommandRead, code, datatype, index, subindex, size);
    return accept(sequenceNumber, node);
}

int32_t startWrite(int32_t* sequenceNumber, uint8_t node, uint16_t index, uint8_t subindex, int32_t datatype,
                   const void* value) {
    if (!validRequestNode(node)) return KELVARN_E_NODE;
    NodeRequestEntry& e = g_requests[node];
    if (e.busy) return KELVARN_E_BUSY;
    const SdoDataType* type = dataType(datatype);
    if (!type) return KELVARN_E_DATATYPE;
    e.fixedSize = type->fixedSize;
    const int32_t code = type->sizeCode;
    int32_t size;
    if ((code >= 1 && code <= 8) || (code >= -8 && code <= -1))
        size = code < 0 ? -code : code;
    else if (code == 21)
        size = 4;
    else if (code == 22)
        size = 8;
    else if (code >= 16 && code <= 18)
        size = -1; // string: measured below
    else
        return KELVARN_E_DATATYPE;
    if (!value) return KELVARN_E_START;
    if (size < 0) {
        const char* text = static_cast<const char*>(value);
        const std::size_t n = strnlen(text, kDataAreaSize + 1);
        if (n > static_cast<std::size_t>(kDataAreaSize)) return KELVARN_E_START;
        size = static_cast<int32_t>(n);
    }
    std::memcpy(e.data, value, static_cast<std::size_t>(size));
    describe(e, kCommandWrite, code, datatype, index, subindex, size);
    return accept(sequenceNumber, node);
}

void confirmRead(uint8_t node, int32_t result, int32_t receivedLength) {
    if (!validRequestNode(node)) return;
    NodeRequestEntry& e = g_requests[node];
    if (!e.busy) return;
    if (result == 0 && e.fixedSize && receivedLength != e.size) result = KELVARN_RESULT_LENGTH_MISMATCH;
    if (e.blockingMark) {
        e.result = result;
        e.receivedLength = receivedLength;
    } else if (g_readCon) {
        g_readCon(e.sequenceNumber, node, e.index, e.subindex, e.datatype, result, e.data);
    }
    afterConfirmation(node);
}

void confirm(uint8_t node, int32_t result) {
    if (!validRequestNode(node)) return;
    NodeRequestEntry& e = g_requests[node];
    if (!e.busy) return;
    if (e.blockingMark) {
        e.result = result;
    } else if (e.nmtMark) {
        if (g_nmtCon) g_nmtCon(e.sequenceNumber, node, result);
    } else if (g_writeCon) {
        g_writeCon(e.sequenceNumber, node, e.index, e.subindex, e.datatype, result);
    }
    afterConfirmation(node);
}

void commandTimedOut(uint8_t node) {
    if (!validRequestNode(node)) return;
    if (g_requests[node].command == kCommandRead)
        confirmRead(node, KELVARN_RESULT_TIMEOUT, 0);
    else
        confirm(node, KELVARN_RESULT_TIMEOUT);
}

void connectionFailed(uint8_t node, bool wasConnected) {
    if (!validRequestNode(node)) return;
    NodeRequestEntry& e = g_requests[node];
    timer::stop(&e.closeTimer);
    if (e.busy) {
        const int32_t result = KELVARN_RESULT_TIMEOUT;
        if (e.blockingMark) {
            e.result = result;
        } else if (e.nmtMark) {
            if (g_nmtCon) g_nmtCon(e.sequenceNumber, node, result);
        } else if (!wasConnected && e.command == kCommandRead) {
            if (g_readCon) g_readCon(e.sequenceNumber, node, e.index, e.subindex, e.datatype, result, e.data);
        } else if (g_writeCon) {
            g_writeCon(e.sequenceNumber, node, e.index, e.subindex, e.datatype, result);
        }
    }
    e.busy = 0;
    e.connectionOpen = 0;
}

void endWithoutConfirmation(uint8_t node) {
    if (!validRequestNode(node)) return;
    NodeRequestEntry& e = g_requests[node];
    timer::stop(&e.closeTimer);
    e.busy = 0;
    e.connectionOpen = 0;
    // A connection that the node did not close (the command could not be handed on) is still
    // ours: it is closed on a later tick unless the next request takes it first.
    if (seq::holdsClient(node)) timer::start(&e.closeTimer, kCloseRetryDelay, kTimerCloseDelay);
}

void sendPending(uint8_t node) {
    if (!validRequestNode(node)) return;
    if (!g_requests[node].busy) return;
    if (client::sendCommand(node) != 0) endWithoutConfirmation(node);
}

void closeDelayExpired(uint8_t node) {
    if (!validRequestNode(node)) return;
    if (g_requests[node].busy) return;
    closeIdleConnection(node);
}

bool releaseIdleConnection() {
    // Only connections that wait out their close delay (or a refused close) are taken: a busy
    // entry's connection carries a request. The one that would close first goes first.
    int oldest = -1;
    for (int n = 0; n < kNodeCount; ++n) {
        const NodeRequestEntry& e = g_requests[n];
        if (e.busy || !timer::isStarted(&e.closeTimer)) continue;
        if (oldest < 0 || e.closeTimer.expiry < g_requests[oldest].closeTimer.expiry) oldest = n;
    }
    return oldest >= 0 && closeIdleConnection(static_cast<uint8_t>(oldest));
}

void shutdown() {
    for (int n = 0; n < kNodeCount; ++n) {
        NodeRequestEntry& e = g_requests[n];
        // A busy entry keeps its connection: closing it while the request is being set up would
        // leave the request without an end (found by the fuzz target). It closes after its
        // confirmation, by the close delay.
        if (e.busy || !seq::holdsClient(static_cast<uint8_t>(n))) continue;
        closeIdleConnection(static_cast<uint8_t>(n));
    }
}

int32_t drawnSequenceNumbers() {
    return static_cast<int32_t>(g_sequenceCounter);
}
void resetSequenceCounter() {
    g_sequenceCounter = 0;
}

} // namespace requests
} // namespace kelvarn
