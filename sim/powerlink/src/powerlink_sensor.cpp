/*
 * Runs a set of simulated sensor nodes, and optionally a managing-node socket, on one background
 * thread. start validates the options, opens every socket and a wake-up pipe, then launches run.
 * Each pass of run polls all of these and, under the shared mutex, receives datagrams, expires
 * connections, sends due answers and collects log lines. Every public method takes the same mutex,
 * so tests can read counters or change nodes while the thread runs. Methods that change a node
 * write to the pipe so that poll returns at once; log lines reach the sink outside the lock, and
 * waiters are woken after every pass.
 */
#include "sim/powerlink_sensor.h"

#include "frame.h"
#include "sensor_node.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace sim::powerlink {

struct PowerlinkSensorSim::Impl {
    mutable std::mutex mutex;
    // Notified after every pass of run, so a waiter re-checks its condition at least once per poll
    // round.
    mutable std::condition_variable changed;
    std::vector<std::unique_ptr<SensorNode>> nodes;
    std::unique_ptr<UdpSocket> managingNode; // takes NMT request frames, when asked for
    std::uint32_t managingNodeAddress = 0;
    // Raw copies of every datagram the managing-node socket received, valid or not, trimmed to the
    // newest 256.
    std::deque<Datagram> nmtRequests;
    std::vector<std::string> managingNodeLog;
    std::function<void(const std::string&)> logSink;
    std::thread thread;
    // Self-pipe: wake writes one byte to wakeWrite so that a poll on wakeRead returns. Both ends
    // are non-blocking, so a write into a full pipe is dropped and the drain loop stops once the
    // pipe is empty.
    int wakeRead = -1;
    int wakeWrite = -1;
    bool running = false;
    // stopRequested makes run return at the top of its next loop. running is true from a
    // successful start until stop finishes.
    bool stopRequested = false;

    ~Impl() { closeWakePipe(); }

    void closeWakePipe() {
        if (wakeRead >= 0) ::close(wakeRead);
        if (wakeWrite >= 0) ::close(wakeWrite);
        wakeRead = wakeWrite = -1;
    }

    void wake() const {
        const char c = 1;
        // The write's result is ignored: if the pipe is full, a wake-up is already pending anyway.
        if (wakeWrite >= 0) [[maybe_unused]]
            auto n = ::write(wakeWrite, &c, 1);
    }

    // A handle is a position in the options given to start. Out of range it yields null, and every
    // caller then does nothing.
    SensorNode* node(std::size_t handle) const {
        return handle < nodes.size() ? nodes[handle].get() : nullptr;
    }

    // Runs `action` on the node under the lock, then lets the server thread act on what it queued.
    template <typename Action> void withNode(std::size_t handle, Action action) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (SensorNode* n = node(handle)) action(*n);
        }
        // The wake-up happens after the lock is released, so the server thread's next pass sees
        // the changed node at once rather than after its poll timeout.
        wake();
    }

    void run();
    void receiveNmtRequests(Clock::time_point now);
};

void PowerlinkSensorSim::Impl::receiveNmtRequests(Clock::time_point now) {
    // At most 64 datagrams are taken per pass so that a flooded managing-node socket cannot starve
    // the node sockets; the rest wait for the next pass.
    for (int i = 0; managingNode && i < 64; ++i) {
        Peer from;
        auto bytes = managingNode->receive(from);
        if (!bytes) return;
        nmtRequests.push_back(*bytes);
        if (nmtRequests.size() > 256) nmtRequests.pop_front();
        const Datagram& f = *bytes;
        // Only async-send frames of at least 6 bytes with the NMT request service are acted on. In
        // those, byte 4 is the command and byte 5 the target node.
        if (f.size() < 6 || f[frame::kMessageType] != frame::kMessageTypeAsyncSend ||
            f[frame::kServiceId] != frame::kServiceNmtRequest) {
            managingNodeLog.push_back("managing node: ignored " + std::to_string(f.size()) +
                                      "-byte datagram from " + from.text());
            continue;
        }
        const std::uint8_t command = f[4];
        const std::uint8_t target = f[5];
        bool known = false;
        for (auto& n : nodes) {
            // Shifting right by 8 compares the first three octets, so only nodes in the managing
            // node's network take the command. A target of 255 addresses all of them.
            const bool sameNetwork = (n->address() >> 8) == (managingNodeAddress >> 8);
            if (!sameNetwork || (target != 255 && target != n->nodeId())) continue;
            known = n->nmtCommand(command, now);
        }
        char line[96];
        std::snprintf(line, sizeof line, "managing node: NMT command 0x%02X for node %u from %s%s", command,
                      target, from.text().c_str(), known ? "" : ": no such node or command");
        managingNodeLog.push_back(line);
    }
}

