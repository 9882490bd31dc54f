#pragma once
// Motorola S-record files: checks every record and lays the data bytes into a flat image
// that the caller has filled with 0xFF. Record addresses become image offsets through an
// address mapping that the caller supplies.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "tarvex/firmware/sinks.h"

namespace tarvex::firmware {

constexpr std::size_t kSRecordLineBufferSize = 528;
constexpr std::size_t kSRecordMaxData = 254;

struct SRecord {
    char type = 0; // '0'..'9', the character itself
    uint8_t byteCount = 0;
    uint32_t address = 0;
    uint8_t data[kSRecordMaxData + 1] = {}; // one spare byte for the header text's NUL
    std::size_t dataLength = 0;
    uint8_t checksum = 0;
};

// Two hexadecimal digits ('A'-'F' and 'a'-'f' alike) to one byte: 0, or 87 when either is not a digit.
int hexPair(const char* text, uint8_t& value);

// Parses one line (line end optional): 0, or 87 when the line is not a valid record.
int parseSRecordLine(const char* line, SRecord& record);

using AddressMapping = std::function<uint32_t(uint32_t recordAddress)>;

// The optional outputs of a read; null where the caller does not want one.
struct SRecordOutputs {
    char* headerText = nullptr; // receives the S0 data, NUL-terminated
    std::size_t headerTextSize = 0;
    uint32_t* entryOffset = nullptr;   // mapped address of the termination record
    uint32_t* lowestOffset = nullptr;  // image size before reading, lowered by each data record
    uint32_t* highestOffset = nullptr; // 0 before reading, raised by each data record
};

class SRecordReader {
  public:
    SRecordReader(AddressMapping mapping, LogSink& log) : mapping_(std::move(mapping)), log_(log) {}

    // Reads the file at `path` (null: standard input) into `image`. Returns 0, 87 for any format
    // or range error, or the errno value when the file cannot be opened or closed.
    int read(const char* path, uint8_t* image, uint32_t imageSize, const SRecordOutputs& outputs);

  private:
    AddressMapping mapping_;
    LogSink& log_;
};

} // namespace tarvex::firmware
