/*
 * Builds and reads the backup text. formatBackup walks the 256-entry table by code, so lines come
 * out sorted by code whatever order they were read in. parseBackup does the reverse: it checks the
 * header exactly, then checks each non-empty line's shape and text length, and stops at the first
 * bad line and reports that line's number.
 */
#include "backup/backup_file.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace quenta {
namespace {

const std::vector<char> kCodeSequence = {'D', 'A', 'L', 'U', 'S', 'P', 'Z', 'N', 'M', 'J', 'K', 'O'};

bool isHexDigit(char c) {
    // The cast matters because isxdigit is undefined for a negative char value.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// A line without its end ("\n", or "\r\n" as a file written on Windows has).
bool nextLine(std::istringstream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

} // namespace

const char* const kBackupHeader = "~~~QUENTA_BACKUP_FILE~~~\n";

std::vector<char> backupCodes(int ssiType) {
    std::size_t steps = 0;
    switch (ssiType) {
    case 0:
        steps = 8;
        break;
    case 1:
        steps = 9;
        break;
    case 2:
        steps = 12;
        break;
    default:
        break;
    }
    // An unknown type leaves steps at 0, which gives an empty vector.
    return std::vector<char>(kCodeSequence.begin(), kCodeSequence.begin() + steps);
}

std::string formatBackup(const ParameterTable& table) {
    std::string text = kBackupHeader;
    for (std::size_t code = 0; code < table.size(); ++code) {
        if (table[code].empty()) continue;
        char prefix[8];
        // A code below 256 gives exactly two digits, for example 65 gives "41:", which fits the
        // 8-byte buffer with its terminator.
        std::snprintf(prefix, sizeof prefix, "%02X:", unsigned(code));
        text += prefix + table[code] + "\n";
    }
    return text;
}

BackupReading parseBackup(const std::string& text) {
    BackupReading reading;
    std::istringstream in(text);
    std::string line;
    // The newline that nextLine removed is added back before comparing. The comparison is
    // case-sensitive, so a trailing space or different case fails.
    if (!nextLine(in, line) || line + "\n" != kBackupHeader) {
        reading.status = BackupReading::NotABackup;
        return reading;
    }
    for (int number = 2; nextLine(in, line); ++number) {
        if (line.empty()) continue;
        // A size below 4 means there is no text after the colon, so "44:" alone is rejected.
        if (line.size() < 4 || !isHexDigit(line[0]) || !isHexDigit(line[1]) || line[2] != ':') {
            reading.status = BackupReading::NotABackup;
            reading.line = number;
            return reading;
        }
        // stoul cannot throw here because both characters were checked as hex, and two digits keep
        // the index below 256, in either case.
        const auto code = static_cast<unsigned char>(std::stoul(line.substr(0, 2), nullptr, 16));
        const std::string value = line.substr(3);
        if (value.size() > kMaxSetData) {
            reading.status = BackupReading::TextTooLong;
            reading.line = number;
            reading.length = value.size();
            reading.code = char(code);
            return reading;
        }
        // A repeated code overwrites the text of the earlier line.
        reading.table[code] = value;
    }
    return reading;
}

} // namespace quenta
