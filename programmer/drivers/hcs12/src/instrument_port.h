#pragma once
// The instrument a thread has opened, and the instrument's commands. The driver's entry points
// carry no instrument, so each calling thread keeps its own port.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "instrument_bus/instrument_bus.h"

namespace hcs12 {

// Outcome of one command: the instrument's status byte, or a link failure (device gone).
struct CommandResult {
    bool linkOk = false;
    uint8_t status = 0;
    std::vector<uint8_t> payload;
    bool ok() const { return linkOk && status == 0; }
};

class InstrumentPort {
  public:
    // Opens the instrument with this serial number for this thread; false and the error otherwise.
    static bool open(int32_t serialNumber);
    static bool close();
    // The calling thread's port, or null (with the error set) when it has none.
    static InstrumentPort* current();

    int32_t serialNumber() const { return serialNumber_; }

    CommandResult connect();
    CommandResult disconnect();
    CommandResult erase();
    CommandResult read(uint32_t address, uint16_t count);
    CommandResult write(uint32_t address, const uint8_t* data, uint16_t count);
    CommandResult enableButton(bool enable);
    CommandResult readButton();
    CommandResult run();

  private:
    InstrumentPort(std::unique_ptr<instrument_bus::DriverDevice> device, int32_t serialNumber)
        : device_(std::move(device)), serialNumber_(serialNumber) {}
    CommandResult command(const std::vector<uint8_t>& frame);

    std::unique_ptr<instrument_bus::DriverDevice> device_;
    int32_t serialNumber_;
};

} // namespace hcs12
