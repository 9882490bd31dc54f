#pragma once
// Values of the node service's datatypes, from and to the text a technician types and reads.
#include <cstdint>
#include <string>
#include <vector>

namespace kelvarn_cli {

// The bytes to hand to plSdoWrite for `text` as datatype `datatype` (an index of the datatype table).
// Integers take decimal or 0x-hex; "ip" a.b.c.d; "mac" six hex bytes with - or :; "os" and "d"
// hex bytes; the string types the text itself. On failure returns false with the reason in `error`.
bool encodeValue(int datatype, const std::string& text, std::vector<std::uint8_t>& bytes, std::string& error);

// Text of `length` bytes read as datatype `datatype`.
std::string formatValue(int datatype, const std::uint8_t* data, int length);

// A number's value (decimal or 0x-hex, optionally negative); false when the text is not one.
bool parseInteger(const std::string& text, long long& value);

} // namespace kelvarn_cli
