/*
 * A test and a RecordingLine share one LineScript through a shared_ptr. Every call except isOpen
 * and lastError appends a text to calls under the script's mutex and wakes changed, so the test
 * thread can block in waitForCall or copy the log with snapshot. A nonzero error field makes its
 * call fail and sets lastError. Each full write is handed to respond, and the answer queues in
 * input for later reads to drain; holdReads parks readers until release.
 */
#pragma once
// A serial line that records what is done to it and answers from a script: it stands in where
// a pseudo-terminal cannot (modem lines) or where a test needs a line that fails on purpose.
#include "platform/serial_line.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// RecordingLine reads and changes these fields only while holding mutex.
struct LineScript {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls; // "open <path>", "rts+", "purge", "write <bytes>", "read", ...

    // A nonzero value makes the matching call be recorded first and then return false with
    // lastError set to it; rtsError also governs setDtr and readCts.
    int openError = 0, configureError = 0, rtsError = 0, purgeError = 0;
    int readError = 0;    // every read fails with it
    // Only a write longer than the limit is cut: with 3, a 5-byte write returns 3 with EAGAIN and
    // respond is not called; writes of 3 bytes or fewer pass whole.
    long writeLimit = -1; // writes stop after this many bytes (short write), -1 = no limit
    int writeError = 0;   // every write fails with it
    // The sensor's answer to each frame written; appended to the input.
    std::function<std::string(const std::string&)> respond;
    std::deque<char> input;
    bool holdReads = false; // reads wait until released

    // notify_all is what wakes readers parked in read; clearing the flag alone would leave them
    // waiting.
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        holdReads = false;
        changed.notify_all();
    }
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    // Every recorded call counts, including ones made before the wait began; the match is on the
    // exact text, e.g. "write " plus the bytes. Returns false on timeout.
    bool waitForCall(const std::string& call, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] {
            for (const auto& c : calls)
                if (c == call) return true;
            return false;
        });
    }
};

class RecordingLine : public platform::SerialLine {
  public:
    explicit RecordingLine(std::shared_ptr<LineScript> script) : s_(std::move(script)) {}

    bool open(const std::string& path) override {
        if (!record("open " + path, s_->openError)) return false;
        open_ = true;
        return true;
    }
    void close() override {
        record("close", 0);
        open_ = false;
    }
    bool isOpen() const override { return open_; }
    bool configure(const platform::SerialSettings& settings) override {
        return record("configure " + std::to_string(settings.baudRate), s_->configureError);
    }
    bool setTimeouts(const platform::SerialTimeouts&) override { return record("timeouts", 0); }
    // "read" is logged and announced before the hold, so a test can waitForCall("read") to know a
    // reader is parked and then release it. With nothing queued it returns 0 rather than blocking,
    // and readError wins over queued input.
    long read(void* buffer, std::size_t count) override {
        std::unique_lock<std::mutex> lock(s_->mutex);
        s_->calls.push_back("read");
        s_->changed.notify_all();
        s_->changed.wait(lock, [&] { return !s_->holdReads; });
        if (s_->readError) return fail(s_->readError);
        std::size_t n = 0;
        auto* out = static_cast<char*>(buffer);
        while (n < count && !s_->input.empty()) {
            out[n++] = s_->input.front();
            s_->input.pop_front();
        }
        return long(n);
    }
    // respond runs while the script's mutex is held, so it must not call release, snapshot or
    // waitForCall: the mutex is not recursive.
    long write(const void* data, std::size_t count) override {
        std::lock_guard<std::mutex> lock(s_->mutex);
        const std::string bytes(static_cast<const char*>(data), count);
        s_->calls.push_back("write " + bytes);
        s_->changed.notify_all();
        if (s_->writeError) return fail(s_->writeError);
        if (s_->writeLimit >= 0 && long(count) > s_->writeLimit) {
            lastError_ = EAGAIN;
            return s_->writeLimit;
        }
        if (s_->respond) {
            for (char c : s_->respond(bytes))
                s_->input.push_back(c);
        }
        return long(count);
    }
    // record releases the lock before it is taken again for the clear; on purgeError the queued
    // input stays.
    bool purge() override {
        if (!record("purge", s_->purgeError)) return false;
        std::lock_guard<std::mutex> lock(s_->mutex);
        s_->input.clear();
        return true;
    }
    bool drain() override { return record("drain", 0); }
    bool setRts(bool on) override { return record(on ? "rts+" : "rts-", s_->rtsError); }
    bool setDtr(bool on) override { return record(on ? "dtr+" : "dtr-", s_->rtsError); }
    bool setBreak(bool on) override { return record(on ? "break+" : "break-", 0); }
    // on is false whether or not the call succeeds.
    bool readCts(bool& on) override {
        on = false;
        return record("cts", s_->rtsError);
    }
    int lastError() const override { return lastError_; }

  private:
    bool record(const std::string& call, int error) {
        std::lock_guard<std::mutex> lock(s_->mutex);
        s_->calls.push_back(call);
        s_->changed.notify_all();
        if (error) {
            lastError_ = error;
            return false;
        }
        return true;
    }
    // Unlike record, adds nothing to the log; read and write have already logged themselves.
    long fail(int error) {
        lastError_ = error;
        return -1;
    }

    std::shared_ptr<LineScript> s_;
    // Set only by a successful open; close clears it even when never opened.
    bool open_ = false;
    int lastError_ = 0;
};
