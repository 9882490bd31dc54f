/*
 * Simulates a sensor node that answers SDO requests arriving as UDP datagrams. handleDatagram
 * checks each frame, keeps one SequenceConnection per peer and passes complete command segments to
 * serve, which reads or writes the object dictionary and queues the answer through deliverAnswer
 * and emit into outgoing_ with a due time. The caller drives the node by calling receiveWaiting,
 * expireConnections and sendDue, and uses nextDeadline to learn when to wake next. Injected faults
 * (answerFaults_, abortedObjects_, delayedObjects_, silence, dropDatagrams_) change the answers,
 * and an NMT reset written to the dictionary runs only after its answer is queued.
 */
#include "sensor_node.h"

#include "sensor_dictionary.h"

#include "kelvarn_dll.h"

#include <cmath>
#include <cstdio>

namespace sim::powerlink {

using namespace frame;

namespace {

// An initialise request that arrives while this many peers are connected is refused and counted as
// ignored.
constexpr std::size_t kMaxConnections = 8;
// Cap on the received_ and served_ histories; the oldest entry is dropped first.
constexpr std::size_t kKeptRecords = 256;
// Bounds one receiveWaiting call, so a steady stream cannot keep it looping; datagrams left over
// wait for the next call.
constexpr int kMaxDatagramsPerRound = 64;

// Zero-padded uppercase hex with a 0x prefix, e.g. hex(0x1F, 4) gives "0x001F"; 16 bytes hold
// "0x", eight digits and the terminator.
std::string hex(std::uint32_t value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
    return buffer;
}

// Four bytes print as hex plus the signed decimal of what getU32 reads, so 0xFFFFFFFF shows as
// "0xFFFFFFFF (-1)"; one byte prints as hex plus unsigned; other lengths list at most 32 bytes,
// followed by " ..." when there are more.
std::string bytesText(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() == 4) {
        const std::uint32_t v = getU32(bytes.data());
        return hex(v, 8) + " (" + std::to_string(static_cast<std::int32_t>(v)) + ")";
    }
    if (bytes.size() == 1) return hex(bytes[0], 2) + " (" + std::to_string(bytes[0]) + ")";
    std::string s;
    for (std::size_t i = 0; i < bytes.size() && i < 32; ++i) {
        char b[4];
        // Four chars fit an optional space, two hex digits and the terminator.
        std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", bytes[i]);
        s += b;
    }
    if (bytes.size() > 32) s += " ...";
    return "[" + std::to_string(bytes.size()) + " bytes: " + s + "]";
}

// The meaning is added in parentheses only when the returned text is non-empty.
std::string abortText(std::uint32_t code) {
    const char* meaning = kelvarnAbortCodeMeaning(code);
    return "abort " + hex(code, 8) + (*meaning ? std::string(" (") + meaning + ")" : std::string());
}

// Spoils a well-formed answer: Truncated keeps 10 bytes, and SegmentSizePastEnd claims 100 payload
// bytes more than the datagram holds. Garbage and StaleTransactionId both become 40 bytes from a
// fixed-seed generator, so every call yields the same bytes.
Datagram malformed(Datagram answer, Malformation kind) {
    switch (kind) {
    case Malformation::Truncated:
        answer.resize(10);
        break;
    case Malformation::SegmentSizePastEnd:
        putU16(&answer[kSegmentSize], static_cast<std::uint16_t>(answer.size() - kPayload + 100));
        break;
    case Malformation::WrongMessageType:
        answer[kMessageType] = 7;
        break;
    case Malformation::WrongServiceId:
        answer[kServiceId] = 4;
        break;
    case Malformation::Garbage:
    case Malformation::StaleTransactionId: {
        answer.assign(40, 0);
        std::uint32_t noise = 0x2545F491;
        for (auto& b : answer) {
            noise = noise * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(noise >> 16);
        }
        break;
    }
    }
    return answer;
}

} // namespace

// nodeId_ is the low byte of the address, e.g. 0x0A00002A gives node 42. Members initialise in
// declaration order, so nodeId_ must come before dictionary_, and dictionary_ before eeprom_,
// which starts as a snapshot of its persistent values.
SensorNode::SensorNode(const NodeOptions& options, std::uint32_t address, Clock::time_point now)
    : options_(options), nodeId_(static_cast<std::uint8_t>(address & 0xFF)), address_(address), started_(now),
      dictionary_(makeSensorDictionary(options, nodeId_)), eeprom_(dictionary_.persistentValues()),
      motion_(options.strokeMicrometres) {}

