/*
 * Converts between the text a technician types or reads and the byte layout of each datatype of
 * the node service. encodeValue and formatValue both check the IP, MAC and string datatypes by
 * name and otherwise branch on the size code from kelvarnDatatypeSizeCode. Integers are stored
 * least significant byte first, and an IPv4 address with its last octet first. parseInteger is
 * also used by main for node numbers, indices and option values.
 */
#include "value_codec.h"

#include "kelvarn_dll.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kelvarn_cli {

namespace {

// Drops space, - and : separators and one leading 0x, then needs an even number of hex digits,
// e.g. "00-1A:2b 3C" gives 00 1A 2B 3C; bytes are appended to whatever bytes already holds.
bool parseHexBytes(std::string text, std::vector<std::uint8_t>& bytes) {
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != '-' && c != ':') digits += c;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.erase(0, 2);
    if (digits.empty() || digits.size() % 2) return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = digits.substr(i, 2);
        const long v = std::strtol(pair.c_str(), &end, 16);
        // end stops short of the pair on a character that is not hex, and the whole text is
        // rejected.
        if (*end) return false;
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

// Each byte becomes two uppercase hex digits, with the separator placed only between bytes.
std::string hexBytes(const std::uint8_t* data, int length, const char* separator) {
    std::string s;
    for (int i = 0; i < length; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X", data[i]);
        if (i) s += separator;
        s += b;
    }
    return s;
}

} // namespace

// Allows one leading minus and no plus, then lets strtoull with base 0 read decimal or 0x-hex;
// trailing characters and more than 64 bits fail.
bool parseInteger(const std::string& text, long long& value) {
    if (text.empty()) return false;
    const bool negative = text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits[0] == '-' || digits[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long magnitude = std::strtoull(digits.c_str(), &end, 0);
    if (*end || errno == ERANGE) return false;
    if (negative) {
        // Magnitudes up to 2^63 are allowed, so "-0x8000000000000000" still gives the lowest long
        // long; 0 - magnitude is computed unsigned, so "-5" becomes 2^64 - 5, which casts to -5.
        if (magnitude > 0x8000000000000000ULL) return false;
        value = static_cast<long long>(0 - magnitude);
    } else {
        // Values above the long long range wrap, e.g. "0xFFFFFFFFFFFFFFFF" gives -1; encodeValue
        // still accepts that for an unsigned 8-byte type because it looks for a sign in the text,
        // not in v.
        value = static_cast<long long>(magnitude);
    }
    return true;
}

bool encodeValue(int datatype, const std::string& text, std::vector<std::uint8_t>& bytes,
                 std::string& error) {
    // Size codes 1 to 8 are unsigned and -1 to -8 signed integers of that many bytes, 21 is stored
    // as a 4-byte float and 22 as an 8-byte double; other codes reach the string and hex branches.
    const int sizeCode = kelvarnDatatypeSizeCode(datatype);
    bytes.clear();
    if (datatype == KELVARN_DT_IP) {
        unsigned a, b, c, d;
        char rest;
        if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) != 4 || a > 255 || b > 255 ||
            c > 255 || d > 255) {
            error = "\"" + text + "\" is not an IPv4 address";
            return false;
        }
        bytes = {static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(b),
                 static_cast<std::uint8_t>(a)};
        return true;
    }
    if (datatype == KELVARN_DT_MAC) {
        if (!parseHexBytes(text, bytes) || bytes.size() != 6) {
            error = "\"" + text + "\" is not a MAC address (six hex bytes)";
            return false;
        }
        return true;
    }
    if ((sizeCode >= 1 && sizeCode <= 8) || (sizeCode >= -8 && sizeCode <= -1)) {
        long long v = 0;
        const bool isSigned = sizeCode < 0;
        const int width = isSigned ? -sizeCode : sizeCode;
        if (!parseInteger(text, v)) {
            error = "\"" + text + "\" is not a number";
            return false;
        }
        // At 8 bytes the bounds 1ULL << 64 and 1LL << 63 cannot be formed, so any value that
        // parseInteger accepts is taken as fitting.
        const bool wide = width == 8;
        // For example, signed width 2 allows -32768 to 32767, and unsigned width 1 allows 0 to
        // 255, where any text starting with a minus fails.
        const bool fits =
            isSigned
                ? (wide || (v >= -(1LL << (8 * width - 1)) && v < (1LL << (8 * width - 1))))
                : (text[0] != '-' && (wide || static_cast<unsigned long long>(v) < (1ULL << (8 * width))));
        // KELVARN_DT_B further allows only 0 or 1.
        if (!fits || (datatype == KELVARN_DT_B && v > 1)) {
            error = text + " is out of range for " + kelvarnDatatypeName(datatype);
            return false;
        }
        // Least significant byte first, width bytes: 300 as u16 gives 2C 01, and -1 as i24 gives
        // FF FF FF.
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<std::uint8_t>(static_cast<unsigned long long>(v) >> (8 * i)));
        return true;
    }
    if (sizeCode == 21 || sizeCode == 22) {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (text.empty() || *end) {
            error = "\"" + text + "\" is not a number";
            return false;
        }
        if (sizeCode == 21) {
            // The double is narrowed to float, so digits beyond float precision are rounded away.
            const float f = static_cast<float>(v);
            bytes.resize(4);
            std::memcpy(bytes.data(), &f, 4);
        } else {
            bytes.resize(8);
            std::memcpy(bytes.data(), &v, 8);
        }
        return true;
    }
    if (datatype == KELVARN_DT_VS || datatype == KELVARN_DT_US) {
        bytes.assign(text.begin(), text.end());
        bytes.push_back(0); // the library copies up to the terminator
        return true;
    }
    // Octet string and domain: hex bytes.
    if (!parseHexBytes(text, bytes)) {
        error = "\"" + text + "\" is not a row of hex bytes";
        return false;
    }
    // An inner zero byte would cut the octet string short, so it is refused and one terminating
    // zero is appended instead; domains are sent as the hex bytes alone.
    if (datatype == KELVARN_DT_OS) {
        for (std::uint8_t b : bytes)
            if (b == 0) {
                error = "the node service sends octet strings up to their first zero byte";
                return false;
            }
        bytes.push_back(0);
    }
    return true;
}

