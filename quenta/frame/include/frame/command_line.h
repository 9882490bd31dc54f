#pragma once
// Quenta's command line: "/CP:" followed by the port to open, e.g. "/CP:3" or "/CP:12".
#include <optional>
#include <string>
#include <vector>

namespace quenta {

// The port that "/CP:" selects: the character after it, or the two characters when the second is
// also a digit, read as a decimal number; a leading non-digit gives port 0. None without the
// option (or with nothing after it).
std::optional<int> portFromCommandLine(const std::vector<std::string>& arguments);

} // namespace quenta