// socket_ is replaced only when the open succeeds; on failure the node stays closed and error
// holds the reason.
bool SensorNode::open(std::string& error) {
    auto socket = std::make_shared<UdpSocket>();
    if (!socket->open(address_, options_.port, error)) return false;
    socket_ = std::move(socket);
    return true;
}

// Queued datagrams are dropped, and emit and sendRaw do nothing while socket_ is empty;
// connections are kept.
void SensorNode::close() {
    outgoing_.clear();
    socket_.reset();
}

void SensorNode::receiveWaiting(Clock::time_point now) {
    if (!socket_) return;
    // Stops early when receive has nothing more to give.
    for (int i = 0; i < kMaxDatagramsPerRound; ++i) {
        Peer from;
        auto bytes = socket_->receive(from);
        if (!bytes) return;
        handleDatagram(from, *bytes, now);
    }
}

// Every datagram is counted and kept, even during silence or the quiet time after a reset, so the
// history shows what arrived while the node kept quiet.
void SensorNode::handleDatagram(const Peer& from, const Datagram& bytes, Clock::time_point now) {
    ++counters_.datagramsReceived;
    received_.push_back(bytes);
    if (received_.size() > kKeptRecords) received_.pop_front();
    if (silent_ || now < silentUntil_) return;

    // The header length is checked first so that the later tests may read header fields; the
    // segment-size test keeps payload reads inside the datagram.
    const char* problem = nullptr;
    if (bytes.size() < kHeaderLength)
        problem = "shorter than a frame header";
    else if (bytes[kMessageType] != kMessageTypeAsyncSend || bytes[kServiceId] != kServiceSdo)
        problem = "not an SDO frame";
    else if (bytes[kDestination] != nodeId_)
        problem = "addressed to another node";
    else if (kPayload + getU16(&bytes[kSegmentSize]) > bytes.size())
        problem = "segment size runs past the end";
    if (problem) {
        ++counters_.datagramsIgnored;
        log("ignored " + std::to_string(bytes.size()) + "-byte datagram from " + from.text() + ": " +
            problem);
        return;
    }

    const std::uint8_t peerNode = bytes[kSource];
    const std::uint8_t sendCode = connectionCodeOf(bytes[kSendSequence]);
    const std::uint8_t receiveCode = connectionCodeOf(bytes[kReceiveSequence]);
    auto it = connections_.find(from);

    // A fresh initialise from a peer that already has a connection replaces it; erasing first
    // keeps the old one from counting toward the limit.
    if (sendCode == kInitialise && receiveCode == kNoConnection) {
        if (it != connections_.end()) connections_.erase(it);
        if (connections_.size() >= kMaxConnections) {
            ++counters_.datagramsIgnored;
            log("refused connection from " + from.text() + ": all connections in use");
            return;
        }
        Datagram reply;
        Connection c;
        // The constructor fills reply with the handshake answer, which is queued at once.
        c.sequence = std::make_unique<SequenceConnection>(nodeId_, peerNode,
                                                          sequenceNumberOf(bytes[kSendSequence]), reply);
        c.lastActivity = now;
        connections_.emplace(from, std::move(c));
        ++counters_.connectionsOpened;
        log("connection from " + from.text());
        emit(from, std::move(reply), now);
        return;
    }
    if (it == connections_.end()) {
        // A frame that itself carries no-connection gets no answer, so two sides never keep
        // exchanging closes.
        if (sendCode == kNoConnection) return;
        // Not connected (any more): tell the peer, numbered so that it takes the close.
        const std::uint8_t next = static_cast<std::uint8_t>(sequenceNumberOf(bytes[kReceiveSequence]) + 1);
        emit(from,
             build(peerNode, nodeId_, sequenceByte(sequenceNumberOf(bytes[kSendSequence]), kNoConnection),
                   sequenceByte(next, kNoConnection), nullptr),
             now);
        log("frame from " + from.text() + " without a connection: answered with close");
        return;
    }

    Connection& connection = it->second;
    // Refreshed before the frame is handled, so expiry counts from the latest frame of any kind.
    connection.lastActivity = now;
    SequenceConnection::Received r = connection.sequence->receive(bytes);
    for (auto& reply : r.replies)
        emit(from, std::move(reply), now);
    // Replies produced by the sequence layer are queued before the connection is erased.
    if (r.closedByPeer) {
        connections_.erase(it);
        ++counters_.connectionsClosed;
        log("connection from " + from.text() + " closed by the peer");
        return;
    }
    if (r.command) serve(from, connection, *r.command, r.acknowledgeRequested, now);
    // Runs after serve, so the close frames sent by reset are queued behind the write's answer and
    // leave after it.
    if (pendingReset_) {
        const std::uint8_t command = *pendingReset_;
        pendingReset_.reset();
        reset(command, now);
    }
}

