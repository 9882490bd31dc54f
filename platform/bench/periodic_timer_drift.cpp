// How well the periodic timer keeps time: counts the periods it fired against the monotonic
// clock and prints the drift (periods counted × period − time elapsed).
//
//   periodic_timer_drift [--seconds 60] [--period-us 1000] [--catch-up-ms 1000]
//                        [--stall-every N --stall-ms M] [--busy-threads K]
//
// --stall-every/--stall-ms make every N-th callback take M ms (a host that is held up now and
// then); --busy-threads keeps K threads spinning to load the machine. --catch-up-ms 0 fires no
// missed period, which shows what the catch-up is worth.
// Built, not run by ctest: bin/periodic_timer_drift
#include "platform/periodic_timer.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    double seconds = 60;
    long periodUs = 1000;
    long catchUpMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(platform::PeriodicTimer::kDefaultCatchUp)
            .count();
    long stallEvery = 0;
    long stallMs = 0;
    int busyThreads = 0;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h" || i + 1 >= argc) return false;
        const char* v = argv[++i];
        if (a == "--seconds")
            o.seconds = std::atof(v);
        else if (a == "--period-us")
            o.periodUs = std::atol(v);
        else if (a == "--catch-up-ms")
            o.catchUpMs = std::atol(v);
        else if (a == "--stall-every")
            o.stallEvery = std::atol(v);
        else if (a == "--stall-ms")
            o.stallMs = std::atol(v);
        else if (a == "--busy-threads")
            o.busyThreads = std::atoi(v);
        else
            return false;
    }
    return o.seconds > 0 && o.periodUs > 0 && o.catchUpMs >= 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: periodic_timer_drift [--seconds S] [--period-us P] [--catch-up-ms C]\n"
                     "                            [--stall-every N --stall-ms M] [--busy-threads K]\n");
        return 2;
    }
    std::atomic<bool> stopLoad{false};
    std::vector<std::thread> load;
    for (int i = 0; i < o.busyThreads; ++i)
        load.emplace_back([&] {
            volatile unsigned long spin = 0;
            while (!stopLoad.load(std::memory_order_relaxed))
                spin = spin + 1;
        });

    const std::chrono::nanoseconds period = std::chrono::microseconds(o.periodUs);
    std::atomic<long long> fired{0};
    std::atomic<long long> maxLateNs{0};
    // Where the timer's grid starts: the earliest (callback time − n periods) seen, so neither the
    // thread's start-up nor a late first callback counts as drift.
    std::atomic<long long> startNs{LLONG_MAX};
    const auto start = [&] { return std::chrono::nanoseconds(startNs.load()); };
    platform::PeriodicTimer timer;
    const auto callback = [&] {
        const long long n = fired.fetch_add(1) + 1;
        const long long origin = (platform::monotonicNow() - n * period).count();
        if (origin < startNs.load()) startNs.store(origin);
        const long long late = (platform::monotonicNow() - (start() + n * period)).count();
        if (late > maxLateNs.load(std::memory_order_relaxed))
            maxLateNs.store(late, std::memory_order_relaxed);
        if (o.stallEvery > 0 && n % o.stallEvery == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(o.stallMs));
    };
    const auto begin = platform::monotonicNow();
    if (!timer.start(std::chrono::microseconds(o.periodUs), callback,
                     std::chrono::milliseconds(o.catchUpMs))) {
        std::fprintf(stderr, "the timer did not start\n");
        return 1;
    }
    std::printf("period %ld us, catch-up %ld ms, %d busy threads, stall %ld ms every %ld periods\n",
                o.periodUs, o.catchUpMs, o.busyThreads, o.stallMs, o.stallEvery);
    std::printf("%10s %12s %14s %12s %10s\n", "elapsed s", "periods", "drift ms", "drift ppm", "dropped");
    const auto report = [&](std::chrono::nanoseconds now) {
        const double elapsed = std::chrono::duration<double>(now - start()).count();
        const long long n = fired.load();
        const double drift = (static_cast<double>(n) * o.periodUs / 1e6 - elapsed) * 1000;
        std::printf("%10.1f %12lld %14.3f %12.1f %10llu\n", elapsed, n, drift, drift / elapsed * 1000,
                    static_cast<unsigned long long>(timer.droppedPeriods()));
        std::fflush(stdout);
    };
    const auto end = begin + std::chrono::nanoseconds(static_cast<long long>(o.seconds * 1e9));
    const std::chrono::nanoseconds reportEvery = std::chrono::seconds(o.seconds > 20 ? 10 : 1);
    for (auto next = begin + reportEvery; next < end; next += reportEvery) {
        std::this_thread::sleep_for(next - platform::monotonicNow());
        report(platform::monotonicNow());
    }
    std::this_thread::sleep_for(end - platform::monotonicNow());
    // The drift read at an instant includes how far the timer thread is behind right then (periods
    // due but not yet fired); time lost for good shows as a drift that grows, and as dropped periods.
    const auto now = platform::monotonicNow();
    report(now);
    timer.stop();
    stopLoad.store(true);
    for (auto& t : load)
        t.join();
    std::printf("latest callback: %.3f ms after its deadline\n", static_cast<double>(maxLateNs.load()) / 1e6);
    return 0;
}
