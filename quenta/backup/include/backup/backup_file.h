#pragma once
// The backup file of a sensor's parameters, a text file:
//
//   ~~~QUENTA_BACKUP_FILE~~~
//   41:00000005
//   44:000519
//   ...
//
// After the header, one line "%02X:%s" per parameter that holds a text, in the order of the
// codes (not of the steps that read them), with the get reply exactly as received.
//
// Reading is strict, because what it reads is written into a sensor: every line after the
// header must be two hexadecimal digits, a colon and the text (empty lines are skipped), and no
// text may be longer than a set can carry.
#include <array>
#include <string>
#include <vector>

namespace quenta {

extern const char* const kBackupHeader; // "~~~QUENTA_BACKUP_FILE~~~\n"
constexpr std::size_t kMaxSetData = 9;  // characters a set carries

// The codes a backup reads and a restore writes for a sensor type: the first 8 (SsiType 0),
// 9 (1) or 12 (2) of D, A, L, U, S, P, Z, N, M, J, K, O; none for an unknown sensor.
std::vector<char> backupCodes(int ssiType);

// Texts by command code; empty where the file or the sensor gave none.
using ParameterTable = std::array<std::string, 256>;

std::string formatBackup(const ParameterTable& table);

struct BackupReading {
    enum Status {
        Ok,
        NotABackup, // the header differs, or a line is not "XX:text"
        TextTooLong,
    };
    Status status = Ok;
    ParameterTable table;
    // TextTooLong: where and what.
    int line = 0; // counted from 1, the header included
    std::size_t length = 0;
    char code = 0;
};

BackupReading parseBackup(const std::string& text);

} // namespace quenta
