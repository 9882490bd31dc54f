/*
 * Keeps one process-wide error string. setError joins a table entry and a detail with no separator
 * between them, then cuts the result to TOLVAR_ERROR_TEXT_SIZE - 1 bytes so that a copy with its
 * NUL fits a buffer of that size. It stores the result under the mutex, and currentError returns a
 * copy under the same lock.
 */
#include "error_text.h"

#include <mutex>

#include "programmer/vexel_records.h"

namespace tolvar {
namespace {

const char* const kTexts[] = {
    "No errors.",
    "Invalid instrument model.",
    "Error detected during the execution of the diagnostic test. ",
    "Communication error. Make sure that the USB cable is connected to the instrument and retry. ",
    "USB communication error. Make sure that the USB cable is connected to the instrument and retry. If the "
    "trouble persists, contact our technical support.",
    "USB driver was not correctly installed or the USB driver is already used by another application.",
    "Instrument configuration error during the firmware updating.\n",
    "Internal error. Contact our technical support.",
};

std::mutex mutex;
std::string text;

} // namespace

void setError(int index, const std::string& detail) {
    // Negative indexes also fall back to the internal-error entry.
    const int entry = index < 0 || index > kInternal ? kInternal : index;
    std::string composed = std::string(kTexts[entry]) + detail;
    composed.resize(std::min<size_t>(composed.size(), TOLVAR_ERROR_TEXT_SIZE - 1));
    std::lock_guard<std::mutex> lock(mutex);
    text = std::move(composed);
}

std::string currentError() {
    std::lock_guard<std::mutex> lock(mutex);
    return text;
}

} // namespace tolvar
