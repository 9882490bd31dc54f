#pragma once
// What the node service's codes and results mean, in words for the technician.
#include <cstdint>
#include <string>

namespace kelvarn_cli {

// Outcome of a transfer: done, time-out, value too long, length mismatch, or the node's abort code.
std::string transferResultText(std::int32_t result);
// Why the library refused to start a request (its return code).
std::string returnCodeText(std::int32_t code);

} // namespace kelvarn_cli
