#pragma once
// A simulated HCS12 serial monitor: the bytes the loader sends go in, the monitor's replies
// come out. Paged flash behind PPAGE and FCNFG, programmable only where it is erased, with the
// monitor's own top 2 KB kept by an erase; fault injection for the failures a real line shows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim::hcs12 {

struct MonitorConfig {
    uint16_t partId = 0x8201; // family NE, 64 KB, mask 0.1
    uint8_t firstPage = 0x3C;
    uint8_t pageCount = 4;
    uint8_t flashBlockCount = 1;
    uint8_t fsec = 0xFE;  // unsecured, backdoor key enabled
    uint8_t fprot = 0xFF; // no protection
    uint8_t status = 0x00;
    // The monitor's version record at 0xFEF8: m2 month, m3 day, m4 m5 year, m6.m7 version.
    std::array<uint8_t, 8> versionRecord = {0x00, 0x00, 0x03, 0x15, 0x20, 0x24, 0x01, 0x05};
};

struct MonitorFaults {
    bool silent = false;                   // answers nothing
    bool silentUntilRestart = false;       // runs the sensor application until restartIntoMonitor()
    std::size_t garbageBeforePrompt = 0;   // bytes sent before the first answer
    std::optional<uint8_t> failingCommand; // this command is answered with `errorCode`
    uint8_t errorCode = 0xE6;
    uint8_t deviceCode = 0xDC;
};

// One block write the monitor accepted or refused, as the line carried it.
struct BlockWrite {
    uint16_t address;
    uint8_t ppage;
    uint8_t fcnfg;
    std::size_t count;
    uint8_t errorCode;
};

class Hcs12Monitor {
  public:
    static constexpr uint32_t kPageSize = 0x4000;
    static constexpr uint32_t kMonitorSize = 0x800;

    explicit Hcs12Monitor(const MonitorConfig& config = {});

    void setFaults(const MonitorFaults& faults) { faults_ = faults; }
    // The running sensor was asked to restart into its monitor.
    void restartIntoMonitor() { restarted_ = true; }

    // Feeds bytes from the line; returns the monitor's answer to them.
    std::vector<uint8_t> receive(const uint8_t* data, std::size_t count);

    // Flash laid out page after page from the first page.
    const std::vector<uint8_t>& flash() const { return flash_; }
    uint32_t flashOffsetOf(uint8_t page, uint16_t windowOffset) const;
    const std::vector<BlockWrite>& blockWrites() const { return blockWrites_; }
    std::size_t resetCount() const { return resetCount_; }
    std::size_t eraseCount() const { return eraseCount_; }
    uint64_t bytesReceived() const { return bytesReceived_; }
    uint64_t bytesSent() const { return bytesSent_; }

  private:
    std::size_t commandLength() const;
    void execute(std::vector<uint8_t>& reply);
    void prompt(std::vector<uint8_t>& reply, uint8_t errorCode);
    // Where a CPU address lands: a flash offset, or none for registers and RAM.
    std::optional<uint32_t> flashOffsetAt(uint16_t address) const;
    uint8_t readMemory(uint16_t address) const;
    uint8_t writeByte(uint16_t address, uint8_t value);
    uint8_t writeBlock(uint16_t address, const uint8_t* data, std::size_t count);
    uint8_t eraseAll();
    uint8_t blockOfFlashOffset(uint32_t offset) const;

    MonitorConfig config_;
    MonitorFaults faults_;
    bool restarted_ = false;
    bool answered_ = false;
    std::vector<uint8_t> flash_;
    std::array<uint8_t, 0x10000> memory_{}; // registers and RAM
    std::vector<uint8_t> pending_;
    std::vector<BlockWrite> blockWrites_;
    std::size_t resetCount_ = 0;
    std::size_t eraseCount_ = 0;
    uint64_t bytesReceived_ = 0;
    uint64_t bytesSent_ = 0;
};

} // namespace sim::hcs12
