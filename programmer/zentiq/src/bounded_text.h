#pragma once
// Copies text into fixed-size fields: always NUL-terminated, cut when too long.
#include <cstddef>
#include <cstring>

namespace zentiq {

inline void copyBounded(char* destination, std::size_t size, const char* source) {
    if (size == 0) return;
    std::size_t length = source ? strnlen(source, size - 1) : 0;
    std::memcpy(destination, source ? source : "", length);
    destination[length] = '\0';
}

template <std::size_t N> void copyBounded(char (&destination)[N], const char* source) {
    copyBounded(destination, N, source);
}

} // namespace zentiq
