#pragma once
// Filling the texts of the language modules with values.
#include <string>
#include <vector>

namespace outside {

// Fills the printf-style conversions of a translated text with the given arguments, in order.
// The text comes from a language file, so it is never handed to printf itself: any conversion
// takes the next argument as text, and conversions without an argument stay as they are;
// "%%" is a percent sign.
std::string fillText(const std::string& pattern, const std::vector<std::string>& arguments);

// printf into a std::string, for Quenta's own fixed formats ("%01.03f", "RX: %s" ...).
std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace outside
