#pragma once
// The process-data log: comma-separated position and velocity texts, appended to a file in
// blocks that each start with the date and time; a new file starts with a header naming the columns.
#include <cstdio>
#include <string>

namespace tarvex {

class DataLog {
  public:
    explicit DataLog(std::string fileName) : fileName_(std::move(fileName)) {}
    ~DataLog() { close(); }
    DataLog(const DataLog&) = delete;
    DataLog& operator=(const DataLog&) = delete;

    // Opens for appending and writes the block start: two empty lines, "Date-Time: <date> -
    // <time>", an empty line and, only when the file was empty, the header for `magnets`.
    // Returns 0 or the system error number.
    int open(const std::string& date, const std::string& time, int magnets);
    // One data line (the text without its line end); flushed at once.
    void writeLine(const std::string& line);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    const std::string& fileName() const { return fileName_; }

    // "Position,Velocity" for one magnet, "Position1,Velocity1,...,Velocity4" for four.
    static std::string header(int magnets);

  private:
    std::string fileName_;
    std::FILE* file_ = nullptr;
};

} // namespace tarvex