void SensorNode::serve(const Peer& peer, Connection& connection, const CommandSegment& segment,
                       bool acknowledgeRequested, Clock::time_point now) {
    // The assembler collects segments; only a complete request produces an answer below.
    CommandRequest request = connection.assembler.accept(segment);
    ServedCommand served;
    std::vector<CommandSegment> answer;
    switch (request.kind) {
    case CommandRequest::Kind::Incomplete:
    case CommandRequest::Kind::ClientAbort:
        // A client abort or a partial request gets no command answer, only an acknowledge frame
        // when the peer asked for one.
        if (request.kind == CommandRequest::Kind::ClientAbort) {
            connection.sequence->discardWaiting();
            log("client aborted transaction " + std::to_string(request.transactionId) +
                (segment.payload.size() >= 4 ? " with " + abortText(getU32(segment.payload.data())) : ""));
        }
        if (acknowledgeRequested) emit(peer, connection.sequence->acknowledgeFrame(), now);
        return;
    case CommandRequest::Kind::Nil:
        served.kind = ServedCommand::Kind::Nil;
        answer.push_back(nilResponse(request.transactionId));
        break;
    // The assembler already decided to abort; the abort response is built below.
    case CommandRequest::Kind::Refused:
        served.kind = ServedCommand::Kind::Other;
        served.abortCode = request.abortCode;
        break;
    case CommandRequest::Kind::Read: {
        served.kind = ServedCommand::Kind::Read;
        ++counters_.reads;
        served.abortCode = read(request.index, request.subindex, served.value, now);
        // readResponse returns a list of segments, so a long value can need several.
        if (!served.abortCode) answer = readResponse(request.transactionId, served.value);
        break;
    }
    case CommandRequest::Kind::Write:
        served.kind = ServedCommand::Kind::Write;
        ++counters_.writes;
        served.value = request.value;
        served.abortCode = write(request.index, request.subindex, request.value, now);
        if (!served.abortCode) answer.push_back(writeResponse(request.transactionId));
        break;
    }
    served.index = request.index;
    served.subindex = request.subindex;
    // Any abort code replaces the whole answer with a single abort response.
    if (served.abortCode) {
        ++counters_.aborts;
        answer = {abortResponse(request.transactionId, request.commandId, served.abortCode)};
    }

    if (logging_) {
        std::string line;
        const std::string address = hex(served.index, 4) + "/" + std::to_string(served.subindex);
        switch (served.kind) {
        case ServedCommand::Kind::Read:
            line = "read " + address;
            break;
        case ServedCommand::Kind::Write:
            line = "write " + address + " " + bytesText(served.value);
            break;
        case ServedCommand::Kind::Nil:
            line = "nil command";
            break;
        case ServedCommand::Kind::Other:
            line = "command " + std::to_string(request.commandId);
            break;
        }
        if (served.abortCode)
            line += ": " + abortText(served.abortCode);
        else if (served.kind == ServedCommand::Kind::Read)
            line += " = " + bytesText(served.value);
        log(line);
    }
    // A successful store delays the answer by storeDuration, and a per-object delay adds to any
    // answer; e.g. 500 ms plus a 200 ms delay on the object makes it due 700 ms later.
    const bool stored = served.kind == ServedCommand::Kind::Write &&
                        served.index == object::kStoreParameters && !served.abortCode;
    Clock::time_point due = stored ? now + options_.storeDuration : now;
    const auto delayed = delayedObjects_.find(ObjectDictionary::key(served.index, served.subindex));
    if (delayed != delayedObjects_.end()) due += delayed->second;
    // Recorded after logging because served is moved here.
    record(std::move(served));
    deliverAnswer(peer, connection, std::move(answer), due);
    // The countdown counts served commands; at zero handleDatagram ignores all later input until
    // silenceAfter is called again.
    if (answersBeforeSilence_ && --*answersBeforeSilence_ <= 0) {
        log("fault: silent from now on");
        silent_ = true;
        answersBeforeSilence_.reset();
    }
}

