// Parallel scaling of a programming session: the same image through 1, 8 and 32 simulated
// instruments at once, each instrument on its own worker thread. Prints the wall time of each
// run next to the single-instrument time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "zentiq_test_support.h"

using namespace zentiq_test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRepetitions = 3;

// Wall time in milliseconds from starting every instrument until the last one has ended its run;
// negative when a session step or a run fails.
double programAll(Workbench& bench, int instruments, uint32_t latencyMicroseconds) {
    std::vector<SimulatedInstrument> bus;
    std::vector<int32_t> serialNumbers;
    for (int i = 0; i < instruments; ++i) {
        bus.push_back({20001 + i, false, kDevice, latencyMicroseconds});
        serialNumbers.push_back(20001 + i);
    }
    bench.plug(bus);
    if (!openProgrammingSession(bench) || !configureInstruments(serialNumbers)) {
        std::fprintf(stderr, "session set-up failed: %s\n", errorText().c_str());
        ZEN_EndSession();
        return -1;
    }
    EventRecorder::instance().clear();
    const Clock::time_point start = Clock::now();
    bool ok = true;
    for (int id = 1; id <= instruments; ++id)
        ok = ok && ZEN_StartProgramming(id);
    // The driver reports the end of each run from the worker; the clock stops at the last one.
    ok = ok &&
         EventRecorder::instance().waitForEnds(static_cast<size_t>(instruments), std::chrono::minutes(5));
    const Clock::time_point end = Clock::now();
    for (int id = 1; ok && id <= instruments; ++id) {
        const ZEN_Status result = waitForResult(id, std::chrono::minutes(1));
        if (result.code != ZEN_STATUS_NO_ERRORS) {
            std::fprintf(stderr, "instrument %d: %d %s\n", id, result.code, result.text);
            ok = false;
        }
    }
    const double milliseconds = std::chrono::duration<double, std::milli>(end - start).count();
    ZEN_EndSession();
    return ok ? milliseconds : -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    Workbench bench;
    std::printf("Programming a %zu-byte image (erase, blank check, program, verify) in parallel\n",
                bench.image().size());
    std::printf("frame latency: time each command frame spends on the simulated wire\n");
    std::printf("median of %d runs; efficiency = single time x instruments / wall time\n\n", kRepetitions);
    std::printf("%-14s %11s %9s %14s %10s %10s\n", "frame latency", "instruments", "wall ms", "single ms",
                "x single", "efficiency");
    int failures = 0;
    for (uint32_t latency : {0u, 200u, 1000u}) {
        double single = 0;
        for (int instruments : {1, 8, 32}) {
            std::vector<double> times;
            for (int r = 0; r < kRepetitions; ++r)
                times.push_back(programAll(bench, instruments, latency));
            if (*std::min_element(times.begin(), times.end()) < 0) {
                std::printf("%11u us %11d %9s\n", latency, instruments, "failed");
                ++failures;
                continue;
            }
            const double wall = median(times);
            if (instruments == 1) single = wall;
            std::printf("%11u us %11d %9.1f %14.1f %10.2f %9.0f%%\n", latency, instruments, wall, single,
                        wall / single, 100.0 * single * instruments / wall);
        }
    }
    return failures == 0 ? 0 : 1;
}
