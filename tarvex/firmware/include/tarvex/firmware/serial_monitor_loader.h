#pragma once
// Replaces the sensor firmware through the HCS12 serial monitor: confirm, connect and
// synchronise, identify the part, erase, program an S-record image, reset. Free of any user
// interface: it writes to a log sink and a progress sink and asks through a Prompter, so that
// the firmware page and the command-line front end (and tests) drive the same sequence.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/serial_line.h"
#include "tarvex/firmware/serial_monitor.h"
#include "tarvex/firmware/serial_port.h"
#include "tarvex/firmware/sinks.h"
#include "tarvex/firmware/target_description.h"
#include "tarvex/prompter.h"

namespace tarvex::firmware {

// The object that restarts the running sensor into its monitor.
constexpr uint16_t kRestartObjectIndex = 0x2112;
constexpr uint8_t kRestartObjectSubIndex = 0;
constexpr uint32_t kRestartObjectValue = 0x1767;

struct LoaderHooks {
    // Writes a 32-bit value to an object of the current node with its error report suppressed
    // (the main window's WriteObject); used by a connect without power cycling.
    std::function<void(uint16_t index, uint8_t subIndex, uint32_t value)> writeObject;
    // The port a run is about to use, for the "SelectedCommPort" setting.
    std::function<void(const std::string& portName)> portSelected;
};

class SerialMonitorLoader {
  public:
    static constexpr uint32_t kChunkSize = 256;

    SerialMonitorLoader(const TargetDescription& target, LogSink& log, ProgressSink& progress,
                        tarvex::Prompter& prompter, LoaderHooks hooks,
                        std::unique_ptr<platform::SerialLine> line = platform::createSerialLine());

    // The whole sequence of a start button. `portName` is "COM<n>" or a device path; empty
    // means no port was chosen. Returns 0 or the code of the step that ended the run.
    int run(bool powerCycleMode, const std::string& portName, const std::string& imagePath);

    int connect(bool powerCycleMode, const std::string& portName);
    int erase();
    int program(const std::string& imagePath);
    int reset();
    void closePort();

    bool portOpen() const { return portOpen_; }
    // Everything logged since construction, never trimmed, so that a failed flash can be saved.
    const std::string& fullLog() const { return log_.text; }

  private:
    // Keeps every line and passes it on to the caller's sink.
    struct KeptLog : LogSink {
        explicit KeptLog(LogSink& sink) : sink(sink) {}
        void append(const std::string& piece) override;
        LogSink& sink;
        std::string text;
    };

    void verbose(const std::string& text);
    int failConnect(int result);
    int identifyPart();
    int reportSecurity();
    int reportProtection();
    int readFlash(uint32_t offset, uint8_t* data, uint32_t count);
    int writeFlash(uint32_t offset, const uint8_t* data, uint32_t count);
    uint32_t surveyImage(const uint8_t* image, uint32_t imageSize);

    TargetDescription target_;
    KeptLog log_;
    ProgressSink& progress_;
    tarvex::Prompter& prompter_;
    LoaderHooks hooks_;
    SerialPort port_;
    SerialMonitor monitor_;
    bool portOpen_ = false;
};

} // namespace tarvex::firmware
