#pragma once
// Server end of one SDO sequence-layer connection: 6-bit send and receive numbers, acknowledges,
// repeat requests and a history of 10 sent frames for repetition.
#include "frame.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace sim::powerlink {

using Datagram = std::vector<std::uint8_t>;

class SequenceConnection {
  public:
    enum class State { Initialised = 3, Connected = 4, Closed = 1 };

    struct Received {
        std::vector<Datagram> replies;                // sequence-layer frames to send now
        std::optional<frame::CommandSegment> command; // new command-layer data to serve
        bool acknowledgeRequested = false;            // the peer asked for an acknowledge
        bool closedByPeer = false;
    };

    // A connection answering the peer's initialisation frame; `reply` receives the answer.
    SequenceConnection(std::uint8_t ownNode, std::uint8_t peerNode, std::uint8_t peerSendNumber,
                       Datagram& reply);

    // A frame of this connection (length >= 16, an SDO frame). Not for initialisation frames.
    Received receive(const Datagram& bytes);

    // Sends a command segment through the history; while the history is full it waits for
    // acknowledges. Returns the frames to send now.
    std::vector<Datagram> send(const frame::CommandSegment& segment);
    // The frames send() would produce, without sending: numbered as the next ones.
    Datagram preview(const frame::CommandSegment& segment) const;
    // Drops command segments still waiting for room in the history.
    void discardWaiting() { waiting_.clear(); }

    Datagram acknowledgeFrame() const;
    Datagram closeFrame(); // and the connection counts as closed

    State state() const { return state_; }
    std::uint8_t peerNode() const { return peerNode_; }

  private:
    struct Slot {
        Datagram frame;
        std::uint8_t sendNumber = 0;
    };
    static constexpr std::size_t kHistorySize = 10;

    std::vector<Datagram> acknowledged(std::uint8_t peerReceiveNumber);
    std::vector<Datagram> sendWaiting();
    std::vector<Datagram> repeatUnacknowledged() const;
    bool historyFull() const { return (head_ + 1) % kHistorySize == tail_; }
    Datagram numbered(const frame::CommandSegment& segment, std::uint8_t sendNumber, bool ackRequest) const;
    Datagram headerOnly(std::uint8_t receiveCode, std::uint8_t sendNumber, std::uint8_t sendCode) const;

    std::uint8_t ownNode_;
    std::uint8_t peerNode_;
    State state_ = State::Initialised;
    std::uint8_t received_ = 0; // last send number taken from the peer
    std::uint8_t own_ = 0;      // own last send number
    std::array<Slot, kHistorySize> history_{};
    std::size_t head_ = 0; // last frame stored
    std::size_t tail_ = 0; // last frame acknowledged
    std::deque<frame::CommandSegment> waiting_;
};

} // namespace sim::powerlink
