/*
 * Holds one pending error shared by all threads under one mutex. setPendingError composes the
 * title and detail, truncates them and overwrites any earlier error. takePendingError hands the
 * error out once and clears the flag.
 */
#include "pending_error.h"

#include <cstring>
#include <mutex>

#include "programmer/vexel_records.h"

namespace morvane {
namespace {

std::mutex mutex;
bool pending = false;
std::string text;

} // namespace

void setPendingError(const std::string& title, const std::string& detail) {
    std::string composed = detail.empty() ? title : title + "\r\n" + detail;
    composed.resize(std::min<size_t>(composed.size(), MOR_ERROR_TEXT_SIZE - 1));
    std::lock_guard<std::mutex> lock(mutex);
    text = std::move(composed);
    pending = true;
}

int takePendingError(char* out) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!pending) return 0;
    pending = false;
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size() + 1);
}

} // namespace morvane
