/*
 * Tests RegistryConfig, which keeps registry-style keys as sections of an INI text file.
 * setStorage selects a key, opening only existing ones unless asked to create. getValue reads text
 * or numbers with a default, and setValue writes back while keeping the rest of the file. Key
 * matching ignores case and doubled, missing or extra backslashes. Numbers may be decimal or
 * hexadecimal, and malformed ones give the default. The store's location comes from environment
 * variables, which a scoped helper sets and restores.
 */
#include "outside/registry_config.h"
#include "outside/store_location.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "temp_folder.h"

using outside::RegistryConfig;

namespace {

// Key paths as they appear in the store's section headers, each with a leading backslash.
const char* const kBounds = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta\\Firmware Rev Bounds";
const char* const kHelp = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta\\Help Files";
const char* const kQuenta = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta";

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    // Saves any previous value, then sets the variable, or removes it when value is null. name_ is
    // kept only as a pointer, so the name must outlive the object; the tests pass literals.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

// A section with no values still counts as an existing key. A key absent from the file fails with
// 0, and later reads give the defaults. A missing file, an empty path (even with CreateIfMissing)
// and a folder path all fail.
TEST(RegistryConfig, SelectsOnlyKeysThatExistEvenWhenEmpty) {
    TempFolder folder;
    const auto file =
        folder.write("registry.ini", "[\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta\\Help Files]\n");
    RegistryConfig registry(file);
    EXPECT_EQ(registry.setStorage(kHelp, RegistryConfig::OpenExisting), 1);
    EXPECT_EQ(registry.getValue("Lang1", ""), "");
    EXPECT_EQ(registry.setStorage(kBounds, RegistryConfig::OpenExisting), 0);
    EXPECT_EQ(registry.getValue("Type0Low", 7), 7);

    RegistryConfig missingFile(folder.file("absent.ini"));
    EXPECT_EQ(missingFile.setStorage(kHelp, 0), 0);
    RegistryConfig noStore{std::string()};
    EXPECT_EQ(noStore.setStorage(kHelp, RegistryConfig::CreateIfMissing), 0);
    RegistryConfig folderAsStore(folder.path());
    EXPECT_EQ(folderAsStore.setStorage(kHelp, 0), 0);
}

// Section and value names match regardless of case. Spaces around = are trimmed, CRLF is accepted,
// and lines starting with ; are comments.
TEST(RegistryConfig, ReadsTextAndNumbersWhateverTheCaseAndSeparators) {
    TempFolder folder;
    const auto file =
        folder.write("registry.ini", "; firmware bounds per sensor family\r\n"
                                     "[hkey_local_machine\\software\\norvik\\quenta\\FIRMWARE REV BOUNDS]\r\n"
                                     "Type0Low = 16\r\n"
                                     "type0high=0x1f\r\n"
                                     "Type1Low=0XFFFFFFFF\r\n"
                                     "\n"
                                     "[\\\\HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Norvik\\\\Quenta]\n"
                                     "Path=/opt/quenta/\n"
                                     "Quoted=\"  padded  \"\n");
    RegistryConfig registry(file);
    ASSERT_EQ(registry.setStorage(kBounds, 0), 1);
    EXPECT_EQ(registry.getValue("Type0Low", 0), 16);
    // 0x1f is read as hexadecimal 31, and 0XFFFFFFFF fits in 32 bits and reads as -1.
    EXPECT_EQ(registry.getValue("Type0High", 0), 31);
    EXPECT_EQ(registry.getValue("Type1Low", 0), -1);
    EXPECT_EQ(registry.getValue("Type2High", 0), 0);
    // A numeric value can also be read as its raw text.
    EXPECT_EQ(registry.getValue("Type0Low", ""), "16");

    // The header's doubled backslashes and this request's missing leading and extra trailing
    // backslash still select the same key.
    ASSERT_EQ(registry.setStorage("HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta\\", 0), 1);
    EXPECT_EQ(registry.getValue("Path", ""), "/opt/quenta/");
    // Quotes keep a value's leading and trailing spaces, and the quotes themselves are not part of
    // the text read.
    EXPECT_EQ(registry.getValue("Quoted", ""), "  padded  ");
    // Values of a sub-key do not leak into its parent.
    EXPECT_EQ(registry.getValue("Type0Low", 5), 5);
}

// Lines with no =, an empty name, an unterminated header or non-text bytes do not stop parsing,
// since Negative after them is still read. Letters, trailing junk, a bare 0x, an empty value and
// numbers too wide for 32 bits all give the default. 0x123456789 has nine digits, unlike
// 0XFFFFFFFF, which reads as -1.
TEST(RegistryConfig, MalformedValuesGiveTheDefault) {
    TempFolder folder;
    const auto file =
        folder.write("registry.ini", "garbage line without equals\n"
                                     "[\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta\\Firmware Rev Bounds]\n"
                                     "Type0Low=abc\n"
                                     "Type0High=12x\n"
                                     "Type1Low=99999999999\n"
                                     "Type1High=0x\n"
                                     "Type2Low=0x123456789\n"
                                     "Type2High=\n"
                                     "=5\n"
                                     "[unterminated\n"
                                     "\x01\xff\xfe binary=\x80\n"
                                     "Negative=-3\n");
    RegistryConfig registry(file);
    ASSERT_EQ(registry.setStorage(kBounds, 0), 1);
    for (const char* name : {"Type0Low", "Type0High", "Type1Low", "Type1High", "Type2Low", "Type2High"})
        EXPECT_EQ(registry.getValue(name, 42), 42) << name;
    EXPECT_EQ(registry.getValue("Negative", 0), -3);
}

// The loop stops at the first key that does not exist, so Package3, after the missing Package2, is
// never read.
TEST(RegistryConfig, PackageKeysEndAtTheFirstMissingOne) {
    TempFolder folder;
    const auto file = folder.write(
        "registry.ini", "[\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta\\Package Parameters\\Package0]\n"
                        "Name=Rod\nSEDistance=30.5\nInactiveZone=63.5\n"
                        "[\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta\\Package Parameters\\Package1]\n"
                        "Name=Profile\n"
                        "[\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta\\Package Parameters\\Package3]\n"
                        "Name=Unreachable\n");
    std::vector<std::string> names;
    for (int n = 0; n < 100; ++n) {
        RegistryConfig registry(file);
        if (registry.setStorage(kQuenta + std::string("\\Package Parameters\\Package") + std::to_string(n),
                                0) != 1)
            break;
        names.push_back(registry.getValue("Name", ""));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Rod", "Profile"}));
}

TEST(RegistryConfig, WritesValuesBackKeepingTheRestOfTheFile) {
    TempFolder folder;
    const auto file = folder.write("registry.ini", "; keep this comment\n"
                                                   "[Setup]\n"
                                                   "Language=1\n"
                                                   "\n"
                                                   "[Other]\n"
                                                   "X=1\n");
    RegistryConfig writer(file);
    ASSERT_EQ(writer.setStorage("Setup", 0), 1);
    // setValue returns 1 and writes the file at once. An existing name is replaced in place. A new
    // name goes after the section's last value, before the blank line. A value with outer spaces
    // is saved in quotes, as the expected text shows.
    EXPECT_EQ(writer.setValue("Language", 2), 1);
    EXPECT_EQ(writer.setValue("COMPort", 12), 1);
    EXPECT_EQ(writer.setValue("Note", " spaced "), 1);
    EXPECT_EQ(writer.getValue("COMPort", 0), 12);

    EXPECT_EQ(TempFolder::read(file), "; keep this comment\n"
                                      "[Setup]\n"
                                      "Language=2\n"
                                      "COMPort=12\n"
                                      "Note=\" spaced \"\n"
                                      "\n"
                                      "[Other]\n"
                                      "X=1\n");
    // A second object reads what was written, matching key and names regardless of case.
    RegistryConfig reader(file);
    ASSERT_EQ(reader.setStorage("setup", 0), 1);
    EXPECT_EQ(reader.getValue("language", 0), 2);
    EXPECT_EQ(reader.getValue("Note", ""), " spaced ");

    // Writes are refused with 0 for a name containing = or an empty name, a value containing a
    // newline, or when no key is selected. None of these could be stored as one name=value line.
    EXPECT_EQ(writer.setValue("Bad=Name", 1), 0);
    EXPECT_EQ(writer.setValue("Line", "two\nlines"), 0);
    EXPECT_EQ(writer.setValue("", 1), 0);
    RegistryConfig unselected(file);
    EXPECT_EQ(unselected.setValue("Language", 4), 0);
}

TEST(RegistryConfig, CreatesKeysFoldersAndFilesOnRequest) {
    TempFolder folder;
    const auto file = folder.file("deeper/still/registry.ini");
    RegistryConfig registry(file);
    EXPECT_EQ(registry.setStorage(kBounds, RegistryConfig::OpenExisting), 0);
    // OpenExisting on the absent store fails, while CreateIfMissing makes the folders
    // deeper/still, the file and the section.
    ASSERT_EQ(registry.setStorage(kBounds, RegistryConfig::CreateIfMissing), 1);
    EXPECT_EQ(registry.setValue("Type2Low", 0x20), 1);

    RegistryConfig reader(file);
    ASSERT_EQ(reader.setStorage(kBounds, RegistryConfig::OpenExisting), 1);
    EXPECT_EQ(reader.getValue("Type2Low", 0), 0x20);

    // A store reached through a link keeps the link.
    const auto linked = folder.file("linked.ini");
    // Writing through the link replaces the file it points to, and the link itself stays a link.
    ASSERT_EQ(::symlink(file.c_str(), linked.c_str()), 0);
    RegistryConfig throughLink(linked);
    ASSERT_EQ(throughLink.setStorage(kBounds, 0), 1);
    EXPECT_EQ(throughLink.setValue("Type2High", 0x2F), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(linked));
    EXPECT_NE(TempFolder::read(file).find("Type2High=47"), std::string::npos);

    // A regular file where a folder should be: the write fails, reported as 0.
    folder.write("plain", "");
    RegistryConfig blocked(folder.file("plain/registry.ini"));
    // The folder path runs through a plain file, so no folder can be created and setStorage
    // reports 0.
    EXPECT_EQ(blocked.setStorage(kBounds, RegistryConfig::CreateIfMissing), 0);
}

// QUENTA_REGISTRY_FILE names the store directly. Otherwise XDG_CONFIG_HOME, then HOME/.config, is
// used with quenta/registry.ini, or quenta.ini for the profile. A default-constructed
// RegistryConfig reads the store that registryFilePath() names.
TEST(RegistryConfig, StoreLocationIsASetting) {
    TempFolder folder;
    {
        ScopedEnv store("QUENTA_REGISTRY_FILE", folder.file("chosen.ini").c_str());
        EXPECT_EQ(outside::registryFilePath(), folder.file("chosen.ini"));
        folder.write("chosen.ini", "[\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta]\nPath=/x/\n");
        RegistryConfig registry;
        ASSERT_EQ(registry.setStorage(kQuenta, 0), 1);
        EXPECT_EQ(registry.getValue("Path", ""), "/x/");
    }
    // Both override variables are removed for the rest of the test so the fallbacks are reached.
    ScopedEnv noStore("QUENTA_REGISTRY_FILE", nullptr);
    ScopedEnv noProfile("QUENTA_PROFILE_FILE", nullptr);
    {
        ScopedEnv config("XDG_CONFIG_HOME", folder.path().c_str());
        EXPECT_EQ(outside::registryFilePath(), folder.file("quenta/registry.ini"));
        EXPECT_EQ(outside::profileFilePath(), folder.file("quenta/quenta.ini"));
    }
    ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", "/home/tech");
    EXPECT_EQ(outside::registryFilePath(), "/home/tech/.config/quenta/registry.ini");
}

TEST(RegistryConfig, ExampleStoreHoldsEveryKeyQuentaReads) {
    // QUENTA_EXAMPLE_REGISTRY names the example store. It must hold every key the program reads,
    // including Package1's SEDistance, which is kept as text.
    RegistryConfig registry(QUENTA_EXAMPLE_REGISTRY);
    ASSERT_EQ(registry.setStorage(kQuenta, 0), 1);
    EXPECT_FALSE(registry.getValue("Path", "").empty());
    ASSERT_EQ(registry.setStorage(kHelp, 0), 1);
    EXPECT_EQ(registry.getValue("Lang2", ""), "help/quenta_help_2.html");
    ASSERT_EQ(registry.setStorage(kBounds, 0), 1);
    // The expected bounds per family are 0x10–0x1F, 0x20–0x2F and 0x30–0x3F.
    const int expected[3][2] = {{0x10, 0x1F}, {0x20, 0x2F}, {0x30, 0x3F}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(registry.getValue("Type" + std::to_string(i) + "Low", -1), expected[i][0]);
        EXPECT_EQ(registry.getValue("Type" + std::to_string(i) + "High", -1), expected[i][1]);
    }
    ASSERT_EQ(registry.setStorage(kQuenta + std::string("\\Package Parameters\\Package1"), 0), 1);
    EXPECT_EQ(registry.getValue("SEDistance", ""), "25.0");
}
