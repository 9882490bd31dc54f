/*
 * Appends measurement lines to the text file named by fileName_. open starts a session block with
 * the date and time, and writes a column header only when the file was empty. writeLine adds one
 * line and close ends the session. Every write is flushed at once.
 */
#include "tarvex/data_log.h"

#include <cerrno>

namespace tarvex {

// Example: 2 magnets give "Position1,Velocity1,Position2,Velocity2"; 0 or 1 give the unnumbered
// pair.
std::string DataLog::header(int magnets) {
    if (magnets <= 1) return "Position,Velocity";
    std::string text;
    for (int m = 1; m <= magnets; ++m) {
        if (m > 1) text += ",";
        text += "Position" + std::to_string(m) + ",Velocity" + std::to_string(m);
    }
    return text;
}

int DataLog::open(const std::string& date, const std::string& time, int magnets) {
    // Closing first means a second open does not leave the earlier handle open.
    close();
    file_ = std::fopen(fileName_.c_str(), "a");
    // When fopen fails without setting errno, EIO is returned instead, so a failure is never
    // reported as 0.
    if (!file_) return errno ? errno : EIO;
    // Appending starts at the end: the position there is the size the file had.
    std::fseek(file_, 0, SEEK_END);
    const bool wasEmpty = std::ftell(file_) == 0;
    std::fprintf(file_, "\n\nDate-Time: %s - %s\n\n", date.c_str(), time.c_str());
    if (wasEmpty) std::fprintf(file_, "%s\n", header(magnets).c_str());
    std::fflush(file_);
    return 0;
}

void DataLog::writeLine(const std::string& line) {
    // Lines written before a successful open, or after close, are dropped.
    if (!file_) return;
    std::fprintf(file_, "%s\n", line.c_str());
    std::fflush(file_);
}

void DataLog::close() {
    if (!file_) return;
    std::fflush(file_);
    std::fclose(file_);
    file_ = nullptr;
}

} // namespace tarvex
