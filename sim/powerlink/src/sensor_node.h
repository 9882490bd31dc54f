#pragma once
// One simulated sensor node: its socket, object dictionary with the sensor's rules (write lock,
// EEPROM store, NMT reset, software node address, live values), its SDO connections, and the
// faults a test asked for. Not thread-safe by itself: the simulator serialises all calls.
#include "command_layer.h"
#include "magnet_motion.h"
#include "object_dictionary.h"
#include "sequence_connection.h"
#include "sim/powerlink_sensor.h"
#include "udp_socket.h"

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim::powerlink {

using Clock = std::chrono::steady_clock;

class SensorNode {
  public:
    SensorNode(const NodeOptions& options, std::uint32_t address, Clock::time_point now);

    bool open(std::string& error);
    void close(); // stops serving: the socket is released, queued datagrams dropped
    int fd() const { return socket_ ? socket_->fd() : -1; }
    std::uint8_t nodeId() const { return nodeId_; }
    std::uint32_t address() const { return address_; }

    // Takes every datagram waiting on the socket (bounded per call) and serves it.
    void receiveWaiting(Clock::time_point now);
    // Drops connections that saw no traffic for the sequence-layer time-out.
    void expireConnections(Clock::time_point now);
    // Sends the queued datagrams that are due.
    void sendDue(Clock::time_point now);
    // When something next needs doing, if anything does.
    std::optional<Clock::time_point> nextDeadline() const;

    // Serves one datagram as if it arrived from `from` (the socket path uses this too).
    void handleDatagram(const Peer& from, const Datagram& bytes, Clock::time_point now);

    // An NMT state command (0x21 to 0x24) or reset (0x28 to 0x2B); false for any other byte.
    bool nmtCommand(std::uint8_t command, Clock::time_point now);

    // Log lines produced since the last call.
    std::vector<std::string> takeLog();
    void setLogging(bool on) { logging_ = on; }

    // Test access.
    ObjectDictionary& dictionary() { return dictionary_; }
    const ObjectDictionary& dictionary() const { return dictionary_; }
    std::optional<std::vector<std::uint8_t>> currentValue(std::uint16_t index, std::uint8_t subindex,
                                                          Clock::time_point now) const;
    std::optional<std::vector<std::uint8_t>> storedValue(std::uint16_t index, std::uint8_t subindex) const;
    MagnetMotion& motion() { return motion_; }
    void injectAnswerFault(AnswerFaultSpec fault, int count);
    void clearAnswerFaults() { answerFaults_.clear(); }
    void dropDatagrams(int count) { dropDatagrams_ = count; }
    void setAnswerDelay(std::chrono::milliseconds delay) { answerDelay_ = delay; }
    void setSilent(bool silent) {
        silent_ = silent;
        answersBeforeSilence_.reset();
    }
    void silenceAfter(int commands);
    void delayObject(std::uint16_t index, std::uint8_t subindex, std::chrono::milliseconds delay);
    void abortObject(std::uint16_t index, std::uint8_t subindex, std::uint32_t code);
    void clearAbortObject(std::uint16_t index, std::uint8_t subindex);
    void closeConnections(Clock::time_point now);
    void sendRaw(const Peer& to, const Datagram& bytes, Clock::time_point now);

    const NodeCounters& counters() const { return counters_; }
    std::vector<Datagram> receivedDatagrams() const { return {received_.begin(), received_.end()}; }
    std::vector<ServedCommand> servedCommands() const { return {served_.begin(), served_.end()}; }
    std::size_t servedTotal() const { return servedTotal_; }
    std::size_t openConnections() const { return connections_.size(); }

  private:
    struct Connection {
        std::unique_ptr<SequenceConnection> sequence;
        CommandAssembler assembler;
        Clock::time_point lastActivity;
    };
    struct Outgoing {
        std::shared_ptr<UdpSocket> socket; // the node may move to another address meanwhile
        Peer to;
        Datagram bytes;
        Clock::time_point due;
    };

    void serve(const Peer& peer, Connection& connection, const frame::CommandSegment& segment,
               bool acknowledgeRequested, Clock::time_point now);
    std::uint32_t read(std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t>& value,
                       Clock::time_point now);
    std::uint32_t write(std::uint16_t index, std::uint8_t subindex, const std::vector<std::uint8_t>& value,
                        Clock::time_point now);
    std::uint32_t writeOffsetCommand(std::uint32_t command, Clock::time_point now);
    // Sends the answer, or what the next queued fault puts in its place.
    void deliverAnswer(const Peer& peer, Connection& connection, std::vector<frame::CommandSegment> answer,
                       Clock::time_point now);
    void reset(std::uint8_t command, Clock::time_point now);
    void moveToNodeId(std::uint8_t newId);
    void closeAll(Clock::time_point now);

    void emit(const Peer& to, Datagram bytes, Clock::time_point now);
    void record(ServedCommand command);
    void log(const std::string& line);
    std::uint32_t u32(std::uint16_t index, std::uint8_t subindex) const;

    NodeOptions options_;
    std::uint8_t nodeId_;
    std::uint32_t address_;
    std::shared_ptr<UdpSocket> socket_;
    Clock::time_point started_;
    ObjectDictionary dictionary_;
    std::map<std::uint32_t, std::vector<std::uint8_t>> eeprom_;
    MagnetMotion motion_;
    bool factoryWritesEnabled_ = false;
    std::optional<std::uint8_t> pendingReset_;
    Clock::time_point silentUntil_{};

    std::map<Peer, Connection> connections_;
    std::deque<Outgoing> outgoing_;

    std::deque<AnswerFaultSpec> answerFaults_;
    int dropDatagrams_ = 0;
    std::chrono::milliseconds answerDelay_{0};
    bool silent_ = false;
    std::optional<int> answersBeforeSilence_;
    std::map<std::uint32_t, std::chrono::milliseconds> delayedObjects_;
    std::map<std::uint32_t, std::uint32_t> abortedObjects_;

    NodeCounters counters_;
    std::deque<Datagram> received_;
    std::deque<ServedCommand> served_;
    std::size_t servedTotal_ = 0;
    bool logging_ = false;
    std::vector<std::string> logLines_;
};

} // namespace sim::powerlink
