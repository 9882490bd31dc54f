// hcs12_monitor_sim: a simulated HCS12 serial monitor on a pseudo-terminal, for demos of the
// serial firmware loader. Prints the terminal's path (and links it where --link says), serves
// until SIGINT or SIGTERM, then optionally writes the flash contents to a file.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "sim/hcs12/monitor_pty.h"

namespace {

// Prints the option summary to stderr; main prints it and returns 2 for any unknown option, for an
// option given without its value, or for a hex value that parseHex rejects.
void usage() {
    std::fprintf(stderr,
                 "usage: hcs12_monitor_sim [--link PATH] [--dump FILE] [--silent] [--garbage N]\n"
                 "                         [--fail-command HEX --error-code HEX] [--device-code HEX]\n"
                 "                         [--fsec HEX] [--fprot HEX]\n"
                 "  --link PATH      make PATH a symbolic link to the terminal (replaced if it is a link)\n"
                 "  --dump FILE      write the 64 KB flash, page 0x3C first, to FILE on exit\n"
                 "  --silent         never answer\n"
                 "  --garbage N      send N stray bytes before the first prompt\n"
                 "  --fail-command   answer this command byte with --error-code (default 0xE6)\n"
                 "  --device-code    first byte of the device information reply (default 0xDC)\n");
}

// Parses text as base 16 with strtoul and accepts it only if at least one digit was read, nothing
// follows the digits, and the value is at most limit. With limit 0xFF, "3D" gives 0x3D and true,
// "3DX" gives false because of the trailing character, and "1FF" gives false because it is out of
// range.
bool parseHex(const char* text, unsigned long limit, unsigned long& value) {
    char* end = nullptr;
    value = std::strtoul(text, &end, 16);
    return end != text && *end == '\0' && value <= limit;
}

} // namespace

int main(int argc, char** argv) {
    sim::hcs12::MonitorConfig config;
    sim::hcs12::MonitorFaults faults;
    std::string link, dump;
    // An option that takes a value reads it with ++i. An option that is last on the line, with no
    // value after it, fails its hasValue test and falls through to usage and exit status 2.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        unsigned long value = 0;
        if (option == "--link" && hasValue) {
            link = argv[++i];
        } else if (option == "--dump" && hasValue) {
            dump = argv[++i];
        } else if (option == "--silent") {
            faults.silent = true;
        } else if (option == "--garbage" && hasValue) {
            // Read as decimal with no check: text that is not a number yields 0 stray bytes.
            faults.garbageBeforePrompt = std::strtoul(argv[++i], nullptr, 10);
        } else if (option == "--fail-command" && hasValue && parseHex(argv[++i], 0xFF, value)) {
            faults.failingCommand = static_cast<uint8_t>(value);
        } else if (option == "--error-code" && hasValue && parseHex(argv[++i], 0xFF, value)) {
            faults.errorCode = static_cast<uint8_t>(value);
        } else if (option == "--device-code" && hasValue && parseHex(argv[++i], 0xFF, value)) {
            faults.deviceCode = static_cast<uint8_t>(value);
        } else if (option == "--fsec" && hasValue && parseHex(argv[++i], 0xFF, value)) {
            config.fsec = static_cast<uint8_t>(value);
        } else if (option == "--fprot" && hasValue && parseHex(argv[++i], 0xFF, value)) {
            config.fprot = static_cast<uint8_t>(value);
        } else {
            usage();
            return 2;
        }
    }

    // Signals are taken by sigwait below, not by the server thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask must be set before the MonitorPty is built. Its server thread inherits the mask, so
    // SIGINT and SIGTERM stay pending until sigwait takes them instead of interrupting or ending
    // the thread.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::hcs12::MonitorPty pty(config);
    if (!pty.ok()) {
        std::fprintf(stderr, "hcs12_monitor_sim: cannot open a pseudo-terminal (%s)\n",
                     std::strerror(pty.error()));
        return 1;
    }
    // The server thread is already running by now, so bytes that arrive before this call are
    // answered with the default faults.
    pty.withMonitor([&](sim::hcs12::Hcs12Monitor& monitor) { monitor.setFaults(faults); });
    if (!link.empty()) {
        // The old path is removed first so that symlink can create it again; ENOENT only means
        // there was nothing to replace.
        if (::unlink(link.c_str()) != 0 && errno != ENOENT) {
            std::fprintf(stderr, "hcs12_monitor_sim: cannot replace %s (%s)\n", link.c_str(),
                         std::strerror(errno));
            return 1;
        }
        if (::symlink(pty.devicePath().c_str(), link.c_str()) != 0) {
            std::fprintf(stderr, "hcs12_monitor_sim: cannot link %s (%s)\n", link.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    // Example output: "hcs12_monitor_sim: serial monitor on /dev/pts/3 linked as /tmp/hcs12", or
    // only the device path when no --link was given.
    std::printf("hcs12_monitor_sim: serial monitor on %s%s%s\n", pty.devicePath().c_str(),
                link.empty() ? "" : " linked as ", link.c_str());
    // stdout is fully buffered when it is not a terminal, so a parent process reading a pipe would
    // not see the path until exit without this flush.
    std::fflush(stdout);

    int signal = 0;
    // Blocks until SIGINT or SIGTERM is pending; the signal number itself is not used.
    sigwait(&stopSignals, &signal);

    if (!link.empty()) ::unlink(link.c_str());
    if (!dump.empty()) {
        std::ofstream out(dump, std::ios::binary);
        // The server thread is still running here, so the flash image and the counters are read
        // through withMonitor rather than directly.
        pty.withMonitor([&](sim::hcs12::Hcs12Monitor& monitor) {
            out.write(reinterpret_cast<const char*>(monitor.flash().data()),
                      static_cast<std::streamsize>(monitor.flash().size()));
            std::printf(
                "hcs12_monitor_sim: %zu erase(s), %zu block write(s), %zu reset(s), %llu bytes received\n",
                monitor.eraseCount(), monitor.blockWrites().size(), monitor.resetCount(),
                static_cast<unsigned long long>(monitor.bytesReceived()));
        });
        // Covers both a failure to open the file and a failed write. The summary line above has
        // already been printed either way.
        if (!out) {
            std::fprintf(stderr, "hcs12_monitor_sim: cannot write %s\n", dump.c_str());
            return 1;
        }
    }
    return 0;
}
