/*
 * Starts programs with posix_spawnp and can pipe their standard output back. The child's pid is
 * kept until wait() sees it end. A destroyed or detached Process hands a still-running child to a
 * detached thread that waits for it, so no zombie remains.
 */
#include "platform/process.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

int decodeStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void reapInBackground(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        // Retries only when a signal interrupts waitpid; any other failure, such as a child
        // already reaped, ends the thread.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

Process::~Process() {
    if (outputFd_ >= 0) close(outputFd_);
    if (pid_ > 0) reapInBackground(pid_);
}

bool Process::start(const std::vector<std::string>& argv, bool captureOutput) {
    error_ = 0;
    exitStatus_ = -1;
    output_.clear();
    if (argv.empty()) {
        error_ = EINVAL;
        return false;
    }
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (captureOutput) {
        // O_CLOEXEC keeps both pipe ends out of the child; the dup2 action gives it a copy of the
        // write end as standard output, which stays open across exec.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            error_ = errno;
            posix_spawn_file_actions_destroy(&actions);
            return false;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    }
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read end would never see end-of-file once the
    // child exits.
    if (captureOutput) close(pipeFds[1]);
    if (rc != 0) {
        if (captureOutput) close(pipeFds[0]);
        error_ = rc;
        return false;
    }
    pid_ = pid;
    outputFd_ = captureOutput ? pipeFds[0] : -1;
    return true;
}

void Process::readOutput(bool untilEnd) {
    if (outputFd_ < 0) return;
    char buffer[4096];
    for (;;) {
        pollfd p{outputFd_, POLLIN, 0};
        // Without untilEnd, only data already waiting is taken, so wait() empties the pipe while
        // polling and a child writing much output is not left blocked on a full pipe.
        if (!untilEnd && poll(&p, 1, 0) <= 0) return;
        const ssize_t n = read(outputFd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(outputFd_);
            outputFd_ = -1;
            return;
        }
        output_.append(buffer, static_cast<size_t>(n));
    }
}

bool Process::wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        readOutput(false);
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            readOutput(true);
            exitStatus_ = decodeStatus(status);
            pid_ = -1;
            return true;
        }
        // Any other waitpid failure means the child cannot be waited for; it is treated as ended,
        // with exitStatus left at -1.
        if (r < 0 && errno != EINTR) {
            pid_ = -1;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void Process::detach() {
    if (pid_ > 0) reapInBackground(pid_);
    pid_ = -1;
}

int runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout, std::string* output) {
    Process process;
    if (!process.start(argv, output != nullptr)) return -1;
    const bool ended = process.wait(timeout);
    // After a timeout this holds only the output that arrived before the wait ended.
    if (output) *output = process.output();
    return ended ? process.exitStatus() : -1;
}

} // namespace platform
