// serial_flash: programs the sensor's firmware from an S-record file through the HCS12 serial
// monitor, with the firmware page's sequence and log lines, on the terminal.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

#include "tarvex/firmware/result_codes.h"
#include "tarvex/firmware/serial_monitor_loader.h"
#include "tarvex/firmware/target_description.h"

namespace {

using tarvex::firmware::LogSink;
using tarvex::firmware::ProgressSink;

// Converts the monitor's line endings for the terminal. A CR before an LF is dropped so the LF
// alone remains, and a lone CR becomes an LF. For example, "a\r\nb\rc" gives "a\nb\nc".
std::string forTerminal(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') continue;
            out += '\n';
        } else {
            out += text[i];
        }
    }
    return out;
}

// A progress bar on standard error (when that is a terminal) below the log lines on standard output.
class TerminalProgress : public ProgressSink {
  public:
    // The bar is drawn only when standard error is a terminal, which keeps redirected output free
    // of carriage returns and escape codes.
    TerminalProgress() : enabled_(isatty(STDERR_FILENO) == 1) {}

    void setRange(int minimum, int maximum) override {
        minimum_ = minimum;
        maximum_ = maximum;
        position_ = minimum;
        draw();
    }
    void step() override {
        // The position is clamped at the maximum, so extra steps never push the bar past 100 %.
        if (position_ < maximum_) ++position_;
        draw();
    }
    void hide() {
        // A carriage return followed by erase-to-end-of-line clears the bar's row so a log line
        // can be printed there.
        if (enabled_ && shown_) std::fputs("\r\033[K", stderr);
    }
    void draw() {
        // An empty or inverted range draws nothing, which also keeps the divisions below from
        // dividing by zero.
        if (!enabled_ || maximum_ <= minimum_) return;
        constexpr int kWidth = 40;
        // For example, with the range 0 to 200 at position 50, 50 × 40 / 200 = 10 marks are filled
        // and the bar shows 25 %.
        const int filled = (position_ - minimum_) * kWidth / (maximum_ - minimum_);
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(std::size_t(filled), '#').c_str(),
                     std::string(std::size_t(kWidth - filled), ' ').c_str(),
                     (position_ - minimum_) * 100 / (maximum_ - minimum_));
        std::fflush(stderr);
        shown_ = true;
    }
    void finish() {
        // Moves below the bar so later output starts on a new line. shown_ is cleared so a later
        // hide does not erase that line.
        if (enabled_ && shown_) std::fputc('\n', stderr);
        shown_ = false;
    }

  private:
    bool enabled_;
    bool shown_ = false;
    int minimum_ = 0;
    int maximum_ = 0;
    int position_ = 0;
};

class TerminalLog : public LogSink {
  public:
    explicit TerminalLog(TerminalProgress& progress) : progress_(progress) {}
    void append(const std::string& text) override {
        // The bar is cleared, the text printed and the bar redrawn, so the bar stays below the
        // latest log line.
        progress_.hide();
        std::fputs(forTerminal(text).c_str(), stdout);
        std::fflush(stdout);
        progress_.draw();
    }

  private:
    TerminalProgress& progress_;
};

class TerminalPrompter : public tarvex::Prompter {
  public:
    TerminalPrompter(bool answerYes, TerminalProgress& progress)
        : answerYes_(answerYes), progress_(progress) {}

    tarvex::PromptAnswer ask(const tarvex::Prompt& prompt) override {
        using tarvex::PromptAnswer;
        using tarvex::PromptButtons;
        progress_.hide();
        std::printf("%s\n", forTerminal(prompt.text).c_str());
        const bool yesNo =
            prompt.buttons == PromptButtons::YesNo || prompt.buttons == PromptButtons::YesNoCancel;
        const bool okCancel = prompt.buttons == PromptButtons::OkCancel;
        // A plain OK message waits for Enter unless --yes was given, and its answer is always OK.
        if (prompt.buttons == PromptButtons::Ok) {
            if (!answerYes_) waitForEnter("[Enter] ");
            return PromptAnswer::Ok;
        }
        if (answerYes_) {
            // YesNoCancel counts as a yes/no question here, so --yes answers Yes to it as well.
            std::printf("(answered %s by --yes)\n", yesNo ? "yes" : "OK");
            return yesNo ? PromptAnswer::Yes : PromptAnswer::Ok;
        }
        const std::string answer = waitForEnter(yesNo ? "[y/n] " : "[Enter = OK, c = cancel] ");
        // For yes/no, anything but "y" or "yes" is No, including end of input. For OK/Cancel, an
        // empty line or "ok" means OK and anything else cancels. Any other button set is answered
        // Cancel.
        if (yesNo) return answer == "y" || answer == "yes" ? PromptAnswer::Yes : PromptAnswer::No;
        if (okCancel) return answer.empty() || answer == "ok" ? PromptAnswer::Ok : PromptAnswer::Cancel;
        return PromptAnswer::Cancel;
    }

