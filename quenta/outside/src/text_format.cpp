/*
 * Offers two ways to fill printf-style text. fillText puts already formatted strings in place of
 * each conversion, in order. printed formats real arguments with vsnprintf into a std::string.
 */
#include "outside/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace outside {

// Skips flags, widths and length letters after %. A %% gives one %. The conversions s, d, i, u, x,
// X and c each take the next argument whole. Anything else, or a conversion with no argument left,
// is copied unchanged. For example, "%-5d of %s" with {"3"} gives "3 of %s".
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

std::string printed(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // The first call only measures the length. A va_list can be walked only once, so the copy made
    // by va_copy feeds the second call. That call is given size + 1 because vsnprintf writes a
    // terminator, and std::string already reserves room for one past its data.
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    return out;
}

} // namespace outside
