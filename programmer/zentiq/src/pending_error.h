#pragma once
// Zentiq's one pending error text: the title and, when there is a detail, CR LF and the detail.
#include <mutex>
#include <string>

namespace zentiq {

class PendingError {
  public:
    void set(const std::string& title, const std::string& detail = std::string());
    // Moves the pending text out; false when none is pending.
    bool take(std::string& text);
    void clear();

  private:
    std::mutex mutex_;
    bool pending_ = false;
    std::string text_;
};

} // namespace zentiq
