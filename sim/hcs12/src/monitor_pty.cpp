/*
 * Bridges a pseudo-terminal to an Hcs12Monitor so that a serial client can talk to the simulated
 * monitor. The constructor opens a raw pty pair and a wake pipe, then starts a server thread. That
 * thread reads what the client writes to the terminal side, passes it to monitor_ while holding
 * mutex_, and writes the reply back through the master. The destructor wakes the thread through
 * the pipe, joins it and closes every descriptor.
 */
#include "sim/hcs12/monitor_pty.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace sim::hcs12 {

MonitorPty::MonitorPty(const MonitorConfig& config) : monitor_(config) {
    termios raw{};
    // Raw mode turns off echo and line editing, so binary command bytes pass through unchanged.
    cfmakeraw(&raw);
    char name[256] = {};
    if (openpty(&master_, &terminal_, name, &raw, nullptr) != 0) {
        error_ = errno;
        // -1 marks a failed construction; the destructor checks master_ and then skips joining a
        // thread that was never started.
        master_ = terminal_ = -1;
        return;
    }
    if (pipe2(wakePipe_, O_CLOEXEC) != 0) {
        error_ = errno;
        ::close(master_);
        ::close(terminal_);
        master_ = terminal_ = -1;
        return;
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    devicePath_ = name;
    server_ = std::thread([this] { serve(); });
}

MonitorPty::~MonitorPty() {
    if (master_ < 0) return;
    const char stop = 1;
    (void)!::write(wakePipe_[1], &stop, 1);
    server_.join();
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    ::close(master_);
    ::close(terminal_);
}

// Retries on EINTR. On EAGAIN it waits up to 100 ms for POLLOUT and tries again. Any other error
// returns false, which ends the server.
bool MonitorPty::writeAll(const uint8_t* data, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(master_, data, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return false;
            pollfd out{master_, POLLOUT, 0};
            ::poll(&out, 1, 100);
            continue;
        }
        data += n;
        count -= std::size_t(n);
    }
    return true;
}

void MonitorPty::serve() {
    uint8_t buffer[4096];
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A readable wake pipe means the destructor wants the thread to stop; this is checked
        // before any pending data.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) {
            // Nobody has the terminal side open right now (POLLHUP); wait for the next opener.
            ::poll(fds + 1, 1, 10);
            continue;
        }
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) continue;
        std::vector<uint8_t> reply;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The lock covers only receive, not the write back, so callers of withMonitor are not
            // held up while the reply is sent.
            reply = monitor_.receive(buffer, std::size_t(n));
        }
        if (!reply.empty() && !writeAll(reply.data(), reply.size())) return;
    }
}

} // namespace sim::hcs12
