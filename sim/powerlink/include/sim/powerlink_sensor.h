#pragma once
// A simulated POWERLINK linear position sensor: one or more nodes, each serving SDO over real UDP
// on an IPv4 address of its own (port 3819), with the sensor's object dictionary, magnets that move
// along the rod, EEPROM store, software node address and the factory write lock.
//
// The server runs on a thread of its own; every member function may be called from any thread.
// Nodes are named by their handle: the position of their options in the list given to start().
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim::powerlink {

constexpr std::uint16_t kSdoPort = 3819;

// SDO abort codes the sensor sends.
namespace abort_code {
constexpr std::uint32_t kProtocolTimeout = 0x05040000;
constexpr std::uint32_t kUnknownCommand = 0x05040001;
constexpr std::uint32_t kUnsupportedAccess = 0x06010000;
constexpr std::uint32_t kWriteOnly = 0x06010001;
constexpr std::uint32_t kReadOnly = 0x06010002;
constexpr std::uint32_t kObjectDoesNotExist = 0x06020000;
constexpr std::uint32_t kLengthMismatch = 0x06070010;
constexpr std::uint32_t kSubindexDoesNotExist = 0x06090011;
constexpr std::uint32_t kValueRangeExceeded = 0x06090030;
constexpr std::uint32_t kValueTooHigh = 0x06090031;
constexpr std::uint32_t kValueTooLow = 0x06090032;
constexpr std::uint32_t kGeneralError = 0x08000000;
constexpr std::uint32_t kCannotStore = 0x08000020;
constexpr std::uint32_t kDeviceState = 0x08000022;
} // namespace abort_code

// Values the sensor's objects are built around.
constexpr std::uint32_t kStoreSignature = 0x65766173;  // "save", written to 0x1010 sub 3 / 4
constexpr std::uint32_t kWriteEnableCode = 0x5A4B5121; // written to 0x2114 before factory writes
constexpr std::uint8_t kResetNode = 0x28;              // NMT reset commands written to 0x1F9E
constexpr std::uint8_t kResetCommunication = 0x29;
constexpr std::uint8_t kResetConfiguration = 0x2A;
constexpr std::uint8_t kSoftwareReset = 0x2B;

enum class Access { ReadOnly, WriteOnly, ReadWrite };

struct NodeOptions {
    // IPv4 address the node serves on; its last octet is the node ID. A software address change
    // (0x1F93 sub 3, then a reset) moves the node to the same first three octets and the new ID.
    std::string address;
    std::uint16_t port = kSdoPort;
    std::uint32_t serialNumber = 4711;
    int magnets = 1; // 1 to 4 magnets on the rod (object 0x2000)
    std::int32_t strokeMicrometres = 1000000;
    bool hardwareAddressSwitches = false; // DIP switches set: software address changes do not take effect
    std::chrono::milliseconds resetDuration{0}; // silence after an NMT reset before the node answers again
    std::chrono::milliseconds storeDuration{0}; // how long an EEPROM store takes before it is answered
};

// What the sensor does instead of (or before) the answer to one command.
enum class AnswerFault {
    Drop,             // the command is carried out but not answered
    Close,            // the connection is closed (close frame) instead of the answer
    MalformedBefore,  // a malformed datagram goes out, then the real answer
    MalformedInstead, // a malformed datagram goes out instead of the answer
};

enum class Malformation {
    Truncated,          // the answer cut to 10 bytes
    SegmentSizePastEnd, // segment size larger than the payload that follows
    WrongMessageType,   // message type 7 instead of 6
    WrongServiceId,     // service ID 4 instead of 5
    StaleTransactionId, // the answer with the transaction ID of the command before
    Garbage,            // 40 bytes of noise
};

struct AnswerFaultSpec {
    AnswerFault fault = AnswerFault::Drop;
    Malformation malformation = Malformation::Garbage;
};

// One command the node carried out (or refused), for tests and the program's log.
struct ServedCommand {
    enum class Kind { Read, Write, Nil, Other } kind = Kind::Other;
    std::uint16_t index = 0;
    std::uint8_t subindex = 0;
    std::vector<std::uint8_t> value; // written value, or value answered for a read
    std::uint32_t abortCode = 0;     // 0 when the command succeeded
};

struct NodeCounters {
    std::uint64_t datagramsReceived = 0;
    std::uint64_t datagramsSent = 0;
    std::uint64_t datagramsIgnored = 0; // malformed, not SDO, or not for this node
    std::uint64_t connectionsOpened = 0;
    std::uint64_t connectionsClosed = 0;
    std::uint64_t reads = 0;
    std::uint64_t writes = 0;
    std::uint64_t aborts = 0; // aborts sent
    std::uint64_t resets = 0; // NMT resets carried out
    std::uint64_t stores = 0; // EEPROM stores carried out
};

struct SimulatorOptions {
    // When set, the simulator also takes NMT request frames at this address (the network's managing
    // node, .240, is where they are sent) and carries out the commands on the nodes they name:
    // the target node ID, or 255 for all nodes in the same /24.
    std::string managingNodeAddress;
};

struct StartResult {
    bool ok = false;
    std::string error; // why it failed, when !ok
};

class PowerlinkSensorSim {
  public:
    PowerlinkSensorSim();
    ~PowerlinkSensorSim(); // stops the server
    PowerlinkSensorSim(const PowerlinkSensorSim&) = delete;
    PowerlinkSensorSim& operator=(const PowerlinkSensorSim&) = delete;

    // Binds every node's socket and starts the server thread. Fails (and serves nothing) when an
    // address is invalid or cannot be bound, or when the simulator runs already.
    StartResult start(const std::vector<NodeOptions>& nodes);
    StartResult start(const std::vector<NodeOptions>& nodes, const SimulatorOptions& options);
    // Stops the server thread and closes the sockets. Safe to call more than once.
    void stop();
    bool isRunning() const;

    std::size_t nodeCount() const;
    std::uint8_t nodeId(std::size_t node) const;
    std::string address(std::size_t node) const; // current address (after any address change)

    // Receives one line per datagram served (direction, peer, decoded command) on the server thread.
    void setLog(std::function<void(const std::string&)> sink);

    // ---- Object dictionary, bypassing access rules (setup and checks in tests) ----
    std::optional<std::vector<std::uint8_t>> objectValue(std::size_t node, std::uint16_t index,
                                                         std::uint8_t subindex) const;
    std::optional<std::uint32_t> objectU32(std::size_t node, std::uint16_t index,
                                           std::uint8_t subindex) const;
    // Value as kept in the simulated EEPROM (what a reset node reloads).
    std::optional<std::uint32_t> storedU32(std::size_t node, std::uint16_t index,
                                           std::uint8_t subindex) const;
    // Sets the value of an existing entry; false when there is none. Positions, velocities (0x6020,
    // 0x6030) and the temperature (0x2123) are computed when read: hold the magnets instead.
    bool setObjectValue(std::size_t node, std::uint16_t index, std::uint8_t subindex,
                        std::vector<std::uint8_t> value);
    bool setObjectU32(std::size_t node, std::uint16_t index, std::uint8_t subindex, std::uint32_t value);
    // Adds (or replaces) an entry. A fixed-length entry takes writes of exactly its value's length;
    // any other takes writes of up to maxLength bytes.
    void defineObject(std::size_t node, std::uint16_t index, std::uint8_t subindex, Access access,
                      std::vector<std::uint8_t> value, bool fixedLength = true, std::size_t maxLength = 0);

    // ---- Magnets ----
    // Holds magnet positions (micrometres from the rod's start, before direction and offsets);
    // velocities read 0 while held.
    void holdMagnets(std::size_t node, const std::array<std::int32_t, 4>& micrometres);
    void releaseMagnets(std::size_t node); // back to moving

    // ---- Fault injection ----
    // Queues faults for the node's next command answers, one per answer, in order.
    void injectAnswerFault(std::size_t node, AnswerFaultSpec fault, int count = 1);
    void clearAnswerFaults(std::size_t node);
    // Drops the node's next `count` outgoing datagrams of any kind (connection set-up included).
    void dropDatagrams(std::size_t node, int count);
    // Every datagram of the node leaves this much later (0: at once).
    void setAnswerDelay(std::size_t node, std::chrono::milliseconds delay);
    // A silent node receives but never answers.
    void setSilent(std::size_t node, bool silent);
    // The node answers its next `commands` commands, then falls silent until setSilent(false).
    void silenceAfter(std::size_t node, int commands);
    // Answers to commands on this entry leave `delay` later than they would (0: no more delay).
    void delayObject(std::size_t node, std::uint16_t index, std::uint8_t subindex,
                     std::chrono::milliseconds delay);
    // Reads and writes of this entry are answered with `abortCode` until cleared.
    void abortObject(std::size_t node, std::uint16_t index, std::uint8_t subindex, std::uint32_t abortCode);
    void clearAbortObject(std::size_t node, std::uint16_t index, std::uint8_t subindex);
    // Closes every open connection of the node now (close frame to each peer).
    void closeConnections(std::size_t node);
    // Sends raw bytes from the node's socket to a peer (test traffic of any shape).
    bool sendDatagram(std::size_t node, const std::string& peerAddress, std::uint16_t peerPort,
                      const std::vector<std::uint8_t>& bytes);

    // ---- Observation ----
    NodeCounters counters(std::size_t node) const;
    // The last datagrams the node received (up to 256), oldest first, as they arrived.
    std::vector<std::vector<std::uint8_t>> receivedDatagrams(std::size_t node) const;
    // The last commands the node served (up to 256), oldest first.
    std::vector<ServedCommand> servedCommands(std::size_t node) const;
    std::size_t openConnections(std::size_t node) const;
    // NMT request frames taken at the managing node's address (up to 256), oldest first.
    std::vector<std::vector<std::uint8_t>> nmtRequests() const;
    // Blocks until the node has served `count` commands in all, or the time-out passes.
    bool waitForServedCommands(std::size_t node, std::size_t count, std::chrono::milliseconds timeout) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace sim::powerlink
