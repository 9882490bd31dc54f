// The processing round, the receive path and the waits.
#include "processing.h"

#include "frame.h"
#include "kelvarn_internal.h"
#include "nmt.h"
#include "object_dictionary.h"
#include "request_table.h"
#include "sdo_tables.h"
#include "timer.h"
#include "transport.h"

#include <cstring>

namespace kelvarn {
namespace {

bool g_initialised = false;
bool g_testTransport = false;
uint8_t g_receiveBuffer[kReceiveBufferSize];

// The longest time a wait blocks without a tick; the 50 ms thread normally wakes it first.
constexpr int kMaxBlockMs = 100;

// A datagram shorter than the fields the protocol reads, or whose
// segment size runs past its end, or whose command lacks its fixed payload fields, is dropped.
bool wellFormed(const uint8_t* frame, std::size_t length) {
    if (length < kHeaderSize) return false;
    if (frame[kOffMessageType] != kMessageTypeAsnd || frame[kOffService] != kServiceSdo) return false;
    const std::size_t size = rd16(frame + kOffSegmentSize);
    if (kHeaderSize + size > length) return false;
    const uint8_t flags = frame[kOffFlags];
    const uint8_t commandId = frame[kOffCommandId];
    const uint8_t segmentation = flags & kSegMask;
    if (flags & kFlagAbort) return size >= 4;
    if (flags & kFlagResponse) {
        if (commandId == kCmdReadByIndex && segmentation == kSegInitiate) return size >= 4;
        return true;
    }
    if (commandId == kCmdReadByIndex && segmentation == kSegExpedited) return size >= 4;
    if (commandId == kCmdWriteByIndex && segmentation == kSegExpedited) return size >= 4;
    if (commandId == kCmdWriteByIndex && segmentation == kSegInitiate) return size >= 8;
    return true;
}

void dispatch(uint8_t node, const uint8_t* frame, std::size_t length) {
    if (!wellFormed(frame, length)) return;
    seq::receive(node, frame, length);
}

bool workPending() {
    return (g_events.load(std::memory_order_acquire) &
            (kEventTick | kEventSegments | kEventLinkState | kEventsNmt)) != 0;
}

} // namespace

internal::TimerObserver g_timerObserver = nullptr;

namespace timer {
void dispatchExpired(TimerEvent* record) {
    if (g_timerObserver) g_timerObserver(record->type, record->owner);
    switch (record->type & 0x1F) {
    case kTimerLocalNmt:
        nmt::localTimerExpired();
        break;
    case kTimerCommand:
        client::timeoutExpired(record->owner);
        break;
    case kTimerSequence:
        seq::timeoutExpired(record->owner);
        break;
    case kTimerCloseDelay:
        if (record->owner >= 0 && record->owner < kNodeCount)
            requests::closeDelayExpired(static_cast<uint8_t>(record->owner));
        break;
    default:
        break;
    }
}
} // namespace timer

namespace processing {

void round() {
    // 1. Local NMT state events and the local node's status and error signalling.
    nmt::processEvents();
    // 2. Every datagram already queued, up to a batch, so that a flood cannot keep the round from
    //    returning. They are taken before the ticks are applied: an answer that arrived while the
    //    host was held up came in time, and must not lose to the time-out that ran meanwhile.
    transport::Datagram batch[transport::kBatchSize];
    const int count = transport::receiveBatch(batch);
    for (int i = 0; i < count; ++i)
        dispatch(batch[i].node, batch[i].bytes, batch[i].length);
    // 3. Ticks.
    if (g_events.load(std::memory_order_acquire) & kEventTick) timer::applyTicks();
    // 4. Queued segmented sends: none can be queued (values from the interface are at most 256 bytes
    //    and local values at most 32), so the bit is only cleared.
    if (g_events.load(std::memory_order_acquire) & kEventSegments)
        g_events.fetch_and(static_cast<uint16_t>(~kEventSegments), std::memory_order_acq_rel);
    // 5. Bits cleared without work; link state refresh of the interface entries 0x1030..0x1039.
    g_events.fetch_and(static_cast<uint16_t>(~kEventsClearedEachRound), std::memory_order_acq_rel);
    if (g_events.load(std::memory_order_acquire) & kEventLinkState) {
        for (uint16_t index = 0x1030; index <= 0x1039; ++index)
            if (od::exists(index, 7)) od::setU8(index, 7, od::getU8(index, 8) ? 1 : 0);
        g_events.fetch_and(static_cast<uint16_t>(~kEventLinkState), std::memory_order_acq_rel);
    }
    // 6. Local error-signalling requests.
    g_errorEvents.fetch_and(static_cast<uint16_t>(~0x0021u), std::memory_order_acq_rel);
}

void waitNode(uint8_t node) {
    if (node >= kNodeCount) return;
    // Between rounds the wait blocks on the socket until a datagram arrives
    // or the next tick is due, instead of spinning.
    while (g_requests[node].busy) {
        if (!workPending()) transport::waitForActivity(kMaxBlockMs);
        round();
    }
}

int32_t waitSequenceNumber(int32_t sequenceNumber) {
    for (int n = 0; n < kNodeCount; ++n) {
        if (g_requests[n].sequenceNumber == sequenceNumber) {
            waitNode(static_cast<uint8_t>(n));
            return KELVARN_DONE;
        }
    }
    return KELVARN_E_NO_SEQNR;
}

int32_t blockOn(uint8_t node, int32_t* result, void* buffer, int32_t* length) {
    NodeRequestEntry& e = g_requests[node];
    e.blockingMark = 1;
    waitNode(node);
    e.blockingMark = 0;
    if (result) *result = e.result;
    if (length) *length = e.receivedLength;
    if (buffer && e.receivedLength > 0) {
        const int32_t n = e.receivedLength < kDataAreaSize ? e.receivedLength : kDataAreaSize;
        std::memcpy(buffer, e.data, static_cast<std::size_t>(n));
    }
    if (e.result == KELVARN_RESULT_TIMEOUT) return KELVARN_E_TIMEOUT;
    if (e.result != 0) return KELVARN_E_TRANSFER;
    return KELVARN_DONE;
}

bool initialised() {
    return g_initialised;
}
void setInitialised(bool value) {
    g_initialised = value;
}
bool hasTestTransport() {
    return g_testTransport;
}
void setTestTransport(bool value) {
    g_testTransport = value;
}

} // namespace processing

namespace internal {

void resetForTest(SendHook hook, void* context) {
    timer::reset();
    g_events.store(0);
    g_errorEvents.store(0);
    transport::resetNetwork();
    transport::setSendHook(hook, context);
    od::reset();
    seq::reset();
    server::reset();
    requests::reset();
    requests::setCloseDelay(kDefaultCloseDelay);
    requests::clearCallbacks();
    requests::resetSequenceCounter();
    nmt::reset();
    processing::setTestTransport(hook != nullptr);
    processing::setInitialised(hook != nullptr);
}

void injectDatagram(uint32_t senderAddress, const uint8_t* bytes, std::size_t length) {
    if ((senderAddress & 0xFFFFFF00u) != transport::network()) return;
    if (length > kReceiveBufferSize) length = kReceiveBufferSize;
    std::memcpy(g_receiveBuffer, bytes, length);
    dispatch(static_cast<uint8_t>(senderAddress & 0xFF), g_receiveBuffer, length);
}

void queueDatagram(uint32_t senderAddress, const uint8_t* bytes, std::size_t length) {
    transport::queueForTest(senderAddress, bytes, length);
}

std::size_t queuedDatagrams() {
    return transport::queuedForTest();
}

void addTicks(int count) {
    for (int i = 0; i < count; ++i)
        timer::tick();
}

void runRound() {
    processing::round();
}

Snapshot snapshot(uint8_t node) {
    Snapshot s{};
    s.busy = g_requests[node].busy;
    s.connectionOpen = g_requests[node].connectionOpen;
    s.localNmtState = nmt::state();
    s.timersStarted = static_cast<int>(timer::listLength());
    if (const SeqConnection* c = seq::find(node)) {
        s.sequenceState = c->state;
        s.ownSequence = c->ownSeq;
        s.receivedSequence = c->receivedSeq;
        s.server = c->server;
        if (c->context >= 0) {
            const SdoCommandContext& ctx = g_contexts[c->context];
            s.commandState = ctx.state;
            s.transactionId = ctx.transactionId;
            s.historyHead = ctx.head;
            s.historyTail = ctx.tail;
        }
    } else {
        s.sequenceState = kSeqClosed;
    }
    return s;
}

uint32_t readLocal(uint16_t index, uint8_t subindex, uint8_t* out, std::size_t capacity,
                   std::size_t* length) {
    return od::read(index, subindex, out, capacity, length);
}

int localEntryCount() {
    return od::entryCount();
}

void setTimerObserver(TimerObserver observer) {
    g_timerObserver = observer;
}

} // namespace internal
} // namespace kelvarn
