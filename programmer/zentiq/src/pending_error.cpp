/*
 * Holds one error text behind a mutex; set overwrites any text still pending, and take hands it
 * out once.
 */
#include "pending_error.h"

namespace zentiq {

void PendingError::set(const std::string& title, const std::string& detail) {
    std::lock_guard<std::mutex> guard(mutex_);
    text_ = detail.empty() ? title : title + "\r\n" + detail;
    pending_ = true;
}

bool PendingError::take(std::string& text) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!pending_) return false;
    pending_ = false;
    text = std::move(text_);
    // The moved-from string is cleared, so the stored text does not depend on what the move left
    // behind.
    text_.clear();
    return true;
}

void PendingError::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    pending_ = false;
    text_.clear();
}

} // namespace zentiq
