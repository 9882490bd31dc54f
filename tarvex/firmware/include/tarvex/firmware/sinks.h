#pragma once
// Where the firmware loader sends its log lines and its progress. The page shows them in its
// log box and progress bar; the command-line front end on the terminal; tests record them.
#include <string>

namespace tarvex::firmware {

class LogSink {
  public:
    virtual ~LogSink() = default;
    // One piece of log text, line end included ("\r\n" from the loader, "\n" from the reader).
    virtual void append(const std::string& text) = 0;
};

class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    // Sets the range and puts the position back to `minimum`.
    virtual void setRange(int minimum, int maximum) = 0;
    // Advances the position by one step.
    virtual void step() = 0;
};

} // namespace tarvex::firmware
