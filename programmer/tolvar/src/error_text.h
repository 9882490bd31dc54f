#pragma once
// Tolvar's process-wide error text: a table entry followed directly by an optional detail.
#include <string>

namespace tolvar {

enum ErrorIndex {
    kNoErrors = 0,
    kInvalidModel = 1,
    kDiagnosticTest = 2,
    kCommunication = 3,
    kUsbCommunication = 4,
    kDriverNotInstalled = 5,
    kFirmwareConfiguration = 6,
    kInternal = 7
};

// Replaces the error text; indexes above 7 use 7.
void setError(int index, const std::string& detail = {});
std::string currentError();

} // namespace tolvar
