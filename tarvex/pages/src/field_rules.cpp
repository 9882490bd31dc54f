/*
 * Text checks for page fields. Each parser trims spaces and tabs, then turns whole-number, decimal
 * or hexadecimal text into an optional value that is empty on any malformed or out-of-range input.
 * parseObjectNumber narrows a whole number to the signed or unsigned 32-bit range of an object,
 * and notAWholeNumber gives the matching refusal. truncateTowardZero and valueToWrite turn
 * computed doubles and shown fields into the raw values a page writes.
 */
#include "tarvex/pages/field_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tarvex {
namespace {

bool isBlankChar(char c) {
    return c == ' ' || c == '\t';
}

// The text without the blanks around it.
std::string trimmed(const std::string& text) {
    // Only spaces and tabs count as blanks; other whitespace is kept and fails later parsing.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlankChar(text[begin]))
        ++begin;
    while (end > begin && isBlankChar(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// -1 marks a character that is not a hex digit in either case.
int hexDigitValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

bool isBlank(const std::string& text) {
    return trimmed(text).empty();
}

std::optional<std::int64_t> parseWholeNumber(const std::string& text) {
    const std::string s = trimmed(text);
    std::size_t at = 0;
    bool negative = false;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) negative = s[at++] == '-';
    const std::size_t digits = s.size() - at;
    // More than 18 digits could overflow int64, whose limit is about 9.2e18, so such text is
    // refused before parsing. For example, "-42" gives -42, while "4 2" and "+" give empty.
    if (digits == 0 || digits > 18) return std::nullopt;
    std::int64_t value = 0;
    for (; at < s.size(); ++at) {
        if (!isDigit(s[at])) return std::nullopt;
        value = value * 10 + (s[at] - '0');
    }
    return negative ? -value : value;
}

std::optional<double> parseDecimal(const std::string& text) {
    const std::string s = trimmed(text);
    std::size_t at = 0;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
    int digits = 0;
    int points = 0;
    // Accepts digits with at most one point, so strtod then reads the whole text. A second point
    // fails the ++points == 1 test and falls through to the refusal. For example, ".5" and "5."
    // pass, but "1.2.3" and "." do not.
    for (; at < s.size(); ++at) {
        if (isDigit(s[at]))
            ++digits;
        else if (s[at] == '.' && ++points == 1)
            continue;
        else
            return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    return std::strtod(s.c_str(), nullptr);
}

std::optional<std::uint32_t> parseHexField(const std::string& text) {
    const std::string s = trimmed(text);
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        const int digit = hexDigitValue(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so "100000000" is refused while leading zeros such as
        // "000000001" are not.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> parseObjectNumber(const std::string& text, bool isSigned) {
    const auto number = parseWholeNumber(text);
    if (!number) return std::nullopt;
    const std::int64_t low = isSigned ? std::numeric_limits<std::int32_t>::min() : 0;
    const std::int64_t high =
        isSigned ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::uint32_t>::max();
    if (*number < low || *number > high) return std::nullopt;
    // A negative signed value becomes its two's complement bit pattern; for example, -1 becomes
    // 0xFFFFFFFF.
    return static_cast<std::uint32_t>(*number);
}

Refusal notAWholeNumber(int field, const std::string& label, bool isSigned) {
    return {field, isSigned ? label + " must be a whole number from -2147483648 to 2147483647."
                            : label + " must be a whole number from 0 to 4294967295."};
}

std::int64_t truncateTowardZero(double value) {
    // Far below any fraction the computations produce, far above the rounding error of a few
    // floating-point operations (about 1e-16 of the value each).
    const double tolerance = 1e-12 * std::max(1.0, std::fabs(value));
    // For example, 0.29 * 100 computes as 28.999999999999996. Adding about 2.9e-11 lifts it past
    // 29, so it truncates to 29 rather than 28.
    return static_cast<std::int64_t>(std::trunc(value + (value < 0 ? -tolerance : tolerance)));
}

std::uint32_t valueToWrite(const std::optional<ShownValue>& shown, const std::string& text,
                           std::uint32_t computed) {
    // The raw value read is written back only while the field still shows exactly the text made
    // from it. That way a read followed by a send skips the lossy text round trip.
    return shown && shown->text == text ? shown->raw : computed;
}

} // namespace tarvex
