/*
 * Converts text to numbers the same way whatever the locale. intlAtof() reads the leading decimal
 * number, taking '.' or ',' as the separator, and hexToInt() reads leading hex digits after an
 * optional sign and "0x"; both ignore trailing text and give 0 when nothing can be read.
 */
#include "outside/platform.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace outside {
namespace {

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

std::size_t skipSpaces(const std::string& text, std::size_t i) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

} // namespace

Platform& Platform::instance() {
    static Platform platform;
    return platform;
}

double Platform::intlAtof(const std::string& text) const {
    // Copy the longest number at the start into C form, then convert without the locale.
    std::size_t i = skipSpaces(text, 0);
    std::string number;
    // "  -3,5kg" is copied as "-3.5" and converts to -3.5.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) number += text[i++];
    bool anyDigit = false;
    while (i < text.size() && isDigit(text[i])) {
        number += text[i++];
        anyDigit = true;
    }
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        number += '.';
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            number += text[i++];
            anyDigit = true;
        }
    }
    // Text with no digits, such as "-." or "abc", gives 0.0.
    if (!anyDigit) return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) exponent += text[j++];
        // The exponent is kept only if digits follow, so "2e" and "2e-" both read as 2.
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j]))
                exponent += text[j++];
            number += exponent;
        }
    }
    const char* begin = number.c_str();
    if (*begin == '+') ++begin; // from_chars takes no plus sign
    double value = 0.0;
    const auto result = std::from_chars(begin, number.c_str() + number.size(), value);
    // Failed conversions, including out-of-range ones such as "1e999", give 0.0.
    return result.ec == std::errc() ? value : 0.0;
}

int Platform::hexToInt(const std::string& text) const {
    std::size_t i = skipSpaces(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // "0x" is skipped only when a hex digit follows, so "0x" alone reads as 0 from its leading
    // zero.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        i += 2;
    uint32_t value = 0;
    while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
        // Bits shifted past 32 are lost, so only the last eight digits count: "123456789" gives
        // 0x23456789.
        value = (value << 4) | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    // Negation wraps in 32 bits, so "-1" gives -1, and so does "FFFFFFFF".
    if (negative) value = 0u - value;
    return static_cast<int>(static_cast<int32_t>(value));
}

} // namespace outside
