// Figures of Tarvex's poll tick and read cycle, measured against the simulated sensor inside a
// network namespace of the program's own (it re-runs itself under `unshare -n`; needs root). The
// sensor serves from a child process, so that the processor time measured is the program's alone.
//   process data: the window idle (link check every second), then process data at update time
//                 1 ms: complete position+velocity samples per second, datagrams per read, the
//                 connections the reads took, and the whole program's processor time in both states
//   poll tick:    the tick period (median, 99th percentile), the tick's drift against the clock,
//                 the link check's interval, and the tick thread's processor time while idle
// Usage: tarvex_bench [seconds per figure, default 5]
//        TARVEX_BENCH_PART=tick unshare -n tarvex_bench 60   (the tick alone, e.g. its drift over a minute)
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/periodic_timer.h"
#include "platform/process.h"
#include "sim/powerlink_sensor.h"
#include "tarvex/control_id.h"
#include "tarvex/poll_tick.h"
#include "tarvex/setup_dlg.h"
#include "tarvex/window_messages.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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

double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void printMachineLoad() {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("machine: %ld cores, load average %.2f %.2f %.2f\n", sysconf(_SC_NPROCESSORS_ONLN),
                    load[0], load[1], load[2]);
    std::fflush(stdout);
}

// The simulated sensor at 192.168.100.5, served by a child process. Started before this process
// has a thread, since the child goes on after fork() with only the calling one.
class SensorProcess {
  public:
    ~SensorProcess() { stop(); }

