// kelvarn_dll performance, on loopback in 127.15.0.0/16:
//  - synchronous read round trips per second over an open connection against the simulated sensor,
//  - beside it the physical baseline: a raw UDP request/response loop between the same two addresses,
//    and a raw SDO read loop against the same simulated node (the simulator's own share),
//  - many nodes at once: asynchronous reads to 32 and to 239 simulated nodes (127.15.1.N) with one
//    request outstanding per node, beside raw UDP with as many requests outstanding against as many
//    echo sockets (127.15.2.N) served by one thread, the simulator's shape,
//  - processor time of a wait that ends in a 500 ms time-out, as a share of its wall time.
// Built, not run by ctest: bin/kelvarn_dll_bench (--benchmark_filter=Many for the many-node part)
#include "kelvarn_dll.h"
#include "sim/powerlink_sensor.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <poll.h>
#include <thread>
#include <vector>

namespace {

constexpr const char* kLibraryAddress = "127.15.0.254";
constexpr const char* kNodeAddress = "127.15.0.5";
constexpr uint32_t kNetwork = 0x7F0F0000;
constexpr uint8_t kNode = 5;
constexpr uint8_t kSilentNode = 6;

sim::powerlink::PowerlinkSensorSim* g_sensor = nullptr;

int udpSocket(const char* address, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("bind");
        std::exit(1);
    }
    return fd;
}

