/*
 * Keeps the last error text per thread, cut to fit MOR_ERROR_TEXT_SIZE with its terminating null.
 */
#include "driver_error.h"

#include "programmer/vexel_records.h"

namespace hcs12 {
namespace {

thread_local std::string error;

} // namespace

void setError(const std::string& text) {
    error = text.substr(0, MOR_ERROR_TEXT_SIZE - 1);
}
const std::string& lastError() {
    return error;
}

} // namespace hcs12
