#pragma once
// Runs one fuzz input against the library's core (internal hooks, no socket). Shared by the
// libFuzzer target and the gtest that replays the kept regression inputs.
#include <cstddef>
#include <cstdint>

namespace kelvarn_fuzz {
void runOne(const uint8_t* data, std::size_t size);
}
