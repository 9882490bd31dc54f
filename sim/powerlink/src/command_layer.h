#pragma once
// Server end of the SDO command layer: turns command segments into requests (joining segmented
// writes) and builds the response segments (expedited or segmented reads, write acknowledges, aborts).
#include "frame.h"

#include <cstdint>
#include <vector>

namespace sim::powerlink {

struct CommandRequest {
    enum class Kind {
        Incomplete, // a segment of a write still being transferred: nothing to answer yet
        Read,
        Write,
        Nil,
        ClientAbort, // the client gave up: nothing to answer
        Refused,     // answer with an abort of `abortCode`
    };
    Kind kind = Kind::Incomplete;
    std::uint8_t transactionId = 0;
    std::uint8_t commandId = 0;
    std::uint16_t index = 0;
    std::uint8_t subindex = 0;
    std::vector<std::uint8_t> value;
    std::uint32_t abortCode = 0;
};

// One per connection: a segmented write spans several segments.
class CommandAssembler {
  public:
    CommandRequest accept(const frame::CommandSegment& segment);

  private:
    bool writeInProgress_ = false;
    CommandRequest pendingWrite_;
    std::uint32_t totalLength_ = 0;
};

std::vector<frame::CommandSegment> readResponse(std::uint8_t transactionId,
                                                const std::vector<std::uint8_t>& value);
frame::CommandSegment writeResponse(std::uint8_t transactionId);
frame::CommandSegment nilResponse(std::uint8_t transactionId);
frame::CommandSegment abortResponse(std::uint8_t transactionId, std::uint8_t commandId,
                                    std::uint32_t abortCode);

} // namespace sim::powerlink