  private:
    // The answer, or "eof" when standard input has ended.
    static std::string waitForEnter(const char* hint) {
        std::fputs(hint, stdout);
        std::fflush(stdout);
        std::string line;
        // Returning "eof" at end of input makes a closed standard input answer No or Cancel
        // instead of waiting.
        if (!std::getline(std::cin, line)) return "eof";
        return line;
    }

    bool answerYes_;
    TerminalProgress& progress_;
};

void usage() {
    std::fprintf(stderr,
                 "usage: serial_flash [--yes] [--no-power-cycle] [--log FILE] PORT FILE.s19\n"
                 "  PORT              a device path (/dev/ttyUSB0), COM<n> or a port number n\n"
                 "                    (SENSOR_TOOLS_COM<n> in the environment names the device of COM<n>)\n"
                 "  --yes             answer the confirmation and the power-cycle request with yes/OK\n"
                 "  --no-power-cycle  the sensor's monitor already runs: connect without asking\n"
                 "                    for a power cycle (the restart request needs the node service)\n"
                 "  --log FILE        save the whole log to FILE at the end, success or not\n");
}

std::string portNameOf(const std::string& argument) {
    // A bare number n names COM<n>, so "3" becomes "COM3". Anything else, device paths included,
    // is passed through unchanged.
    if (!argument.empty() && argument.find_first_not_of("0123456789") == std::string::npos)
        return "COM" + argument;
    return argument;
}

} // namespace

int main(int argc, char** argv) {
    bool answerYes = false;
    bool powerCycle = true;
    std::string logFile;
    std::string positional[2];
    int positionals = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--yes") {
            answerYes = true;
        } else if (argument == "--no-power-cycle") {
            powerCycle = false;
        } else if (argument == "--log" && i + 1 < argc) {
            logFile = argv[++i];
        } else if (!argument.empty() && argument[0] != '-' && positionals < 2) {
            positional[positionals++] = argument;
        } else {
            usage();
            return 2;
        }
    }
    if (positionals != 2) {
        usage();
        return 2;
    }

    TerminalProgress progress;
    TerminalLog log(progress);
    TerminalPrompter prompter(answerYes, progress);
    tarvex::firmware::LoaderHooks hooks;
    // A connect without power cycling calls this hook to restart the sensor into its monitor. With
    // no node service here it only warns, so the monitor must already be running.
    hooks.writeObject = [](uint16_t, uint8_t, uint32_t) {
        std::fputs("serial_flash: no node service here; the sensor must already run its monitor\n", stderr);
    };
    tarvex::firmware::SerialMonitorLoader loader(tarvex::firmware::mc9s12ne64Target(), log, progress,
                                                 prompter, hooks);
    const int result = loader.run(powerCycle, portNameOf(positional[0]), positional[1]);
    // Ends the bar's line before the log file and any error messages are written.
    progress.finish();

    if (!logFile.empty()) {
        // Binary mode writes the kept log unchanged, carriage returns included, unlike the
        // converted terminal output.
        std::ofstream out(logFile, std::ios::binary);
        out << loader.fullLog();
        if (!out) std::fprintf(stderr, "serial_flash: cannot write the log to %s\n", logFile.c_str());
    }
    // Every non-zero loader code, a cancel included, becomes exit status 1. Wrong arguments
    // already exited with 2.
    if (result != tarvex::firmware::kSuccess) {
        std::fprintf(stderr, "serial_flash: ended with code %d\n", result);
        return 1;
    }
    return 0;
}
