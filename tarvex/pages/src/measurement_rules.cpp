/*
 * Unit conversion and range checks for the measurement page. It turns raw object values into field
 * text in mm or inches and in M/sec or us/in, and converts field text between the two systems. It
 * derives scale factor, cycle time and delay time from length, gradient and resolution, and checks
 * the fields before a send. calculate and prepareMeasurementSend return either the values or a
 * Refusal naming the field at fault.
 */
#include "tarvex/pages/measurement_rules.h"

namespace tarvex {
namespace {

constexpr double kInchesPerMm = 0.03937007874015748;
constexpr double kMmPerInch = 25.4;
// Microseconds per inch from metres per second, and back: 25400 / value.
constexpr double kGradientUnitsProduct = 25400;

// Gradient field in m/s: English fields hold microseconds per inch.
double metresPerSecond(double gradient, bool english) {
    // For example, 9.0 us/in gives 25400 / 9.000001, about 2822.22 m/s.
    return english ? kGradientUnitsProduct / (gradient + 0.000001) : gradient;
}

Refusal gradientRefusal(bool english) {
    return {kGradientField,
            english ? "Gradient must be between 8.5 - 9.5." : "Gradient must be between 2673.0 - 2988.0."};
}

// The gradient field, within the range of the unit system.
std::optional<double> checkedGradient(const std::string& text, bool english) {
    const auto gradient = parseDecimal(text);
    const double low = english ? 8.5 : 2673.0;
    const double high = english ? 9.5 : 2988.0;
    // The bounds are inclusive, and text that does not parse is refused the same way as an
    // out-of-range value.
    if (!gradient || *gradient < low || *gradient > high) return std::nullopt;
    return gradient;
}

std::uint32_t objectValue(double value) {
    return static_cast<std::uint32_t>(truncateTowardZero(value));
}

} // namespace

const char* lengthUnit(bool english) {
    return english ? "In" : "mm";
}

const char* gradientUnit(bool english) {
    return english ? "us/in" : "M/sec";
}

std::string lengthText(std::uint32_t lengthMm, bool english) {
    // For example, 254 mm gives "10.0" in English units and "254" in metric.
    if (english) return format("%0.1f", lengthMm * kInchesPerMm);
    return format("%d", static_cast<int>(lengthMm));
}

std::string gradientText(std::uint32_t centimetresPerSecond, bool english) {
    // The object holds cm/s; for example, 282222 shows as "2822.22" M/sec or "9.00000" us/in.
    const double metres = centimetresPerSecond * 0.01;
    if (!english) return format("%0.2f", metres);
    if (centimetresPerSecond == 0) return std::string(); // no gradient in microseconds per inch
    return format("%0.5f", kGradientUnitsProduct / metres);
}

std::string hexText(std::uint32_t value) {
    return format("%X", value);
}

LengthAndGradient convertUnits(const LengthAndGradient& fields, bool toEnglish) {
    LengthAndGradient out = fields;
    // Text that does not parse, or a zero gradient, is left as it is.
    if (const auto g = parseDecimal(fields.gradient); g && *g != 0)
        out.gradient = toEnglish ? format("%0.5f", kGradientUnitsProduct / *g + 0.000001)
                                 : format("%0.2f", kGradientUnitsProduct / (*g + 0.000001));
    // For example, "254" mm becomes "10.0" in, and "10.0" in becomes (10.01 * 25.4) = 254.254,
    // shown as "254".
    if (const auto length = parseDecimal(fields.length))
        out.length = toEnglish ? format("%0.1f", *length * kInchesPerMm)
                               : format("%0.0f", (*length + 0.01) * kMmPerInch);
    return out;
}

Checked<Calculation> calculate(const std::string& lengthText, const std::string& gradientText,
                               const std::string& resolutionText, bool english) {
    // The range is checked in the field's own unit, whichever system is chosen.
    const auto length = parseDecimal(lengthText);
    if (!length || *length < 2 || *length > 25000)
        return Refusal{kLengthField, "Length must be between 2 - 25000"};
    const auto gradient = checkedGradient(gradientText, english);
    if (!gradient) return gradientRefusal(english);
    const auto resolution = parseDecimal(resolutionText);
    if (!resolution || *resolution < 1 || *resolution > 20)
        return Refusal{kResolutionField, "Resolution must be between 1 - 20."};

    Calculation c;
    // The allowance is added after any inch conversion, so lengthMm is always in mm.
    c.lengthMm = (english ? *length * kMmPerInch : *length) + kLengthAllowanceMm;
    const double metres = c.lengthMm * 0.001;
    const double g = metresPerSecond(*gradient, english);
    // For example, 2800 M/sec at resolution 5 gives 2800 * 4096 / 20 = 573440, which is hex 8C000.
    c.scaleFactor = objectValue(g * 4096 / (*resolution * 4));
    // For example, a lengthMm of 1400 at 2800 M/sec gives 1.4 / 2800 = 0.0005 s. The cycle time is
    // then 0.0005 * 4000000 + 240 = 2240, and the delay time is 0.0005 * 1499250.37 + 15 = 764.6,
    // truncated to 764.
    const double seconds = metres / g;
    c.cycleTime = objectValue(seconds * 4000000 + 240);
    c.delayTime = objectValue(seconds * 1499250.3748125937 + 15);
    return c;
}

Checked<MeasurementValues> prepareMeasurementSend(const MeasurementFields& fields, bool english) {
    if (!fields.lengthMm)
        return Refusal{kLengthField, "The length changed: press \"Calc >\" before \"Send\"."};
    // This range is checked in mm after the allowance, unlike calculate's check on the typed
    // length.
    if (*fields.lengthMm < 5 || *fields.lengthMm > 20000)
        return Refusal{kLengthField, "Length must be between 5 - 20000 mm (with the 114.3 mm allowance)"};
    const auto gradient = checkedGradient(fields.gradient, english);
    if (!gradient) return gradientRefusal(english);

    MeasurementValues v;
    v.length = objectValue(*fields.lengthMm);
    // For example, 2800.12 M/sec becomes 280012 cm/s.
    v.gradient = objectValue(metresPerSecond(*gradient, english) * 100);
    const struct {
        const std::string& text;
        MeasurementField field;
        const char* label;
        std::uint32_t* value;
    } outputs[] = {{fields.scaleFactor, kScaleFactorField, "Scale Factor", &v.scaleFactor},
                   {fields.cycleTime, kCycleTimeField, "Cycle Time", &v.cycleTime},
                   {fields.delayTime, kDelayTimeField, "Delay Time", &v.delayTime}};
    // The first blank or non-hex output, taken in the order scale factor, cycle time, delay time,
    // refuses the send and names that field.
    for (const auto& output : outputs) {
        if (isBlank(output.text)) return Refusal{output.field, kEntryRequired};
        const auto value = parseHexField(output.text);
        if (!value)
            return Refusal{output.field,
                           std::string(output.label) + " must be a hexadecimal number from 0 to FFFFFFFF."};
        *output.value = *value;
    }
    return v;
}

} // namespace tarvex
