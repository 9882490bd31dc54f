#pragma once
// What the Zentiq end-to-end tests and the benchmark share: a temporary folder holding the
// simulated bus description and the firmware image, and a recorder for the application callback.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "zentiq.h"

namespace zentiq_test {

constexpr const char* kDevice = "MC9S12NE64";
constexpr const char* kSettings =
    "FREQ_SET=0FREQ_VAL=8000000CLKSW=1FAST_PROG=1VOUT=0.0FAST_PLL=50000000NOMOD_EE=0RST_DLY=20";
constexpr int32_t kImageAddress = 0x4000;

// One instrument on the simulated bus.
struct SimulatedInstrument {
    int32_t serialNumber;
    bool held = false;
    std::string target = kDevice;
    uint32_t latencyMicroseconds = 0;
};

// A mkdtemp folder with the bus description (named by VXL_SIMULATED_BUS) and an image file.
class Workbench {
  public:
    Workbench();
    ~Workbench();
    Workbench(const Workbench&) = delete;
    Workbench& operator=(const Workbench&) = delete;

    // Rewrites the bus description; the simulated bus picks the change up at its next access.
    void plug(const std::vector<SimulatedInstrument>& instruments);
    const std::string& imagePath() const { return imagePath_; }
    const std::vector<uint8_t>& image() const { return image_; }
    // The target memory behind an instrument, from the image address up.
    std::vector<uint8_t> targetMemory(int32_t serialNumber, size_t count) const;

  private:
    std::string folder_;
    std::string busPath_;
    std::string imagePath_;
    std::vector<uint8_t> image_;
};

// The application callback's events, recorded from whichever thread delivers them.
struct Event {
    int32_t logicalId;
    int32_t type;
    int32_t stepCode; // progress only
    int32_t percent;  // progress only
    std::string text; // error only
};

class EventRecorder {
  public:
    static EventRecorder& instance();
    static void callback(int32_t logicalId, int32_t type, int32_t* data);

    void clear();
    std::vector<Event> events();
    // Waits until `count` operation-ended events have arrived; false on time-out.
    bool waitForEnds(size_t count, std::chrono::milliseconds timeout);
    // While held, the callback of every operation-started event blocks until release().
    void holdAtStart();
    void release();
    // Waits until `count` callbacks are blocked by holdAtStart(); false on time-out.
    bool waitUntilHeld(std::chrono::milliseconds timeout, int count = 1);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    size_t ends_ = 0; // operation-ended events among them
    bool holding_ = false;
    int heldCallbacks_ = 0;
};

// The pending Zentiq (or Morvane) error text.
std::string errorText();

// Polls the instrument's status until it is no longer "Working...", at most `timeout`.
ZEN_Status waitForResult(int32_t logicalId, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Starts a session, selects the device, registers the recorder and gives settings, image and the
// default steps. Returns false at the first failure (the error stays pending).
bool openProgrammingSession(const Workbench& bench);
// Configures the instruments with logical IDs 1, 2, ... in the order given.
bool configureInstruments(const std::vector<int32_t>& serialNumbers);

} // namespace zentiq_test
