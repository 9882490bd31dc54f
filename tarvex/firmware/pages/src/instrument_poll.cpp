/*
 * Runs one thread that sleeps until there is a button or a watched operation to read, then polls
 * once per interval. Each round copies the work under mutex_, releases it, and makes each Zentiq
 * call under the shared zentiqLock_. The public calls change the work and wake the thread; stop
 * sets the flag and joins.
 */
#include "tarvex/firmware/instrument_poll.h"

namespace tarvex::firmware {

InstrumentPoll::InstrumentPoll(std::mutex& zentiqLock, std::function<void()> onStartPressed,
                               OperationEnded onOperationEnded)
    : zentiqLock_(zentiqLock), onStartPressed_(std::move(onStartPressed)),
      onOperationEnded_(std::move(onOperationEnded)), thread_([this] { run(); }) {}

InstrumentPoll::~InstrumentPoll() {
    stop();
}

void InstrumentPoll::readButtonOf(int32_t logicalId) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        buttonOf_ = logicalId;
    }
    wake_.notify_all();
}

unsigned InstrumentPoll::watch(int32_t logicalId) {
    unsigned number;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Numbers rise from 1 with each watch, so re-watching an instrument gives its entry a new
        // number, which run() checks before reporting.
        watched_[logicalId] = number = ++lastWatch_;
    }
    wake_.notify_all();
    return number;
}

void InstrumentPoll::forgetWatched() {
    std::lock_guard<std::mutex> lock(mutex_);
    watched_.clear();
}

void InstrumentPoll::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void InstrumentPoll::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Nothing to read (no session, no operation running): sleep until there is, rather than
        // wake every interval for nothing.
        wake_.wait(lock, [this] { return stopping_ || buttonOf_ != 0 || !watched_.empty(); });
        // Only stop cuts this interval short, and a stop here returns before any further Zentiq
        // call.
        if (wake_.wait_for(lock, kInterval, [this] { return stopping_; })) return;
        // The copies let the Zentiq calls below run without mutex_, so watch() and readButtonOf()
        // never wait on them.
        const std::map<int32_t, unsigned> watched = watched_;
        const int32_t buttonOf = buttonOf_;
        lock.unlock();

        for (const auto& [logicalId, watch] : watched) {
            ZEN_Status status{};
            bool read = false;
            {
                std::lock_guard<std::mutex> zentiq(zentiqLock_);
                read = ZEN_GetInstrumentStatus(logicalId, &status) != 0;
            }
            // A status that cannot be read any more (the session ended) ends the watch too.
            if (!read) {
                status.code = ZEN_STATUS_NO_ERRORS;
                status.text[0] = '\0';
            } else if (status.code == ZEN_STATUS_WORKING) {
                continue;
            }
            {
                std::lock_guard<std::mutex> guard(mutex_);
                const auto now = watched_.find(logicalId);
                // Watched anew meanwhile: this status may be that of the operation before.
                if (now == watched_.end() || now->second != watch) continue;
                // Erased under mutex_ before the callback, so the end of each watch is reported at
                // most once.
                watched_.erase(now);
            }
            onOperationEnded_(logicalId, watch, status);
        }

        if (buttonOf != 0) {
            int32_t pressed = 0;
            ZEN_Status status{};
            bool read = false;
            {
                std::lock_guard<std::mutex> zentiq(zentiqLock_);
                read = ZEN_GetButtonStatus(buttonOf, &pressed, &status) != 0;
            }
            // Runs with neither lock held; every round that reads the button as pressed calls it
            // again.
            if (read && pressed == 1) onStartPressed_();
        }
        lock.lock();
    }
}

} // namespace tarvex::firmware
