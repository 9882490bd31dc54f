// kelvarn_dll performance (issue: Performance), on loopback in 127.15.0.0/24:
//  - synchronous read round trips per second over an open connection against the simulated sensor,
//  - beside it the physical baseline: a raw UDP request/response loop between the same two addresses,
//    and a raw SDO read loop against the same simulated node (the simulator's own share),
//  - processor time of a wait that ends in a 500 ms time-out, as a share of its wall time.
// Built, not run by ctest: bin/kelvarn_dll_bench
#include "kelvarn_dll.h"
#include "sim/powerlink_sensor.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The simulator's share: SDO reads written by hand over a connection to the same node, from the
// library's address (port 40002), without the library.
void BM_RawSdoReadAgainstSimulator(benchmark::State& state) {
    const int client = udpSocket(kLibraryAddress, 40002);
    const sockaddr_in node = to(kNodeAddress, 3819);
    auto send = [&](const std::vector<uint8_t>& f) {
        ::sendto(client, f.data(), f.size(), 0, reinterpret_cast<const sockaddr*>(&node), sizeof node);
    };
    uint8_t answer[1600];
    std::vector<uint8_t> f(16, 0);
    f[0] = 6, f[1] = 5, f[3] = 5, f[4] = 0x00, f[5] = 0x05;
    send(f);
    ::recv(client, answer, sizeof answer, 0);
    uint8_t peer = answer[5] >> 2, own = 1;
    f[4] = uint8_t(peer << 2 | 1), f[5] = uint8_t(own << 2 | 2);
    send(f);
    ::recv(client, answer, sizeof answer, 0);
    std::vector<uint8_t> read{6, 5, 0, 5, 0, 0, 0, 0, 0, 0, 0x00, 2, 4, 0, 0, 0, 0x00, 0x10, 0, 0};
    uint8_t tid = 0;
    for (auto _ : state) {
        own = uint8_t((own + 1) & 63);
        read[4] = uint8_t(peer << 2 | 2);
        read[5] = uint8_t(own << 2 | 2);
        read[9] = ++tid;
        send(read);
        ::recv(client, answer, sizeof answer, 0);
        peer = answer[5] >> 2;
    }
    f[4] = uint8_t(peer << 2), f[5] = uint8_t(((own + 1) & 63) << 2);
    send(f);
    ::close(client);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawSdoReadAgainstSimulator)->UseRealTime()->MinTime(3.0);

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
