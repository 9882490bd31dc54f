// Programs a dense 64 KB image into the simulated serial monitor over a pseudo-terminal and
// prints the bytes the loader put on the line beside the image's data bytes: the overhead of
// the monitor's commands (page and block selection, addresses, counts, erase verify).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sim/hcs12/monitor_pty.h"
#include "tarvex/firmware/result_codes.h"
#include "tarvex/firmware/serial_monitor_loader.h"

namespace {

using namespace tarvex::firmware;

// Keeps the loader's log off the terminal and holds it for the error report at the end.
struct QuietLog : LogSink {
    void append(const std::string& piece) override { text += piece; }
    std::string text;
};

struct NoProgress : ProgressSink {
    void setRange(int, int) override {}
    void step() override {}
};

// Answers confirmations and power-cycle requests without an operator: Yes when the buttons are
// YesNo, OK otherwise.
struct AnswersYes : tarvex::Prompter {
    tarvex::PromptAnswer ask(const tarvex::Prompt& prompt) override {
        return prompt.buttons == tarvex::PromptButtons::YesNo ? tarvex::PromptAnswer::Yes
                                                              : tarvex::PromptAnswer::Ok;
    }
};

// Formats one S2 record with a 24-bit address. The count byte covers three address bytes, the data
// and the checksum. The checksum is the low byte of the ones' complement of the sum of every byte
// before it. For example, 32 data bytes give a count of 0x24.
std::string sRecord(uint32_t address, const uint8_t* data, std::size_t count) {
    std::string line = "S2";
    char pair[3];
    unsigned sum = 0;
    auto put = [&](uint8_t byte) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        line += pair;
        sum += byte;
    };
    put(static_cast<uint8_t>(count + 4));
    put(static_cast<uint8_t>(address >> 16));
    put(static_cast<uint8_t>(address >> 8));
    put(static_cast<uint8_t>(address));
    for (std::size_t i = 0; i < count; ++i)
        put(data[i]);
    std::snprintf(pair, sizeof pair, "%02X", static_cast<uint8_t>(~sum));
    return line + pair + "\n";
}

// Every byte of the four pages except the monitor's 8-byte version record, which the
// simulated monitor keeps; no byte is 0xFF, so nothing is skipped as blank.
std::string denseImage(std::size_t& dataBytes) {
    // A fixed seed makes every run send the same image, so the counts can be compared from run to
    // run.
    std::mt19937 random(12);
    std::string text;
    dataBytes = 0;
    uint8_t data[32];
    for (uint32_t page = 0x3C; page <= 0x3F; ++page) {
        // Each page's 16 KB window from 0x8000 to 0xBFFF becomes 512 records of 32 bytes.
        for (uint32_t window = 0x8000; window < 0xC000; window += 32) {
            std::size_t count = 32;
            // Only 0xBEF8 to 0xBEFF is left out. That gives 4 × 16384 − 8 = 65528 data bytes.
            if (page == 0x3F && window == 0xBEE0) count = 0x18; // stops short of 0xFEF8
            for (std::size_t i = 0; i < count; ++i)
                data[i] = static_cast<uint8_t>(random() % 0xFF);
            // The page number becomes the top byte of the address: page 0x3C with window 0x8000
            // gives 0x3C8000.
            text += sRecord(page << 16 | window, data, count);
            dataBytes += count;
        }
    }
    // The S8 record ends the file with a zero start address. Its checksum FB is the complement of
    // its count byte 04.
    return text + "S804000000FB\n";
}

} // namespace

int main() {
    // The simulator serves a pseudo-terminal whose device path the loader opens like a serial
    // port.
    sim::hcs12::MonitorPty sim;
    if (!sim.ok()) {
        std::fprintf(stderr, "serial_flash_bench: no pseudo-terminal\n");
        return 1;
    }
    char folder[] = "/tmp/serial_flash_bench.XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string path = std::string(folder) + "/dense.s19";
    std::size_t dataBytes = 0;
    {
        FILE* file = std::fopen(path.c_str(), "w");
        if (!file) return 1;
        const std::string image = denseImage(dataBytes);
        std::fwrite(image.data(), 1, image.size(), file);
        std::fclose(file);
    }

    QuietLog log;
    NoProgress progress;
    AnswersYes prompter;
    SerialMonitorLoader loader(mc9s12ne64Target(), log, progress, prompter, LoaderHooks{});
    // Reads how many bytes the simulated monitor has received, that is, how many the loader sent.
    // Taking this count between steps splits the traffic by phase.
    const auto sent = [&] { return sim.withMonitor([](auto& monitor) { return monitor.bytesReceived(); }); };

    const auto start = std::chrono::steady_clock::now();
    // Each step runs only if the one before succeeded, so the first failing code is the one
    // reported.
    int result = loader.connect(true, sim.devicePath());
    const uint64_t afterConnect = sent();
    if (result == kSuccess) result = loader.erase();
    const uint64_t afterErase = sent();
    if (result == kSuccess) result = loader.program(path);
    const uint64_t afterProgram = sent();
    if (result == kSuccess) result = loader.reset();
    loader.closePort();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The image file and folder are removed before the result is checked, so a failed run leaves
    // them behind too.
    std::remove(path.c_str());
    rmdir(folder);
    if (result != kSuccess) {
        std::fprintf(stderr, "serial_flash_bench: loader ended with %d\n%s", result, log.text.c_str());
        return 1;
    }

    // The reset is the last byte on the line; let the simulator take it before counting.
    for (int i = 0; i < 100 && sim.withMonitor([](auto& monitor) { return monitor.resetCount(); }) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above lasts at most 100 × 10 ms = 1 s, after which the total is taken whether or
    // not the reset arrived.
    const uint64_t total = sent();
    // The monitor's sent count is what the loader received.
    const uint64_t received = sim.withMonitor([](auto& monitor) { return monitor.bytesSent(); });
    const double programSeconds =
        double(afterProgram - afterErase) * 10 / 115200; // 10 bits a byte on a real line
    std::printf("image data bytes:                 %zu (64 KB flash, dense)\n", dataBytes);
    std::printf("line bytes sent, connect:         %llu\n", static_cast<unsigned long long>(afterConnect));
    std::printf("line bytes sent, erase + verify:  %llu\n",
                static_cast<unsigned long long>(afterErase - afterConnect));
    std::printf("line bytes sent, program:         %llu\n",
                static_cast<unsigned long long>(afterProgram - afterErase));
    std::printf("line bytes sent, whole run:       %llu\n", static_cast<unsigned long long>(total));
    std::printf("line bytes received, whole run:   %llu\n", static_cast<unsigned long long>(received));
    std::printf("overhead, program pass:           %.3f line bytes per data byte\n",
                double(afterProgram - afterErase) / double(dataBytes));
    // This ratio is every byte the loader sent over the 65528 image bytes. For example, 72081 sent
    // bytes give about 1.100.
    std::printf("overhead, whole run:              %.3f line bytes per data byte (goal <= 1.1)\n",
                double(total) / double(dataBytes));
    std::printf("program pass at 115200 baud:      %.1f s of line time (sending only)\n", programSeconds);
    std::printf("whole run over the pty:           %.3f s\n", seconds);
    return 0;
}
