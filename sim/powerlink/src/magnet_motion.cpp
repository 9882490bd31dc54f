/*
 * Gives each magnet a sine swing inside its own lane of the stroke, with velocity as the
 * derivative of position, or returns the held position with zero velocity.
 */
#include "magnet_motion.h"

#include <cmath>

namespace sim::powerlink {

MagnetReading MagnetMotion::reading(int magnet, int count, double seconds) const {
    if (held_) return {heldPositions_[magnet], 0};
    constexpr double kPi = 3.14159265358979323846;
    // For example, a stroke of 100000 µm with 2 magnets gives 50000 µm lanes. Magnet 1 then
    // centres on 75000 and swings by ±20000, staying between 55000 and 95000.
    const double lane = static_cast<double>(stroke_) / count; // each magnet keeps to its own lane
    const double centre = lane * (magnet + 0.5);
    const double amplitude = lane * 0.4;
    const double period = 8.0 + 3.0 * magnet; // seconds per swing
    const double omega = 2.0 * kPi / period;
    const double phase = 1.3 * magnet;
    MagnetReading r;
    r.positionMicrometres =
        static_cast<std::int32_t>(std::lround(centre + amplitude * std::sin(omega * seconds + phase)));
    r.velocityMicrometresPerSecond =
        static_cast<std::int32_t>(std::lround(amplitude * omega * std::cos(omega * seconds + phase)));
    return r;
}

} // namespace sim::powerlink
