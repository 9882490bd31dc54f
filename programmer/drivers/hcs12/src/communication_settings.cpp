/*
 * Parses the communication settings text into CommunicationSettings. A loop skips separators,
 * matches a known key followed by '=', and takes the run of digits and dots after it as the value.
 * It then checks and stores the value by the key's kind. All work is done on a copy, so the
 * caller's settings change only when the whole text parses; the first unknown key or bad value
 * stops parsing and sets the error text.
 */
#include "communication_settings.h"

#include <cstdlib>
#include <cstring>

namespace hcs12 {
namespace {

// The kind decides the check in store: Flag takes 0 or 1, Unsigned a decimal integer up to
// 0xFFFFFFFF, and Voltage a decimal number from 0 to 5.5.
enum class Kind { Flag, Unsigned, Voltage };

struct Key {
    const char* name;
    Kind kind;
};

// keyAt also requires '=' right after the name, so a key can never match only the start of a
// longer name.
const Key kKeys[] = {{"FREQ_SET", Kind::Flag},  {"FREQ_VAL", Kind::Unsigned}, {"CLKSW", Kind::Flag},
                     {"FAST_PROG", Kind::Flag}, {"VOUT", Kind::Voltage},      {"FAST_PLL", Kind::Unsigned},
                     {"NOMOD_EE", Kind::Flag},  {"RST_DLY", Kind::Unsigned}};

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';' || c == ',';
}
// A value ends at the first other character, which is how entries without separators split: in
// "FREQ_SET=0FREQ_VAL=8000000" the first value is "0", ending at 'F'.
bool isValueChar(char c) {
    return (c >= '0' && c <= '9') || c == '.';
}

const Key* keyAt(const std::string& text, size_t at) {
    for (const Key& key : kKeys) {
        const size_t n = std::strlen(key.name);
        // The check at + n < text.size() makes sure the '=' is really there, so a key at the very
        // end of the text is unknown.
        if (text.compare(at, n, key.name) == 0 && at + n < text.size() && text[at + n] == '=') return &key;
    }
    return nullptr;
}

bool store(const Key& key, const std::string& value, CommunicationSettings& settings) {
    if (value.empty()) return false;
    char* end = nullptr;
    if (key.kind == Kind::Voltage) {
        const double volts = std::strtod(value.c_str(), &end);
        // A nonzero *end means characters were left over: "1.2.3" parses as 1.2 with ".3"
        // remaining, and is rejected.
        if (*end || volts < 0.0 || volts > 5.5) return false;
        settings.targetVoltage = volts;
        return true;
    }
    // Integer keys refuse any dot, so "FAST_PROG=1.0" fails instead of being read as 1.
    if (value.find('.') != std::string::npos) return false;
    const unsigned long number = std::strtoul(value.c_str(), &end, 10);
    // The bound keeps the uint32_t casts below exact: 4294967296 is rejected.
    if (*end || number > 0xFFFFFFFFul) return false;
    const std::string name = key.name;
    // Flags take only 0 or 1; for example, CLKSW=2 fails.
    if (key.kind == Kind::Flag && number > 1) return false;
    if (name == "FREQ_SET")
        settings.frequencySet = number != 0;
    else if (name == "FREQ_VAL")
        settings.frequency = uint32_t(number);
    else if (name == "CLKSW")
        settings.clockSwitch = number != 0;
    else if (name == "FAST_PROG")
        settings.fastProgramming = number != 0;
    else if (name == "FAST_PLL")
        settings.pllFrequency = uint32_t(number);
    else if (name == "NOMOD_EE")
        settings.keepEeprom = number != 0;
    else if (name == "RST_DLY")
        settings.resetDelayMs = uint32_t(number);
    return true;
}

} // namespace

bool parseCommunicationSettings(const std::string& text, CommunicationSettings& settings,
                                std::string& error) {
    // Working on a copy leaves settings untouched when an error comes after some keys have already
    // been stored.
    CommunicationSettings parsed = settings;
    size_t at = 0;
    while (at < text.size()) {
        if (isSeparator(text[at])) {
            ++at;
            continue;
        }
        const Key* key = keyAt(text, at);
        if (!key) {
            // The message quotes at most 20 characters of the text from the unknown entry on.
            error = "Invalid communication settings: unknown entry at \"" + text.substr(at, 20) + "\".";
            return false;
        }
        // This skips the name and its '='.
        at += std::strlen(key->name) + 1;
        const size_t valueStart = at;
        while (at < text.size() && isValueChar(text[at]))
            ++at;
        // "VOUT=;" gives an empty value, which store rejects.
        const std::string value = text.substr(valueStart, at - valueStart);
        if (!store(*key, value, parsed)) {
            error = std::string("Invalid communication settings: bad value \"") + value + "\" for " +
                    key->name + ".";
            return false;
        }
    }
    settings = parsed;
    return true;
}

} // namespace hcs12
