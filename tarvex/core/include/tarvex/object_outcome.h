#pragma once
// The one outcome of one request to the sensor: its answer, a refusal by the node service at once,
// a failed transfer, or no answer by its deadline.
#include <cstdint>
#include <string>

namespace tarvex {

struct ObjectOutcome {
    enum class Status {
        Done,     // answered; `value` holds a read's value (0 after a write)
        Refused,  // the node service did not take the request; `code` is its start result
        Failed,   // the transfer ended with an error; `code` is the transfer result (SDO abort code ...)
        NoAnswer, // no confirmation came by the deadline
    };

    Status status = Status::NoAnswer;
    std::uint32_t value = 0;
    std::int32_t code = 0;

    bool ok() const { return status == Status::Done; }

    static ObjectOutcome done(std::uint32_t value) { return {Status::Done, value, 0}; }
    static ObjectOutcome refused(std::int32_t startResult) { return {Status::Refused, 0, startResult}; }
    static ObjectOutcome failed(std::int32_t transferResult) { return {Status::Failed, 0, transferResult}; }
    static ObjectOutcome noAnswer() { return {Status::NoAnswer, 0, -1}; }
    // From a confirmation's transfer result: 0 done, -1 time-out, anything else a failure.
    static ObjectOutcome fromResult(std::int32_t transferResult, std::uint32_t value) {
        if (transferResult == 0) return done(value);
        if (transferResult == -1) return noAnswer();
        return failed(transferResult);
    }
};

// For messages: "" when done, otherwise why the request failed, e.g.
// "SDO abort code 0x06020000: object does not exist".
std::string describeOutcome(const ObjectOutcome& outcome);

} // namespace tarvex