std::uint32_t SensorNode::read(std::uint16_t index, std::uint8_t subindex, std::vector<std::uint8_t>& value,
                               Clock::time_point now) {
    // An injected abort takes precedence over the dictionary's own refusal.
    auto aborted = abortedObjects_.find(ObjectDictionary::key(index, subindex));
    if (aborted != abortedObjects_.end()) return aborted->second;
    if (std::uint32_t refusal = dictionary_.readRefusal(index, subindex)) return refusal;
    // The value is taken only after readRefusal returned 0.
    value = *currentValue(index, subindex, now);
    return 0;
}

// Unknown objects give nullopt; stored values come back as they are; live values are computed from
// seconds since construction.
std::optional<std::vector<std::uint8_t>> SensorNode::currentValue(std::uint16_t index, std::uint8_t subindex,
                                                                  Clock::time_point now) const {
    const ObjectEntry* entry = dictionary_.find(index, subindex);
    if (!entry) return std::nullopt;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    switch (entry->live) {
    case LiveValue::None:
        return entry->value;
    case LiveValue::Temperature: // milli-degrees F, drifting slowly
        // Swings 1500 around 77000 with a period of about 628 s (2π·100); at start it reads 77000.
        return u32Bytes(static_cast<std::uint32_t>(std::lround(77000 + 1500 * std::sin(seconds / 100.0))));
    case LiveValue::Position:
    case LiveValue::Velocity: {
        // The magnet count from 0x2000 is clamped to 1..4, so 0 counts as 1 and 7 as 4; subindexes
        // above it read 0.
        const int magnets = static_cast<int>(
            std::min<std::uint32_t>(std::max<std::uint32_t>(u32(object::kNumberOfMagnets, 0), 1), 4));
        if (subindex > magnets) return u32Bytes(0);
        const MagnetReading m = motion_.reading(subindex - 1, magnets, seconds);
        const bool reversed = u32(object::kDirectionReversed, 0) == 1;
        if (entry->live == LiveValue::Velocity)
            return u32Bytes(static_cast<std::uint32_t>(reversed ? -m.velocityMicrometresPerSecond
                                                                : m.velocityMicrometresPerSecond));
        // Reversed: reverse offset minus raw position; otherwise raw plus factory offset.
        std::int64_t position =
            reversed ? static_cast<std::int64_t>(u32(object::kReverseOffset, 0)) - m.positionMicrometres
                     : m.positionMicrometres + static_cast<std::int64_t>(u32(object::kFactoryOffset, 0));
        const std::int64_t resolution = std::max<std::uint32_t>(u32(object::kResolution, 0), 1);
        // Truncates toward zero to a multiple of the resolution, e.g. 123456 at resolution 100
        // gives 123400 and -150 gives -100; a stored resolution of 0 acts as 1.
        position = position / resolution * resolution;
        return u32Bytes(static_cast<std::uint32_t>(position));
    }
    }
    return entry->value;
}

// Looks in the last stored snapshot; objects not in it give nullopt.
std::optional<std::vector<std::uint8_t>> SensorNode::storedValue(std::uint16_t index,
                                                                 std::uint8_t subindex) const {
    auto it = eeprom_.find(ObjectDictionary::key(index, subindex));
    if (it == eeprom_.end()) return std::nullopt;
    return it->second;
}

