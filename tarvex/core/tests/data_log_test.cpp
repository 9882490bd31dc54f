/*
 * Tests DataLog. The header for n channels has a Position and a Velocity column per channel,
 * matching the width of the data lines. open appends a dated block, adding the header only when
 * the file is missing or empty, and returns ENOENT for a path in a missing directory. All files
 * live in a fresh temporary directory that is removed at the end.
 */
#include "tarvex/data_log.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace tarvex;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Columns are commas plus one, so a line without commas has one field.
int fieldCount(const std::string& line) {
    return static_cast<int>(std::count(line.begin(), line.end(), ',')) + 1;
}

} // namespace

TEST(DataLog, HeaderNamesExactlyTheColumnsOfTheDataLines) {
    EXPECT_EQ(DataLog::header(1), "Position,Velocity");
    EXPECT_EQ(DataLog::header(4),
              "Position1,Velocity1,Position2,Velocity2,Position3,Velocity3,Position4,Velocity4");
    EXPECT_EQ(fieldCount(DataLog::header(1)), 2);
    EXPECT_EQ(fieldCount(DataLog::header(4)), 8);
}

TEST(DataLog, AppendsDatedBlocksAndTheHeaderOnlyIntoAnEmptyFile) {
    char pattern[] = "/tmp/tarvex-log-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/logfile.csv";
    const std::string block = "\n\nDate-Time: Saturday, 12 December 2026 - 21:00\n\n";
    const struct {
        const char* before; // nullptr: no file yet
        std::string after;
    } cases[] = {
        {nullptr, block + "Position,Velocity\n1.000,2.000\n"},
        {"", block + "Position,Velocity\n1.000,2.000\n"},
        {"older,content\n", "older,content\n" + block + "1.000,2.000\n"},
    };
    for (const auto& c : cases) {
        // Each case starts from the state its before field describes.
        std::remove(path.c_str());
        if (c.before) std::ofstream(path) << c.before;
        {
            DataLog log(path);
            ASSERT_EQ(log.open("Saturday, 12 December 2026", "21:00", 1), 0);
            log.writeLine("1.000,2.000");
        }
        EXPECT_EQ(readAll(path), c.after) << (c.before ? c.before : "(no file)");
    }
    DataLog unwritable(std::string(pattern) + "/missing/logfile.csv");
    EXPECT_EQ(unwritable.open("d", "t", 1), ENOENT);
    std::system(("rm -rf '" + std::string(pattern) + "'").c_str());
}
