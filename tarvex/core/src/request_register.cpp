/*
 * Keeps requests sent to the sensor, keyed by sequence number, with their deadlines until an
 * answer or timeout ends them. Every member function holds lock_, so confirmations, endings and
 * deadline sweeps may come from different threads. Each request leaves the register exactly once,
 * with the outcome it ended with.
 */
#include "tarvex/request_register.h"

namespace tarvex {

void RequestRegister::accepted(const SensorRequest& request, Clock::time_point deadline) {
    std::lock_guard<std::mutex> hold(lock_);
    // A second request with the same sequence replaces the first one.
    entries_[request.sequence] = {request, deadline};
}

// Returns nothing for an unknown sequence, so a late confirmation after expiry is ignored.
std::optional<RequestOutcome> RequestRegister::take(std::int32_t sequence, const ObjectOutcome& outcome) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto it = entries_.find(sequence);
    if (it == entries_.end()) return std::nullopt;
    RequestOutcome ended{it->second.request, outcome};
    entries_.erase(it);
    return ended;
}

std::optional<RequestOutcome> RequestRegister::confirmed(std::int32_t sequence, std::int32_t result,
                                                         std::uint32_t value) {
    return take(sequence, ObjectOutcome::fromResult(result, value));
}

std::optional<RequestOutcome> RequestRegister::ended(std::int32_t sequence) {
    return take(sequence, ObjectOutcome::noAnswer());
}

std::vector<RequestOutcome> RequestRegister::expired(Clock::time_point now) {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<RequestOutcome> due;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Deadlines equal to now count as due.
        if (it->second.deadline <= now) {
            due.push_back({it->second.request, ObjectOutcome::noAnswer()});
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    return due;
}

bool RequestRegister::outstanding(RequestOwner owner) const {
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& [sequence, entry] : entries_)
        if (entry.request.owner == owner) return true;
    return false;
}

std::size_t RequestRegister::size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_.size();
}

} // namespace tarvex
