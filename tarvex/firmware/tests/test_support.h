#pragma once
// Test helpers: recording sinks, a scripted prompter, a recording serial line, temporary
// folders and S-record lines.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/serial_line.h"
#include "tarvex/firmware/sinks.h"
#include "tarvex/prompter.h"

namespace firmware_test {

struct RecordingLog : tarvex::firmware::LogSink {
    void append(const std::string& piece) override { text += piece; }
    std::string text;
};

struct RecordingProgress : tarvex::firmware::ProgressSink {
    void setRange(int minimum, int maximum) override {
        this->minimum = minimum;
        this->maximum = maximum;
        position = minimum;
    }
    void step() override { ++position; }
    int minimum = -1;
    int maximum = -1;
    int position = -1;
};

// Answers each question with the next scripted answer (Cancel/No when the script runs out)
// and records the prompts.
struct ScriptedPrompter : tarvex::Prompter {
    tarvex::PromptAnswer ask(const tarvex::Prompt& prompt) override {
        asked.push_back(prompt);
        if (onAsk) onAsk(prompt);
        if (answers.empty())
            return prompt.buttons == tarvex::PromptButtons::YesNo ? tarvex::PromptAnswer::No
                                                                  : tarvex::PromptAnswer::Cancel;
        const tarvex::PromptAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<tarvex::PromptAnswer> answers;
    std::vector<tarvex::Prompt> asked;
    std::function<void(const tarvex::Prompt&)> onAsk;
};

std::string hexBytes(const uint8_t* data, std::size_t count);

// A serial line that records every call in order. Reads return the queued input bytes (a read
// that finds too few returns what there is, as a time-out would); a responder may answer each
// write by queueing more input. Any operation can be made to fail with an errno value.
class RecordingSerialLine : public platform::SerialLine {
  public:
    bool open(const std::string& devicePath) override;
    void close() override;
    bool isOpen() const override { return open_; }
    bool configure(const platform::SerialSettings& settings) override;
    bool setTimeouts(const platform::SerialTimeouts& timeouts) override;
    long read(void* buffer, std::size_t count) override;
    long write(const void* data, std::size_t count) override;
    bool purge() override { return record("purge", "purge"); }
    bool drain() override { return record("drain", "drain"); }
    bool setRts(bool on) override { return record("setRts", on ? "setRts 1" : "setRts 0"); }
    bool setDtr(bool on) override { return record("setDtr", on ? "setDtr 1" : "setDtr 0"); }
    bool setBreak(bool on) override { return record("setBreak", on ? "setBreak 1" : "setBreak 0"); }
    bool readCts(bool& on) override;
    int lastError() const override { return lastError_; }

    std::vector<std::string> calls;
    std::deque<uint8_t> input;
    std::function<std::vector<uint8_t>(const uint8_t*, std::size_t)> responder;
    std::map<std::string, int> failures;  // operation name -> errno
    std::size_t writeCapacity = SIZE_MAX; // bytes a write takes before its time-out ends it
    platform::SerialTimeouts timeouts;
    bool cts = false;

  private:
    bool record(const std::string& operation, const std::string& call);

    bool open_ = false;
    int lastError_ = 0;
};

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name, const std::string& content) const;

  private:
    std::string path_;
};

// One S-record line (no line end) with its byte count and checksum worked out.
std::string sRecord(char type, uint32_t address, const std::vector<uint8_t>& data);

} // namespace firmware_test
