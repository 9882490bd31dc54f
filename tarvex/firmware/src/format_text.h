#pragma once
// printf-style formatting of log lines into a std::string.
#include <string>

namespace tarvex::firmware {

std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace tarvex::firmware