    bool start() {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return false;
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            serve(toChild[0], fromChild[1]);
        }
        close(toChild[0]);
        close(fromChild[1]);
        toChild_ = toChild[1];
        fromChild_ = fromChild[0];
        char started = 0;
        return read(fromChild_, &started, 1) == 1 && started == 1;
    }

    std::optional<sim::powerlink::NodeCounters> counters() {
        sim::powerlink::NodeCounters c;
        const char ask = 'c';
        if (write(toChild_, &ask, 1) != 1 || read(fromChild_, &c, sizeof c) != sizeof c) return std::nullopt;
        return c;
    }

    void stop() {
        if (pid_ <= 0) return;
        close(toChild_); // the child stops at the end of its input
        close(fromChild_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    [[noreturn]] static void serve(int in, int out) {
        sim::powerlink::PowerlinkSensorSim sensor;
        sim::powerlink::NodeOptions node;
        node.address = "192.168.100.5";
        const char started = sensor.start({node}).ok ? 1 : 0;
        if (write(out, &started, 1) != 1 || !started) _exit(1);
        char command = 0;
        while (read(in, &command, 1) == 1) {
            const sim::powerlink::NodeCounters c = sensor.counters(0);
            if (write(out, &c, sizeof c) != sizeof c) break;
        }
        sensor.stop();
        _exit(0);
    }

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
};

void benchPollTick(double runSeconds) {
    tarvex::ConnectionState state;
    state.nodeAddress = 5;
    tarvex::NodeServiceApi service;
    if (!service.load(tarvex::NodeServiceApi::defaultLocations())) {
        std::printf("poll tick: the library cannot be loaded\n");
        return;
    }
    // The link check's answers, as the window takes them: each resets the link idle counter.
    struct LinkAnswers : tarvex::RequestOutcomes {
        tarvex::ConnectionState* s = nullptr;
        std::vector<Clock::time_point> at;
        void OnRequestOutcome(const tarvex::RequestOutcome& outcome) override {
            if (!outcome.outcome.ok()) return;
            s->linkIdleCounter = 0;
            at.push_back(Clock::now());
        }
    } answers;
    answers.s = &state;
    service.initialise(5, &answers);
    int linkErrors = 0;
    tarvex::PollTick tick(state, service,
                          [&](int message, long) { linkErrors += message == tarvex::WM_LINK_ERROR; });

    std::vector<Clock::time_point> stamps;
    stamps.reserve(static_cast<std::size_t>(runSeconds * 1200));
    double cpuStart = -1, cpuEnd = 0;
    platform::PeriodicTimer timer;
    const auto started = Clock::now();
    timer.start(1ms, [&] {
        if (cpuStart < 0) cpuStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        stamps.push_back(Clock::now());
        tick.run();
        cpuEnd = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(runSeconds));
    timer.stop();

    std::vector<double> periods;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        periods.push_back(std::chrono::duration<double, std::milli>(stamps[i] - stamps[i - 1]).count());
    std::sort(periods.begin(), periods.end());
    if (periods.empty()) return;
    // Tick n is due n periods after the start: the ticks run against the periods the clock has
    // seen by the last one.
    const double wall = seconds(stamps.back() - started);
    const double driftMs = static_cast<double>(stamps.size()) - std::floor(wall * 1000.0);
    std::printf("poll tick (idle, link check against the sensor): %zu ticks in %.3f s of the clock\n",
                stamps.size(), wall);
    std::printf("  drift %+.0f ms over %.0f s (%+.0f ppm; negative: the tick falls behind the clock), "
                "%llu periods dropped after stalls\n",
                driftMs, wall, 1e6 * driftMs / (wall * 1000.0),
                static_cast<unsigned long long>(timer.droppedPeriods()));
    std::printf("  period median %.3f ms, p99 %.3f ms, max %.3f ms\n", periods[periods.size() / 2],
                periods[periods.size() * 99 / 100], periods.back());
    if (answers.at.size() > 1) {
        std::vector<double> gaps;
        for (std::size_t i = 1; i < answers.at.size(); ++i)
            gaps.push_back(seconds(answers.at[i] - answers.at[i - 1]) * 1000.0);
        double sum = 0;
        for (double g : gaps)
            sum += g;
        std::printf("  link check answered every %.1f ms on average (min %.1f, max %.1f), %d link errors\n",
                    sum / gaps.size(), *std::min_element(gaps.begin(), gaps.end()),
                    *std::max_element(gaps.begin(), gaps.end()), linkErrors);
    }
    std::printf("  tick thread processor time %.2f %% of one core\n", 100.0 * (cpuEnd - cpuStart) / wall);
}

// Runs the window's event loop for `runSeconds`, as the program runs it (QTest::qWait polls in
// 10 ms steps).
void runEventLoop(double runSeconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(runSeconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

struct Snapshot {
    Clock::time_point at;
    double cpu = 0;       // the whole program
    double windowCpu = 0; // the window thread (snapshots are taken on it)
    sim::powerlink::NodeCounters sensor;
    int samples = 0;
};

void benchProcessData(double runSeconds, SensorProcess& sensor) {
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
    dlg.show();        // painted as on the screen
    QTest::qWait(700); // the first contact starts 500 ms after start-up
    const bool ready = QTest::qWaitFor(
        [&] { return !dlg.state().initPending && !dlg.state().listPass && dlg.readStep() == 0; }, 10000);
    if (!ready) {
        std::printf("process data: the first contact did not finish\n");
        return;
    }
    QTest::qWait(1200); // the first contact's connection has closed
    auto samples = [&] {
        std::ifstream in(folder + "/logfile.csv");
        int n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.find(',') != std::string::npos && line[0] != 'P';
        return n;
    };
    auto snapshot = [&](Snapshot* s) {
        s->at = Clock::now();
        s->cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        s->windowCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto counters = sensor.counters();
        if (counters) s->sensor = *counters;
        s->samples = samples();
        return counters.has_value();
    };

    auto printCpu = [](const Snapshot& from, const Snapshot& to) {
        const double wall = seconds(to.at - from.at);
        std::printf("whole program %.2f %% of one core (window thread %.2f %%, tick and the rest %.2f %%)\n",
                    100.0 * (to.cpu - from.cpu) / wall, 100.0 * (to.windowCpu - from.windowCpu) / wall,
                    100.0 * ((to.cpu - to.windowCpu) - (from.cpu - from.windowCpu)) / wall);
    };
    Snapshot idleStart, idleEnd;
    if (!snapshot(&idleStart)) return;
    runEventLoop(runSeconds);
    snapshot(&idleEnd);
    std::printf("window idle (link check every second): ");
    printCpu(idleStart, idleEnd);

    for (int tab : {0, 1}) {
        tarvex::findControl<QTabWidget>(&dlg, 1049)->setCurrentIndex(tab);
        tarvex::findControl<QLineEdit>(&dlg, 1024)->setText("1");
        tarvex::findControl<QCheckBox>(&dlg, 1113)->setChecked(true);
        tarvex::findControl<QCheckBox>(&dlg, 1026)->setChecked(true);
        runEventLoop(0.5);
        Snapshot start, end;
        snapshot(&start);
        runEventLoop(runSeconds);
        snapshot(&end);
        tarvex::findControl<QCheckBox>(&dlg, 1026)->setChecked(false);
        tarvex::findControl<QCheckBox>(&dlg, 1113)->setChecked(false);
        runEventLoop(1.2); // the cycle's connection closes

        const double wall = seconds(end.at - start.at);
        const auto reads = end.sensor.reads - start.sensor.reads;
        const auto datagrams = end.sensor.datagramsReceived + end.sensor.datagramsSent -
                               start.sensor.datagramsReceived - start.sensor.datagramsSent;
        std::printf("process data at update time 1 ms, logged, on the %s tab, over %.1f s:\n",
                    tab == 0 ? "Parameters" : "Graph", wall);
        std::printf("  %.1f complete position+velocity samples/s (%d)\n",
                    (end.samples - start.samples) / wall, end.samples - start.samples);
        std::printf(
            "  %.1f reads/s, %.2f datagrams per read (%llu datagrams, %llu connections opened)\n",
            reads / wall, reads ? static_cast<double>(datagrams) / reads : 0.0,
            static_cast<unsigned long long>(datagrams),
            static_cast<unsigned long long>(end.sensor.connectionsOpened - start.sensor.connectionsOpened));
        std::printf("  ");
        printCpu(start, end);
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}

} // namespace

int main(int argc, char** argv) {
    const double runSeconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const char* part = std::getenv("TARVEX_BENCH_PART");
    if (!part) {
        printMachineLoad();
        // Each figure in a namespace and a process of its own: the library is initialised once per process.
        const std::string self = platform::DynamicLibrary::executableDirectory() + "tarvex_bench";
        const auto limit = std::chrono::seconds(static_cast<int>(3 * runSeconds) + 60);
        for (const char* which : {"process", "tick"}) {
            setenv("TARVEX_BENCH_PART", which, 1);
            const int status =
                platform::runProcess({"unshare", "-n", self, std::to_string(runSeconds)}, limit);
            if (status != 0) {
                std::fprintf(stderr, "the bench needs `unshare -n` (root); its %s part ended with %d\n",
                             which, status);
                return 1;
            }
        }
        printMachineLoad();
        return 0;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KELVARN_BIND_ADDRESS", "192.168.100.254", 1);
    if (!buildNetwork()) {
        std::fprintf(stderr, "the bench network cannot be built\n");
        return 1;
    }
    SensorProcess sensor;
    if (!sensor.start()) {
        std::fprintf(stderr, "the simulated sensor cannot be started\n");
        return 1;
    }
    if (std::string(part) == "process") {
        QApplication application(argc, argv);
        benchProcessData(runSeconds, sensor);
    } else {
        benchPollTick(runSeconds);
    }
    sensor.stop();
    std::fflush(stdout);
    return 0;
}
