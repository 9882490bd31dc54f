/*
 * Runs the server end of one sequence-layer connection over datagrams that have already been
 * received. The constructor answers the peer's initialisation frame. receive() then moves the
 * connection from Initialised to Connected, and once connected it sorts each frame into an
 * acknowledge, a repeat request, a duplicate, a gap or new command data. Outgoing segments go
 * through send(), which numbers them and keeps them in a ten-slot ring until the peer acknowledges
 * them; segments that find the ring full wait in a queue until acknowledges free a slot.
 */
#include "sequence_connection.h"

namespace sim::powerlink {

using namespace frame;

namespace {
// Numbers are 6 bits wide, so they wrap: 62 gives 63, and 63 gives 0.
std::uint8_t nextNumber(std::uint8_t n) {
    return static_cast<std::uint8_t>((n + 1) & 0x3F);
}
} // namespace

SequenceConnection::SequenceConnection(std::uint8_t ownNode, std::uint8_t peerNode,
                                       std::uint8_t peerSendNumber, Datagram& reply)
    : ownNode_(ownNode), peerNode_(peerNode), received_(peerSendNumber) {
    // Both sequence bytes carry the initialise code, and the peer's number is echoed back as
    // received. own_ starts at 0, so the first command frame sent after connecting is numbered 1.
    reply = build(peerNode_, ownNode_, sequenceByte(received_, kInitialise), sequenceByte(own_, kInitialise),
                  nullptr);
}

// The sequence bytes are indexed without a length check, so the caller must pass at least a full
// header.
SequenceConnection::Received SequenceConnection::receive(const Datagram& bytes) {
    Received r;
    const std::uint8_t receiveCode = connectionCodeOf(bytes[kReceiveSequence]);
    const std::uint8_t peerReceiveNumber = sequenceNumberOf(bytes[kReceiveSequence]);
    const std::uint8_t sendCode = connectionCodeOf(bytes[kSendSequence]);
    const std::uint8_t sendNumber = sequenceNumberOf(bytes[kSendSequence]);

    // A close from the peer ends the connection in any state, and nothing is replied.
    if (sendCode == kNoConnection) {
        state_ = State::Closed;
        r.closedByPeer = true;
        return r;
    }
    // Until the peer confirms with a valid send code and an initialise receive code, every other
    // frame is ignored without a reply.
    if (state_ == State::Initialised) {
        if (sendCode == kValid && receiveCode == kInitialise) {
            received_ = sendNumber;
            state_ = State::Connected;
            r.replies.push_back(headerOnly(kValid, own_, kValid));
        }
        return r;
    }
    if (state_ != State::Connected) return r;

    // The repeat replaces all other handling: the frame's own send number and any command in it
    // are not looked at.
    if (receiveCode == kErrorOrAckRequest) { // the peer missed frames: repeat what it has not acknowledged
        r.replies = repeatUnacknowledged();
        return r;
    }
    // Acknowledged slots are freed, and any waiting segments that now fit go out first among the
    // replies.
    if (receiveCode == kValid) r.replies = acknowledged(peerReceiveNumber);

    // received_ stays the same here, so a request frame repeated under the same number is never
    // served twice.
    if (sendNumber == received_) { // nothing new: a repeat, or a request to acknowledge
        if (sendCode == kErrorOrAckRequest) r.replies.push_back(acknowledgeFrame());
        return r;
    }
    // received_ is not advanced, so the repeat request names the last frame accepted. For example,
    // with received_ at 7 and 9 arriving, the request still carries 7.
    if (sendNumber != nextNumber(received_)) { // frames lost on the way: ask for them again
        r.replies.push_back(headerOnly(kErrorOrAckRequest, own_, kValid));
        return r;
    }
    received_ = sendNumber;
    r.acknowledgeRequested = sendCode == kErrorOrAckRequest;
    // A bare header with all command bytes zero counts as a sequence-layer frame only.
    const bool carriesCommand = bytes.size() > kHeaderLength || bytes[kTransactionId] != 0 ||
                                bytes[kFlags] != 0 || bytes[kCommandId] != 0;
    if (carriesCommand) {
        CommandSegment segment;
        segment.transactionId = bytes[kTransactionId];
        segment.flags = bytes[kFlags];
        segment.commandId = bytes[kCommandId];
        // Copies exactly the segment size from the payload start. This relies on that size not
        // reaching past the datagram end, which is not checked here.
        segment.payload.assign(bytes.begin() + kPayload,
                               bytes.begin() + kPayload + getU16(&bytes[kSegmentSize]));
        r.command = std::move(segment);
    } else if (r.acknowledgeRequested) {
        r.replies.push_back(acknowledgeFrame());
    }
    return r;
}

std::vector<Datagram> SequenceConnection::send(const CommandSegment& segment) {
    waiting_.push_back(segment);
    return sendWaiting();
}

std::vector<Datagram> SequenceConnection::sendWaiting() {
    std::vector<Datagram> out;
    // head_ is the last slot stored and tail_ the last acknowledged, so at most nine frames can be
    // outstanding. Nothing leaves unless the connection is Connected.
    while (!waiting_.empty() && !historyFull() && state_ == State::Connected) {
        const std::size_t slot = (head_ + 1) % kHistorySize;
        own_ = nextNumber(own_);
        // The frame that fills the ring asks for an acknowledge. With tail_ at 0, slot 8 gives
        // (8+1)%10 = 9 and is not full, while slot 9 gives 0 and is.
        const bool nowFull = (slot + 1) % kHistorySize == tail_;
        history_[slot] = {numbered(waiting_.front(), own_, nowFull), own_};
        head_ = slot;
        waiting_.pop_front();
        out.push_back(history_[slot].frame);
    }
    return out;
}

// Numbers the frame as the next send() would, without storing it or advancing own_.
Datagram SequenceConnection::preview(const CommandSegment& segment) const {
    return numbered(segment, nextNumber(own_), false);
}

// Searches from the newest stored frame back toward tail_ and makes the matching slot the new
// tail, which frees it and every older slot. A number that is not found, including one already
// acknowledged, leaves the history unchanged.
std::vector<Datagram> SequenceConnection::acknowledged(std::uint8_t peerReceiveNumber) {
    for (std::size_t i = head_; i != tail_; i = (i + kHistorySize - 1) % kHistorySize) {
        if (history_[i].sendNumber == peerReceiveNumber) {
            tail_ = i;
            break;
        }
    }
    return sendWaiting();
}

// Oldest first, from the slot after tail_ up to head_. Frames go out as first built, with their
// original receive numbers.
std::vector<Datagram> SequenceConnection::repeatUnacknowledged() const {
    std::vector<Datagram> frames;
    for (std::size_t i = tail_; i != head_;) {
        i = (i + 1) % kHistorySize;
        frames.push_back(history_[i].frame);
    }
    return frames;
}

Datagram SequenceConnection::numbered(const CommandSegment& segment, std::uint8_t sendNumber,
                                      bool ackRequest) const {
    return build(peerNode_, ownNode_, sequenceByte(received_, kValid),
                 sequenceByte(sendNumber, ackRequest ? kErrorOrAckRequest : kValid), &segment);
}

Datagram SequenceConnection::headerOnly(std::uint8_t receiveCode, std::uint8_t sendNumber,
                                        std::uint8_t sendCode) const {
    return build(peerNode_, ownNode_, sequenceByte(received_, receiveCode),
                 sequenceByte(sendNumber, sendCode), nullptr);
}

Datagram SequenceConnection::acknowledgeFrame() const {
    return headerOnly(kValid, own_, kValid);
}

// Carries the next send number without advancing own_. After this, receive() ignores every frame
// except a close from the peer.
Datagram SequenceConnection::closeFrame() {
    state_ = State::Closed;
    return headerOnly(kNoConnection, nextNumber(own_), kNoConnection);
}

} // namespace sim::powerlink
