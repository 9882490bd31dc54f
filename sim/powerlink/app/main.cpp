// powerlink_sensor_sim: serves one or more simulated POWERLINK position sensors over UDP for demos
// and manual tests, until Ctrl-C (or the given duration).
#include "sim/powerlink_sensor.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sim::powerlink;

// These exit statuses match the ones listed in the help text.
constexpr int kExitUsage = 2;
constexpr int kExitStartFailed = 1;

// Set by the signal handler and polled by main every 50 ms.
std::atomic<bool> stopRequested{false};

void onSignal(int) {
    stopRequested = true;
}

void printHelp() {
    std::cout <<
        R"(Usage: powerlink_sensor_sim [options]

Serves simulated POWERLINK linear position sensors: SDO over UDP, port 3819, one node per IPv4 address
(the address's last octet is the node ID). Runs until Ctrl-C or the --duration ends.

Nodes (at least one):
  --node ADDRESS, --address ADDRESS   serve a node on ADDRESS, e.g. 127.20.0.5 (repeatable)
  --network A.B.C --id LIST           serve nodes A.B.C.N for every N in LIST, e.g. --id 5,6,10-12

Sensor:
  --magnets N         magnets on the rod, 1 to 4 (default 1)
  --stroke MM         measuring length in mm (default 1000)
  --serial N          serial number of the first node; further nodes count up (default 4711)
  --dip-switches      the address switches are set: software address changes do not take effect
  --reset-time MS     silence after an NMT reset (default 300)
  --store-time MS     time an EEPROM store takes before it is answered (default 500)
  --managing-node ADDRESS  also take NMT request frames at ADDRESS (the network's .240) and carry
                      out their commands on the nodes they name

Faults, for trying out a client:
  --delay MS          answer every datagram this much later
  --silent            receive, but never answer
  --drop N            drop the first N datagrams each node would send
  --abort INDEX:SUB:CODE   answer reads and writes of INDEX sub SUB with the abort CODE (repeatable)

Output:
  -v, --verbose       log every datagram served
  --duration SECONDS  stop after this long
  -h, --help          this text

Exit status: 0 after a clean stop, 1 when a node cannot be started, 2 on a usage error.
)";
}

// strtoll with base 0 reads "0x2101" as 8449 and "010" as octal 8. It rejects "08" because parsing
// stops at the 8. Empty text is refused first, and leading whitespace is accepted. Values that
// overflow saturate, and the callers' range checks then refuse them.
bool parseNumber(const std::string& text, long long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 0);
    return end && *end == '\0';
}

// Splits on commas. Each item is a single ID N or a range N-M, and its IDs are appended in
// ascending order with duplicates kept: "5,6,10-12" gives 5, 6, 10, 11, 12. The condition start <=
// size lets an empty last item after a trailing comma be examined, and parseNumber then rejects
// it, as it does "5,,6".
bool parseIdList(const std::string& text, std::vector<int>& ids) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t dash = item.find('-');
        long long from = 0, to = 0;
        if (dash == std::string::npos) {
            if (!parseNumber(item, from)) return false;
            to = from;
        } else if (!parseNumber(item.substr(0, dash), from) || !parseNumber(item.substr(dash + 1), to)) {
            return false;
        }
        // Every ID must lie in 1 to 239, and a range must not run backwards, so "12-10" fails.
        if (from < 1 || to > 239 || from > to) return false;
        for (long long id = from; id <= to; ++id)
            ids.push_back(static_cast<int>(id));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// Kept as long long so that index and subindex can be range-checked before they are narrowed at
// abortObject.
struct AbortRule {
    long long index, subindex, code;
};

