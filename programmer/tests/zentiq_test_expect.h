#pragma once
// Assertions over Zentiq's status reports.
#include <gtest/gtest.h>

#include "zentiq_test_support.h"

namespace zentiq_test {

// The instrument's run has ended with "No Errors"; otherwise says what it reported.
inline ::testing::AssertionResult ranWithoutErrors(int32_t logicalId) {
    const ZEN_Status status = waitForResult(logicalId);
    if (status.code == ZEN_STATUS_NO_ERRORS && std::string(status.text) == "No Errors")
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "instrument " << logicalId << " reported " << status.code << " \"" << status.text << "\"";
}

} // namespace zentiq_test
