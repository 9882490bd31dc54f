#pragma once
// Every request sent to the sensor that has not had its outcome yet: whose it is, what it asked
// for and by when it must be answered. A confirmation is matched to its request by sequence number
// alone and ends it; one that matches nothing (an unknown number, or a request that has ended
// already) is ignored, so each request has exactly one outcome. Safe to use from any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "tarvex/object_outcome.h"

namespace tarvex {

// Who sent a request: its outcome goes to that owner and to nobody else.
enum class RequestOwner {
    ListStep,      // one read of a parameter-list pass
    ProcessData,   // one read of the process-data cycle
    LinkCheck,     // the idle link check
    SearchProbe,   // a node search probe
    Page,          // a tab page's synchronous read or write
    ParameterEdit, // a parameter list edit
    Store,         // EEPROM store
    AddressChange, // node address write
    Nmt,           // NMT command
};

enum class RequestKind { Read, Write, Nmt };

struct SensorRequest {
    RequestOwner owner = RequestOwner::Page;
    RequestKind kind = RequestKind::Read;
    std::uint8_t node = 0;
    std::uint16_t index = 0;
    std::uint8_t subindex = 0;
    std::int32_t sequence = 0; // drawn when the node service accepted it; 0 for a refused request
};

struct RequestOutcome {
    SensorRequest request;
    ObjectOutcome outcome;
};

class RequestRegister {
  public:
    using Clock = std::chrono::steady_clock;

    // Records a request the node service accepted; it must have its outcome by `deadline`.
    void accepted(const SensorRequest& request, Clock::time_point deadline);
    // The confirmation carrying `sequence` with its transfer result (and a read's value): the
    // request it ends, with its outcome. A read that fails may be confirmed through the write
    // confirmation: it is still that read's failure.
    std::optional<RequestOutcome> confirmed(std::int32_t sequence, std::int32_t result, std::uint32_t value);
    // The node service ended the request without a confirmation: "no answer".
    std::optional<RequestOutcome> ended(std::int32_t sequence);
    // The requests whose deadline has passed, each with "no answer"; they are forgotten.
    std::vector<RequestOutcome> expired(Clock::time_point now);

    bool outstanding(RequestOwner owner) const;
    std::size_t size() const;

  private:
    struct Entry {
        SensorRequest request;
        Clock::time_point deadline;
    };
    std::optional<RequestOutcome> take(std::int32_t sequence, const ObjectOutcome& outcome);

    mutable std::mutex lock_;
    std::map<std::int32_t, Entry> entries_; // by sequence number
};

} // namespace tarvex
