/*
 * Runs monitor commands from a byte stream. receive buffers bytes until commandLength reports a
 * whole command; execute then appends any data, followed by a prompt of error code, status and
 * '>'. Addresses map to a flat flash image through three windows, with PPAGE choosing the middle
 * one, and all other addresses use a 64 KB register and RAM array. Faults can silence the monitor,
 * put noise before its first answer, or replace one command's result with a chosen error code.
 */
#include "sim/hcs12/hcs12_monitor.h"

#include <algorithm>

namespace sim::hcs12 {
namespace {

constexpr uint8_t kReadByte = 0xA1;
constexpr uint8_t kWriteByte = 0xA2;
constexpr uint8_t kReadWord = 0xA3;
constexpr uint8_t kReadBlock = 0xA7;
constexpr uint8_t kWriteBlock = 0xA8;
constexpr uint8_t kResetTarget = 0xB4;
constexpr uint8_t kEraseAllFlash = 0xB6;
constexpr uint8_t kDeviceInformation = 0xB7;

constexpr uint8_t kSuccess = 0xE0;
constexpr uint8_t kCommandNotRecognized = 0xE1;
constexpr uint8_t kByteWriteToNonvolatile = 0xE5;
constexpr uint8_t kFlashError = 0xE6;

constexpr uint16_t kPpage = 0x0030;
constexpr uint16_t kFsec = 0x0101;
constexpr uint16_t kFcnfg = 0x0103;
constexpr uint16_t kFprot = 0x0104;
// Addresses below this are registers, which writeBlock skips when it checks a block.
constexpr uint16_t kRegisterEnd = 0x0400;
constexpr uint16_t kVersionRecord = 0xFEF8;

uint16_t addressOf(const std::vector<uint8_t>& command) {
    // The address is big-endian from the two bytes after the command byte, so A1 12 34 reads
    // 0x1234.
    return static_cast<uint16_t>(command[1] << 8 | command[2]);
}

} // namespace

Hcs12Monitor::Hcs12Monitor(const MonitorConfig& config)
    : config_(config), flash_(std::size_t(config.pageCount) * kPageSize, 0xFF) {
    // 0xFEF8 falls in the top fixed window, so the version record lands in the last page.
    std::copy(config_.versionRecord.begin(), config_.versionRecord.end(),
              flash_.begin() + *flashOffsetAt(kVersionRecord));
    // Memory configuration registers as the part leaves reset.
    memory_[0x0010] = 0x09; // INITRM
    memory_[0x0011] = 0x00; // INITRG
    memory_[0x0012] = 0x01; // INITEE
    memory_[0x0013] = 0x0D; // MISC
    memory_[0x001C] = 0x00; // MEMSIZ0
    memory_[0x001D] = 0x81; // MEMSIZ1
}

uint32_t Hcs12Monitor::flashOffsetOf(uint8_t page, uint16_t windowOffset) const {
    // With firstPage 0x3C, page 0x3D and window offset 0x9234 give 1 × 0x4000 + 0x1234 = 0x5234.
    return uint32_t(page - config_.firstPage) * kPageSize + (windowOffset & (kPageSize - 1));
}

std::optional<uint32_t> Hcs12Monitor::flashOffsetAt(uint16_t address) const {
    const uint8_t lastPage = static_cast<uint8_t>(config_.firstPage + config_.pageCount - 1);
    uint8_t page;
    // 0xC000 and above is the last page, 0x8000–0xBFFF is the page in PPAGE, 0x4000–0x7FFF is the
    // page before the last, and lower addresses are registers and RAM. With the defaults that
    // means 0x3F, PPAGE and 0x3E.
    if (address >= 0xC000)
        page = lastPage;
    else if (address >= 0x8000)
        page = memory_[kPpage];
    else if (address >= 0x4000)
        page = static_cast<uint8_t>(lastPage - 1);
    else
        return std::nullopt;
    // A PPAGE outside the configured pages maps to nothing, so reads there come from memory_ and
    // writeBlock refuses such a block.
    if (page < config_.firstPage || page > lastPage) return std::nullopt;
    return flashOffsetOf(page, address);
}

uint8_t Hcs12Monitor::blockOfFlashOffset(uint32_t offset) const {
    // Blocks are numbered from the top: with two blocks over 64 KB, offsets from 0x8000 up are
    // block 0 and lower offsets are block 1.
    const uint32_t blockSize = uint32_t(flash_.size()) / config_.flashBlockCount;
    return static_cast<uint8_t>(config_.flashBlockCount - offset / blockSize - 1);
}

uint8_t Hcs12Monitor::readMemory(uint16_t address) const {
    // FSEC and FPROT always come from the config, whatever has been written to memory_.
    if (address == kFsec) return config_.fsec;
    if (address == kFprot) return config_.fprot;
    if (const auto offset = flashOffsetAt(address)) return flash_[*offset];
    return memory_[address];
}

uint8_t Hcs12Monitor::writeByte(uint16_t address, uint8_t value) {
    // Flash takes no single-byte writes; it can only be programmed through a block write.
    if (flashOffsetAt(address)) return kByteWriteToNonvolatile;
    if (address == kFsec || address == kFprot) return kSuccess; // written only from flash
    memory_[address] = value;
    return kSuccess;
}

uint8_t Hcs12Monitor::writeBlock(uint16_t address, const uint8_t* data, std::size_t count) {
    // The whole block is checked first: the flash takes it, or nothing of it.
    for (std::size_t i = 0; i < count; ++i) {
        const uint16_t at = static_cast<uint16_t>(address + i);
        if (at < kRegisterEnd) continue;
        const auto offset = flashOffsetAt(at);
        if (!offset) {
            // In the paged window with an unconfigured PPAGE the whole block fails; other unmapped
            // addresses are RAM and pass the check.
            if (at >= 0x8000 && at < 0xC000) return kFlashError; // no such page
            continue;
        }
        // FCNFG must select the block the write lands in, and flash is programmed only from 0xFF.
        if (blockOfFlashOffset(*offset) != memory_[kFcnfg]) return kFlashError;
        // A byte already programmed can only be written with 0xFF, which leaves it unchanged.
        if (flash_[*offset] != 0xFF && data[i] != 0xFF) return kFlashError;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const uint16_t at = static_cast<uint16_t>(address + i);
        if (const auto offset = flashOffsetAt(at))
            flash_[*offset] &= data[i];
        else
            writeByte(at, data[i]);
    }
    return kSuccess;
}

uint8_t Hcs12Monitor::eraseAll() {
    // The monitor keeps its own top 2 KB.
    std::fill(flash_.begin(), flash_.end() - kMonitorSize, 0xFF);
    ++eraseCount_;
    return kSuccess;
}

std::size_t Hcs12Monitor::commandLength() const {
    switch (pending_[0]) {
    case kReadByte:
    case kReadWord:
        return 3;
    case kWriteByte:
    case kReadBlock:
        return 4;
    case kWriteBlock:
        // Asks for 4 bytes until the count byte has arrived; after that the length is 4 header
        // bytes plus count + 1 data bytes, so count 0x0F means 20 bytes in all.
        return pending_.size() < 4 ? 4 : 4 + std::size_t(pending_[3]) + 1;
    default:
        // Any other byte is a one-byte command; execute answers unknown ones with
        // kCommandNotRecognized.
        return 1;
    }
}

void Hcs12Monitor::prompt(std::vector<uint8_t>& reply, uint8_t errorCode) {
    reply.insert(reply.end(), {errorCode, config_.status, '>'});
}

void Hcs12Monitor::execute(std::vector<uint8_t>& reply) {
    const std::vector<uint8_t>& c = pending_;
    // A failing command still performs its reads but not its writes, and its prompt carries the
    // fault's error code.
    const bool failing = faults_.failingCommand && *faults_.failingCommand == c[0];
    uint8_t result = kSuccess;
    switch (c[0]) {
    case kReadByte:
        reply.push_back(readMemory(addressOf(c)));
        break;
    case kReadWord:
        reply.push_back(readMemory(addressOf(c)));
        reply.push_back(readMemory(static_cast<uint16_t>(addressOf(c) + 1)));
        break;
    case kReadBlock:
        // c[3] is the count minus one, so 0x0F reads 16 bytes and a single request reads at most
        // 256.
        for (std::size_t i = 0; i <= c[3]; ++i)
            reply.push_back(readMemory(static_cast<uint16_t>(addressOf(c) + i)));
        break;
    case kWriteByte:
        if (!failing) result = writeByte(addressOf(c), c[3]);
        break;
    case kWriteBlock:
        if (!failing) result = writeBlock(addressOf(c), c.data() + 4, std::size_t(c[3]) + 1);
        // Every block write is logged, accepted or not, with the PPAGE and FCNFG in force and the
        // result the prompt reports.
        blockWrites_.push_back({addressOf(c), memory_[kPpage], memory_[kFcnfg], std::size_t(c[3]) + 1,
                                failing ? faults_.errorCode : result});
        break;
    case kEraseAllFlash:
        if (!failing) result = eraseAll();
        break;
    case kDeviceInformation:
        reply.insert(reply.end(),
                     {faults_.deviceCode, uint8_t(config_.partId >> 8), uint8_t(config_.partId)});
        break;
    case kResetTarget:
        ++resetCount_;
        return; // the target runs; no prompt
    default:
        result = kCommandNotRecognized;
        break;
    }
    prompt(reply, failing ? faults_.errorCode : result);
}

std::vector<uint8_t> Hcs12Monitor::receive(const uint8_t* data, std::size_t count) {
    bytesReceived_ += count;
    std::vector<uint8_t> reply;
    // A silent monitor still counts the received bytes but drops them without buffering.
    if (faults_.silent || (faults_.silentUntilRestart && !restarted_)) return reply;
    for (std::size_t i = 0; i < count; ++i) {
        pending_.push_back(data[i]);
        if (pending_.size() < commandLength()) continue;
        execute(reply);
        pending_.clear();
    }
    // Noise goes only in front of the first non-empty answer. Its bytes follow 0x55 + 7i, with any
    // '>' replaced by 0, so the noise never contains the prompt character.
    if (!reply.empty() && !answered_) {
        // Line noise ahead of the monitor's first answer, as after a power cycle.
        std::vector<uint8_t> noise;
        for (std::size_t i = 0; i < faults_.garbageBeforePrompt; ++i) {
            const uint8_t garbage = static_cast<uint8_t>(0x55 + 7 * i);
            noise.push_back(garbage == '>' ? 0x00 : garbage);
        }
        reply.insert(reply.begin(), noise.begin(), noise.end());
        answered_ = true;
    }
    bytesSent_ += reply.size();
    return reply;
}

} // namespace sim::hcs12
