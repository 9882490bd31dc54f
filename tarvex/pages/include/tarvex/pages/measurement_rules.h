#pragma once
// The Measurement page's arithmetic: how the sensor's length, gradient and timing objects are
// shown in either unit system, what "Calc >" derives from length, gradient and resolution, and
// what "Send" writes.
#include <cstdint>
#include <optional>
#include <string>

#include "tarvex/pages/field_rules.h"

namespace tarvex {

// The page's fields, as named in refusals.
enum MeasurementField {
    kLengthField,
    kGradientField,
    kResolutionField,
    kScaleFactorField,
    kCycleTimeField,
    kDelayTimeField,
};

// The length the sensor adds to the magnet's travel, mm.
constexpr double kLengthAllowanceMm = 114.3;

const char* lengthUnit(bool english);   // "mm" or "In"
const char* gradientUnit(bool english); // "M/sec" or "us/in"

// Values read from the sensor, as the fields show them.
std::string lengthText(std::uint32_t lengthMm, bool english);               // 0x2102
std::string gradientText(std::uint32_t centimetresPerSecond, bool english); // 0x210A, 0.01 m/s
std::string hexText(std::uint32_t value);                                   // 0x2103, 0x2109, 0x210C

// The length and gradient fields converted in place when the unit choice changes. A field that
// holds no number (or a gradient of 0) keeps its text.
struct LengthAndGradient {
    std::string length;
    std::string gradient;
};
LengthAndGradient convertUnits(const LengthAndGradient& fields, bool toEnglish);

// "Calc >": the length to write (mm, with the allowance) and the three derived objects.
struct Calculation {
    double lengthMm = 0;
    std::uint32_t scaleFactor = 0;
    std::uint32_t cycleTime = 0;
    std::uint32_t delayTime = 0;
};
Checked<Calculation> calculate(const std::string& length, const std::string& gradient,
                               const std::string& resolution, bool english);

// "Send": the raw values of 0x2102, 0x210A, 0x2103, 0x2109 and 0x210C. `lengthMm` is the length
// of the last "Calc >" (or as read from the sensor); none when the length field changed since.
struct MeasurementValues {
    std::uint32_t length = 0;
    std::uint32_t gradient = 0;
    std::uint32_t scaleFactor = 0;
    std::uint32_t cycleTime = 0;
    std::uint32_t delayTime = 0;
};
struct MeasurementFields {
    std::optional<double> lengthMm;
    std::string gradient;
    std::string scaleFactor;
    std::string cycleTime;
    std::string delayTime;
};
Checked<MeasurementValues> prepareMeasurementSend(const MeasurementFields& fields, bool english);

} // namespace tarvex