sockaddr_in to(const char* address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

double processSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
double threadSeconds() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_SdoReadRoundTrip(benchmark::State& state) {
    uint8_t buffer[256];
    int32_t length = 0, result = 0;
    plSdoReadBlock(kNode, 0x1000, 0, KELVARN_DT_U32, buffer, &length, &result); // opens the connection
    int64_t failures = 0;
    for (auto _ : state) {
        const int32_t rc = plSdoReadBlock(kNode, 0x1000, 0, KELVARN_DT_U32, buffer, &length, &result);
        if (rc != 0) ++failures;
        benchmark::DoNotOptimize(buffer[0]);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_SdoReadRoundTrip)->UseRealTime()->MinTime(3.0);

// Physical baseline: a blocking request/response loop between the same two addresses (other ports,
// since the library and the simulated node hold 3819), answered by an echo thread.
void BM_RawUdpRoundTrip(benchmark::State& state) {
    const int client = udpSocket(kLibraryAddress, 40000);
    const int server = udpSocket(kNodeAddress, 40001);
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        uint8_t b[64];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        while (!stop.load()) {
            const ssize_t n = ::recvfrom(server, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n > 0)
                ::sendto(server, b, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    });
    const sockaddr_in node = to(kNodeAddress, 40001);
    uint8_t request[20] = {6, 5, 0, 5}, answer[64];
    for (auto _ : state) {
        ::sendto(client, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&node), sizeof node);
        ::recv(client, answer, sizeof answer, 0);
    }
    stop.store(true);
    ::sendto(client, request, 1, 0, reinterpret_cast<const sockaddr*>(&node), sizeof node);
    echo.join();
    ::close(client);
    ::close(server);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawUdpRoundTrip)->UseRealTime()->MinTime(3.0);

// One SDO connection spoken by hand, without the library: set-up, expedited reads of 0x1000, close.
struct HandSdoConnection {
    sockaddr_in address{};
    uint8_t node = 0;
    uint8_t peer = 0; // last send number of the node
    uint8_t own = 1;  // own send number
    uint8_t tid = 0;

    std::vector<uint8_t> frame(uint8_t receiveByte, uint8_t sendByte) const {
        std::vector<uint8_t> f(16, 0);
        f[0] = 6, f[1] = node, f[3] = 5, f[4] = receiveByte, f[5] = sendByte;
        return f;
    }
    void send(int socket, const std::vector<uint8_t>& f) const {
        ::sendto(socket, f.data(), f.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    // The two set-up exchanges, answered by the node before anything else reaches `socket`.
    void open(int socket) {
        uint8_t answer[1600];
        send(socket, frame(0x00, uint8_t(own << 2 | 1)));
        ::recv(socket, answer, sizeof answer, 0);
        peer = answer[5] >> 2;
        send(socket, frame(uint8_t(peer << 2 | 1), uint8_t(own << 2 | 2)));
        ::recv(socket, answer, sizeof answer, 0);
    }
    void sendRead(int socket) {
        own = uint8_t((own + 1) & 63);
        std::vector<uint8_t> f = frame(uint8_t(peer << 2 | 2), uint8_t(own << 2 | 2));
        f[9] = ++tid, f[11] = 2, f[12] = 4;
        f.insert(f.end(), {0x00, 0x10, 0, 0});
        send(socket, f);
    }
    void answered(const uint8_t* answer) { peer = answer[5] >> 2; }
    void close(int socket) const { send(socket, frame(uint8_t(peer << 2), uint8_t(((own + 1) & 63) << 2))); }
};

// The simulator's share: SDO reads written by hand over a connection to the same node, from the
// library's address (port 40002), without the library.
void BM_RawSdoReadAgainstSimulator(benchmark::State& state) {
    const int client = udpSocket(kLibraryAddress, 40002);
    HandSdoConnection c;
    c.address = to(kNodeAddress, 3819);
    c.node = kNode;
    c.open(client);
    uint8_t answer[1600];
    for (auto _ : state) {
        c.sendRead(client);
        ::recv(client, answer, sizeof answer, 0);
        c.answered(answer);
    }
    c.close(client);
    ::close(client);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawSdoReadAgainstSimulator)->UseRealTime()->MinTime(3.0);

// ---- Many nodes at once ----------------------------------------------------------------------

constexpr uint32_t kManyNetwork = 0x7F0F0100; // 127.15.1.N: the simulated nodes
constexpr const char* kEchoPrefix = "127.15.2.";

struct ManyNodeHost {
    std::vector<uint8_t> outstanding; // node -> 1 while a read is under way
    std::vector<int64_t> reads;       // node -> reads completed
    std::deque<uint8_t> order;        // outstanding nodes, oldest first
    int next = 1;                     // where the next pass of starts begins (round robin)
    int64_t completed = 0, failed = 0, refused = 0, unconfirmed = 0;
};
ManyNodeHost* g_host = nullptr;

void onManyRead(int32_t, uint8_t node, uint16_t, uint8_t, int32_t, int32_t result, const uint8_t*) {
    g_host->outstanding[node] = 0;
    ++g_host->reads[node];
    ++g_host->completed;
    if (result != 0) ++g_host->failed;
}

// Starts a read on every node that has none outstanding and is not more than one read ahead of the
// node read least (so every node is read alike), until one is refused for want of a connection slot
// (the others would be refused too); the next pass begins where this one stopped.
void startIdleReads(ManyNodeHost& host, int nodes) {
    int64_t least = INT64_MAX;
    for (int n = 1; n <= nodes; ++n)
        least = std::min(least, host.reads[n]);
    for (int i = 0; i < nodes; ++i) {
        const int n = host.next;
        if (host.outstanding[n] || host.reads[n] > least + 1) {
            host.next = n % nodes + 1;
            continue;
        }
        int32_t sequenceNumber = 0;
        if (plSdoRead(&sequenceNumber, static_cast<uint8_t>(n), 0x1000, 0, KELVARN_DT_U32) !=
            KELVARN_ACCEPTED) {
            ++host.refused;
            return;
        }
        host.outstanding[n] = 1;
        host.order.push_back(static_cast<uint8_t>(n));
        host.next = n % nodes + 1;
    }
}

// Blocks on the oldest read; the rounds that complete it also take every other answer that arrived.
void waitForOldest(ManyNodeHost& host) {
    while (!host.order.empty() && !host.outstanding[host.order.front()])
        host.order.pop_front();
    if (host.order.empty()) return;
    const uint8_t oldest = host.order.front();
    waitForNewAnswerNode(oldest);
    if (host.outstanding[oldest]) { // ended without a confirmation (the node closed the connection)
        host.outstanding[oldest] = 0;
        ++host.unconfirmed;
        ++host.completed;
    }
}

// Simulated nodes 127.15.1.1 to 127.15.1.<nodes>.
bool startManyNodes(sim::powerlink::PowerlinkSensorSim& sensor, int nodes, benchmark::State& state) {
    std::vector<sim::powerlink::NodeOptions> options;
    for (int n = 1; n <= nodes; ++n)
        options.push_back({"127.15.1." + std::to_string(n)});
    if (sensor.start(options).ok) return true;
    state.SkipWithError("the simulator did not start");
    return false;
}

void BM_ManyNodesAsyncReads(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    sim::powerlink::PowerlinkSensorSim sensor;
    if (!startManyNodes(sensor, nodes, state)) return;
    plSetNetwork(kManyNetwork);
    ManyNodeHost host;
    host.outstanding.assign(256, 0);
    host.reads.assign(256, 0);
    g_host = &host;
    plRegConFunc(KELVARN_CON_READ, reinterpret_cast<KelvarnConFunc>(&onManyRead));
    const double cpu0 = processSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // One iteration: as many reads completed as there are nodes; each node is asked again as
        // soon as its answer has been taken.
        const int64_t target = host.completed + nodes;
        while (host.completed < target) {
            startIdleReads(host, nodes);
            waitForOldest(host);
        }
    }
    while (!host.order.empty()) // let the last reads end before the simulator goes
        waitForOldest(host);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = processSeconds() - cpu0;
    plRegConFunc(KELVARN_CON_READ, nullptr);
    g_host = nullptr;
    uint64_t datagrams = 0, connections = 0;
    for (int n = 0; n < nodes; ++n) {
        const auto c = sensor.counters(static_cast<std::size_t>(n));
        datagrams += c.datagramsReceived + c.datagramsSent;
        connections += c.connectionsOpened;
    }
    kelvarnShutdown(); // closes the connections: the next run starts a new simulator
    sensor.stop();
    plSetNetwork(kNetwork);
    state.SetItemsProcessed(host.completed);
    state.counters["reads_per_s"] = static_cast<double>(host.completed) / wall;
    state.counters["datagrams_per_read"] =
        static_cast<double>(datagrams) / static_cast<double>(host.completed);
    state.counters["connections_per_read"] =
        static_cast<double>(connections) / static_cast<double>(host.completed);
    state.counters["refused_13"] = static_cast<double>(host.refused);
    state.counters["failed"] = static_cast<double>(host.failed);
    state.counters["unconfirmed"] = static_cast<double>(host.unconfirmed);
    state.counters["cpu_%"] = 100 * cpu / wall; // library host and simulator together
}
BENCHMARK(BM_ManyNodesAsyncReads)->Arg(32)->Arg(239)->UseRealTime()->MinTime(3.0);

// Raw UDP with as many requests outstanding: one client socket, `nodes` echo sockets served by one
// thread that polls them all (as the simulator does), each request answered by its echo socket.
void BM_ManyNodesRawUdp(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    const int client = udpSocket(kLibraryAddress, 40010);
    std::vector<int> echoes;
    std::vector<sockaddr_in> addresses;
    for (int n = 1; n <= nodes; ++n) {
        const std::string address = kEchoPrefix + std::to_string(n);
        echoes.push_back(udpSocket(address.c_str(), 40011));
        addresses.push_back(to(address.c_str(), 40011));
    }
    std::atomic<bool> stop{false};
    std::thread server([&] {
        std::vector<pollfd> fds;
        for (int fd : echoes)
            fds.push_back(pollfd{fd, POLLIN, 0});
        uint8_t b[64];
        while (!stop.load()) {
            if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
            for (const pollfd& p : fds) {
                if (!(p.revents & POLLIN)) continue;
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n =
                    ::recvfrom(p.fd, b, sizeof b, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
                if (n > 0)
                    ::sendto(p.fd, b, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
            }
        }
    });
    uint8_t request[20] = {6, 5, 0, 5}, answer[64];
    for (const sockaddr_in& a : addresses) // one request outstanding per echo socket
        ::sendto(client, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    int64_t answers = 0;
    for (auto _ : state) {
        for (int i = 0; i < nodes; ++i) { // one iteration: as many answers as echo sockets
            sockaddr_in from{};
            socklen_t len = sizeof from;
            if (::recvfrom(client, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), &len) <= 0)
                continue;
            ++answers;
            ::sendto(client, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&from), len);
        }
    }
    stop.store(true);
    server.join();
    ::close(client);
    for (int fd : echoes)
        ::close(fd);
    state.SetItemsProcessed(answers);
}
BENCHMARK(BM_ManyNodesRawUdp)->Arg(32)->Arg(239)->UseRealTime()->MinTime(3.0);

// The simulator's share with many nodes: SDO reads written by hand to every node, one outstanding
// per node, from one socket at the library's address (port 40012), without the library.
void BM_ManyNodesRawSdoAgainstSimulator(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    sim::powerlink::PowerlinkSensorSim sensor;
    if (!startManyNodes(sensor, nodes, state)) return;
    const int client = udpSocket(kLibraryAddress, 40012);
    std::vector<HandSdoConnection> connections(static_cast<std::size_t>(nodes) + 1);
    for (int n = 1; n <= nodes; ++n) {
        HandSdoConnection& c = connections[static_cast<std::size_t>(n)];
        c.node = static_cast<uint8_t>(n);
        c.address = to(("127.15.1." + std::to_string(n)).c_str(), 3819);
        c.open(client);
        c.sendRead(client);
    }
    uint8_t answer[1600];
    int64_t answers = 0;
    for (auto _ : state) {
        for (int i = 0; i < nodes; ++i) { // one iteration: as many answers as nodes
            sockaddr_in from{};
            socklen_t len = sizeof from;
            if (::recvfrom(client, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), &len) < 16)
                continue;
            HandSdoConnection& c = connections[ntohl(from.sin_addr.s_addr) & 0xFF];
            c.answered(answer);
            if (answer[10] != 0x80) continue; // an acknowledge, not the answer
            ++answers;
            c.sendRead(client);
        }
    }
    for (int n = 1; n <= nodes; ++n)
        connections[static_cast<std::size_t>(n)].close(client);
    ::close(client);
    sensor.stop();
    state.SetItemsProcessed(answers);
}
BENCHMARK(BM_ManyNodesRawSdoAgainstSimulator)->Arg(32)->Arg(239)->UseRealTime()->MinTime(3.0);

// A blocking read to a node that never answers: the wait ends in the 500 ms set-up time-out.
void BM_WaitEndingInTimeOut(benchmark::State& state) {
    const int silent = udpSocket("127.15.0.6", 3819); // receives, never answers
    plSetSdoTout(kSilentNode, 500);
    double threadCpu = 0, processCpu = 0, wall = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadSeconds(), p0 = processSeconds();
        uint8_t buffer[256];
        int32_t length = 0, result = 0;
        const int32_t rc = plSdoReadBlock(kSilentNode, 0x1000, 0, KELVARN_DT_U32, buffer, &length, &result);
        threadCpu += threadSeconds() - c0;
        processCpu += processSeconds() - p0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (rc != KELVARN_E_TIMEOUT) state.SkipWithError("the wait did not end in a time-out");
    }
    ::close(silent);
    state.counters["wait_ms"] = wall * 1000 / static_cast<double>(state.iterations());
    state.counters["cpu_share_thread_%"] = 100 * threadCpu / wall;
    state.counters["cpu_share_process_%"] = 100 * processCpu / wall;
}
BENCHMARK(BM_WaitEndingInTimeOut)->UseRealTime()->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("KELVARN_BIND_ADDRESS", kLibraryAddress, 1);
    plSetNetwork(kNetwork);
    kelvarnInit();
    sim::powerlink::PowerlinkSensorSim sensor;
    const auto started = sensor.start({sim::powerlink::NodeOptions{kNodeAddress}});
    if (!started.ok) {
        std::fprintf(stderr, "simulator: %s\n", started.error.c_str());
        return 1;
    }
    g_sensor = &sensor;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kelvarnShutdown();
    return 0;
}
