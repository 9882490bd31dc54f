#include "tarvex/data_log.h"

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

TEST(DataLog, AppendsBlocksWithDateAndHeader) {
    char pattern[] = "/tmp/tarvex-log-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/logfile.csv";
    std::ofstream(path) << "older,content\n";
    {
        DataLog log(path);
        ASSERT_EQ(log.open("Saturday, 12 December 2026", "21:00", 1), 0);
        log.writeLine("1.000,2.000");
        log.writeHeader(4);
        log.writeLine("1,2,3,4,5,6,7,8");
    }
    EXPECT_EQ(readAll(path),
              "older,content\n\n\nDate-Time: Saturday, 12 December 2026 - 21:00\n\nPosition,Velocity\n"
              "1.000,2.000\nPosition1,Velocity1,Position2,Velocity2,Position3,Velocity3,Position4,"
              "Velocity4\n1,2,3,4,5,6,7,8\n");
    DataLog unwritable(std::string(pattern) + "/missing/logfile.csv");
    EXPECT_EQ(unwritable.open("d", "t", 1), ENOENT);
    std::system(("rm -rf '" + std::string(pattern) + "'").c_str());
}
