/*
 * Test doubles and fixtures for the firmware tests. RecordingSerialLine logs each call as one text
 * line in `calls`, serves reads from the `input` byte queue, and makes any operation named in
 * `failures` fail with the given errno. Every logged operation except close passes through record,
 * which appends the call text before checking `failures`, so a failing call still appears in
 * `calls`. Writes can refill `input` through `responder`, so the next read returns the reply.
 * TempDir makes a scratch folder and removes it with its contents, and sRecord builds S-record
 * lines with their byte count and checksum.
 */
#include "test_support.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace firmware_test {

std::string hexBytes(const uint8_t* data, std::size_t count) {
    std::string text;
    char byte[4];
    for (std::size_t i = 0; i < count; ++i) {
        // Only the first byte has no leading space, so {0x01, 0xAB} becomes "01 AB"; " %02X" needs
        // at most three characters plus the terminator, which fits in four.
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", data[i]);
        text += byte;
    }
    return text;
}

bool RecordingSerialLine::record(const std::string& operation, const std::string& call) {
    calls.push_back(call);
    const auto failure = failures.find(operation);
    if (failure == failures.end()) return true;
    // lastError_ is set only on a failure and never cleared on success, so lastError reports the
    // most recent failure.
    lastError_ = failure->second;
    return false;
}

bool RecordingSerialLine::open(const std::string& devicePath) {
    if (!record("open", "open " + devicePath)) return false;
    open_ = true;
    return true;
}

void RecordingSerialLine::close() {
    calls.push_back("close");
    open_ = false;
}

bool RecordingSerialLine::configure(const platform::SerialSettings& settings) {
    // The table is indexed by the parity's enum value (0 gives 'N', 1 'E', 2 'O'), so 9600 baud, 8
    // data bits, parity 0 and 1 stop bit log as "configure 9600 8N1".
    static const char parities[] = {'N', 'E', 'O'};
    char text[64];
    std::snprintf(text, sizeof text, "configure %u %d%c%d%s", settings.baudRate, settings.dataBits,
                  parities[static_cast<int>(settings.parity)], settings.stopBits,
                  settings.flow == platform::FlowControl::RtsCts ? " rtscts" : "");
    return record("configure", text);
}

bool RecordingSerialLine::setTimeouts(const platform::SerialTimeouts& newTimeouts) {
    if (!record("setTimeouts", "setTimeouts")) return false;
    timeouts = newTimeouts;
    return true;
}

long RecordingSerialLine::read(void* buffer, std::size_t count) {
    if (!record("read", "read " + std::to_string(count))) return -1;
    std::size_t got = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // A read that finds fewer queued bytes than asked for returns what there is (0 when the queue
    // is empty), as a time-out would.
    while (got < count && !input.empty()) {
        out[got++] = input.front();
        input.pop_front();
    }
    return static_cast<long>(got);
}

long RecordingSerialLine::write(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Up to 8 bytes are logged as hex, for example "write 01 AB"; longer writes are logged by
    // length only, for example "write 512 bytes".
    const std::string shown = count <= 8 ? hexBytes(bytes, count) : std::to_string(count) + " bytes";
    if (!record("write", "write " + shown)) return -1;
    if (responder) {
        // The reply is queued before write returns, and it is queued even when writeCapacity cuts
        // the write short.
        const std::vector<uint8_t> reply = responder(bytes, count);
        input.insert(input.end(), reply.begin(), reply.end());
    }
    // Setting writeCapacity below count makes the write report a partial transfer, as if its
    // time-out ended it.
    return static_cast<long>(std::min(count, writeCapacity));
}

bool RecordingSerialLine::readCts(bool& on) {
    if (!record("readCts", "readCts")) return false;
    on = cts;
    return true;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "firmware_test.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place; on failure path_ stays empty, and the destructor
    // checks for that.
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload is used so that a failed removal cannot throw out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name, const std::string& content) const {
    const std::string filePath = path_ + "/" + name;
    // The temporary stream writes in binary mode, so nothing is translated, and it is flushed and
    // closed at the end of the statement, before the path is returned.
    std::ofstream(filePath, std::ios::binary) << content;
    return filePath;
}

std::string sRecord(char type, uint32_t address, const std::vector<uint8_t>& data) {
    // S2 and S8 lines use 3-byte addresses, S3 and S7 use 4 bytes, and every other type uses 2.
    const std::size_t addressLength = (type == '2' || type == '8') ? 3 : (type == '3' || type == '7') ? 4 : 2;
    std::vector<uint8_t> bytes;
    // The count covers the address bytes, the data and the checksum byte: S1 at 0x1000 with data
    // {0xAA} gives 2 + 1 + 1 = 4.
    bytes.push_back(static_cast<uint8_t>(addressLength + data.size() + 1));
    // The address is emitted most significant byte first.
    for (std::size_t i = addressLength; i-- > 0;)
        bytes.push_back(static_cast<uint8_t>(address >> (8 * i)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (const uint8_t byte : bytes)
        sum += byte;
    // The checksum is the one's complement of the low byte of the sum: 04+10+00+AA = 0xBE, whose
    // complement 0x41 gives "S1041000AA41".
    bytes.push_back(static_cast<uint8_t>(~sum));
    std::string line = "S";
    line += type;
    for (const uint8_t byte : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", byte);
        line += pair;
    }
    return line;
}

} // namespace firmware_test
