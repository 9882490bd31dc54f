/*
 * Checks the step-code functions against a separately written copy of the table and the status
 * mapping, including ids just outside each end of the table and result codes outside 1–7.
 */
#include "step_codes.h"

#include <gtest/gtest.h>

using namespace zentiq;

TEST(StepCodes, TranslatesEveryDriverStepId) {
    const int32_t expected[] = {0, 10, 1, 2, 3, 4, 11, 5, 6, 7, 12, 12, 12, 12, 12, 9, 8, 13, 12};
    for (int32_t id = 0; id < 19; ++id) {
        // No table entry holds -5, so it works as a sentinel that shows whether the output was
        // written.
        int32_t code = -5;
        ASSERT_TRUE(stepCodeForStepId(id, code)) << id;
        EXPECT_EQ(code, expected[id]) << "step id " << id;
        EXPECT_EQ(stepCodeOrNotSupported(id), expected[id]);
    }
}

TEST(StepCodes, UnknownIdsAreNotSupportedAndLeaveTheOutputAlone) {
    // -1 and 19 are the first ids outside each end of the 19-entry table.
    for (int32_t id : {-1, 19, 1000}) {
        int32_t code = -5;
        EXPECT_FALSE(stepCodeForStepId(id, code));
        // stepCodeForStepId must leave the output untouched on failure, because
        // stepCodeOrNotSupported relies on that.
        EXPECT_EQ(code, -5);
        EXPECT_EQ(stepCodeOrNotSupported(id), kStepNotSupported);
    }
}

TEST(StepCodes, ResultCodesBecomeStatusCodes) {
    const int32_t statusOf[][2] = {{0, 0}, {1, 4},  {2, 5}, {3, 6}, {4, 7},
                                   {5, 8}, {6, 10}, {7, 9}, {8, 0}, {-1, 0}};
    for (const auto& pair : statusOf)
        EXPECT_EQ(statusCodeForResultCode(pair[0]), pair[1]) << pair[0];
}
