/*
 * Finds "/CP:" in the joined arguments and reads a one- or two-digit port number after it.
 */
#include "frame/command_line.h"

#include <cctype>

namespace quenta {
namespace {

bool isDigit(char c) {
    // The cast avoids passing a negative char to isdigit, which is undefined behaviour.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

} // namespace

std::optional<int> portFromCommandLine(const std::vector<std::string>& arguments) {
    static const std::string option = "/CP:";
    // The arguments are searched as the one command line they came from.
    std::string line;
    for (const std::string& argument : arguments)
        line += argument + " ";
    const auto at = line.find(option);
    if (at == std::string::npos) return std::nullopt;
    const std::string rest = line.substr(at + option.size());
    if (rest.empty() || rest[0] == ' ') return std::nullopt;
    if (!isDigit(rest[0])) return 0;
    // "/CP:12" gives 12 and "/CP:123" also gives 12, because a third digit is ignored; "/CP:3x"
    // gives 3.
    if (rest.size() > 1 && isDigit(rest[1])) return (rest[0] - '0') * 10 + (rest[1] - '0');
    return rest[0] - '0';
}

} // namespace quenta
