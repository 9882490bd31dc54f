/*
 * Runs a SensorModel behind a pseudo-terminal, so that a host can talk to it through an ordinary
 * serial device path. start opens a raw pty pair and a stop pipe, then launches run on its own
 * thread. run polls both; receive cuts the incoming bytes at CR into frames for the model and
 * writes the gathered replies back. mutex_ guards the model and the unfinished frame in pending_,
 * and changed_ is notified after each batch so that waitFor re-checks its condition. stop signals
 * the pipe, joins the thread and closes every descriptor; the destructor calls it.
 */
#include "ssi_sim/pty_sensor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace ssi_sim {
namespace {

// Longer runs without CR are noise; keep only the tail a frame could be.
constexpr std::size_t kMaxFrame = 64;

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

PtySensor::PtySensor(uint8_t firmwareRevision) : model_(firmwareRevision) {}

PtySensor::~PtySensor() {
    stop();
}

// Returns true at once when the thread already runs; any failure records the call and errno text,
// then closes whatever was opened so far.
bool PtySensor::start(std::string* error) {
    auto failWith = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        closeIfOpen(master_);
        closeIfOpen(slave_);
        closeIfOpen(stopPipe_[0]);
        closeIfOpen(stopPipe_[1]);
        return false;
    };
    if (thread_.joinable()) return true;
    char name[256];
    termios raw{};
    // Raw mode turns off echo and input translation, so each CR reaches receive as CR instead of
    // being turned into LF.
    cfmakeraw(&raw);
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) return failWith("openpty");
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Replies nobody reads must not block the sensor: they are dropped when the queue is full.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // The pipe only serves to wake run's poll when stop is called.
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) return failWith("pipe");
    devicePath_ = name;
    thread_ = std::thread(&PtySensor::run, this);
    return true;
}

// The join has to come before the descriptors are closed, because run is still polling them until
// it sees the byte on the pipe.
void PtySensor::stop() {
    if (thread_.joinable()) {
        const char wake = 1;
        (void)!::write(stopPipe_[1], &wake, 1);
        thread_.join();
    }
    closeIfOpen(master_);
    closeIfOpen(slave_);
    closeIfOpen(stopPipe_[0]);
    closeIfOpen(stopPipe_[1]);
}

bool PtySensor::waitFor(const std::function<bool(const SensorModel&)>& condition,
                        std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return condition(model_); });
}

void PtySensor::run() {
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A stop request wins even when data is also waiting on the master.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        char buffer[512];
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) receive(buffer, std::size_t(n));
    }
}

// Example: the bytes "PROG\rKA\r" give the frames "PROG" (no answer) and "KA" (answered, for
// family 2, with "000001\r"); bytes after the last CR stay in pending_ for the next read.
void PtySensor::receive(const char* bytes, std::size_t count) {
    std::string replies;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < count; ++i) {
            if (bytes[i] != '\r') {
                pending_ += bytes[i];
                // With 70 characters and no CR, the first 6 are dropped and the last 64 are kept.
                if (pending_.size() > kMaxFrame) pending_.erase(0, pending_.size() - kMaxFrame);
                continue;
            }
            if (auto reply = model_.handleFrame(pending_)) replies += *reply;
            pending_.clear();
        }
    }
    // Notifies after every batch, even one without a CR, and only after the lock is released.
    changed_.notify_all();
    // The write happens outside the lock; because the master is non-blocking, replies that do not
    // fit are lost.
    if (!replies.empty()) (void)!::write(master_, replies.data(), replies.size());
}

} // namespace ssi_sim