int usageError(const std::string& message) {
    std::cerr << "powerlink_sensor_sim: " << message << " (see --help)\n";
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> addresses;
    std::string network;
    std::vector<int> ids;
    NodeOptions base;
    base.resetDuration = std::chrono::milliseconds(300);
    base.storeDuration = std::chrono::milliseconds(500);
    long long delayMs = 0, dropCount = 0, durationSeconds = 0;
    bool silent = false, verbose = false;
    std::vector<AbortRule> abortRules;
    SimulatorOptions simulatorOptions;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // value consumes the next argument when there is one. number also parses it and checks
        // that it lies in [min, max].
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        auto number = [&](long long& out, long long min, long long max) {
            std::string text;
            return value(text) && parseNumber(text, out) && out >= min && out <= max;
        };
        std::string text;
        long long n = 0;
        if (arg == "-h" || arg == "--help") {
            printHelp();
            return 0;
        } else if (arg == "--node" || arg == "--address") {
            if (!value(text)) return usageError(arg + " needs an address");
            addresses.push_back(text);
        } else if (arg == "--network") {
            if (!value(network)) return usageError("--network needs A.B.C");
        } else if (arg == "--id") {
            if (!value(text) || !parseIdList(text, ids))
                return usageError("--id needs node IDs 1 to 239, e.g. 5,6,10-12");
        } else if (arg == "--magnets") {
            if (!number(n, 1, 4)) return usageError("--magnets needs 1 to 4");
            base.magnets = static_cast<int>(n);
        } else if (arg == "--stroke") {
            if (!number(n, 1, 22000)) return usageError("--stroke needs 1 to 22000 mm");
            // The value is converted from mm to micrometres; the 22000 mm maximum gives
            // 22,000,000, which fits in int32.
            base.strokeMicrometres = static_cast<std::int32_t>(n * 1000);
        } else if (arg == "--serial") {
            if (!number(n, 0, 0xFFFFFFFF)) return usageError("--serial needs a number");
            base.serialNumber = static_cast<std::uint32_t>(n);
        } else if (arg == "--dip-switches") {
            base.hardwareAddressSwitches = true;
        } else if (arg == "--reset-time") {
            if (!number(n, 0, 60000)) return usageError("--reset-time needs 0 to 60000 ms");
            base.resetDuration = std::chrono::milliseconds(n);
        } else if (arg == "--managing-node") {
            if (!value(simulatorOptions.managingNodeAddress))
                return usageError("--managing-node needs an address");
        } else if (arg == "--store-time") {
            if (!number(n, 0, 60000)) return usageError("--store-time needs 0 to 60000 ms");
            base.storeDuration = std::chrono::milliseconds(n);
        } else if (arg == "--delay") {
            if (!number(delayMs, 0, 60000)) return usageError("--delay needs 0 to 60000 ms");
        } else if (arg == "--silent") {
            silent = true;
        } else if (arg == "--drop") {
            if (!number(dropCount, 0, 1000000)) return usageError("--drop needs a count");
        } else if (arg == "--abort") {
            AbortRule rule{};
            // Needs two colons. A missing value, or fewer than two colons, leaves b at npos and
            // gives the usage error. "0x2101:0:0x06060000" gives index 0x2101, subindex 0 and code
            // 0x06060000. The code is not range-checked; the cast at abortObject keeps its low 32
            // bits.
            const std::size_t a = value(text) ? text.find(':') : std::string::npos;
            const std::size_t b = a == std::string::npos ? a : text.find(':', a + 1);
            if (b == std::string::npos || !parseNumber(text.substr(0, a), rule.index) ||
                !parseNumber(text.substr(a + 1, b - a - 1), rule.subindex) ||
                !parseNumber(text.substr(b + 1), rule.code) || rule.index < 0 || rule.index > 0xFFFF ||
                rule.subindex < 0 || rule.subindex > 0xFF)
                return usageError("--abort needs INDEX:SUB:CODE, e.g. 0x2101:0:0x06060000");
            abortRules.push_back(rule);
        } else if (arg == "-v" || arg == "--verbose") {
            verbose = true;
        } else if (arg == "--duration") {
            if (!number(durationSeconds, 1, 1000000)) return usageError("--duration needs seconds");
        } else {
            return usageError("unknown option " + arg);
        }
    }
    // IDs are expanded only after every option has been read, so --network may come before or
    // after --id. Addresses from --node come first, so they get the first handles and the first
    // serial numbers.
    if (!ids.empty() && network.empty()) return usageError("--id needs --network");
    for (int id : ids)
        addresses.push_back(network + "." + std::to_string(id));
    if (addresses.empty()) return usageError("no node given: use --node ADDRESS or --network A.B.C --id N");

    // Each node gets a copy of base with its own address, and the serial number counts up from
    // base: 4711, 4712 and so on. The sum is taken in uint32 and wraps past 0xFFFFFFFF.
    std::vector<NodeOptions> nodes;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        NodeOptions o = base;
        o.address = addresses[i];
        o.serialNumber = base.serialNumber + static_cast<std::uint32_t>(i);
        nodes.push_back(o);
    }

    PowerlinkSensorSim simulator;
    // The sink runs on the server thread; the flush makes each line visible at once when stdout is
    // a pipe.
    if (verbose)
        simulator.setLog([](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        });
    const StartResult started = simulator.start(nodes, simulatorOptions);
    if (!started.ok) {
        std::cerr << "powerlink_sensor_sim: " << started.error << "\n";
        return kExitStartFailed;
    }
    // Faults are set after start has begun serving, so a datagram that arrives before this loop
    // reaches its node is answered without them.
    for (std::size_t i = 0; i < simulator.nodeCount(); ++i) {
        simulator.setAnswerDelay(i, std::chrono::milliseconds(delayMs));
        simulator.setSilent(i, silent);
        if (dropCount > 0) simulator.dropDatagrams(i, static_cast<int>(dropCount));
        for (const auto& r : abortRules)
            simulator.abortObject(i, static_cast<std::uint16_t>(r.index),
                                  static_cast<std::uint8_t>(r.subindex), static_cast<std::uint32_t>(r.code));
        std::printf("node %u serving SDO on %s:%u (%d magnet%s)\n", simulator.nodeId(i),
                    simulator.address(i).c_str(), static_cast<unsigned>(kSdoPort), base.magnets,
                    base.magnets == 1 ? "" : "s");
    }
    if (!simulatorOptions.managingNodeAddress.empty())
        std::printf("taking NMT requests on %s:%u\n", simulatorOptions.managingNodeAddress.c_str(),
                    static_cast<unsigned>(kSdoPort));
    std::printf("ready\n");
    std::fflush(stdout);

    // Handlers are installed only after "ready"; until then Ctrl-C has its default effect and ends
    // the process.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // With no --duration, durationSeconds is 0 and the deadline is never checked; the loop then
    // ends only on a signal, within about 50 ms of it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(durationSeconds);
    while (!stopRequested && (durationSeconds == 0 || std::chrono::steady_clock::now() < end))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Stops the server thread and closes the sockets before the final message and exit status 0.
    simulator.stop();
    std::printf("stopped\n");
    return 0;
}
