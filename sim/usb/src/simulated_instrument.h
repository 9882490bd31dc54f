#pragma once
// One simulated instrument with the target behind it: answers the instrument's command frames.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace usb_sim {

class SimulatedInstrument {
  public:
    static constexpr uint32_t kMemorySize = 0x10000;
    static constexpr uint32_t kFlashFirst = 0x4000;
    static constexpr uint32_t kFlashLast = 0xFFFF;

    SimulatedInstrument() { memory_.fill(0xFF); }

    // Answers one command frame for a target that reports `targetName` ("none": no target);
    // returns the reply length.
    int32_t answer(const uint8_t* command, int32_t length, uint8_t* reply, int32_t capacity,
                   const std::string& targetName);

    void pressStart() { ++pendingPresses_; }
    bool takePress();
    bool readMemory(uint32_t address, uint8_t* data, int32_t count) const;
    bool writeMemory(uint32_t address, const uint8_t* data, int32_t count);
    int32_t commandCount() const { return commandCount_; }
    // Called when the process releases the instrument: the target loses its debug connection.
    void release() { connected_ = false; }

  private:
    int32_t status(uint8_t* reply, uint8_t code) const;
    int32_t read(const uint8_t* command, int32_t length, uint8_t* reply, int32_t capacity);
    int32_t write(const uint8_t* command, int32_t length, uint8_t* reply);

    std::array<uint8_t, kMemorySize> memory_{};
    bool connected_ = false;
    bool buttonEnabled_ = false;
    int32_t pendingPresses_ = 0;
    int32_t commandCount_ = 0;
};

} // namespace usb_sim
