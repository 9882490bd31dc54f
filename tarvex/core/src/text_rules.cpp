/*
 * Text helpers shared across the program: integer parsing, printf-style formatting into
 * std::string, display formats for parameter values, line-ending conversion and wording for
 * transfer results. parseStrictInt checks the shape of the text and leaves the conversion to
 * parseLenientInt, so both clamp the same way. Result codes not handled here are looked up through
 * the kelvarn library.
 */
#include "tarvex/text_rules.h"

#include "kelvarn_dll.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace tarvex {

// Skips leading spaces and tabs, takes one sign, then digits up to the first other character; with
// no digits the result is 0. "12ab" gives 12, "-99999999999" clamps to -2147483648 and
// "99999999999" clamps to 2147483647.
int parseLenientInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding 0x80000000 lets the negative case reach the int minimum; the positive case is
        // cut back below.
        if (value > 0x7FFFFFFFLL) value = 0x80000000LL; // saturate instead of overflowing
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
    return static_cast<int>(value);
}

// Returns false, leaving *value untouched, unless the trimmed text is an optional sign and 1 to 10
// digits. "+" and "1 2" fail, while "9999999999" passes and clamps to 2147483647.
bool parseStrictInt(const std::string& text, int* value) {
    std::size_t i = 0, end = text.size();
    while (i < end && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    std::size_t digits = i;
    if (digits < end && (text[digits] == '+' || text[digits] == '-')) ++digits;
    if (digits == end || end - digits > 10) return false;
    for (std::size_t k = digits; k < end; ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
    *value = parseLenientInt(text.substr(i, end - i));
    return true;
}

bool hasFactoryOption(const std::string& commandLine) {
    return commandLine.find("/F:") != std::string::npos;
}

std::string format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list copy;
    va_copy(copy, args);
    // Measured on a copy because vsnprintf consumes the list. A zero or negative length gives an
    // empty string.
    const int length = std::vsnprintf(nullptr, 0, pattern, copy);
    va_end(copy);
    std::string out;
    if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), pattern, args);
        out.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(args);
    return out;
}

std::string formatManufactureDate(std::int32_t v) {
    // Reads v as YYYYMMDD digits and prints month/day/year without leading zeros: 123456 gives
    // "34/56/12".
    return format("%d/%d/%d", v % 10000 / 100, v % 100, v / 10000);
}

std::string formatParameterValue(int step, std::int32_t value) {
    switch (step) {
    case 15:
        return format("%0.2f", value * 0.01);
    case 16:
        return formatManufactureDate(value);
    case 19:
    case 26:
        return format("0x%.4X", static_cast<unsigned>(value));
    case 20:
        return format("%0.3f", value * 0.00001);
    case 21:
    case 22:
        return format("%0.3f", value * 0.003173);
    case 24:
        return value == 1 ? "Yes" : "No";
    default:
        return format("%d", value); // 17, 18, 23, 25, 27, 28
    }
}

// Turns each \r, and each \r\n pair, into a single \n; a lone \n is kept.
std::string toScreenText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string transferResultMeaning(std::int32_t result) {
    switch (static_cast<std::uint32_t>(result)) {
    case 0xFFFFFFFFu: return "no answer within the time-out";
    case 0xFFFF0000u: return "the value did not fit the expected size";
    case 0xFFFD0000u: return "the received length differs from the type's size";
    default: return kelvarnAbortCodeMeaning(static_cast<std::uint32_t>(result));
    }
}

std::string transferResultDetail(std::int32_t result) {
    const std::string meaning = transferResultMeaning(result);
    std::string detail = format("SDO abort code 0x%08X", static_cast<unsigned>(result));
    // Without a known meaning only the hex code is returned.
    return meaning.empty() ? detail : detail + ": " + meaning;
}

} // namespace tarvex
