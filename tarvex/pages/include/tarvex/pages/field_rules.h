#pragma once
// How the factory pages read the texts of their fields and turn numbers into object values. Every
// reader is strict: blanks around the text are allowed, anything else that is not part of the
// number makes the text unreadable (nullopt), so a typing slip is refused instead of written.
#include <cstdint>
#include <optional>
#include <string>

#include "tarvex/text_rules.h"

namespace tarvex {

// Messages shared by every factory page.
inline constexpr const char* kWriteSuccessful = "Write was successful";
inline constexpr const char* kConnectionError = "An Error has occured, please check the connection.";
inline constexpr const char* kEntryRequired = "Entry Required";
inline constexpr const char* kSelectionRequired = "Selection Required";
inline constexpr const char* kErrorCaption = "Error";

// Why a page's fields cannot be written: the message to show (empty: the user chose to stop and
// nothing is shown), its caption, and the field to put the cursor in (a page's own field number).
struct Refusal {
    int field = -1;
    std::string message;
    std::string caption = kErrorCaption;
};

// A value computed from a page's fields, or the first reason it could not be.
template <class T> struct Checked {
    std::optional<T> value;
    Refusal refusal;

    Checked(T v) : value(std::move(v)) {}
    Checked(Refusal r) : refusal(std::move(r)) {}
    bool ok() const { return value.has_value(); }
};

// Empty or only blanks.
bool isBlank(const std::string& text);

// Decimal whole number: optional sign, then 1 to 18 digits.
std::optional<std::int64_t> parseWholeNumber(const std::string& text);

// Decimal number with an optional sign and fraction ("2830", "8.97", ".5"); no exponent.
std::optional<double> parseDecimal(const std::string& text);

// Hexadecimal digits only (either case, no "0x"), at most FFFFFFFF.
std::optional<std::uint32_t> parseHexField(const std::string& text);

// A whole number that fits the object: unsigned 32-bit, or signed 32-bit when `isSigned`.
// Returned as the object's raw value (negative numbers as their two's complement).
std::optional<std::uint32_t> parseObjectNumber(const std::string& text, bool isSigned = false);

// The refusal for a field whose text is not a number that fits its object.
Refusal notAWholeNumber(int field, const std::string& label, bool isSigned = false);

// Truncation toward zero that is not fooled by binary fractions: 2830.01 × 100 is 283001,
// not 283000 (the product is 283000.99999999997 in floating point).
std::int64_t truncateTowardZero(double value);

// A value read from the sensor and the text its field showed for it. While the field still holds
// that text, the read value is written back as it was: text and back is not always the identity
// (0x2116 = 116 shows "2.49", and 2.49 V is 118).
struct ShownValue {
    std::string text;
    std::uint32_t raw = 0;
};
std::uint32_t valueToWrite(const std::optional<ShownValue>& shown, const std::string& text,
                           std::uint32_t computed);

} // namespace tarvex
