// A simulated SSI sensor on a pseudo-terminal, for demos: prints the device path to open
// (and links it under a chosen name), then answers until interrupted.
#include "ssi_sim/pty_sensor.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The ranges are printed from kFamilyRevisions, so the help text always matches the model's table.
void usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--family 0|1|2 | --revision HEX] [--link PATH] [--awake]\n"
                 "          [--fault silent|wrong-terminator|too-long|too-short]\n"
                 "Families by firmware revision:",
                 program);
    for (const auto& range : ssi_sim::kFamilyRevisions)
        std::fprintf(stderr, " %d = %02X..%02X", range.family, range.low, range.high);
    std::fprintf(stderr, "\n");
}

// Only exact, case-sensitive names match; "none" is accepted even though the usage text does not
// list it.
bool parseFault(const char* text, ssi_sim::Fault& fault) {
    const struct {
        const char* name;
        ssi_sim::Fault fault;
    } names[] = {{"none", ssi_sim::Fault::None},
                 {"silent", ssi_sim::Fault::Silent},
                 {"wrong-terminator", ssi_sim::Fault::WrongTerminator},
                 {"too-long", ssi_sim::Fault::TooLong},
                 {"too-short", ssi_sim::Fault::TooShort}};
    for (const auto& n : names) {
        if (std::strcmp(text, n.name) == 0) {
            fault = n.fault;
            return true;
        }
    }
    return false;
}

// Replaces `linkPath` only when it is absent or already a symbolic link: never a real file.
bool makeLink(const std::string& target, const std::string& linkPath) {
    // lstat looks at the link itself, not its target, so a dangling link is still found and
    // replaced.
    struct stat st {};
    if (lstat(linkPath.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "%s exists and is not a symbolic link\n", linkPath.c_str());
            return false;
        }
        // symlink fails when the path exists, so the old link is removed first.
        unlink(linkPath.c_str());
    }
    if (symlink(target.c_str(), linkPath.c_str()) != 0) {
        std::fprintf(stderr, "cannot link %s: %s\n", linkPath.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    uint8_t revision = ssi_sim::revisionOfFamily(2);
    std::string linkPath;
    bool awake = false;
    ssi_sim::Fault fault = ssi_sim::Fault::None;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last gets nullptr, falls through to the final
        // else and ends with usage.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--family" && value) {
            const int family = std::atoi(value);
            // atoi gives 0 for text that is not a number, so "--family x" selects family 0.
            if (family < 0 || family > 2) return usage(argv[0]), 2;
            revision = ssi_sim::revisionOfFamily(family);
            ++i;
        } else if (arg == "--revision" && value) {
            char* end = nullptr;
            const unsigned long r = std::strtoul(value, &end, 16);
            // The value is hex without a prefix ("2A" gives 0x2A); empty text, trailing characters
            // or values above FF are rejected. A later --family or --revision overrides an earlier
            // one.
            if (*value == '\0' || *end != '\0' || r > 0xFF) return usage(argv[0]), 2;
            revision = uint8_t(r);
            ++i;
        } else if (arg == "--link" && value) {
            linkPath = value;
            ++i;
        } else if (arg == "--awake") {
            awake = true;
        } else if (arg == "--fault" && value && parseFault(value, fault)) {
            ++i;
        } else {
            usage(argv[0]);
            return 2;
        }
    }

    // Block the stop signals before the sensor's thread starts, so that only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // The sensor's thread inherits this mask from the main thread, so it has to be set before
    // start.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ssi_sim::PtySensor sensor(revision);
    // Awake state and fault are set before start, so no frame is handled with the defaults.
    sensor.withModel([&](ssi_sim::SensorModel& model) {
        model.setAwake(awake);
        model.setFault(fault);
    });
    std::string error;
    if (!sensor.start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The link can only be made after start, since the device path comes from openpty; when it
    // fails, the sensor's destructor stops the thread.
    if (!linkPath.empty() && !makeLink(sensor.devicePath(), linkPath)) return 1;
    const int family = sensor.withModel([](ssi_sim::SensorModel& model) { return model.family(); });
    // Only the path goes to stdout, flushed at once, so that a script can read it; the banner goes
    // to stderr.
    std::printf("%s\n", sensor.devicePath().c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "SSI sensor family %d, firmware revision %02X, on %s\n", family, revision,
                 sensor.devicePath().c_str());

    int signal = 0;
    // Waits until SIGINT, SIGTERM or SIGHUP arrives, then stops the sensor and removes the link it
    // made.
    sigwait(&stopSignals, &signal);
    sensor.stop();
    if (!linkPath.empty()) unlink(linkPath.c_str());
    return 0;
}
