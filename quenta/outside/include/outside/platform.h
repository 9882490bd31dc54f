#pragma once
// Number parsing for texts that the user types, independent of the process locale.
#include <string>

namespace outside {

class Platform {
  public:
    static Platform& instance();

    // A decimal number as a technician types it: optional sign, digits, a comma or a
    // point as decimal separator, optional exponent; spaces around it are ignored.
    // Like the C library's atof, reading stops at the first character that does not
    // fit ("12,5 mm" is 12.5) and a text without a number is 0.0; so is a number
    // beyond the range of a double.
    double intlAtof(const std::string& text) const;

    // Hexadecimal text: optional sign and "0x", digits in either case; reading stops at
    // the first other character; a text without digits is 0. Longer numbers keep their
    // last eight digits, as a 32-bit pattern.
    int hexToInt(const std::string& text) const;

  private:
    Platform() = default;
};

} // namespace outside
