// kelvarn_cli: reads and writes objects of POWERLINK nodes, sends NMT commands, finds nodes and
// watches a sensor's positions, through kelvarn_dll loaded by name.
#include "commands.h"
#include "node_service.h"
#include "value_codec.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace kelvarn_cli;

// Handed by reference to watchNode, so Ctrl-C or SIGTERM can end the watch rounds; it is atomic
// because it is written from the signal handler.
std::atomic<bool> interrupted{false};
// Only sets the flag, so watchNode returns by itself and main still goes on to api.shutdown.
void onSignal(int) {
    interrupted = true;
}

// Printed to stdout with exit status 0 by -h or --help, but only if the parse reaches that
// argument before an earlier usage error returns.
const char* const kHelp = R"(Usage: kelvarn_cli [options] <command> [arguments]

Talks to POWERLINK nodes through kelvarn_dll (SDO over UDP, port 3819). A node N is reached at the
network prefix followed by .N (192.168.100.N unless --network says otherwise).

Commands:
  read NODE INDEX SUB TYPE          read an object, e.g. read 5 0x6020 1 u32
  write NODE INDEX SUB TYPE VALUE   write an object, e.g. write 5 0x2002 0 u32 25
  nmt NODE COMMAND                  send an NMT command (by default as a write of 0x1F9E); COMMAND is
                                    a number or one of start-node, stop-node, pre-operational-2,
                                    ready-to-operate, reset-node, reset-communication,
                                    reset-configuration, software-reset
  scan [FIRST [LAST]]               list the nodes in FIRST..LAST that answer (default 1..239;
                                    FIRST alone: that node only)
  watch NODE                        read positions (0x6020) and velocities (0x6030) over and over

TYPE is a name of the datatype table: b u8 u16 u24 u32 u40 u48 u56 u64 i8 i16 i24 i32 i40 i48 i56
i64 r32 r64 ip mac vs os d us. Numbers may be decimal or 0x-hex.

Options:
  --network A.B.C      first three octets of the node addresses (plSetNetwork)
  --bind ADDRESS       local IPv4 address of the library's socket (sets KELVARN_BIND_ADDRESS; the
                       variable from the environment is used when this is not given)
  --timeout MS         SDO time-out per request (default: the library's 500 ms; scan: 200 ms)
  --library PATH       load kelvarn_dll from PATH instead of beside this program / the library path
  --form 0|1           nmt: 0 sends an NMT request frame to the managing node (.240), 1 (default)
                       writes the command to the node's object 0x1F9E
  --magnets N          watch: magnets to show, 1 to 4 (default 1)
  --interval MS        watch: time between rounds (default 100)
  --count N            watch: stop after N rounds
  --duration SECONDS   watch: stop after this long (Ctrl-C stops it at any time)
  -h, --help           this text

Exit status:
  0 done                             4 the library refused the request
  1 the library could not open its   5 no answer within the time-out
    UDP socket (port 3819 in use)    6 the node aborted the transfer (code and meaning printed)
  2 usage error                      7 scan: no node answered
  3 kelvarn_dll could not be loaded
)";

// Prints one line to stderr and yields exit_status::kUsage (2), which callers return from main
// directly; every check except the --network refusal runs before the library is loaded.
int usage(const std::string& message) {
    std::fprintf(stderr, "kelvarn_cli: %s (see --help)\n", message.c_str());
    return exit_status::kUsage;
}

// True only when text parses as an integer in min..max inclusive; value may already be written
// when the range check fails, so callers use it only after true.
bool numberIn(const std::string& text, long long min, long long max, long long& value) {
    return parseInteger(text, value) && value >= min && value <= max;
}

// Accepts 1 to 255 in decimal or 0x-hex, e.g. "0x05" gives node 5, while "0" and "256" fail.
bool parseNode(const std::string& text, std::uint8_t& node) {
    long long v = 0;
    if (!numberIn(text, 1, 255, v)) return false;
    node = static_cast<std::uint8_t>(v);
    return true;
}

// Takes three octets, or four with a last octet of 0, and packs them into the top three bytes,
// e.g. 192.168.100 gives 0xC0A86400; text after a fourth octet is caught by %c, which makes n 5.
bool parseNetwork(const std::string& text, std::uint32_t& network) {
    unsigned a, b, c, d = 0;
    char rest;
    const int n = std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest);
    if ((n != 3 && n != 4) || a > 255 || b > 255 || c > 255 || d != 0) return false;
    network = (a << 24) | (b << 16) | (c << 8);
    return true;
}