void PowerlinkSensorSim::Impl::run() {
    std::vector<pollfd> fds;
    for (;;) {
        // The wait is at most one second, cut down to the nearest node deadline so that answers
        // and expiries happen on time. For example, a deadline 12.3 ms away gives 13 ms through
        // ceil, and a deadline already passed gives 0.
        int timeoutMs = 1000;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopRequested) return;
            // The descriptor list is rebuilt each round under the lock. Index 0 is the pipe and
            // index 1 the managing node; it is -1 when absent, which poll ignores. Node i sits at
            // index i + 2, which the receive loop relies on.
            fds.assign(1, pollfd{wakeRead, POLLIN, 0});
            fds.push_back(pollfd{managingNode ? managingNode->fd() : -1, POLLIN, 0});
            const auto now = Clock::now();
            for (const auto& n : nodes) {
                fds.push_back(pollfd{n->fd(), POLLIN, 0});
                if (auto deadline = n->nextDeadline()) {
                    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
                    timeoutMs = static_cast<int>(std::clamp<long long>(wait, 0, timeoutMs));
                }
            }
        }
        ::poll(fds.data(), fds.size(), timeoutMs);

        std::vector<std::string> lines;
        std::function<void(const std::string&)> sink;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (fds[0].revents & POLLIN) {
                char drain[64];
                while (::read(wakeRead, drain, sizeof drain) > 0) {
                }
            }
            const auto now = Clock::now();
            receiveNmtRequests(now);
            // Managing-node log lines are kept only when a sink is set; otherwise they are dropped
            // so they do not pile up.
            if (logSink)
                for (auto& line : managingNodeLog)
                    lines.push_back(std::move(line));
            managingNodeLog.clear();
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                const auto& n = nodes[i];
                // Only sockets that poll found readable: with hundreds of nodes, a receive
                // attempt on every socket would cost more than the datagrams themselves.
                if (fds[i + 2].revents & POLLIN) n->receiveWaiting(now);
                // Expiry and sending run for every node on every pass, readable or not, because
                // they depend on time rather than on input.
                n->expireConnections(now);
                n->sendDue(now);
                for (auto& line : n->takeLog())
                    lines.push_back(std::move(line));
            }
            // A copy of the sink is taken under the lock so it can be called after the lock is
            // released, even if setLog replaces it meanwhile.
            sink = logSink;
        }
        changed.notify_all();
        // The sink is called without the lock, so a sink can call back into the simulator without
        // deadlocking.
        if (sink)
            for (const auto& line : lines)
                sink(line);
    }
}

PowerlinkSensorSim::PowerlinkSensorSim() : impl_(std::make_unique<Impl>()) {}

PowerlinkSensorSim::~PowerlinkSensorSim() {
    // Joins the thread before Impl is destroyed, since the thread uses impl_ through the captured
    // this.
    stop();
}

StartResult PowerlinkSensorSim::start(const std::vector<NodeOptions>& options) {
    return start(options, SimulatorOptions{});
}

// Nodes and the managing-node socket are built in locals and moved into impl_ only once every
// check has passed. A failed start therefore leaves the previous state in place, and nodes already
// opened are destroyed with the local vector.
StartResult PowerlinkSensorSim::start(const std::vector<NodeOptions>& options,
                                      const SimulatorOptions& simulator) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->running) return {false, "the simulator runs already"};
    if (options.empty()) return {false, "no nodes given"};
    std::vector<std::unique_ptr<SensorNode>> nodes;
    const auto now = Clock::now();
    for (const auto& o : options) {
        auto address = parseIpv4(o.address);
        if (!address) return {false, "not an IPv4 address: \"" + o.address + "\""};
        const std::uint32_t id = *address & 0xFF;
        if (id < 1 || id > 239) return {false, o.address + ": the last octet (node ID) must be 1 to 239"};
        if (o.magnets < 1 || o.magnets > 4) return {false, o.address + ": 1 to 4 magnets"};
        if (o.strokeMicrometres < 1000) return {false, o.address + ": stroke too short"};
        auto node = std::make_unique<SensorNode>(o, *address, now);
        std::string error;
        if (!node->open(error)) return {false, error};
        // Nodes gather log lines only when a sink is set; setLog keeps this flag in step later on.
        node->setLogging(static_cast<bool>(impl_->logSink));
        nodes.push_back(std::move(node));
    }
    std::unique_ptr<UdpSocket> managingNode;
    std::uint32_t managingNodeAddress = 0;
    if (!simulator.managingNodeAddress.empty()) {
        auto address = parseIpv4(simulator.managingNodeAddress);
        if (!address) return {false, "not an IPv4 address: \"" + simulator.managingNodeAddress + "\""};
        managingNode = std::make_unique<UdpSocket>();
        std::string error;
        if (!managingNode->open(*address, kSdoPort, error)) return {false, error};
        managingNodeAddress = *address;
    }
    int pipeFds[2];
    // Non-blocking ends keep wake from ever blocking and let the drain loop end; close-on-exec
    // keeps the pipe out of child processes.
    if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) return {false, "cannot create the wake-up pipe"};
    impl_->closeWakePipe();
    impl_->wakeRead = pipeFds[0];
    impl_->wakeWrite = pipeFds[1];
    impl_->nodes = std::move(nodes);
    impl_->managingNode = std::move(managingNode);
    impl_->managingNodeAddress = managingNodeAddress;
    impl_->nmtRequests.clear();
    impl_->stopRequested = false;
    impl_->running = true;
    // The thread captures this, which is why stop, called by the destructor as well, must join it
    // before impl_ goes away.
    impl_->thread = std::thread([this] { impl_->run(); });
    return {true, {}};
}

