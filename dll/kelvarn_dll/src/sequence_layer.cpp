// The SDO sequence layer (connections, 6-bit numbers, acknowledges, history of 10).
#include "sdo_tables.h"

#include "nmt.h"
#include "object_dictionary.h"
#include "request_table.h"
#include "transport.h"

#include <cstring>

namespace kelvarn {

// Free slots are marked by state kSeqClosed: allocate takes the first closed entry, and find
// ignores closed entries, so a stale node number in a free slot never matches.
SeqConnection g_connections[kSeqConnectionCount];
// Entries below kServerContext are client contexts; the single entry at kServerContext serves
// whichever remote client currently holds a server connection, so only one remote node can be
// served at a time.
SdoCommandContext g_contexts[kContextCount];

namespace seq {
namespace {

// Sequence numbers are 6 bits wide, so 63 wraps to 0.
uint8_t next6(uint8_t n) {
    return static_cast<uint8_t>((n + 1) & 63);
}
// The history is a ring of kHistorySlots. head == tail means empty, and the slot at tail is never
// filled, so at most 9 frames can be unacknowledged: from tail 0, slots 1..9 fill, and a tenth
// would make nextSlot(head) equal tail.
uint8_t nextSlot(uint8_t slot) {
    return static_cast<uint8_t>(slot == kHistorySlots - 1 ? 0 : slot + 1);
}
uint8_t previousSlot(uint8_t slot) {
    return static_cast<uint8_t>(slot == 0 ? kHistorySlots - 1 : slot - 1);
}

// Valid only for a pointer into g_connections; the result is the index used in ctx.connection and
// timer owners.
int indexOf(const SeqConnection* c) {
    return static_cast<int>(c - g_connections);
}

// The header is zeroed first, so any field not set here goes out as 0.
void fillHeader(uint8_t* frame, uint8_t node, uint8_t receiveByte, uint8_t sendByte) {
    std::memset(frame, 0, kHeaderSize);
    frame[kOffMessageType] = kMessageTypeAsnd;
    frame[kOffDestination] = node;
    frame[kOffSource] = kOwnNode;
    frame[kOffService] = kServiceSdo;
    frame[kOffReceiveSeq] = receiveByte;
    frame[kOffSendSeq] = sendByte;
}

// A sequence-layer-only frame (set-up, acknowledge, repeat request, close): 16 bytes.
void sendSequenceFrame(const SeqConnection& c, uint8_t receiveByte, uint8_t sendByte) {
    // Nothing is sent while NMT forbids SDO traffic, except a close frame (send code kConNone)
    // when closing is still allowed; a suppressed frame is dropped without any error.
    if (!nmt::sdoSendAllowed() && !(nmt::closeAllowed() && (sendByte & 3) == kConNone)) return;
    uint8_t frame[kHeaderSize];
    fillHeader(frame, c.node, receiveByte, sendByte);
    transport::send(c.node, frame, sizeof frame);
}

// The frame is built in one static buffer reused by every send. The slot keeps both sequence bytes
// as first sent, so a resend repeats them unchanged.
void sendFromSlot(const SeqConnection& c, const HistorySlot& slot) {
    static uint8_t frame[kMaxFrameSize];
    fillHeader(frame, c.node, slot.receiveByte, slot.sendByte);
    frame[kOffTransactionId] = slot.transactionId;
    frame[kOffFlags] = slot.flags;
    frame[kOffCommandId] = slot.commandId;
    wr16(frame + kOffSegmentSize, slot.length);
    std::memcpy(frame + kOffPayload, slot.payload, slot.length);
    transport::send(c.node, frame, kHeaderSize + slot.length);
}

// Returns nullptr when all kSeqConnectionCount connections are in use.
SeqConnection* allocate() {
    for (auto& c : g_connections)
        if (c.state == kSeqClosed) return &c;
    return nullptr;
}

// The node and timeout are kept. The context link is only cleared, not freed, so callers detach
// the context first.
void resetConnection(SeqConnection& c) {
    timer::stop(&c.timer);
    c.state = kSeqClosed;
    c.receivedSeq = 0;
    c.ownSeq = 0;
    c.server = 0;
    c.context = -1;
}

// Links both ways; detachContext relies on the connection pointing back to the context.
void attach(SeqConnection& c, int contextIndex) {
    c.context = static_cast<int16_t>(contextIndex);
    SdoCommandContext& ctx = g_contexts[contextIndex];
    ctx.connection = static_cast<int16_t>(indexOf(&c));
    ctx.node = c.node;
}

// The peer closed the connection (send code 0): no confirmation for an outstanding request.
void peerClosed(SeqConnection& c) {
    // Node and side are read before resetConnection clears them; only a client connection reports
    // the loss to the request table.
    const uint8_t node = c.node;
    const bool server = c.server != 0;
    if (c.context >= 0) detachContext(c.context);
    resetConnection(c);
    if (!server) requests::endWithoutConfirmation(node);
}

// A connection request from a remote client (send code 1, receive code 0).
void serverOpen(uint8_t node, uint8_t peerSeq, SeqConnection* c) {
    // A request is dropped without an answer while the server context is bound to another node
    // whose connection is still open.
    SdoCommandContext& ctx = g_contexts[kServerContext];
    if (ctx.inUse && ctx.node != node && ctx.connection >= 0 &&
        g_connections[ctx.connection].state != kSeqClosed)
        return; // the one server context serves another node
    if (!c) c = allocate();
    // With every slot taken, one idle client connection is closed to make room; if that fails the
    // request goes unanswered.
    if (!c && requests::releaseIdleConnection()) c = allocate();
    if (!c) return;
    // A connection already carrying a client context is left alone.
    if (c->context >= 0 && c->context != kServerContext) return;
    // Any unfinished exchange with the previous server-side peer is dropped before the context is
    // reused.
    if (ctx.inUse) detachContext(kServerContext);
    resetConnection(*c);
    c->node = node;
    c->server = 1;
    c->receivedSeq = peerSeq;
    c->ownSeq = 0;
    // The server time-out comes from object 0x1300 sub 0, multiplied by 10 into timer units.
    c->timeout = static_cast<int32_t>(od::getU32(0x1300, 0) * 10);
    ctx.inUse = 1;
    ctx.state = kCmdIdle;
    ctx.head = ctx.tail = 0;
    attach(*c, kServerContext);
    c->state = kSeqInitAnswered;
    // Both bytes carry kConInit, echoing the peer's number and our own number 0. The connection
    // becomes connected only when the peer's next frame arrives (see receive).
    sendSequenceFrame(*c, static_cast<uint8_t>(c->receivedSeq << 2 | kConInit),
                      static_cast<uint8_t>(c->ownSeq << 2 | kConInit));
    timer::start(&c->timer, c->timeout, kTimerSequence);
}

void acknowledge(SeqConnection& c, SdoCommandContext& ctx, uint8_t receiveSeq) {
    for (uint8_t slot = ctx.head; slot != ctx.tail; slot = previousSlot(slot)) {
        if (ctx.history[slot].sendSeq == receiveSeq) {
            ctx.tail = slot;
            timer::stop(&c.timer);
            return;
        }
    }
}

// Resends every unacknowledged frame, oldest first (tail+1 up to head); an empty history sends
// nothing.
void resendHistory(SeqConnection& c, SdoCommandContext& ctx) {
    for (uint8_t slot = nextSlot(ctx.tail);; slot = nextSlot(slot)) {
        if (ctx.head == ctx.tail) return;
        sendFromSlot(c, ctx.history[slot]);
        if (slot == ctx.head) return;
    }
}

void receiveConnected(SeqConnection& c, const uint8_t* frame, std::size_t length) {
    const uint8_t receiveSeq = frame[kOffReceiveSeq] >> 2;
    const uint8_t receiveCode = frame[kOffReceiveSeq] & 3;
    const uint8_t sendSeq = frame[kOffSendSeq] >> 2;
    const uint8_t sendCode = frame[kOffSendSeq] & 3;
    SdoCommandContext* ctx = c.context >= 0 ? &g_contexts[c.context] : nullptr;
    const bool isNext = sendSeq == next6(c.receivedSeq);
    // A repeat request or a pure acknowledge carries the peer's current number, not the next one.
    if (ctx && sendSeq == c.receivedSeq && sendCode == kConValid) {
        if (receiveCode == kConErrorOrAck)
            resendHistory(c, *ctx);
        else if (receiveCode == kConValid)
            acknowledge(c, *ctx, receiveSeq);
        return;
    }
    // Any out-of-order number is answered with an error code and our last received number, asking
    // the peer to repeat. Example: receivedSeq 5 and an incoming 7 give a receive byte of 5<<2 |
    // kConErrorOrAck.
    if (!isNext) { // includes an acknowledge request for the frame last received
        sendSequenceFrame(c, static_cast<uint8_t>(c.receivedSeq << 2 | kConErrorOrAck),
                          static_cast<uint8_t>(c.ownSeq << 2 | kConValid));
        return;
    }
    // The in-order frame's receive byte acknowledges our frames. An error code there triggers a
    // resend and discards this frame without advancing receivedSeq.
    if (receiveCode == kConValid && ctx) {
        acknowledge(c, *ctx, receiveSeq);
    } else if (receiveCode == kConErrorOrAck) {
        if (ctx) resendHistory(c, *ctx);
        return;
    }
    // The number is taken before any acknowledge is sent, so the acknowledge confirms this frame.
    c.receivedSeq = sendSeq;
    if (sendCode == kConErrorOrAck) // the peer asks for an acknowledge
        sendSequenceFrame(c, static_cast<uint8_t>(c.receivedSeq << 2 | kConValid),
                          static_cast<uint8_t>(c.ownSeq << 2 | kConValid));
    // Without a context the frame is acknowledged but its content is dropped.
    if (c.context < 0) return;
    // Responses go to the client layer only on client connections and requests to the server layer
    // only on server connections; a mismatch is dropped.
    const bool response = (frame[kOffFlags] & kFlagResponse) != 0;
    if (response && !c.server)
        client::receive(c.context, frame, length);
    else if (!response && c.server)
        server::receive(c.context, frame, length);
}

} // namespace

// Each timer is stopped before its record is overwritten, so no list link is lost. The owner is
// the table index, which tells the expiry handler which entry timed out.
void reset() {
    for (int i = 0; i < kSeqConnectionCount; ++i) {
        SeqConnection& c = g_connections[i];
        timer::stop(&c.timer);
        c.timer = TimerEvent{};
        c.timer.owner = static_cast<int16_t>(i);
        c.node = 0;
        c.timeout = static_cast<int32_t>(od::getU32(0x1300, 0) * 10);
        resetConnection(c);
    }
    for (int i = 0; i < kContextCount; ++i) {
        SdoCommandContext& ctx = g_contexts[i];
        timer::stop(&ctx.timer);
        ctx.timer = TimerEvent{};
        ctx.timer.owner = static_cast<int16_t>(i);
        ctx.inUse = 0;
        ctx.node = 0;
        ctx.connection = -1;
        ctx.transactionId = 0;
        ctx.commandId = 0;
        ctx.state = kCmdIdle;
        ctx.head = ctx.tail = 0;
        ctx.capacity = ctx.remaining = ctx.position = 0;
    }
}

SeqConnection* find(uint8_t node) {
    for (auto& c : g_connections)
        if (c.state != kSeqClosed && c.node == node) return &c;
    return nullptr;
}

// An existing client context for the node is reused; otherwise a new one is taken, and NoFreeSlot
// is returned when none is free.
OpenResult openClient(uint8_t node, int32_t timeout) {
    int contextIndex = client::findContext(node);
    const bool newContext = contextIndex < 0;
    if (newContext) contextIndex = client::allocateContext(node);
    if (contextIndex < 0) return OpenResult::NoFreeSlot;
    SdoCommandContext& ctx = g_contexts[contextIndex];
    SeqConnection* c = find(node);
    // A server connection to the same node is not reused, so a separate client connection is
    // allocated.
    if (c && c->server) c = nullptr; // held by a remote client: not ours to use
    if (c && ctx.connection == indexOf(c) && c->state == kSeqConnected) return OpenResult::AlreadyConnected;
    if (!c) c = allocate();
    // A context taken by this call is released again; a context that already existed stays.
    if (!c || !nmt::sdoSendAllowed()) {
        if (newContext) detachContext(contextIndex);
        return c ? OpenResult::Failed : OpenResult::NoFreeSlot;
    }
    // An existing client connection that is not yet connected restarts the handshake from scratch
    // with own number 1.
    resetConnection(*c);
    c->node = node;
    c->timeout = timeout;
    attach(*c, contextIndex);
    c->ownSeq = 1;
    c->receivedSeq = 0;
    c->state = kSeqInitSent;
    ctx.head = ctx.tail = 0;
    sendSequenceFrame(*c, static_cast<uint8_t>(0 << 2 | kConNone),
                      static_cast<uint8_t>(c->ownSeq << 2 | kConInit));
    // If no answer arrives in time, timeoutExpired reports connectionFailed for the node.
    timer::start(&c->timer, c->timeout, kTimerSequence);
    return OpenResult::Opening;
}

// Returns kSendNotConnected or kSendHistoryFull without storing anything. A payload longer than
// kMaxSegment is cut to kMaxSegment.
int sendCommandFrame(int contextIndex, uint8_t transactionId, uint8_t flags, uint8_t commandId,
                     const uint8_t* payload, std::size_t length) {
    SdoCommandContext& ctx = g_contexts[contextIndex];
    if (ctx.connection < 0) return kSendNotConnected;
    SeqConnection& c = g_connections[ctx.connection];
    if (c.state != kSeqConnected || !nmt::sdoSendAllowed()) return kSendNotConnected;
    const uint8_t slotIndex = nextSlot(ctx.head);
    if (slotIndex == ctx.tail) return kSendHistoryFull;
    if (length > kMaxSegment) length = kMaxSegment;
    HistorySlot& slot = ctx.history[slotIndex];
    if (length) std::memcpy(slot.payload, payload, length);
    slot.length = static_cast<uint16_t>(length);
    slot.transactionId = transactionId;
    slot.flags = flags;
    slot.commandId = commandId;
    // The own number advances only for a stored frame, so each outstanding slot has its own 6-bit
    // number.
    c.ownSeq = next6(c.ownSeq);
    slot.sendSeq = c.ownSeq;
    slot.receiveByte = static_cast<uint8_t>(c.receivedSeq << 2 | kConValid);
    slot.sendByte = static_cast<uint8_t>(c.ownSeq << 2 | kConValid);
    ctx.head = slotIndex;
    // The frame that fills the history asks for an acknowledge and starts the sequence timer.
    // acknowledge stops that timer; its expiry closes the connection.
    if (nextSlot(slotIndex) == ctx.tail) { // history now full: ask for an acknowledge
        slot.sendByte = static_cast<uint8_t>(c.ownSeq << 2 | kConErrorOrAck);
        timer::start(&c.timer, c.timeout, kTimerSequence);
    }
    sendFromSlot(c, slot);
    return 0;
}

// A busy context or an NMT state that forbids closing gives kContextNotIdle before anything is
// sent.
int closeClient(uint8_t node) {
    const int contextIndex = client::findContext(node);
    SeqConnection* c = find(node);
    if (c && c->server) c = nullptr;
    if (contextIndex < 0 && !c) return kSendNotConnected;
    if (contextIndex >= 0 && g_contexts[contextIndex].state != kCmdIdle) return kContextNotIdle;
    if (!nmt::closeAllowed()) return kContextNotIdle;
    if (c) {
        // The close frame carries the next own number with send code kConNone; a server connection
        // to the same node is untouched.
        sendSequenceFrame(*c, static_cast<uint8_t>(c->receivedSeq << 2 | kConNone),
                          static_cast<uint8_t>(next6(c->ownSeq) << 2 | kConNone));
        resetConnection(*c);
    }
    // The context is freed even when no connection exists.
    if (contextIndex >= 0) detachContext(contextIndex);
    return 0;
}

bool holdsClient(uint8_t node) {
    const SeqConnection* c = find(node);
    return client::findContext(node) >= 0 || (c && !c->server);
}

// The connection's link is cleared only if it still points to this context. The connection's state
// is left as it is.
void detachContext(int contextIndex) {
    SdoCommandContext& ctx = g_contexts[contextIndex];
    timer::stop(&ctx.timer);
    if (ctx.connection >= 0 && g_connections[ctx.connection].context == contextIndex)
        g_connections[ctx.connection].context = -1;
    ctx.inUse = 0;
    ctx.connection = -1;
    ctx.state = kCmdIdle;
    ctx.head = ctx.tail = 0;
    ctx.node = 0;
}

void receive(uint8_t node, const uint8_t* frame, std::size_t length) {
    if (!nmt::sdoReceiveAllowed()) return;
    const uint8_t receiveSeq = frame[kOffReceiveSeq] >> 2;
    const uint8_t receiveCode = frame[kOffReceiveSeq] & 3;
    const uint8_t sendSeq = frame[kOffSendSeq] >> 2;
    const uint8_t sendCode = frame[kOffSendSeq] & 3;
    SeqConnection* c = find(node);
    // An init with receive code none is a connection request. It opens or restarts a server
    // connection, but never replaces a client connection to that node.
    if (sendCode == kConInit && receiveCode == kConNone) {
        if (!c || c->server) serverOpen(node, sendSeq, c);
        return;
    }
    if (!c) return;
    // A close from the peer is accepted in any state.
    if (sendCode == kConNone) {
        peerClosed(*c);
        return;
    }
    switch (c->state) {
    case kSeqInitSent:
        // The peer's answer must acknowledge our own init number. We reply with init/valid and
        // wait for valid/valid; any other frame is ignored.
        if (receiveCode == kConInit && sendCode == kConInit && receiveSeq == c->ownSeq) {
            timer::stop(&c->timer);
            c->receivedSeq = sendSeq;
            c->state = kSeqInitAnswered;
            sendSequenceFrame(*c, static_cast<uint8_t>(c->receivedSeq << 2 | kConInit),
                              static_cast<uint8_t>(c->ownSeq << 2 | kConValid));
            timer::start(&c->timer, c->timeout, kTimerSequence);
        }
        return;
    case kSeqInitAnswered:
        // The client handshake completes on valid/valid, and the request waiting for this node is
        // sent.
        if (!c->server && sendCode == kConValid && receiveCode == kConValid) {
            c->state = kSeqConnected;
            timer::stop(&c->timer);
            requests::sendPending(c->node);
        } else if (c->server && sendCode == kConValid && receiveCode == kConInit) {
            c->receivedSeq = sendSeq;
            c->state = kSeqConnected;
            sendSequenceFrame(*c, static_cast<uint8_t>(c->receivedSeq << 2 | kConValid),
                              static_cast<uint8_t>(c->ownSeq << 2 | kConValid));
            timer::start(&c->timer, c->timeout, kTimerSequence);
        }
        return;
    case kSeqConnected:
        receiveConnected(*c, frame, length);
        // The one server context is held only while its client speaks: every frame restarts the
        // time-out, and silence closes the context (timeoutExpired) so other nodes can connect.
        if (c->server && c->state == kSeqConnected) timer::start(&c->timer, c->timeout, kTimerSequence);
        return;
    default:
        return;
    }
}

void timeoutExpired(int connectionIndex) {
    // Out-of-range indices and already closed connections are ignored.
    if (connectionIndex < 0 || connectionIndex >= kSeqConnectionCount) return;
    SeqConnection& c = g_connections[connectionIndex];
    if (c.state == kSeqClosed) return;
    const uint8_t node = c.node;
    const bool wasConnected = c.state == kSeqConnected;
    // A server connection is freed silently; no request table entry belongs to it.
    if (c.server) {
        if (c.context >= 0) detachContext(c.context);
        resetConnection(c);
        return;
    }
    if (c.context >= 0) {
        const int contextIndex = c.context;
        // The abort is sent before detaching, because sendAbort needs the context.
        if (g_contexts[contextIndex].state != kCmdIdle) client::sendAbort(contextIndex, kAbortTimeout);
        detachContext(contextIndex);
    }
    resetConnection(c);
    // wasConnected tells the request table whether the handshake had finished.
    if (requests::validRequestNode(node)) requests::connectionFailed(node, wasConnected);
}

} // namespace seq
} // namespace kelvarn
