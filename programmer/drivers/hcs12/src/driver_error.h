#pragma once
// The driver's last error text, one per calling thread: workers that program side by side each
// read their own.
#include <string>

namespace hcs12 {

void setError(const std::string& text);
const std::string& lastError();

} // namespace hcs12
