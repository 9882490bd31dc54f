/*
 * Checks fillText, which fills a translated pattern's text conversions with the given strings in
 * order, and printed, which formats like printf into a std::string.
 */
#include "outside/text_format.h"

#include <gtest/gtest.h>

using outside::fillText;
using outside::printed;

TEST(TextFormat, TranslatedTextsTakeTheirArgumentsAsTextAndNeverAsPrintfConversions) {
    const struct {
        const char* pattern;
        std::vector<std::string> arguments;
        const char* filled;
    } cases[] = {
        {"Port COM%d opened", {"4"}, "Port COM4 opened"},
        {"%s: %02X of %s", {"A", "1F", "B"}, "A: 1F of B"},
        {"100%% done", {}, "100% done"},
        {"%s and %s", {"one"}, "one and %s"}, // a conversion without its argument stays as it is
        {"%n%p%f", {"x"}, "%n%p%f"},          // nothing but text conversions are filled
        {"ends in %", {"x"}, "ends in %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fillText(c.pattern, c.arguments), c.filled) << c.pattern;
}

TEST(TextFormat, PrintedKeepsTheWholeText) {
    // The printf flags apply as usual: 2.5 with %01.03f gives 2.500.
    EXPECT_EQ(printed("%01.03f mm", 2.5), "2.500 mm");
    const std::string line(1000, 'x');
    // A 1000-character argument shows the result is not cut to a fixed length.
    EXPECT_EQ(printed("RX: %s", line.c_str()), "RX: " + line);
    EXPECT_EQ(printed("%s", ""), "");
}
