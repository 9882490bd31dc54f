#pragma once
// The USB page's background poll, every 10 ms off the window thread while there is something to
// read: the START button of the first instrument (ZEN_GetButtonStatus waits for the instrument's
// answer) and the status of every instrument whose operation runs, until it has ended. Every
// Zentiq call, here and on the window thread, is made under one lock: the library expects its
// calls one at a time.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "zentiq.h"

namespace tarvex::firmware {

class InstrumentPoll {
  public:
    static constexpr std::chrono::milliseconds kInterval{10};

    // The end of the operation watched under `watch` number `watch`, with its status (code 0 and no
    // text when the status could not be read any more).
    using OperationEnded = std::function<void(int32_t logicalId, unsigned watch, const ZEN_Status& status)>;

    // Both callbacks run on the poll's thread.
    InstrumentPoll(std::mutex& zentiqLock, std::function<void()> onStartPressed,
                   OperationEnded onOperationEnded);
    ~InstrumentPoll();
    InstrumentPoll(const InstrumentPoll&) = delete;
    InstrumentPoll& operator=(const InstrumentPoll&) = delete;

    // Reads the START button of this instrument; 0 stops reading it.
    void readButtonOf(int32_t logicalId);
    // Watches this instrument until its operation has ended (its status no longer "Working...").
    // Returns the watch's number, which its end report carries: a new watch of the same
    // instrument replaces the old one, whose end is then never reported.
    unsigned watch(int32_t logicalId);
    // Forgets the instruments watched (their session has ended).
    void forgetWatched();
    // Ends the thread; a Zentiq call in progress is finished first.
    void stop();

  private:
    void run();

    std::mutex& zentiqLock_;
    std::function<void()> onStartPressed_;
    OperationEnded onOperationEnded_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    int32_t buttonOf_ = 0;
    std::map<int32_t, unsigned> watched_; // logical ID -> number of its watch
    unsigned lastWatch_ = 0;
    std::thread thread_;
};

} // namespace tarvex::firmware
