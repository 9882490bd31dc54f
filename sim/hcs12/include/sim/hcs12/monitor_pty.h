#pragma once
// Serves a simulated HCS12 serial monitor on the far end of a pseudo-terminal: whatever opens
// devicePath() talks to the monitor as to a sensor on a serial line.
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "sim/hcs12/hcs12_monitor.h"

namespace sim::hcs12 {

class MonitorPty {
  public:
    explicit MonitorPty(const MonitorConfig& config = {});
    ~MonitorPty();
    MonitorPty(const MonitorPty&) = delete;
    MonitorPty& operator=(const MonitorPty&) = delete;

    // False when no pseudo-terminal could be made; error() then holds the errno value.
    bool ok() const { return master_ >= 0; }
    int error() const { return error_; }
    // The terminal side, for the loader to open.
    const std::string& devicePath() const { return devicePath_; }

    // Runs `inspect` on the monitor while the line is held still.
    template <class Function> auto withMonitor(Function&& inspect) {
        std::lock_guard<std::mutex> lock(mutex_);
        return inspect(monitor_);
    }

  private:
    void serve();
    bool writeAll(const uint8_t* data, std::size_t count);

    std::mutex mutex_;
    Hcs12Monitor monitor_;
    int master_ = -1;
    int terminal_ = -1; // held open so the line stays up between the loader's opens
    int wakePipe_[2] = {-1, -1};
    int error_ = 0;
    std::string devicePath_;
    std::thread server_;
};

} // namespace sim::hcs12
