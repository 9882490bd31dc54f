/*
 * Programs an HCS12 target's FLASH over a serial line through the serial monitor. run asks the
 * operator to confirm, loads and checks the S-record image, opens and synchronises with the port,
 * reports part, security and protection, erases and optionally verifies, writes the image in
 * blocks and resets the target. Each step returns a result code and the chain stops at the first
 * failure, after which the port is closed and the image dropped. The image buffer is filled with
 * 0xFF, and blank 4-byte words mark what need not be written; surveyImage and planBlockWrites both
 * walk it that way.
 */
#include "tarvex/firmware/serial_monitor_loader.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

#include "format_text.h"
#include "tarvex/firmware/result_codes.h"
#include "tarvex/firmware/srecord_reader.h"

namespace tarvex::firmware {
namespace {

// Used when the target description leaves baudRate at 0.
constexpr uint32_t kDefaultBaudRate = 115200;
constexpr auto kRestartWait = std::chrono::milliseconds(1000);
// Bytes at the top of FLASH held by the monitor, left out of the erase check.
constexpr uint32_t kMonitorSize = 2048;
constexpr std::size_t kHeaderTextSize = 256;

// HCS12 registers the loader reads or sets.
constexpr uint16_t kPpage = 0x0030;
constexpr uint16_t kFsec = 0x0101;
constexpr uint16_t kFcnfg = 0x0103;
constexpr uint16_t kFprot = 0x0104;
constexpr uint16_t kMonitorVersion = 0xFEF8;
// PPAGE selects the page seen through this window; readFlash and writeFlash reach every page
// through it.
constexpr uint16_t kPagedWindow = 0x8000;

// A word is blank only when all four bytes are 0xFF; callers step in 4-byte units and read offset
// to offset + 3, so four bytes must remain in the buffer at offset.
bool isBlankWord(const uint8_t* image, uint32_t offset) {
    return image[offset] == 0xFF && image[offset + 1] == 0xFF && image[offset + 2] == 0xFF &&
           image[offset + 3] == 0xFF;
}

// The top four bits choose the family: 0x8xxx gives "NE", 0x9xxx and above give "unknown".
const char* familyText(uint16_t partId) {
    static const char* const families[] = {"D", "H", "B", "C", "T", "E", "U", "reserved", "NE"};
    const unsigned family = partId >> 12;
    return family < 9 ? families[family] : "unknown";
}

// Bits 8 to 11 choose the size: 0x0400 gives 512kB, 0x0100 gives 128kB, and codes 5 and above give
// 0, printed as 0kB.
unsigned memoryKilobytes(uint16_t partId) {
    static const unsigned sizes[] = {256, 128, 64, 32, 512};
    const unsigned code = (partId >> 8) & 0x0F;
    return code < 5 ? sizes[code] : 0;
}

// A protected area is "off" when its disable bit is set, otherwise its size field gives the size.
const char* protectedAreaText(uint8_t fprot, int disableBit, int sizeShift) {
    static const char* const sizes[] = {"2kB", "4kB", "8kB", "16kB"};
    if (fprot & (1u << disableBit)) return "off";
    // E.g. fprot 0x08 with disable bit 5 clear gives sizes[(0x08 >> 3) & 3] = sizes[1], "4kB".
    return sizes[(fprot >> sizeShift) & 0x03];
}

} // namespace

// Keeps everything logged in text while still passing each piece on to the sink.
void SerialMonitorLoader::KeptLog::append(const std::string& piece) {
    text += piece;
    sink.append(piece);
}

// port_ is built on log_ and monitor_ on port_ and log_; members are constructed in declaration
// order, so that order must keep log_ and port_ ahead of monitor_.
SerialMonitorLoader::SerialMonitorLoader(const TargetDescription& target, LogSink& log,
                                         ProgressSink& progress, tarvex::Prompter& prompter,
                                         LoaderHooks hooks, std::unique_ptr<platform::SerialLine> line)
    : target_(target), log_(log), progress_(progress), prompter_(prompter), hooks_(std::move(hooks)),
      port_(std::move(line), log_), monitor_(port_, log_) {}

// Detail lines appear only when the target is verbose; errors and results go to log_ directly.
void SerialMonitorLoader::verbose(const std::string& text) {
    if (target_.verbose) log_.append(text);
}

int SerialMonitorLoader::run(bool powerCycleMode, const std::string& portName, const std::string& imagePath) {
    tarvex::Prompt confirm{"This will program the sensor with your new firmware,\r"
                           "Are you sure you want to continue?",
                           "", tarvex::PromptIcon::Question, tarvex::PromptButtons::YesNo, true};
    // Any answer but Yes cancels before the port or the image is touched.
    if (prompter_.ask(confirm) != tarvex::PromptAnswer::Yes) return kCancelledByOperator;
    if (portName.empty()) {
        prompter_.ask(tarvex::Prompt{"You must select COM port from the list.", "",
                                     tarvex::PromptIcon::Warning, tarvex::PromptButtons::Ok, false});
        return kInvalidParameter;
    }
    // The hook hears the port only after confirmation and the name check have passed.
    if (hooks_.portSelected) hooks_.portSelected(portName);

    // The whole image is read and checked first: a bad file must be found before the erase.
    int result = loadImage(imagePath);
    // Within run the stop is checked only at these two points; once erase starts, erase, write and
    // reset run to their end.
    if (result == kSuccess && stoppedAtSafePoint()) result = kCancelledByOperator;
    if (result == kSuccess) result = connect(powerCycleMode, portName);
    if (result == kSuccess && stoppedAtSafePoint()) result = kCancelledByOperator;
    if (result == kSuccess) result = erase();
    if (result == kSuccess) result = writeImage();
    if (result == kSuccess) result = reset();
    // Reached on every path, so a port left open by a cancelled connect is closed here; clearing
    // image_ releases the buffer.
    closePort();
    image_.clear();
    return result;
}

bool SerialMonitorLoader::stoppedAtSafePoint() {
    // Logs the cancel line each time it returns true.
    if (!stopRequested_) return false;
    log_.append("Operation canceled by operator...\r\n");
    return true;
}

void SerialMonitorLoader::closePort() {
    // portOpen_ lets this be called twice, as failConnect followed by run does.
    if (!portOpen_) return;
    port_.close();
    portOpen_ = false;
}

int SerialMonitorLoader::failConnect(int result) {
    closePort();
    return result;
}

int SerialMonitorLoader::connect(bool powerCycleMode, const std::string& portName) {
    if (const int result = port_.open(portName)) return result;
    portOpen_ = true;

    // Only the baud rate comes from the target; the other settings are fixed codes that the port
    // interprets.
    const uint32_t baudRate = target_.baudRate ? target_.baudRate : kDefaultBaudRate;
    PortSettings settings;
    settings.baudRate = baudRate;
    settings.dataBitsCode = 3;
    settings.parityCode = 0;
    settings.stopBitsCode = 0;
    settings.lineControlCode = kLineControlDtrRtsOn;
    if (const int result = port_.configure(settings)) return failConnect(result);
    verbose(formatText("SM serial port <%s> baud rate <%lu bps>\r\n", portName.c_str(),
                       static_cast<unsigned long>(baudRate)));

    int unused = 0;
    // Break is set before the target restarts, by power cycle or by the restart object write, and
    // cleared only after it.
    if (const int result = port_.line(static_cast<int>(LineOperation::SetBreak), unused))
        return failConnect(result);
    if (powerCycleMode) {
        tarvex::Prompt cycle{"Please cycle the power to the sensor.\rThen press OK to continue...", "",
                             tarvex::PromptIcon::Information, tarvex::PromptButtons::OkCancel, true};
        if (prompter_.ask(cycle) != tarvex::PromptAnswer::Ok) {
            log_.append("Operation canceled by operator...\r\n");
            // Returns with the port still open; run's closePort closes it.
            return kCancelledByOperator;
        }
    } else {
        // Without the hook nothing is written, but the one-second wait still happens.
        if (hooks_.writeObject)
            hooks_.writeObject(kRestartObjectIndex, kRestartObjectSubIndex, kRestartObjectValue);
        std::this_thread::sleep_for(kRestartWait);
    }
    if (const int result = port_.line(static_cast<int>(LineOperation::ClearBreak), unused))
        return failConnect(result);
    log_.append("Synchronizing with target device...\r\n");

    // From here on every failure closes the port through failConnect before returning.
    if (const int result = monitor_.synchronise()) return failConnect(result);
    verbose("SM target connected\r\n");
    if (const int result = identifyPart()) return failConnect(result);
    if (const int result = reportSecurity()) return failConnect(result);
    if (const int result = reportProtection()) return failConnect(result);
    return kSuccess;
}

int SerialMonitorLoader::identifyPart() {
    uint16_t partId = 0;
    if (const int result = monitor_.readDeviceInformation(partId)) return result;
    uint8_t m[8];
    if (const int result = monitor_.readBlock(kMonitorVersion, m, sizeof m)) return result;
    // Of the 8 bytes at kMonitorVersion, m[6].m[7] is the version and m[4]m[5], m[2], m[3] form
    // the date, each byte printed as two hex digits.
    verbose(
        formatText("SM version <%u.%02u> date <%02x%02x-%02x-%02x>\r\n", m[6], m[7], m[4], m[5], m[2], m[3]));
    // E.g. part id 0x8411 gives family 8 "NE", memory code 4 so 512kB, and mask 1.1.
    log_.append(formatText("HCS12 part id <0x%04x> family <%s> memory <%ukB> mask <%u.%u>\r\n", partId,
                           familyText(partId), memoryKilobytes(partId), (partId >> 4) & 0x0Fu,
                           partId & 0x0Fu));
    return kSuccess;
}

int SerialMonitorLoader::reportSecurity() {
    // The memory configuration registers, read in the monitor's documented order.
    uint8_t value = 0;
    uint16_t word = 0;
    // The values read before FSEC are overwritten and unused; only each read's result code is
    // checked.
    for (const uint16_t address : {0x0011, 0x0010, 0x0012})
        if (const int result = monitor_.readByte(address, value)) return result;
    if (const int result = monitor_.readWord(0x001C, word)) return result;
    if (const int result = monitor_.readByte(0x0013, value)) return result;
    uint8_t fsec = 0;
    if (const int result = monitor_.readByte(kFsec, fsec)) return result;
    // Security is off only when FSEC's low two bits are 10, and bit 7 enables the backdoor key:
    // 0x82 gives security off, backdoor enabled.
    log_.append(formatText("HCS12 part security <%s> backdoor key <%s>\r\n",
                           (fsec & 0x03) == 0x02 ? "off" : "on", (fsec & 0x80) ? "enabled" : "disabled"));
    return kSuccess;
}

int SerialMonitorLoader::reportProtection() {
    for (uint32_t block = 0; block < target_.flashBlockCount; ++block) {
        // With more than one block, FCNFG selects the block whose FPROT the next read returns; a
        // single block skips the write.
        if (target_.flashBlockCount > 1)
            if (const int result = monitor_.writeByte(kFcnfg, static_cast<uint8_t>(block))) return result;
        uint8_t fprot = 0;
        if (const int result = monitor_.readByte(kFprot, fprot)) return result;
        // E.g. fprot 0x88: bit 7 set gives all off, high area sizes[1] = 4kB, low area sizes[0] =
        // 2kB.
        const char* all = (fprot & 0x80) ? "off" : "on";
        const char* high = protectedAreaText(fprot, 5, 3);
        const char* low = protectedAreaText(fprot, 2, 0);
        if (target_.flashBlockCount == 1)
            log_.append(formatText("HCS12 FLASH protection all <%s> high area <%s> low area <%s>\r\n", all,
                                   high, low));
        else
            log_.append(
                formatText("HCS12 FLASH block <%u> protection all <%s> high area <%s> low area <%s>\r\n",
                           block, all, high, low));
    }
    return kSuccess;
}

int SerialMonitorLoader::readFlash(uint32_t offset, uint8_t* data, uint32_t count) {
    if (const int result = monitor_.writeByte(kPpage, pageOfOffset(target_, offset))) return result;
    // offset & (kPageSize - 1) keeps the position within the page, which holds only when kPageSize
    // is a power of two.
    return monitor_.readBlock(static_cast<uint16_t>(kPagedWindow + (offset & (kPageSize - 1))), data, count);
}

int SerialMonitorLoader::writeFlash(uint32_t offset, const uint8_t* data, uint32_t count) {
    uint32_t windowAddress = kPagedWindow + (offset & (kPageSize - 1));
    const uint8_t page = pageOfOffset(target_, offset);
    if (const int result =
            monitor_.writeByte(kFcnfg, static_cast<uint8_t>(flashBlockOfOffset(target_, offset))))
        return result;
    if (const int result = monitor_.writeByte(kPpage, page)) return result;
    // The monitor's own top 2 KB of the last page are written at their non-banked address.
    if (page == target_.firstPage + target_.pageCount - 1 && windowAddress >= 0xB800) windowAddress += 0x4000;
    return monitor_.writeBlock(static_cast<uint16_t>(windowAddress), data, count);
}

int SerialMonitorLoader::erase() {
    if (target_.flashSize == 0) {
        log_.append("FLASH erase not possible - no FLASH memory\r\n");
        return kInvalidParameter;
    }
    // The erase is split: the command goes out, then readPrompt waits up to kReplyTimeoutMs for
    // the monitor's answer.
    if (const int result = monitor_.startEraseAllFlash()) return result;
    verbose("FLASH erase: wait ...\r\n");
    if (const int result = monitor_.readPrompt(false)) return result;
    verbose("FLASH erase: memory erased\r\n");
    if (!target_.verifyAfterErase) return kSuccess;

    // The monitor's own top 2 KB stay as they are.
    const uint32_t linearMode = target_.linearMode;
    // readFlash resolves pages from target_, the loader's own copy, so linear mode is forced for
    // the scan and restored afterwards whether the scan fails or not.
    target_.linearMode = 1;
    int result = kSuccess;
    uint8_t block[kChunkSize];
    // The bound stops before the top kMonitorSize bytes; each pass reads one chunk and checks it
    // word by word, and the first non-blank word logs one line and ends both loops.
    for (uint32_t offset = 0; offset + kMonitorSize < target_.flashSize && result == kSuccess;
         offset += kChunkSize) {
        result = readFlash(offset, block, kChunkSize);
        for (uint32_t i = 0; result == kSuccess && i < kChunkSize; i += 4) {
            if (!isBlankWord(block, i)) {
                log_.append("FLASH memory not erased\r\n");
                result = kDeviceIoError;
            }
        }
    }
    target_.linearMode = linearMode;
    if (result == kSuccess) verbose("FLASH erase: memory verified\r\n");
    return result;
}

uint32_t SerialMonitorLoader::surveyImage() {
    const uint8_t* image = image_.data();
    const uint32_t imageSize = static_cast<uint32_t>(image_.size());
    uint32_t total = 0;
    // Runs are measured inside each page window, so a run crossing a page boundary is reported as
    // two ranges.
    for (uint32_t window = 0; window < imageSize; window += kPageSize) {
        const uint32_t end = std::min(window + kPageSize, imageSize);
        uint32_t p = window;
        while (p < end) {
            if (isBlankWord(image, p)) {
                p += 4;
                continue;
            }
            const uint32_t first = p;
            while (p < end && !isBlankWord(image, p))
                p += 4;
            const uint32_t length = p - first;
            // Only non-blank words count; total is the byte count writeImage reports at the end.
            total += length;
            if (target_.linearMode)
                verbose(formatText("FLASH write: linear address range <0x%05x-0x%05x> size <0x%04x>\r\n",
                                   target_.startAddressLinear + first, target_.startAddressLinear + p - 1,
                                   length));
            else
                verbose(formatText("FLASH write: address range <0x%04x-0x%04x> size <0x%04x>\r\n",
                                   target_.startAddressNonLinear + first,
                                   target_.startAddressNonLinear + p - 1, length));
        }
    }
    return total;
}

int SerialMonitorLoader::loadImage(const std::string& imagePath) {
    image_.clear();
    if (target_.flashSize == 0) {
        log_.append("FLASH write not possible - no FLASH memory\r\n");
        return kInvalidParameter;
    }
    // Linear mode covers the whole FLASH; otherwise the image covers imageSizeNonLinear bytes.
    const uint32_t imageSize = target_.linearMode ? target_.flashSize : target_.imageSizeNonLinear;
    // The chunk must be even, at least 2, divide the image size exactly and fit in one write
    // window, or nothing is loaded.
    if (kChunkSize < 2 || kChunkSize % 2 != 0 || imageSize % kChunkSize != 0 ||
        kChunkSize > target_.writeWindow) {
        log_.append(formatText("invalid chunk size for FLASH write: %u\r\n", kChunkSize));
        return kInvalidParameter;
    }
    std::vector<uint8_t> image;
    try {
        // Filling with 0xFF makes addresses the file does not set look blank, so they are never
        // written.
        image.assign(imageSize, 0xFF);
    } catch (const std::bad_alloc&) {
        log_.append("not enough memory\r\n");
        return kNotEnoughMemory;
    }

    verbose(formatText("FLASH write: image file <%s>\r\n", imagePath.c_str()));
    char header[kHeaderTextSize];
    uint32_t lowest = 0;
    uint32_t highest = 0;
    SRecordOutputs outputs;
    outputs.headerText = header;
    outputs.headerTextSize = sizeof header;
    outputs.lowestOffset = &lowest;
    outputs.highestOffset = &highest;
    // The reader places each record at imageOffsetOf(target_, address) within the buffer.
    SRecordReader reader([this](uint32_t address) { return imageOffsetOf(target_, address); }, log_);
    if (const int result = reader.read(imagePath.c_str(), image.data(), imageSize, outputs)) return result;
    if (header[0] != '\0') verbose(formatText("FLASH write: image info <%s>\r\n", header));
    // image_ is replaced only after the whole file reads without error, so a failed read leaves it
    // empty from the clear at the top.
    image_ = std::move(image);
    return kSuccess;
}

std::vector<SerialMonitorLoader::BlockWrite> SerialMonitorLoader::planBlockWrites() const {
    std::vector<BlockWrite> writes;
    const uint32_t imageSize = static_cast<uint32_t>(image_.size());
    uint32_t p = 0;
    while (p < imageSize) {
        // Each write ends at the earliest of one chunk, the next writeWindow boundary and the
        // image end; with kChunkSize 64 and a writeWindow of 0x4000, p at 0x3FE0 gets limit
        // 0x4000, so no write crosses a window.
        const uint32_t limit =
            std::min({p + kChunkSize, (p / target_.writeWindow + 1) * target_.writeWindow, imageSize});
        while (p < limit && isBlankWord(image_.data(), p))
            p += 4;
        // All blank up to the limit: move to the limit without a write.
        if (p >= limit) {
            p = limit;
            continue;
        }
        const uint32_t first = p;
        while (p < limit && !isBlankWord(image_.data(), p))
            p += 4;
        // One non-blank run per pass; a blank word inside the chunk ends the write, and the next
        // pass starts a new write with a fresh limit.
        writes.push_back({first, p - first});
    }
    return writes;
}

int SerialMonitorLoader::writeImage() {
    // A write without a loaded image gives kInvalidParameter.
    if (image_.empty()) return kInvalidParameter;
    const uint32_t total = surveyImage();
    const std::vector<BlockWrite> writes = planBlockWrites();
    // One step per block write, so the bar is full exactly when the last block is written.
    progress_.setRange(0, static_cast<int>(writes.size()));
    for (const BlockWrite& write : writes) {
        if (const int result = writeFlash(write.offset, image_.data() + write.offset, write.length))
            return result;
        progress_.step();
    }
    log_.append(formatText("Flash write of %d bytes complete\r\n", static_cast<int>(total)));
    return kSuccess;
}

int SerialMonitorLoader::program(const std::string& imagePath) {
    // Loads and writes only: no confirmation, port opening, erase or reset happens here.
    const int result = loadImage(imagePath);
    return result == kSuccess ? writeImage() : result;
}

int SerialMonitorLoader::reset() {
    // Sends the reset command only; no prompt is awaited.
    if (const int result = monitor_.resetTarget()) return result;
    verbose("target reset\r\n");
    return kSuccess;
}

} // namespace tarvex::firmware
