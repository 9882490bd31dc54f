#pragma once
// Replaces the sensor firmware through the HCS12 serial monitor: confirm, read and check the
// S-record image, connect and synchronise, identify the part, erase, program the image, reset. Free of any
// user interface: it writes to a log sink and a progress sink and asks through a Prompter, so that the
// firmware page and the command-line front end (and tests) drive the same sequence.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    // means no port was chosen. The image is read and checked before the port is opened, so a
    // bad file leaves the sensor untouched. Returns 0 or the code of the step that ended the run.
    int run(bool powerCycleMode, const std::string& portName, const std::string& imagePath);

    // Asks a run (on another thread) to end at its next safe point: before the port is opened
    // or before the erase. Once the erase has begun, the run goes on until the image is written
    // and the target reset, since stopping there would leave the sensor without firmware.
    void requestStop() { stopRequested_ = true; }

    int connect(bool powerCycleMode, const std::string& portName);
    int erase();
    // Reads and checks the whole image file, keeping it for writeImage(); nothing is sent.
    int loadImage(const std::string& imagePath);
    // Writes the loaded image, one progress step per block write.
    int writeImage();
    // loadImage, then writeImage.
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

    // One block write of the write pass.
    struct BlockWrite {
        uint32_t offset;
        uint32_t length;
    };

    void verbose(const std::string& text);
    bool stoppedAtSafePoint();
    int failConnect(int result);
    int identifyPart();
    int reportSecurity();
    int reportProtection();
    int readFlash(uint32_t offset, uint8_t* data, uint32_t count);
    int writeFlash(uint32_t offset, const uint8_t* data, uint32_t count);
    uint32_t surveyImage();
    std::vector<BlockWrite> planBlockWrites() const;

    TargetDescription target_;
    KeptLog log_;
    ProgressSink& progress_;
    tarvex::Prompter& prompter_;
    LoaderHooks hooks_;
    SerialPort port_;
    SerialMonitor monitor_;
    bool portOpen_ = false;
    std::vector<uint8_t> image_; // empty until loadImage() succeeds
    std::atomic<bool> stopRequested_{false};
};

} // namespace tarvex::firmware