std::uint32_t SensorNode::write(std::uint16_t index, std::uint8_t subindex,
                                const std::vector<std::uint8_t>& value, Clock::time_point now) {
    auto aborted = abortedObjects_.find(ObjectDictionary::key(index, subindex));
    if (aborted != abortedObjects_.end()) return aborted->second;
    // Order matters: injected abort, then dictionary refusal including size, then write-enable,
    // factory lock and range.
    if (std::uint32_t refusal = dictionary_.writeRefusal(index, subindex, value.size())) return refusal;
    ObjectEntry& entry = *dictionary_.find(index, subindex);

    // Handled before the lock and range checks so any code can be tried; a wrong code relocks and
    // aborts, and the object then reads 0 instead of 1.
    if (index == object::kWriteEnable) {
        factoryWritesEnabled_ = getU32(value.data()) == kWriteEnableCode;
        entry.value = u32Bytes(factoryWritesEnabled_ ? 1 : 0);
        log(factoryWritesEnabled_ ? "factory writes enabled"
                                  : "wrong write-enable code: factory writes locked");
        return factoryWritesEnabled_ ? 0 : abort_code::kValueRangeExceeded;
    }
    // Factory objects stay locked until the enable code is accepted; reset locks them again.
    if (entry.factoryLocked && !factoryWritesEnabled_) return abort_code::kDeviceState;
    if (std::uint32_t refusal = ObjectDictionary::rangeRefusal(entry, value)) return refusal;

    switch (index) {
    case object::kStoreParameters:
        // Every subindex 1..4 takes the same snapshot of all persistent values; the entry itself
        // is not changed, so it keeps reading 1.
        if (getU32(value.data()) != kStoreSignature) return abort_code::kCannotStore;
        eeprom_ = dictionary_.persistentValues();
        ++counters_.stores;
        log("parameters stored to EEPROM (sub " + std::to_string(subindex) + ")");
        return 0;
    case object::kNmtResetCommand:
        // Reset commands wait in pendingReset_ so their answer is queued before connections close;
        // other commands apply at once and the entry keeps reading 0xFF.
        if (value[0] >= kResetNode && value[0] <= kSoftwareReset) {
            pendingReset_ = value[0]; // once the answer is out
            return 0;
        }
        return nmtCommand(value[0], now) ? 0 : abort_code::kValueRangeExceeded;
    case object::kOffsetCommand:
        return writeOffsetCommand(getU32(value.data()), now);
    default:
        entry.value = value;
        return 0;
    }
}

// Reset commands reset immediately; four state commands set the NMT state byte; any other value
// returns false and the caller aborts.
bool SensorNode::nmtCommand(std::uint8_t command, Clock::time_point now) {
    if (command >= kResetNode && command <= kSoftwareReset) {
        reset(command, now);
        return true;
    }
    static const std::map<std::uint8_t, std::uint8_t> stateAfter = {
        {0x21, 0xFD}, {0x22, 0x4D}, {0x23, 0x5D}, {0x24, 0x6D}};
    auto state = stateAfter.find(command);
    if (state == stateAfter.end()) return false;
    dictionary_.find(object::kNmtState, 0)->value = {state->second};
    log("NMT state " + hex(state->second, 2));
    return true;
}

std::uint32_t SensorNode::writeOffsetCommand(std::uint32_t command, Clock::time_point now) {
    // The factory offset is chosen so that magnet 1 then reads the named distance.
    static const std::map<std::uint32_t, std::int32_t> targetMicrometres = {
        {253, 50800}, {124, 28000}, {191, 0}};
    auto target = targetMicrometres.find(command);
    if (target == targetMicrometres.end()) return abort_code::kValueRangeExceeded;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const int magnets = static_cast<int>(
        std::min<std::uint32_t>(std::max<std::uint32_t>(u32(object::kNumberOfMagnets, 0), 1), 4));
    const std::int32_t raw = motion_.reading(0, magnets, seconds).positionMicrometres;
    dictionary_.find(object::kFactoryOffset, 0)->value =
        u32Bytes(static_cast<std::uint32_t>(target->second - raw));
    log("factory offset set from magnet 1 (command " + std::to_string(command) + ")");
    return 0;
}

