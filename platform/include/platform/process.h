#pragma once
// Starting other programs without a shell: the program is looked up on PATH and receives
// its arguments exactly as given, so no argument text can change what runs.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

class Process {
  public:
    Process() = default;
    ~Process(); // a program still running is left to run and reaped in the background
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts argv[0] (searched on PATH) with `argv`. With captureOutput the program's standard
    // output is kept for output(). Returns false when it cannot be started; error() then holds
    // the system error number.
    bool start(const std::vector<std::string>& argv, bool captureOutput = false);

    // Waits up to `timeout` for the program to end. Returns true when it ended; exitStatus() is
    // its exit code, or -1 when a signal ended it. A program that outlives the wait keeps running.
    bool wait(std::chrono::milliseconds timeout);

    // Leaves the program running on its own; it is reaped when it ends.
    void detach();

    int error() const { return error_; }
    int exitStatus() const { return exitStatus_; }
    const std::string& output() const { return output_; }
    bool running() const { return pid_ > 0; }

  private:
    void readOutput(bool untilEnd);

    pid_t pid_ = -1;
    int outputFd_ = -1;
    int error_ = 0;
    int exitStatus_ = -1;
    std::string output_;
};

// Starts a program, waits up to `timeout` for it and returns its exit status; -1 when it could
// not be started, ended by a signal or outlived the wait. `output` receives its standard output.
int runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
               std::string* output = nullptr);

} // namespace platform
