#pragma once
// A simulated SSI sensor on the far end of a pseudo-terminal: the host opens devicePath() as
// its serial port. The sensor answers at pty speed, from its own thread.
#include "ssi_sim/sensor_model.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace ssi_sim {

class PtySensor {
  public:
    explicit PtySensor(uint8_t firmwareRevision);
    ~PtySensor();
    PtySensor(const PtySensor&) = delete;
    PtySensor& operator=(const PtySensor&) = delete;

    // Opens the pseudo-terminal and starts answering. False with `error` set on failure.
    bool start(std::string* error = nullptr);
    void stop();
    // The slave side's path, for the host to open.
    const std::string& devicePath() const { return devicePath_; }

    // Runs `action` on the sensor's state while the sensor thread is held off.
    template <class Action> auto withModel(Action&& action) {
        std::lock_guard<std::mutex> lock(mutex_);
        return action(model_);
    }
    // Waits until `condition` holds for the sensor's state, at most `timeout`.
    bool waitFor(const std::function<bool(const SensorModel&)>& condition, std::chrono::milliseconds timeout);

  private:
    void run();
    void receive(const char* bytes, std::size_t count);

    std::mutex mutex_;
    std::condition_variable changed_;
    SensorModel model_;
    std::string pending_;
    std::string devicePath_;
    int master_ = -1;
    int slave_ = -1; // held open so that the master sees no hang-up while no host has the port open
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace ssi_sim