void PowerlinkSensorSim::stop() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // A second stop, or a stop without a start, returns at once.
        if (!impl_->running) return;
        impl_->stopRequested = true;
    }
    // Both the wake and the join happen outside the lock, because run needs the lock to see
    // stopRequested and return.
    impl_->wake();
    impl_->thread.join();
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->running = false;
    // Sockets are closed only after the thread has ended, so run never polls a closed descriptor.
    // The nodes themselves are kept, so counters and served commands can still be read after stop.
    impl_->closeWakePipe();
    for (auto& n : impl_->nodes)
        n->close();
    impl_->managingNode.reset();
}

bool PowerlinkSensorSim::isRunning() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->running;
}

std::size_t PowerlinkSensorSim::nodeCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->nodes.size();
}

std::uint8_t PowerlinkSensorSim::nodeId(std::size_t node) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const SensorNode* n = impl_->node(node);
    return n ? n->nodeId() : 0;
}

std::string PowerlinkSensorSim::address(std::size_t node) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const SensorNode* n = impl_->node(node);
    return n ? ipv4Text(n->address()) : std::string();
}

void PowerlinkSensorSim::setLog(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->logSink = std::move(sink);
    for (auto& n : impl_->nodes)
        n->setLogging(static_cast<bool>(impl_->logSink));
}

std::optional<std::vector<std::uint8_t>>
PowerlinkSensorSim::objectValue(std::size_t node, std::uint16_t index, std::uint8_t subindex) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const SensorNode* n = impl_->node(node);
    if (!n) return std::nullopt;
    // currentValue is asked with the present time, so live values such as positions are computed
    // for this instant.
    return n->currentValue(index, subindex, Clock::now());
}

std::optional<std::uint32_t> PowerlinkSensorSim::objectU32(std::size_t node, std::uint16_t index,
                                                           std::uint8_t subindex) const {
    // Only 4-byte values are converted; any other length, like a missing object, gives nullopt.
    auto value = objectValue(node, index, subindex);
    if (!value || value->size() != 4) return std::nullopt;
    return frame::getU32(value->data());
}

std::optional<std::uint32_t> PowerlinkSensorSim::storedU32(std::size_t node, std::uint16_t index,
                                                           std::uint8_t subindex) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const SensorNode* n = impl_->node(node);
    if (!n) return std::nullopt;
    auto value = n->storedValue(index, subindex);
    if (!value || value->size() != 4) return std::nullopt;
    return frame::getU32(value->data());
}

bool PowerlinkSensorSim::setObjectValue(std::size_t node, std::uint16_t index, std::uint8_t subindex,
                                        std::vector<std::uint8_t> value) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    SensorNode* n = impl_->node(node);
    // Only an existing entry can be set. The value bypasses access, length and range checks, and
    // no wake-up is sent.
    ObjectEntry* entry = n ? n->dictionary().find(index, subindex) : nullptr;
    if (!entry) return false;
    entry->value = std::move(value);
    return true;
}

bool PowerlinkSensorSim::setObjectU32(std::size_t node, std::uint16_t index, std::uint8_t subindex,
                                      std::uint32_t value) {
    return setObjectValue(node, index, subindex, frame::u32Bytes(value));
}

void PowerlinkSensorSim::defineObject(std::size_t node, std::uint16_t index, std::uint8_t subindex,
                                      Access access, std::vector<std::uint8_t> value, bool fixedLength,
                                      std::size_t maxLength) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    SensorNode* n = impl_->node(node);
    if (!n) return;
    ObjectEntry entry;
    entry.access = access;
    entry.value = std::move(value);
    entry.fixedLength = fixedLength;
    // A fixed entry's maxLength equals its value size. A variable entry's maxLength is raised to
    // at least the initial value's size; for example, a 10-byte value with maxLength 4 gives 10.
    entry.maxLength = fixedLength ? entry.value.size() : std::max(maxLength, entry.value.size());
    n->dictionary().define(index, subindex, std::move(entry));
}

