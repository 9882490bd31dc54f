#include "outside/text_format.h"

namespace outside {

std::string fillText(const std::string& pattern, const std::vector<std::string>& arguments) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        std::size_t end = i + 1;
        while (end < pattern.size() &&
               std::string("-+ #0123456789.lh").find(pattern[end]) != std::string::npos)
            ++end;
        if (end < pattern.size() && pattern[end] == '%') {
            out += '%';
        } else if (end < pattern.size() && next < arguments.size() &&
                   std::string("sdiuxXc").find(pattern[end]) != std::string::npos) {
            out += arguments[next++];
        } else {
            out += pattern.substr(i, end + 1 - i);
        }
        i = end;
    }
    return out;
}

} // namespace outside
