#pragma once
// The program's rules for turning sensor values into text and text into numbers.
#include <cstdint>
#include <string>

namespace tarvex {

// Optional leading blanks and sign, then decimal digits; the first other character ends the
// number and no digits give 0 (the profile's and the input boxes' numbers).
int parseLenientInt(const std::string& text);

// Strict integer text (blanks around allowed), as the "Update Time:" field takes it.
bool parseStrictInt(const std::string& text, int* value);

// "/F:" anywhere in the command line turns factory mode on (case-sensitive).
bool hasFactoryOption(const std::string& commandLine);

// printf-style formatting into a std::string.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// Manufacture date stored as decimal YYYYMMDD, shown month/day/year ("12/31/2006").
std::string formatManufactureDate(std::int32_t yyyymmdd);

// Position and velocity factor: 1.0 for Metric, 0.03937 for English.
constexpr double kInchesPerMillimetre = 0.03937;
inline double unitFactor(bool english) {
    return english ? kInchesPerMillimetre : 1.0;
}

// Raw micrometres (positions) or micrometres per second (velocities) in the display unit.
inline double toDisplayUnit(std::int32_t raw, bool english) {
    return raw * 0.001 * unitFactor(english);
}

// Text of a parameter-list value read at `step` (15 to 28): firmware version, date, voltages ...
std::string formatParameterValue(int step, std::int32_t value);

// Texts of the system carry "\r" (and "\r\n") for line breaks; on screen they are "\n".
std::string toScreenText(const std::string& text);

// Meaning of an SDO abort code or library result, "" when unknown.
std::string transferResultMeaning(std::int32_t result);
// "SDO abort code 0x06090030: value range exceeded" and the like, for outcome messages.
std::string transferResultDetail(std::int32_t result);

} // namespace tarvex
