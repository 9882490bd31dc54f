#pragma once
// Keeps exceptions of the thread and memory facilities from crossing the library boundary.
#include <cstdint>

#include "session.h"
#include "texts.h"

namespace zentiq {

template <typename Body> int32_t guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        Session::instance().error.set(text::kCriticalThreadError);
        return 0;
    }
}

} // namespace zentiq
