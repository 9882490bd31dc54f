#pragma once
// Morvane's pending error: a title and, when there is a detail, CR LF and the detail.
#include <string>

namespace morvane {

void setPendingError(const std::string& title, const std::string& detail = {});
// Copies the pending error into `text` and clears it; returns its length + 1, or 0 when none.
int takePendingError(char* text);

} // namespace morvane
