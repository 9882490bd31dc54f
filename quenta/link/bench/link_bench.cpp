// Times one get exchange and one identification of SensorLink against the simulated sensor on
// a pseudo-terminal, beside the time the same bytes would take on the physical line at
// 4800 baud (10 bits a byte). The simulator answers at pty speed.
#include "link/sensor_link.h"
#include "ssi_sim/pty_sensor.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace {

constexpr double kBitsPerByte = 10;
constexpr double kBaud = 4800;

double lineMilliseconds(int bytes) {
    return bytes * kBitsPerByte / kBaud * 1000;
}

class Outcomes : public quenta::LinkNotifyTarget {
  public:
    void postMessage(int, const quenta::LinkOutcome& outcome) override {
        std::lock_guard<std::mutex> lock(mutex_);
        results_.push_back(outcome.result);
        arrived_.notify_all();
    }
    int next() {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return !results_.empty(); });
        if (results_.empty()) return -1;
        int r = results_.front();
        results_.erase(results_.begin());
        return r;
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<int> results_;
};

struct Bench {
    explicit Bench(bool awake, std::chrono::milliseconds rtsPause = std::chrono::milliseconds(500))
        : sensor(ssi_sim::revisionOfFamily(2)) {
        std::string error;
        if (!sensor.start(&error)) return;
        sensor.withModel([&](ssi_sim::SensorModel& m) { m.setAwake(awake); });
        quenta::LinkServices services;
        const std::string path = sensor.devicePath();
        services.devicePath = [path](int) { return path; };
        services.registryFile = std::string(); // no bounds: the type is not what is timed
        services.timing.rtsPause = rtsPause;
        link = std::make_unique<quenta::SensorLink>(std::move(services));
        link->setNotifyTarget(&outcomes, quenta::UM_LINK_REPLY);
        ready = link->open(1);
    }
    ssi_sim::PtySensor sensor;
    Outcomes outcomes;
    std::unique_ptr<quenta::SensorLink> link;
    bool ready = false;
};

void BM_GetExchange(benchmark::State& state) {
    Bench bench(true);
    if (!bench.ready) return state.SkipWithError("no pty");
    for (auto _ : state) {
        bench.link->requestGet('D');
        if (bench.outcomes.next() != 1) return state.SkipWithError("get failed");
        state.PauseTiming();
        bench.link->clearLog();
        state.ResumeTiming();
    }
    // 3 bytes out; the reply "000519" and CR back (up to 9 for an 8-character reply).
    state.counters["line_ms_this_reply"] = lineMilliseconds(3 + 7);
    state.counters["line_ms_longest_reply"] = lineMilliseconds(3 + 9);
}
BENCHMARK(BM_GetExchange)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same frame exchanged on a bare serial line with one read per byte, as the link reads:
// what the worker's hand-over and the log add to it.
void BM_BareLineExchange(benchmark::State& state) {
    ssi_sim::PtySensor sensor(ssi_sim::revisionOfFamily(2));
    if (!sensor.start()) return state.SkipWithError("no pty");
    sensor.withModel([](ssi_sim::SensorModel& m) { m.setAwake(true); });
    auto line = platform::createSerialLine();
    if (!line->open(sensor.devicePath())) return state.SkipWithError("cannot open");
    platform::SerialTimeouts t;
    t.readIntervalMs = 100;
    t.readTotalMultiplierMs = 1;
    t.readTotalConstantMs = 500;
    line->setTimeouts(t);
    for (auto _ : state) {
        line->purge();
        line->write("DA\r", 3);
        char byte = 0;
        int got = 0;
        while (got < 10 && line->read(&byte, 1) == 1) {
            ++got;
            if (byte == '\r') break;
        }
        if (got != 7) return state.SkipWithError("short reply");
    }
}
BENCHMARK(BM_BareLineExchange)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Identification with the sensor's own pauses: RTS 500 ms, 101 wake-up frames, get V.
void BM_Identification(benchmark::State& state) {
    Bench bench(false);
    if (!bench.ready) return state.SkipWithError("no pty");
    for (auto _ : state) {
        bench.link->requestIdentify();
        bench.outcomes.next(); // 0 without bounds: the revision is unknown, the exchange is complete
        state.PauseTiming();
        bench.link->clearLog();
        bench.sensor.withModel([](ssi_sim::SensorModel& m) { m.setAwake(false); });
        state.ResumeTiming();
    }
    state.counters["rts_pause_ms"] = 500;
    state.counters["line_ms"] = lineMilliseconds(101 * 5 + 3 + 7);
}
BENCHMARK(BM_Identification)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