// Each queued fault is used up by exactly one answer, oldest first; with none queued the answer
// goes out as is. Here now is the answer's due time, and emit still adds answerDelay_.
void SensorNode::deliverAnswer(const Peer& peer, Connection& connection, std::vector<CommandSegment> answer,
                               Clock::time_point now) {
    auto sendAnswer = [&] {
        for (const auto& segment : answer)
            for (auto& frame : connection.sequence->send(segment))
                emit(peer, std::move(frame), now);
    };
    if (answerFaults_.empty()) {
        sendAnswer();
        return;
    }
    const AnswerFaultSpec fault = answerFaults_.front();
    answerFaults_.pop_front();
    switch (fault.fault) {
    case AnswerFault::Drop:
        log("fault: answer dropped");
        return;
    // The connection is erased, so the connection reference is not touched after this.
    case AnswerFault::Close:
        log("fault: connection closed instead of the answer");
        emit(peer, connection.sequence->closeFrame(), now);
        connections_.erase(peer);
        ++counters_.connectionsClosed;
        return;
    case AnswerFault::MalformedBefore:
    case AnswerFault::MalformedInstead:
        log("fault: malformed answer");
        // The stale copy goes through the real sequence layer with the transaction ID one lower (0
        // wraps to 255); other kinds spoil a preview of the first segment.
        if (fault.malformation == Malformation::StaleTransactionId) {
            CommandSegment stale = answer.front();
            stale.transactionId = static_cast<std::uint8_t>(stale.transactionId - 1);
            for (auto& frame : connection.sequence->send(stale))
                emit(peer, std::move(frame), now);
        } else {
            emit(peer, malformed(connection.sequence->preview(answer.front()), fault.malformation), now);
        }
        // MalformedBefore follows the spoiled frame with the real answer; MalformedInstead sends
        // only the spoiled one.
        if (fault.fault == AnswerFault::MalformedBefore) sendAnswer();
        return;
    }
}

// Closes every connection and locks factory writes again. Node and software resets reload the
// manufacturer range from the stored snapshot, discarding unsaved changes. Unless this is a
// configuration reset or the address comes from switches, the node moves to its software node ID.
// silentUntil_ makes it ignore input for resetDuration.
void SensorNode::reset(std::uint8_t command, Clock::time_point now) {
    ++counters_.resets;
    log("NMT reset " + hex(command, 2));
    closeAll(now);
    factoryWritesEnabled_ = false;
    dictionary_.find(object::kWriteEnable, 0)->value = u32Bytes(0);
    if (command == kResetNode || command == kSoftwareReset)
        dictionary_.loadPersistentValues(eeprom_, object::kFirstManufacturer, object::kLastManufacturer);
    if (command != kResetConfiguration && !options_.hardwareAddressSwitches) {
        const std::uint8_t wanted = dictionary_.find(object::kNodeIdRecord, 3)->value[0];
        if (wanted != nodeId_) moveToNodeId(wanted);
    }
    dictionary_.find(object::kNmtState, 0)->value = {0xFD};
    silentUntil_ = now + options_.resetDuration;
}

void SensorNode::moveToNodeId(std::uint8_t newId) {
    // Keeps the first three address bytes, e.g. 0x0A000005 with ID 7 becomes 0x0A000007.
    const std::uint32_t newAddress = (address_ & 0xFFFFFF00u) | newId;
    auto socket = std::make_shared<UdpSocket>();
    std::string error;
    // On failure the old socket, address and ID stay in use.
    if (!socket->open(newAddress, options_.port, error)) {
        log("cannot move to node " + std::to_string(newId) + ": " + error);
        return;
    }
    log("node ID " + std::to_string(nodeId_) + " -> " + std::to_string(newId) + ", now at " +
        ipv4Text(newAddress));
    // Datagrams already queued keep their own socket pointer, so they still leave from the old
    // address.
    socket_ = std::move(socket);
    address_ = newAddress;
    nodeId_ = newId;
    dictionary_.find(object::kNodeIdRecord, 1)->value = {newId};
}

// Sends a close frame to each peer before forgetting all connections.
void SensorNode::closeAll(Clock::time_point now) {
    for (auto& [peer, connection] : connections_) {
        emit(peer, connection.sequence->closeFrame(), now);
        ++counters_.connectionsClosed;
    }
    connections_.clear();
}

void SensorNode::closeConnections(Clock::time_point now) {
    log("closing " + std::to_string(connections_.size()) + " connection(s)");
    closeAll(now);
}

