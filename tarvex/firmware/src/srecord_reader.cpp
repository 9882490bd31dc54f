/*
 * Reads Motorola S-record text into a caller's memory image. parseSRecordLine checks one line: its
 * type, its byte count against the type's address length, its hex digits, a checksum that must
 * bring the byte sum to 0xFF, and what follows it. SRecordReader::read feeds lines to it from a
 * file or standard input. It copies data records into the image at offsets given by mapping_, and
 * collects the header text, the lowest and highest offsets written and the entry offset. It stops
 * at the first termination record or the first error. Format and range errors are logged with the
 * line number and return kInvalidParameter; open and close failures return errno.
 */
#include "tarvex/firmware/srecord_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "format_text.h"
#include "platform/serial_line.h"
#include "tarvex/firmware/result_codes.h"

namespace tarvex::firmware {
namespace {

// Returns -1 for any character that is not a hex digit, including the terminating '\0'.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Address bytes per type: 3 for S2 and S8, 4 for S3 and S7, and 2 for every other type, including
// S0, S1, S5 and S9.
std::size_t addressLengthOf(char type) {
    switch (type) {
    case '2':
    case '8':
        return 3;
    case '3':
    case '7':
        return 4;
    default:
        return 2;
    }
}

bool isTermination(char type) {
    return type == '7' || type == '8' || type == '9';
}
bool isData(char type) {
    return type == '1' || type == '2' || type == '3';
}

} // namespace

// The second character is read only if the first is a hex digit, so a terminator at either place
// stops parsing before anything past it is read.
int hexPair(const char* text, uint8_t& value) {
    const int high = hexDigit(text[0]);
    if (high < 0) return kInvalidParameter;
    const int low = hexDigit(text[1]);
    if (low < 0) return kInvalidParameter;
    value = static_cast<uint8_t>(high << 4 | low);
    return kSuccess;
}

int parseSRecordLine(const char* line, SRecord& record) {
    if (line[0] != 'S') return kInvalidParameter;
    const char type = line[1];
    // S4 and S6 are refused; every other digit from 0 to 9 is accepted.
    if (type < '0' || type > '9' || type == '4' || type == '6') return kInvalidParameter;
    record.type = type;

    const char* p = line + 2;
    if (hexPair(p, record.byteCount) != kSuccess) return kInvalidParameter;
    p += 2;

    const int addressLength = static_cast<int>(addressLengthOf(type));
    const int count = record.byteCount;
    const bool carriesNoData = type == '5' || isTermination(type);
    // Example: S9 has a 2-byte address, so its count must be exactly 3, while an S1 record needs
    // at least 3.
    if (carriesNoData ? count != addressLength + 1 : count < addressLength + 1) return kInvalidParameter;

    // The checksum covers the byte count itself as well as the address and data bytes.
    unsigned sum = record.byteCount;
    record.address = 0;
    for (int i = 0; i < addressLength; ++i, p += 2) {
        uint8_t byte;
        if (hexPair(p, byte) != kSuccess) return kInvalidParameter;
        // Address bytes are joined high byte first: "3C8000" in an S2 record gives 0x3C8000.
        record.address = record.address << 8 | byte;
        sum += byte;
    }
    record.dataLength = static_cast<std::size_t>(count - addressLength - 1);
    for (std::size_t i = 0; i < record.dataLength; ++i, p += 2) {
        if (hexPair(p, record.data[i]) != kSuccess) return kInvalidParameter;
        sum += record.data[i];
    }
    if (hexPair(p, record.checksum) != kSuccess) return kInvalidParameter;
    p += 2;
    // Example "S2053C8000AA95": 0x05+0x3C+0x80+0x00+0xAA = 0x16B, plus 0x95 gives 0x200, whose low
    // byte is 0x00, not 0xFF, so the record is refused. The checksum that would pass is 0x94.
    if (((record.checksum + sum) & 0xFF) != 0xFF) return kInvalidParameter;
    // Only the end of the string or a line ending may follow the checksum; any other trailing text
    // makes the record invalid.
    if (*p != '\0' && *p != '\n' && *p != '\r') return kInvalidParameter;
    return kSuccess;
}

int SRecordReader::read(const char* path, uint8_t* image, uint32_t imageSize, const SRecordOutputs& outputs) {
    // A null path reads standard input, which is left open at the end.
    FILE* file = path ? std::fopen(path, "rt") : stdin;
    if (!file) {
        const int error = errno;
        log_.append(formatText("unable to open %s (%s)\n", path, platform::systemErrorText(error).c_str()));
        return error;
    }
    if (outputs.headerText && outputs.headerTextSize > 0) outputs.headerText[0] = '\0';
    // Without a single data record the caller gets lowest = imageSize and highest = 0, so lowest >
    // highest shows that nothing was written.
    if (outputs.lowestOffset) *outputs.lowestOffset = imageSize;
    if (outputs.highestOffset) *outputs.highestOffset = 0;

    int result = kSuccess;
    unsigned lineNumber = 0;
    char line[kSRecordLineBufferSize];
    SRecord record;
    while (std::fgets(line, sizeof line, file)) {
        ++lineNumber;
        // fgets stores at most size-1 characters, so any line that fills the buffer is refused,
        // even one whose newline just fit.
        if (std::strlen(line) == kSRecordLineBufferSize - 1) {
            log_.append(formatText("S-record line too long (line #%u)\n", lineNumber));
            result = kInvalidParameter;
            break;
        }
        if (parseSRecordLine(line, record) != kSuccess) {
            log_.append(formatText("invalid S-record (line #%u)\n", lineNumber));
            result = kInvalidParameter;
            break;
        }
        // S0 data is taken as header text, cut at its data length and at headerTextSize-1. S5
        // records match no branch and are skipped.
        if (record.type == '0') {
            if (outputs.headerText && outputs.headerTextSize > 0) {
                record.data[record.dataLength] = '\0';
                std::strncpy(outputs.headerText, reinterpret_cast<const char*>(record.data),
                             outputs.headerTextSize - 1);
                outputs.headerText[outputs.headerTextSize - 1] = '\0';
            }
        } else if (isData(record.type)) {
            // A record without data bytes writes nothing, so it has no range to check.
            if (record.dataLength == 0) continue;
            // mapping_ turns a record address into an image offset; the first and last data bytes
            // are mapped separately.
            const uint32_t first = mapping_(record.address);
            const uint32_t last = mapping_(record.address + static_cast<uint32_t>(record.dataLength) - 1);
            // The copy runs from `first` on, so its own end is checked too: a record that
            // crosses a page boundary can map its last address below its first.
            const bool copyFits = first < imageSize && record.dataLength <= imageSize - first;
            // Example with imageSize 0x10000: first 0xFFF0 and 0x20 bytes pass the first two tests
            // if last maps lower, but 0x20 > 0x10 fails copyFits.
            if (first >= imageSize || last >= imageSize || !copyFits) {
                log_.append(formatText("data block address out of range (line #%u)\n", lineNumber));
                result = kInvalidParameter;
                break;
            }
            std::memcpy(image + first, record.data, record.dataLength);
            // The range grows over all records, so separate blocks give one span from the lowest
            // to the highest offset.
            if (outputs.lowestOffset && first < *outputs.lowestOffset) *outputs.lowestOffset = first;
            if (outputs.highestOffset && last > *outputs.highestOffset) *outputs.highestOffset = last;
        } else if (isTermination(record.type)) {
            const uint32_t entry = mapping_(record.address);
            // Address 0 is never refused; its mapped value is stored as the entry offset even when
            // it lies outside the image.
            if (record.address != 0 && entry >= imageSize) {
                log_.append(formatText("entry address out of range (line #%u)\n", lineNumber));
                result = kInvalidParameter;
            } else if (outputs.entryOffset) {
                *outputs.entryOffset = entry;
            }
            // Lines after the termination record are never read, even malformed ones.
            break;
        }
    }

    // Only a file this method opened is closed. A close failure replaces an earlier result, even a
    // parse error.
    if (path && std::fclose(file) != 0) {
        const int error = errno;
        log_.append(
            formatText("cannot close file %s (%s)\n", path, platform::systemErrorText(error).c_str()));
        return error;
    }
    return result;
}

} // namespace tarvex::firmware
