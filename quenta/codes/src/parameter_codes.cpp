/*
 * Implements the header's conversions with a few helpers. truncate turns every double result into
 * an int32 with the near-integer rule and saturation. hexDigitValue and part let the readers take
 * fixed positions from short or odd replies without throwing. format and fitWidth build
 * fixed-width set data. Each reader decodes the same positions that its paired formatter writes.
 */
#include "codes/parameter_codes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quenta {
namespace {

// Truncation toward zero that takes a result a hair below a whole number as that number
// (see the header) and saturates instead of overflowing.
int32_t truncate(double x) {
    // A NaN, such as 0 divided by a zero resolution, becomes 0.
    if (std::isnan(x)) return 0;
    double whole = std::trunc(x);
    // next is the neighbouring integer away from zero. For x = 2.9999999999999996, whole is 2 and
    // next is 3, and the gap of 4e-16 is within 1e-9 times 3, so the result is 3.
    const double next = whole + (x >= 0 ? 1 : -1);
    // Because of the max with 1.0, values below 1 use an absolute tolerance of 1e-9.
    if (std::fabs(next - x) <= 1e-9 * std::max(1.0, std::fabs(x))) whole = next;
    // The limits are exact as doubles, and infinities saturate here because the tolerance test
    // above is false for them.
    if (whole >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (whole <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(whole);
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every pattern must take one unsigned long, such as %lX or %lu.
std::string format(const char* pattern, unsigned long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

std::string part(const std::string& text, std::size_t position, std::size_t length) {
    // A position past the end gives an empty string instead of an out_of_range exception, and
    // substr clips a length that runs past the end.
    return position < text.size() ? text.substr(position, length) : std::string();
}

constexpr double kStrokeFactor1 = 1.497005988023952; // 1 / 0.668
constexpr double kStrokeFactor2 = 2.994011976047904; // 2 / 0.668
constexpr double kStrokeFactor4 = 5.988023952095808; // 4 / 0.668

} // namespace

std::optional<char> storeCommandFor(int ssiType) {
    switch (ssiType) {
    case 0:
    case 2:
        return 'C';
    case 1:
        return 'E';
    default:
        return std::nullopt;
    }
}

int32_t computeS(double u, double resolutionMm) {
    // For example, u = 5.12 at 0.005 mm gives 5.12 / 5 * 512 = 524.288, which becomes 524.
    return truncate(u / (resolutionMm * 1000) * 512);
}

int32_t computeZ(double strokeMm) {
    // The bounds belong to the higher range: 600 uses factor 1, giving 600 * 1.497 + 208 = 1106.2,
    // which becomes 1106.
    if (strokeMm >= 600) return truncate(strokeMm * kStrokeFactor1 + 208);
    if (strokeMm >= 300) return truncate(strokeMm * kStrokeFactor2 + 170);
    return truncate(strokeMm * kStrokeFactor4 + 528);
}

int32_t computeM(double strokeMm) {
    return truncate(strokeMm * kStrokeFactor1 + 208);
}

int highBitsMultiplier(uint8_t highBits) {
    switch (highBits) {
    case 0x40:
        return 2;
    case 0x80:
        return 4;
    case 0xC0:
        return 8;
    default:
        return 1;
    }
}

int32_t offsetToCounts(double offsetMm, double resolutionMm, uint8_t highBits) {
    // The product is taken in 64 bits because a saturated quotient times 8 would overflow int32,
    // and it is then clamped.
    const int64_t counts = int64_t(truncate(offsetMm / resolutionMm)) * highBitsMultiplier(highBits);
    if (counts > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (counts < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(counts);
}

double countsToMm(int32_t counts, double resolutionMm) {
    return counts * resolutionMm;
}

int32_t parseTrailingHex(const std::string& text) {
    uint32_t value = 0;
    unsigned shift = 0;
    // Scans from the end and stops at the first non-hex character, so "x1F" gives 0x1F and "ab12"
    // gives 0xAB12.
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const int digit = hexDigitValue(*it);
        if (digit < 0) break;
        // The guard avoids a shift of 32 or more, so only the last eight digits count.
        if (shift < 32) value |= uint32_t(digit) << shift; // digits beyond 32 bits fall off
        shift += 4;
    }
    // Eight digits starting with 8–F give a negative result.
    return int32_t(value);
}

std::string fitWidth(std::string text, std::size_t width) {
    // For width 6, "1234567" becomes "234567" and "1F" becomes "00001F".
    if (text.size() > width) text.erase(0, text.size() - width);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

long parseDecimal(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    // Only one leading sign is accepted.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Stops before overflow, and any remaining digits are ignored.
        if (value > (std::numeric_limits<long>::max() - 9) / 10) break; // more digits than any reply has
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

uint32_t parseLeadingHex(const std::string& text, std::size_t maxDigits) {
    uint32_t value = 0;
    // The cap of 8 digits keeps the value within 32 bits, whatever maxDigits asks for.
    for (std::size_t i = 0; i < text.size() && i < maxDigits && i < 8; ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0) break;
        value = value * 16 + uint32_t(digit);
    }
    return value;
}

double readResolutionMm(const std::string& reply) {
    return double(parseDecimal(reply)) * 0.001;
}

double readU(const std::string& reply) {
    return double(parseDecimal(reply)) * 0.01;
}

int32_t readOffsetCounts(const std::string& reply) {
    // Prepending "FF" sign-extends a 24-bit value to 32 bits: "FFFF38" becomes "FFFFFF38", which
    // is -200.
    const bool negative = reply.size() >= 2 && std::toupper(static_cast<unsigned char>(reply[0])) == 'F' &&
                          std::toupper(static_cast<unsigned char>(reply[1])) == 'F';
    return parseTrailingHex(negative ? "FF" + reply : reply);
}

double readOffsetMm(const std::string& reply, double resolutionMm) {
    return countsToMm(readOffsetCounts(reply), resolutionMm);
}

uint8_t readFirmwareRevision(const std::string& identification) {
    return uint8_t(parseLeadingHex(identification, 2));
}

OutputWord readOutputWord(const std::string& reply) {
    OutputWord word;
    // A short reply gives empty parts, which read as 0.
    word.flags = uint8_t(parseLeadingHex(part(reply, 0, 2), 2));
    word.errorSkipCount = uint8_t(parseLeadingHex(part(reply, 2, 2), 2));
    word.dataBits = uint8_t(parseLeadingHex(part(reply, 4, 2), 2));
    return word;
}

std::string formatOutputWord(uint8_t flags, uint8_t errorSkipCount, uint8_t dataBits) {
    return format("%02lX", flags) + format("%02lX", errorSkipCount) + format("%02lX", dataBits);
}

std::string outputWordTail(const std::string& reply) {
    return part(reply, 2, std::string::npos);
}

std::string formatOutputWordWithTail(uint8_t flags, const std::string& tail) {
    // The result is fitted to 6 characters, so a tail longer than 4 pushes the leading flag
    // characters out. For example, flags 0x09 with tail "0018" gives "090018".
    return fitWidth(format("%02lX", flags) + tail, 6);
}

AdvancedWord readAdvancedWord(const std::string& reply) {
    AdvancedWord word;
    word.extension = int(parseLeadingHex(part(reply, 0, 2), 2));
    word.outputMode = int(parseLeadingHex(part(reply, 2, 2), 2));
    word.magnets = int(parseLeadingHex(part(reply, 4, 2), 2));
    return word;
}

std::string formatAdvancedWord(const AdvancedWord& word) {
    // Each field is masked to a byte, so a negative or large value still takes two digits.
    return format("%02lX", unsigned(word.extension) & 0xFFu) +
           format("%02lX", unsigned(word.outputMode) & 0xFFu) +
           format("%02lX", unsigned(word.magnets) & 0xFFu);
}

LengthWord readLengthWord(const std::string& reply) {
    LengthWord word;
    word.typeCode = part(reply, 0, 2);
    // The stroke is read as a decimal integer, so "0A1250" gives type "0A" and 1250 mm, and a
    // fraction is dropped.
    word.strokeMm = double(parseDecimal(part(reply, 2, std::string::npos)));
    return word;
}

std::string formatLengthWord(const std::string& typeCode, const std::string& strokeText) {
    // Only strokes shorter than 4 characters are padded, and longer ones are kept in full.
    return typeCode + (strokeText.size() < 4 ? std::string(4 - strokeText.size(), '0') : "") + strokeText;
}

std::string formatM(double strokeMm, uint32_t byte) {
    // For a 600 mm stroke, M is 1106 = 0x452, so with byte 5 the result is "045205". More than six
    // digits lose their leading ones.
    return fitWidth(format("%04lX", uint32_t(computeM(strokeMm))) + format("%02lX", byte), 6);
}

std::string formatResolution(unsigned micrometres) {
    return format("%08lu", micrometres);
}

std::string formatS(double u, double resolutionMm) {
    // A negative S prints as 8 hex digits, of which only the last 6 are kept.
    return fitWidth(format("%lX", uint32_t(computeS(u, resolutionMm))), 6);
}

std::string formatZ(double strokeMm) {
    // The fixed "32" follows Z, so a Z above 0xFFFF loses its leading digit to the fit.
    return fitWidth(format("%04lX", uint32_t(computeZ(strokeMm))) + "32", 6);
}

std::string formatOffsetCounts(int32_t counts) {
    // A negative count is printed in two's complement and cut to 6 digits: -200 becomes "FFFF38",
    // which readOffsetCounts reads back as -200.
    return fitWidth(format("%lX", uint32_t(counts)), 6);
}

std::string formatOffset(double offsetMm, double resolutionMm, uint8_t highBits) {
    return formatOffsetCounts(offsetToCounts(offsetMm, resolutionMm, highBits));
}

std::string formatU(double value) {
    char buffer[32];
    // truncate keeps 0.29 * 100 = 28.999999999999996 at 29, which gives "000029".
    std::snprintf(buffer, sizeof buffer, "%06d", truncate(value * 100));
    return buffer;
}

std::string formatHexNumber(uint32_t value) {
    return fitWidth(format("%06lX", value), 6);
}

std::string formatText(const std::string& text) {
    // Text longer than 8 loses its leading characters, and shorter text is padded with "0" on the
    // left.
    return fitWidth(text, 8);
}

} // namespace quenta