void SensorNode::expireConnections(Clock::time_point now) {
    // Read from 0x1300 on each call, so a new timeout applies to existing connections too; expired
    // connections get no close frame.
    const auto timeout = std::chrono::milliseconds(u32(object::kSdoSequenceTimeout, 0));
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (now - it->second.lastActivity >= timeout) {
            log("connection from " + it->first.text() + " timed out");
            ++counters_.connectionsClosed;
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

// Earliest of the queued due times and the connection expiries; nullopt when nothing is pending.
std::optional<Clock::time_point> SensorNode::nextDeadline() const {
    std::optional<Clock::time_point> next;
    auto consider = [&](Clock::time_point t) {
        if (!next || t < *next) next = t;
    };
    for (const auto& o : outgoing_)
        consider(o.due);
    const auto timeout = std::chrono::milliseconds(u32(object::kSdoSequenceTimeout, 0));
    for (const auto& [peer, connection] : connections_)
        consider(connection.lastActivity + timeout);
    return next;
}

void SensorNode::sendDue(Clock::time_point now) {
    // Datagrams leave in the order they were queued; a later one never overtakes an earlier one.
    while (!outgoing_.empty() && outgoing_.front().due <= now) {
        Outgoing& o = outgoing_.front();
        // A failed send is still removed; only successful sends are counted.
        if (o.socket->sendTo(o.to, o.bytes)) ++counters_.datagramsSent;
        outgoing_.pop_front();
    }
}

void SensorNode::emit(const Peer& to, Datagram bytes, Clock::time_point now) {
    if (!socket_) return;
    // dropDatagrams_ swallows the next that many emitted datagrams.
    if (dropDatagrams_ > 0) {
        --dropDatagrams_;
        log("fault: datagram to " + to.text() + " dropped");
        return;
    }
    outgoing_.push_back({socket_, to, std::move(bytes), now + answerDelay_});
}

// Skips the drop fault that emit applies.
void SensorNode::sendRaw(const Peer& to, const Datagram& bytes, Clock::time_point now) {
    if (!socket_) return;
    outgoing_.push_back({socket_, to, bytes, now + answerDelay_});
}

void SensorNode::injectAnswerFault(AnswerFaultSpec fault, int count) {
    for (int i = 0; i < count; ++i)
        answerFaults_.push_back(fault);
}

void SensorNode::abortObject(std::uint16_t index, std::uint8_t subindex, std::uint32_t code) {
    abortedObjects_[ObjectDictionary::key(index, subindex)] = code;
}

// Zero or less silences at once; a positive count ends any current silence and allows that many
// more answers.
void SensorNode::silenceAfter(int commands) {
    silent_ = commands <= 0;
    if (silent_)
        answersBeforeSilence_.reset();
    else
        answersBeforeSilence_ = commands;
}

// A delay of zero or less removes the object's delay.
void SensorNode::delayObject(std::uint16_t index, std::uint8_t subindex, std::chrono::milliseconds delay) {
    if (delay.count() > 0)
        delayedObjects_[ObjectDictionary::key(index, subindex)] = delay;
    else
        delayedObjects_.erase(ObjectDictionary::key(index, subindex));
}

void SensorNode::clearAbortObject(std::uint16_t index, std::uint8_t subindex) {
    abortedObjects_.erase(ObjectDictionary::key(index, subindex));
}

// Keeps the newest 256 records while servedTotal_ counts every one.
void SensorNode::record(ServedCommand command) {
    served_.push_back(std::move(command));
    if (served_.size() > kKeptRecords) served_.pop_front();
    ++servedTotal_;
}

void SensorNode::log(const std::string& line) {
    // Prefixed with the current node ID, which changes after moveToNodeId.
    if (logging_) logLines_.push_back("node " + std::to_string(nodeId_) + ": " + line);
}

// Hands over the lines and leaves the buffer empty.
std::vector<std::string> SensorNode::takeLog() {
    std::vector<std::string> lines;
    lines.swap(logLines_);
    return lines;
}

// Gives 0 for a missing object or any value not exactly four bytes long, so one-byte objects read
// 0 through this helper.
std::uint32_t SensorNode::u32(std::uint16_t index, std::uint8_t subindex) const {
    const ObjectEntry* entry = dictionary_.find(index, subindex);
    if (!entry || entry->value.size() != 4) return 0;
    return getU32(entry->value.data());
}

} // namespace sim::powerlink
