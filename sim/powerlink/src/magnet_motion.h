#pragma once
// Magnets riding along the rod: each swings smoothly about its own stretch of the stroke, so that
// neighbours never cross, or is held where a test put it.
#include <array>
#include <cstdint>

namespace sim::powerlink {

struct MagnetReading {
    std::int32_t positionMicrometres = 0; // from the start of the rod
    std::int32_t velocityMicrometresPerSecond = 0;
};

class MagnetMotion {
  public:
    explicit MagnetMotion(std::int32_t strokeMicrometres) : stroke_(strokeMicrometres) {}

    // Magnet `magnet` (0-based) of `count` magnets on the rod, `seconds` after start.
    MagnetReading reading(int magnet, int count, double seconds) const;

    void hold(const std::array<std::int32_t, 4>& micrometres) {
        held_ = true;
        heldPositions_ = micrometres;
    }
    void release() { held_ = false; }

  private:
    std::int32_t stroke_;
    bool held_ = false;
    std::array<std::int32_t, 4> heldPositions_{};
};

} // namespace sim::powerlink
