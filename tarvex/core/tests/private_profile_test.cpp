/*
 * Checks how PrivateProfile reads and writes its section and key text file. A missing file gives
 * the fallback, and writing creates the file together with its missing folder. Section and key
 * names match regardless of case. Hand-written files with CRLF line ends and other lines are read,
 * and their lines are kept when written back. defaultPath is taken from the environment.
 */
#include "tarvex/private_profile.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace tarvex;

namespace {

class PrivateProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvex-profile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // SetUp never creates the sub folder; writing has to create it.
        path_ = folder_ + "/sub/Tarvex.ini";
    }
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
    std::string contents() const {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string folder_, path_;
};

} // namespace

TEST_F(PrivateProfileTest, MissingFileGivesTheFallback) {
    PrivateProfile profile(path_);
    EXPECT_EQ(profile.getString("Settings", "NodeAddress", "none"), "none");
}

TEST_F(PrivateProfileTest, WritesSectionsAndKeysAsText) {
    PrivateProfile profile(path_);
    ASSERT_TRUE(profile.writeString("Settings", "NodeAddress", "5"));
    ASSERT_TRUE(profile.writeString("NetworkAdapters", "SelectedAdapter", "eth0, the wired one"));
    ASSERT_TRUE(profile.writeString("Settings", "MeasurementDisplayUnits", "Metric"));
    // A lower-case section and key replace the existing entry, and the stored key keeps its first
    // spelling.
    ASSERT_TRUE(profile.writeString("settings", "nodeaddress", "17"));
    // Sections are separated by a blank line, and new keys follow in the order they were written.
    EXPECT_EQ(contents(), "[Settings]\nNodeAddress=17\nMeasurementDisplayUnits=Metric\n\n[NetworkAdapters]\n"
                          "SelectedAdapter=eth0, the wired one\n");
    EXPECT_EQ(profile.getString("SETTINGS", "NodeAddress"), "17");
    EXPECT_EQ(profile.getString("NetworkAdapters", "SelectedAdapter"), "eth0, the wired one");
}

TEST_F(PrivateProfileTest, ReadsFilesWrittenByHandAndKeepsOtherLines) {
    std::system(("mkdir -p '" + folder_ + "/sub'").c_str());
    std::ofstream(path_)
        << "; kept\r\n[Settings]\r\n  Factory = 1 \r\nNodeSearchTimeout=\r\n[Other]\r\nX=y\r\n";
    PrivateProfile profile(path_);
    EXPECT_EQ(profile.getString("Settings", "Factory"), "1");
    // A key that is present with an empty value gives "", not the fallback.
    EXPECT_EQ(profile.getString("Settings", "NodeSearchTimeout", "fallback"), "");
    // A key in another section is not seen.
    EXPECT_EQ(profile.getString("Settings", "X", "absent"), "absent");
    ASSERT_TRUE(profile.writeString("Settings", "NodeAddress", "239"));
    // The file is written back with LF line ends and the spacing kept; the new key goes after the
    // last key of its section, before the next section.
    EXPECT_EQ(contents(),
              "; kept\n[Settings]\n  Factory = 1 \nNodeSearchTimeout=\nNodeAddress=239\n[Other]\nX=y\n");
}

TEST(PrivateProfilePath, EnvironmentVariablePointsElsewhere) {
    setenv("TARVEX_PROFILE", "/tmp/elsewhere.ini", 1);
    // TARVEX_PROFILE takes precedence; without it, the path is built under XDG_CONFIG_HOME.
    EXPECT_EQ(PrivateProfile::defaultPath(), "/tmp/elsewhere.ini");
    unsetenv("TARVEX_PROFILE");
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(PrivateProfile::defaultPath(), "/cfg/Tarvex/Tarvex.ini");
}
