/*
 * Tests copyBounded: a long source is cut to the field size minus one and terminated, a null
 * source gives an empty field, and an explicit size limits how far an unterminated source is read.
 */
#include "bounded_text.h"

#include <gtest/gtest.h>

#include <string>

using zentiq::copyBounded;

TEST(BoundedText, CutsLongTextAndAlwaysTerminates) {
    char field[6];
    // The field is filled with 'x' first, so a missing terminator would show up in the
    // comparisons.
    std::memset(field, 'x', sizeof field);
    copyBounded(field, "MC9S12NE64");
    EXPECT_STREQ(field, "MC9S1");
    copyBounded(field, "HC08");
    EXPECT_STREQ(field, "HC08");
    copyBounded(field, nullptr);
    EXPECT_STREQ(field, "");
}

TEST(BoundedText, ReadsNoFurtherThanTheFieldFromAnUnterminatedSource) {
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    char field[4];
    copyBounded(field, sizeof field, unterminated);
    EXPECT_EQ(std::string(field), "abc");
}