// Decodes the bytes actually received, so for integers the received length, not the datatype's
// width, sets how many bytes are read; a length that does not suit its branch ends up printed as
// hex bytes.
std::string formatValue(int datatype, const std::uint8_t* data, int length) {
    const int sizeCode = kelvarnDatatypeSizeCode(datatype);
    char text[96];
    if (datatype == KELVARN_DT_IP && length == 4) {
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", data[3], data[2], data[1], data[0]);
        return text;
    }
    if (datatype == KELVARN_DT_MAC) return hexBytes(data, length, "-");
    if (((sizeCode >= 1 && sizeCode <= 8) || (sizeCode >= -8 && sizeCode <= -1)) && length >= 1 &&
        length <= 8) {
        unsigned long long raw = 0;
        for (int i = 0; i < length; ++i)
            raw |= static_cast<unsigned long long>(data[i]) << (8 * i);
        // For example, i16 bytes FE FF give raw 0xFFFE with bit 15 set, so the upper bits are
        // filled in and it prints as -2 (0xFFFE), with the hex masked back to two bytes.
        if (sizeCode < 0 && length < 8 && (raw >> (8 * length - 1)) & 1) raw |= ~0ULL << (8 * length); // sign
        if (sizeCode < 0)
            std::snprintf(text, sizeof text, "%lld (0x%0*llX)", static_cast<long long>(raw), 2 * length,
                          length < 8 ? raw & ((1ULL << (8 * length)) - 1) : raw);
        else
            std::snprintf(text, sizeof text, "%llu (0x%0*llX)", raw, 2 * length, raw);
        return text;
    }
    if (sizeCode == 21 && length == 4) {
        float f;
        std::memcpy(&f, data, 4);
        // %.9g here and %.17g below print enough digits for a float or a double to read back to
        // the same value.
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f));
        return text;
    }
    if (sizeCode == 22 && length == 8) {
        double d;
        std::memcpy(&d, data, 8);
        std::snprintf(text, sizeof text, "%.17g", d);
        return text;
    }
    if (datatype == KELVARN_DT_VS || datatype == KELVARN_DT_US) {
        std::string s;
        // Stops at the first zero byte or after length bytes, whichever comes first.
        for (int i = 0; i < length && data[i]; ++i)
            s += static_cast<char>(data[i]);
        return "\"" + s + "\"";
    }
    return length ? hexBytes(data, length, " ") : std::string("(no bytes)");
}

} // namespace kelvarn_cli
