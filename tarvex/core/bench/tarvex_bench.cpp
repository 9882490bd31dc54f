// Figures of Tarvex's poll tick and read cycle, measured against the simulated sensor inside a
// network namespace of the program's own (it re-runs itself under `unshare -n`; needs root).
//   poll tick: real tick period (median, 99th percentile) and the tick thread's processor time
//              while idle (link check every second against a live sensor)
//   process data at update time 1 ms: complete position+velocity samples per second
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/periodic_timer.h"
#include "platform/process.h"
#include "sim/powerlink_sensor.h"
#include "tarvex/control_id.h"
#include "tarvex/poll_tick.h"
#include "tarvex/setup_dlg.h"

using namespace std::chrono_literals;

namespace {

class SilentPrompter : public tarvex::Prompter {
  public:
    tarvex::PromptAnswer ask(const tarvex::Prompt& p) override {
        std::fprintf(stderr, "message: %s\n", p.text.c_str());
        return tarvex::PromptAnswer::Ok;
    }
};

bool ip(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::runProcess(argv, 10s) == 0;
}

bool buildNetwork() {
    return ip({"link", "set", "lo", "up"}) &&
           ip({"link", "add", "tvx0", "type", "veth", "peer", "name", "tvx1"}) &&
           ip({"addr", "add", "192.168.100.254/24", "dev", "tvx0"}) &&
           ip({"addr", "add", "192.168.100.5/24", "dev", "tvx1"}) && ip({"link", "set", "tvx0", "up"}) &&
           ip({"link", "set", "tvx1", "up"});
}

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void benchPollTick(double seconds) {
    tarvex::ConnectionState state;
    state.nodeAddress = 5;
    tarvex::NodeServiceApi service;
    if (!service.load(tarvex::NodeServiceApi::defaultLocations())) {
        std::printf("poll tick: the library cannot be loaded\n");
        return;
    }
    struct Ignore : tarvex::RequestOutcomes {
        tarvex::ConnectionState* s;
        void OnRequestOutcome(const tarvex::RequestOutcome& outcome) override {
            if (outcome.outcome.ok()) s->linkIdleCounter = 0;
        }
    } receiver;
    receiver.s = &state;
    service.initialise(5, &receiver);
    tarvex::PollTick tick(state, service, [](int, long) {});

    std::vector<std::chrono::steady_clock::time_point> stamps;
    stamps.reserve(static_cast<std::size_t>(seconds * 1200));
    double cpuStart = -1, cpuEnd = 0;
    platform::PeriodicTimer timer;
    timer.start(1ms, [&] {
        if (cpuStart < 0) cpuStart = threadCpuSeconds();
        stamps.push_back(std::chrono::steady_clock::now());
        tick.run();
        cpuEnd = threadCpuSeconds();
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    timer.stop();

    std::vector<double> periods;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        periods.push_back(std::chrono::duration<double, std::milli>(stamps[i] - stamps[i - 1]).count());
    std::sort(periods.begin(), periods.end());
    if (periods.empty()) return;
    const double wall = std::chrono::duration<double>(stamps.back() - stamps.front()).count();
    std::printf("poll tick (idle, link check against the sensor): %zu ticks in %.1f s\n", stamps.size(),
                wall);
    std::printf("  period median %.3f ms, p99 %.3f ms, max %.3f ms\n", periods[periods.size() / 2],
                periods[periods.size() * 99 / 100], periods.back());
    std::printf("  tick thread processor time %.2f %% of one core\n", 100.0 * (cpuEnd - cpuStart) / wall);
}

void benchProcessData(double seconds) {
    char pattern[] = "/tmp/tarvex-bench-XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) return;
    const std::string folder = pattern;
    {
        tarvex::PrivateProfile profile(folder + "/Tarvex.ini");
        profile.writeString("Settings", "NodeAddress", "5");
        profile.writeString("Settings", "MeasurementDisplayUnits", "Metric");
        profile.writeString("NetworkAdapters", "SelectedAdapter", "tvx0");
    }
    SilentPrompter prompter;
    tarvex::SetupOptions options;
    options.profilePath = folder + "/Tarvex.ini";
    options.prompter = &prompter;
    tarvex::CSetupDlg dlg(options);
    dlg.OnInitDialog();
    QTest::qWait(700); // the first contact starts 500 ms after start-up
    const bool ready = QTest::qWaitFor(
        [&] { return !dlg.state().initPending && !dlg.state().listPass && dlg.readStep() == 0; }, 10000);
    if (!ready) {
        std::printf("process data: the first contact did not finish\n");
        return;
    }
    QTest::qWait(500);
    tarvex::findControl<QLineEdit>(&dlg, 1024)->setText("1");
    tarvex::findControl<QCheckBox>(&dlg, 1113)->setChecked(true);
    tarvex::findControl<QCheckBox>(&dlg, 1026)->setChecked(true);
    QTest::qWait(500);
    auto lines = [&] {
        std::ifstream in(folder + "/logfile.csv");
        int n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.find(',') != std::string::npos && line[0] != 'P';
        return n;
    };
    const int before = lines();
    const auto start = std::chrono::steady_clock::now();
    // A real event loop, as the program runs it (QTest::qWait polls in 10 ms steps).
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const int after = lines();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    tarvex::findControl<QCheckBox>(&dlg, 1026)->setChecked(false);
    tarvex::findControl<QCheckBox>(&dlg, 1113)->setChecked(false);
    std::printf(
        "process data at update time 1 ms: %.1f complete position+velocity samples/s (%d in %.1f s)\n",
        (after - before) / wall, after - before, wall);
    std::system(("rm -rf '" + folder + "'").c_str());
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const char* part = std::getenv("TARVEX_BENCH_PART");
    if (!part) {
        // Each figure in a namespace and a process of its own: the library is initialised once per process.
        const std::string self = platform::DynamicLibrary::executableDirectory() + "tarvex_bench";
        for (const char* which : {"process", "tick"}) {
            setenv("TARVEX_BENCH_PART", which, 1);
            const int status = platform::runProcess({"unshare", "-n", self, std::to_string(seconds)}, 300s);
            if (status != 0) {
                std::fprintf(stderr, "the bench needs `unshare -n` (root); its %s part ended with %d\n",
                             which, status);
                return 1;
            }
        }
        return 0;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KELVARN_BIND_ADDRESS", "192.168.100.254", 1);
    if (!buildNetwork()) {
        std::fprintf(stderr, "the bench network cannot be built\n");
        return 1;
    }
    QApplication application(argc, argv);
    sim::powerlink::PowerlinkSensorSim sensor;
    sim::powerlink::NodeOptions node;
    node.address = "192.168.100.5";
    if (!sensor.start({node}).ok) return 1;
    if (std::string(part) == "process")
        benchProcessData(seconds);
    else
        benchPollTick(seconds);
    sensor.stop();
    std::fflush(stdout);
    return 0;
}