// Like the other test controls below, this goes through withNode, so the change is made under the
// lock and the server thread wakes to act on it.
void PowerlinkSensorSim::holdMagnets(std::size_t node, const std::array<std::int32_t, 4>& micrometres) {
    impl_->withNode(node, [&](SensorNode& n) { n.motion().hold(micrometres); });
}

void PowerlinkSensorSim::releaseMagnets(std::size_t node) {
    impl_->withNode(node, [](SensorNode& n) { n.motion().release(); });
}

void PowerlinkSensorSim::injectAnswerFault(std::size_t node, AnswerFaultSpec fault, int count) {
    impl_->withNode(node, [&](SensorNode& n) { n.injectAnswerFault(fault, count); });
}

void PowerlinkSensorSim::clearAnswerFaults(std::size_t node) {
    impl_->withNode(node, [](SensorNode& n) { n.clearAnswerFaults(); });
}

void PowerlinkSensorSim::dropDatagrams(std::size_t node, int count) {
    impl_->withNode(node, [&](SensorNode& n) { n.dropDatagrams(count); });
}

void PowerlinkSensorSim::setAnswerDelay(std::size_t node, std::chrono::milliseconds delay) {
    impl_->withNode(node, [&](SensorNode& n) { n.setAnswerDelay(delay); });
}

void PowerlinkSensorSim::setSilent(std::size_t node, bool silent) {
    impl_->withNode(node, [&](SensorNode& n) { n.setSilent(silent); });
}

void PowerlinkSensorSim::silenceAfter(std::size_t node, int commands) {
    impl_->withNode(node, [&](SensorNode& n) { n.silenceAfter(commands); });
}

void PowerlinkSensorSim::delayObject(std::size_t node, std::uint16_t index, std::uint8_t subindex,
                                     std::chrono::milliseconds delay) {
    impl_->withNode(node, [&](SensorNode& n) { n.delayObject(index, subindex, delay); });
}

void PowerlinkSensorSim::abortObject(std::size_t node, std::uint16_t index, std::uint8_t subindex,
                                     std::uint32_t abortCode) {
    impl_->withNode(node, [&](SensorNode& n) { n.abortObject(index, subindex, abortCode); });
}

void PowerlinkSensorSim::clearAbortObject(std::size_t node, std::uint16_t index, std::uint8_t subindex) {
    impl_->withNode(node, [&](SensorNode& n) { n.clearAbortObject(index, subindex); });
}

void PowerlinkSensorSim::closeConnections(std::size_t node) {
    impl_->withNode(node, [](SensorNode& n) { n.closeConnections(Clock::now()); });
}

bool PowerlinkSensorSim::sendDatagram(std::size_t node, const std::string& peerAddress,
                                      std::uint16_t peerPort, const std::vector<std::uint8_t>& bytes) {
    auto address = parseIpv4(peerAddress);
    if (!address) return false;
    bool known = false;
    // known is set inside the action, which runs only if the handle names a node; that is how an
    // unknown node yields false.
    impl_->withNode(node, [&](SensorNode& n) {
        known = true;
        n.sendRaw(Peer{*address, peerPort}, bytes, Clock::now());
    });
    return known;
}

std::vector<std::vector<std::uint8_t>> PowerlinkSensorSim::nmtRequests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Returns a copy so the caller can use it after the lock is released.
    return {impl_->nmtRequests.begin(), impl_->nmtRequests.end()};
}

NodeCounters PowerlinkSensorSim::counters(std::size_t node) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const SensorNode* n = impl_->node(node);
    return n ? n->counters() : NodeCounters{};
}

std::vector<std::vector<std::uint8_t>> PowerlinkSensorSim::receivedDatagrams(std::size_t node) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const SensorNode* n = impl_->node(node);
    return n ? n->receivedDatagrams() : std::vector<std::vector<std::uint8_t>>{};
}

std::vector<ServedCommand> PowerlinkSensorSim::servedCommands(std::size_t node) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const SensorNode* n = impl_->node(node);
    return n ? n->servedCommands() : std::vector<ServedCommand>{};
}

std::size_t PowerlinkSensorSim::openConnections(std::size_t node) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const SensorNode* n = impl_->node(node);
    return n ? n->openConnections() : 0;
}

bool PowerlinkSensorSim::waitForServedCommands(std::size_t node, std::size_t count,
                                               std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // The predicate is checked on every notification, and run sends one after each pass. The
    // result is the predicate's final value, which is false for an unknown node or when the
    // timeout runs out first.
    return impl_->changed.wait_for(lock, timeout, [&] {
        const SensorNode* n = impl_->node(node);
        return n && n->servedTotal() >= count;
    });
}

} // namespace sim::powerlink
