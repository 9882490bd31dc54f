#pragma once
// The sensor's parameter codes: the layout of each get reply and each set's data, and the
// number conversions the pages use to turn them into values and back. No I/O here.
//
// Every code is one letter, sent as the first byte of a get or set frame:
//   A resolution in micrometres (decimal)        C store (SsiType 0 and 2), empty data
//   D output word (flags, error skip, data bits)  E store (SsiType 1), empty data
//   F, P eight characters of text                 J, O hexadecimal numbers
//   K advanced word (extension, mode, magnets)    L sensor type code and stroke length
//   M derived from the stroke length + a byte     N offset in counts (6 hex digits, signed)
//   Q sensor action, empty data                   S derived from U and the resolution (hex)
//   U decimal number in hundredths                V identification, firmware revision first
//   Z derived from the stroke length
#include <cstdint>
#include <optional>
#include <string>

namespace quenta {

// Flag byte of the output word (code D).
constexpr uint8_t kFlagDirection = 0x01; // set: second direction choice
constexpr uint8_t kFlagFormat = 0x02;    // set: second format choice
constexpr uint8_t kFlagThirdMode = 0x04; // shown only by the information page
constexpr uint8_t kFlagMode = 0x08;      // set: second mode choice
constexpr uint8_t kHighBitsMask = 0xC0;  // two-bit setting "0"/"2"/"4"/"8"; also the N multiplier

// The store command that ends a page's write for a sensor family; nullopt for an unknown one.
std::optional<char> storeCommandFor(int ssiType);

// ---- Conversions. Double precision; integer results are truncated toward zero. ----
//
// Values typed in decimal (0.3 mm, 0.29) are not exact in binary, so a quotient or product that
// is meant to be a whole number can land a hair below it (0.3 / 0.1 = 2.9999999999999996). Such
// results are taken as the whole number they stand for before truncating; only results within
// a relative 1e-9 of the next integer are affected. Results beyond 32 bits saturate, and a
// meaningless one (division by zero resolution, NaN) is 0.

// trunc(u / (resolutionMm * 1000) * 512), with u already in units (the U reading).
int32_t computeS(double u, double resolutionMm);
// Piecewise in the stroke length: factors 1/0.668 from 600, 2/0.668 from 300, else 4/0.668.
int32_t computeZ(double strokeMm);
// trunc(stroke * 1/0.668 + 208).
int32_t computeM(double strokeMm);
// trunc(offsetMm / resolutionMm) times 1, 2, 4 or 8 for high bits 0x00, 0x40, 0x80, 0xC0.
int32_t offsetToCounts(double offsetMm, double resolutionMm, uint8_t highBits);
double countsToMm(int32_t counts, double resolutionMm);
// 2, 4 or 8 for exactly 0x40, 0x80 or 0xC0; 1 for anything else (callers pass flags & 0xC0).
int highBitsMultiplier(uint8_t highBits);

// The trailing hexadecimal digits of `text` (either case) as a 32-bit value read as signed;
// 0 when the text does not end in a hex digit.
int32_t parseTrailingHex(const std::string& text);
// Drops leading characters while longer than `width`, prepends "0" while shorter.
std::string fitWidth(std::string text, std::size_t width);

// ---- Readings ----

// The leading decimal integer of a reply (optional sign); 0 when there is none.
long parseDecimal(const std::string& text);
// The leading hexadecimal digits of `text` (at most `maxDigits`); 0 when there are none.
uint32_t parseLeadingHex(const std::string& text, std::size_t maxDigits);

// A: the resolution in mm (the micrometre value times 0.001).
double readResolutionMm(const std::string& reply);
// U: the value (hundredths times 0.01).
double readU(const std::string& reply);
// N: the offset in counts; a reply beginning "FF" (either case) is a negative 24-bit value.
int32_t readOffsetCounts(const std::string& reply);
// N: the offset in mm at the given resolution.
double readOffsetMm(const std::string& reply, double resolutionMm);
// V: the firmware revision, the first two characters as one hexadecimal byte.
uint8_t readFirmwareRevision(const std::string& identification);

// D: positions 0-1 flag byte, 2-3 error skip count, 4-5 data bits (0x18 = 24, 0x19 = 25), all hex.
struct OutputWord {
    uint8_t flags = 0;
    uint8_t errorSkipCount = 0;
    uint8_t dataBits = 0;
};
OutputWord readOutputWord(const std::string& reply);
// "%02X%02X%02X". The error skip count is one byte: a count above 255 would shift the data
// bits out of place, so callers refuse it before they get here.
std::string formatOutputWord(uint8_t flags, uint8_t errorSkipCount, uint8_t dataBits);
// The D reply after the flag byte (what the factory page writes back unchanged).
std::string outputWordTail(const std::string& reply);
// "%02X" of the flag byte followed by the tail, fitted to 6.
std::string formatOutputWordWithTail(uint8_t flags, const std::string& tail);

// K: positions 0-1 extension (0 none, 1 parity, 2 temperature), 2-3 output mode (0 position,
// 1 differential, 2 velocity), 4-5 magnets (1 or 2); two digits each, written "%02X".
struct AdvancedWord {
    int extension = 0;
    int outputMode = 0;
    int magnets = 1;
};
AdvancedWord readAdvancedWord(const std::string& reply);
std::string formatAdvancedWord(const AdvancedWord& word);

// L: positions 0-1 the sensor type code, from 2 the stroke length in mm (decimal).
struct LengthWord {
    std::string typeCode;
    double strokeMm = 0;
};
LengthWord readLengthWord(const std::string& reply);
// The type code followed by the stroke length text padded with "0" to at least 4; not fitted.
std::string formatLengthWord(const std::string& typeCode, const std::string& strokeText);

// M: positions 0-3 derived from the stroke length, 4-5 a hex byte.
std::string formatM(double strokeMm, uint32_t byte);

// ---- Set data of the remaining codes ----

std::string formatResolution(unsigned micrometres); // A: "%08d"
std::string formatS(double u, double resolutionMm); // S: "%X" of computeS, fitted to 6
std::string formatZ(double strokeMm);               // Z: "%04X32" of computeZ, fitted to 6
std::string formatOffsetCounts(int32_t counts);     // N: "%X", fitted to 6
std::string formatOffset(double offsetMm, double resolutionMm, uint8_t highBits); // N from mm
std::string formatU(double value);                                                // U: "%06d" of value * 100
std::string formatHexNumber(uint32_t value);                                      // J, O: "%06X", fitted to 6
std::string formatText(const std::string& text);                                  // F, P: fitted to 8

} // namespace quenta