// Names map to fixed command bytes, and any other text must be a number from 0 to 255, so "0x21"
// sends the same byte as start-node.
bool parseNmtCommand(const std::string& text, std::uint8_t& command) {
    static const std::map<std::string, std::uint8_t> names = {
        {"start-node", 0x21},          {"stop-node", 0x22},     {"pre-operational-2", 0x23},
        {"ready-to-operate", 0x24},    {"reset-node", 0x28},    {"reset-communication", 0x29},
        {"reset-configuration", 0x2A}, {"software-reset", 0x2B}};
    auto it = names.find(text);
    long long v = 0;
    if (it != names.end())
        command = it->second;
    else if (numberIn(text, 0, 255, v))
        command = static_cast<std::uint8_t>(v);
    else
        return false;
    return true;
}

} // namespace

// Works in stages: split argv into options and positional words, check the command's arguments and
// the shared options, then load kelvarn_dll, start it, run one command and shut it down. The
// return value is the exit status listed in the help text.
int main(int argc, char** argv) {
    std::map<std::string, std::string> options;
    std::vector<std::string> words;
    // Every option in this list takes a value; -h and --help are the only options without one.
    static const char* const withValue[] = {"--network", "--bind",     "--timeout", "--library", "--form",
                                            "--magnets", "--interval", "--count",   "--duration"};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kHelp, stdout);
            return exit_status::kDone;
        }
        // Anything not starting with "--" is a positional word, including a single-dash word such
        // as -5, so options and words may be mixed in any order.
        if (arg.rfind("--", 0) != 0) {
            words.push_back(arg);
            continue;
        }
        bool known = false;
        for (const char* name : withValue)
            known |= arg == name;
        if (!known) return usage("unknown option " + arg);
        if (i + 1 >= argc) return usage(arg + " needs a value");
        // The next argument is taken as the value whatever it looks like, so "--timeout --count"
        // makes "--count" the timeout text; a repeated option keeps its last value.
        options[arg] = argv[++i];
    }
    if (words.empty()) return usage("no command given");
    const std::string command = words[0];
    // Count of the words after the command word.
    const std::size_t arguments = words.size() - 1;

    // Everything is checked before the library is loaded and started.
    std::uint8_t node = 0;
    long long index = 0, subindex = 0, number = 0;
    int datatype = -1;
    std::vector<std::uint8_t> value;
    std::uint8_t nmtCommand = 0;
    // Stays the write to 0x1F9E unless --form 0 selects the request frame to the managing node.
    long long form = KELVARN_NMT_FORM_SDO;
    long long first = 1, last = 239;
    WatchOptions watch;
    if (command == "read" || command == "write") {
        // read takes NODE INDEX SUB TYPE, four words; write adds VALUE for five.
        if (arguments != (command == "read" ? 4u : 5u))
            return usage(command == "read" ? "read needs NODE INDEX SUB TYPE"
                                           : "write needs NODE INDEX SUB TYPE VALUE");
        if (!parseNode(words[1], node)) return usage("NODE must be 1 to 255");
        if (!numberIn(words[2], 0, 0xFFFF, index)) return usage("INDEX must be 0 to 0xFFFF");
        if (!numberIn(words[3], 0, 0xFF, subindex)) return usage("SUB must be 0 to 255");
        datatype = kelvarnDatatypeByName(words[4].c_str());
        if (datatype < 0) return usage("unknown datatype \"" + words[4] + "\"");
        std::string error;
        // Only write encodes VALUE, and it does so here, so a value out of range for TYPE, such as
        // 300 for u8, is a usage error with exit 2 and never reaches the node.
        if (command == "write" && !encodeValue(datatype, words[5], value, error)) return usage(error);
    } else if (command == "nmt") {
        if (arguments != 2) return usage("nmt needs NODE COMMAND");
        if (!parseNode(words[1], node)) return usage("NODE must be 1 to 255");
        if (!parseNmtCommand(words[2], nmtCommand)) return usage("unknown NMT command \"" + words[2] + "\"");
        // --form is checked only for nmt; with any other command it is accepted and ignored.
        if (options.count("--form") && !numberIn(options["--form"], 0, 1, form))
            return usage("--form needs 0 or 1");
    } else if (command == "scan") {
        if (arguments > 2) return usage("scan takes at most FIRST and LAST");
        if (arguments >= 1 && !numberIn(words[1], 1, 254, first)) return usage("FIRST must be 1 to 254");
        // A single FIRST narrows the scan to that one node, e.g. "scan 7" scans 7..7.
        if (arguments == 1) last = first;
        // first is the lower bound passed to numberIn, so "scan 20 10" fails here.
        if (arguments == 2 && !numberIn(words[2], first, 254, last))
            return usage("LAST must be FIRST to 254");
    } else if (command == "watch") {
        if (arguments != 1) return usage("watch needs NODE");
        if (!parseNode(words[1], node)) return usage("NODE must be 1 to 255");
        if (options.count("--magnets")) {
            if (!numberIn(options["--magnets"], 1, 4, number)) return usage("--magnets needs 1 to 4");
            watch.magnets = static_cast<int>(number);
        }
        if (options.count("--interval")) {
            // 0 ms is accepted; the upper bound of 3600000 ms is one hour.
            if (!numberIn(options["--interval"], 0, 3600000, number))
                return usage("--interval needs milliseconds");
            watch.intervalMs = static_cast<int>(number);
        }
        if (options.count("--count")) {
            if (!numberIn(options["--count"], 1, 1000000000, number))
                return usage("--count needs a positive number");
            watch.rounds = static_cast<long>(number);
        }
        if (options.count("--duration")) {
            char* end = nullptr;
            watch.seconds = std::strtod(options["--duration"].c_str(), &end);
            // strtod must consume the whole text and give a value above 0; the !(x > 0) form also
            // rejects "nan", because every comparison with NaN is false.
            if (*end || !(watch.seconds > 0)) return usage("--duration needs seconds");
        }
    } else {
        return usage("unknown command \"" + command + "\"");
    }

    // Parsed now so that a bad value is a usage error, but applied only after loading, since
    // plSetNetwork is an export of the library.
    std::uint32_t network = 0;
    if (options.count("--network") && !parseNetwork(options["--network"], network))
        return usage("--network needs the first three octets, e.g. 192.168.100");
    // 0 keeps the library's own SDO time-out, and scan gets 200 ms unless --timeout is given.
    int timeoutMs = command == "scan" ? 200 : 0;
    if (options.count("--timeout")) {
        if (!numberIn(options["--timeout"], 1, 600000, number))
            return usage("--timeout needs 1 to 600000 ms");
        timeoutMs = static_cast<int>(number);
    }
    // Set before the library is loaded and started; without --bind, an inherited
    // KELVARN_BIND_ADDRESS is left as it is, and with it any inherited value is overwritten.
    if (options.count("--bind")) setenv("KELVARN_BIND_ADDRESS", options["--bind"].c_str(), 1);

    NodeService api;
    std::string error;
    // An empty path makes loadNodeService look beside the program first and then search by plain
    // name.
    if (!loadNodeService(options.count("--library") ? options["--library"] : std::string(), api, error)) {
        std::fprintf(stderr, "kelvarn_cli: %s\n", error.c_str());
        return exit_status::kLibraryNotLoaded;
    }
    // Called before init; a refusal returns exit status 2 with the library loaded but not started,
    // so shutdown is not called on this path.
    if (options.count("--network") && api.setNetwork(network) != KELVARN_DONE)
        return usage("--network " + options["--network"] + " is refused by kelvarn_dll");
    api.init();
    // The time-out is set for the one node that this run talks to; scan has no single node and
    // receives timeoutMs as an argument instead.
    if (timeoutMs > 0 && command != "scan") api.setSdoTout(node, timeoutMs);

    int status = exit_status::kDone;
    // index and subindex were range-checked to 0..0xFFFF and 0..255 above, so these narrowing
    // casts keep their values.
    if (command == "read") {
        status = readObject(api, node, static_cast<std::uint16_t>(index), static_cast<std::uint8_t>(subindex),
                            datatype);
    } else if (command == "write") {
        status = writeObject(api, node, static_cast<std::uint16_t>(index),
                             static_cast<std::uint8_t>(subindex), datatype, value, words[5]);
    } else if (command == "nmt") {
        status = sendNmt(api, node, static_cast<int>(form), nmtCommand);
    } else if (command == "scan") {
        status = scanNodes(api, static_cast<int>(first), static_cast<int>(last), timeoutMs);
    } else {
        // Handlers are installed only for watch, so Ctrl-C during any other command ends the
        // process the default way.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        status = watchNode(api, node, watch, interrupted);
    }
    api.shutdown(); // closes the open connections
    return status;
}
