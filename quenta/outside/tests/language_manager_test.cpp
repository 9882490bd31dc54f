/*
 * Tests the LanguageManager singleton. The shipped modules must hold text for every string number
 * the program uses, and must match one another in numbers and printf conversions. Loading falls
 * back to English for missing or mismatched strings, and a failed load keeps the current language.
 * Help files open through a replaceable document opener. TearDown clears the singleton's state so
 * it does not carry into the next test.
 */
#include "outside/language_manager.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "temp_folder.h"

using outside::LanguageManager;

namespace {

// Every string number that Quenta's link, pages, dialogs, menu and frame use.
std::set<int> numbersQuentaUses() {
    // Builds the set from the ranges 100–198 and 200–219 plus eight single numbers. A string
    // number newly used by the program has to be added here to be guarded.
    std::set<int> numbers;
    for (int n = 100; n <= 198; ++n)
        numbers.insert(n);
    for (int n = 200; n <= 219; ++n)
        numbers.insert(n);
    for (int n : {228, 235, 238, 239, 240, 241, 242, 243})
        numbers.insert(n);
    return numbers;
}

// Module files are languages/quenta_<code>.lang under the install folder. The code is a bit flag,
// as getAvailLanguages returning English | German and 1 | 2 | 4 shows.
std::string shippedModule(int code) {
    return std::string(QUENTA_INSTALL_DIR) + "/languages/quenta_" + std::to_string(code) + ".lang";
}

class LanguageManagerTest : public ::testing::Test {
  protected:
    void TearDown() override {
        LanguageManager::instance().shutDown();
        LanguageManager::instance().setDocumentOpener({});
    }
    LanguageManager& manager = LanguageManager::instance();
};

} // namespace

TEST_F(LanguageManagerTest, ShippedModulesGiveEveryNumberQuentaUses) {
    ASSERT_EQ(manager.init(QUENTA_INSTALL_DIR, "Quenta"), 1);
    EXPECT_EQ(manager.getAvailLanguages(), LanguageManager::English | LanguageManager::German);
    for (const int code : {LanguageManager::English, LanguageManager::German}) {
        // own holds only the module's own entries. That way, a number missing from German is
        // caught even though getString would fall back to English.
        std::map<int, std::string> own;
        ASSERT_TRUE(outside::readLanguageModule(shippedModule(code), own));
        ASSERT_EQ(manager.loadLanguage(code), 1) << code;
        for (const int number : numbersQuentaUses()) {
            EXPECT_TRUE(own.count(number)) << "language " << code << " lacks its own text " << number;
            EXPECT_FALSE(manager.getString(number).empty()) << "language " << code << " string " << number;
        }
    }
    // Texts that the dialog templates fix.
    ASSERT_EQ(manager.loadLanguage(LanguageManager::English), 1);
    // Exact English wording that other code depends on. For example, the dialog tests expect 185
    // as the offset dialog's caption.
    const std::map<int, std::string> captions = {{107, "Select Communications Port"},
                                                 {122, "Data Format"},
                                                 {140, "Resolution"},
                                                 {141, "mm"},
                                                 {180, "Apply Changes"},
                                                 {185, "Calculate Offset"},
                                                 {190, "Save To Disk"},
                                                 {228, "Enter Password"},
                                                 {241, "OK"},
                                                 {120, "Cancel"},
                                                 {157, "Normal Position Output"},
                                                 {176, "Error Skip Count"}};
    for (const auto& [number, text] : captions)
        EXPECT_EQ(manager.getString(number), text) << number;
    EXPECT_EQ(manager.getString(101), "Unable to open %s. Error = %d");
}

TEST_F(LanguageManagerTest, ShippedModulesCoverTheSameNumbersWithTheSameConversions) {
    std::map<int, std::string> english, german;
    ASSERT_TRUE(outside::readLanguageModule(shippedModule(1), english));
    ASSERT_TRUE(outside::readLanguageModule(shippedModule(2), german));
    ASSERT_FALSE(english.empty());
    for (const auto& [number, text] : english) {
        ASSERT_TRUE(german.count(number)) << "German lacks " << number;
        // A translation may reword its text but must keep the same conversions in the same order.
        // Otherwise printf-style arguments would no longer line up with their conversions.
        EXPECT_EQ(outside::formatSignature(german[number]), outside::formatSignature(text)) << number;
    }
    for (const auto& entry : german)
        EXPECT_TRUE(english.count(entry.first)) << "English lacks " << entry.first;
}

TEST_F(LanguageManagerTest, FallsBackToEnglishAndKeepsTheLanguageOnFailure) {
    TempFolder install;
    std::filesystem::create_directory(install.file("languages"));
    // Module lines are number=text, and # starts a comment. In the file, \n and \t stand for
    // newline and tab, and CRLF line ends are accepted.
    install.write("languages/quenta_1.lang", "# English\n101=Unable to open %s. Error = %d\n119=Quenta\n"
                                             "120=Cancel\n167=Port COM%d\\nRetry?\n");
    // German lacks 120 and swaps the arguments of 101; junk lines are skipped.
    install.write("languages/quenta_2.lang", "101=Fehler %d bei %s\r\n119=Quenta DE\r\nno number here\r\n"
                                             "=x\r\n99999999=too long\r\n167=Port COM%d\\tDE\r\n");
    install.write("languages/quenta_4.lang", "# an empty module\n");

    // A trailing backslash on the install path is accepted. init only discovers the modules,
    // leaving no language loaded (current 0, empty strings).
    ASSERT_EQ(manager.init(install.path() + "\\", "Quenta"), 1);
    EXPECT_EQ(manager.getAvailLanguages(), 1 | 2 | 4);
    EXPECT_EQ(manager.getCurrentLanguage(), 0);
    EXPECT_EQ(manager.getString(119), "");

    ASSERT_EQ(manager.loadLanguage(2), 1);
    EXPECT_EQ(manager.getCurrentLanguage(), 2);
    EXPECT_EQ(manager.getString(119), "Quenta DE");
    EXPECT_EQ(manager.getString(120), "Cancel");
    // German's 101 has its conversions in the order d,s rather than s,d, so the English text is
    // used instead.
    EXPECT_EQ(manager.getString(101), "Unable to open %s. Error = %d");
    EXPECT_EQ(manager.getString(167), "Port COM%d\tDE");
    EXPECT_EQ(manager.getString(555), "");
    EXPECT_FALSE(manager.hasString(555));

    // Each failed load returns 0 and leaves German in effect.
    EXPECT_EQ(manager.loadLanguage(4), 0); // empty module
    EXPECT_EQ(manager.loadLanguage(8), 0); // no module
    EXPECT_EQ(manager.loadLanguage(3), 0); // not a language code
    EXPECT_EQ(manager.getCurrentLanguage(), 2);
    EXPECT_EQ(manager.getString(119), "Quenta DE");

    ASSERT_EQ(manager.loadLanguage(1), 1);
    EXPECT_EQ(manager.getString(167), "Port COM%d\nRetry?");

    // shutDown returns to no language. init on a folder without modules returns 0, and nothing can
    // then be loaded.
    manager.shutDown();
    EXPECT_EQ(manager.getCurrentLanguage(), 0);
    EXPECT_EQ(manager.getString(119), "");
    EXPECT_EQ(manager.init(install.file("nowhere"), "Quenta"), 0);
    EXPECT_EQ(manager.loadLanguage(1), 0);
}

// displayHelpFile sets error and returns one of five outcomes: NoHelpFile (error 0) when no file
// is set, NoViewer when no opener is installed, HelpFileMissing with the file system's error,
// HelpShown, or ViewerFailed with the opener's own error.
TEST_F(LanguageManagerTest, HelpFilesOpenThroughTheDocumentOpener) {
    TempFolder install;
    install.write("help_en.pdf", "%PDF");
    manager.init(install.path(), "Quenta");
    int error = -1;
    EXPECT_EQ(manager.displayHelpFile(1, error), LanguageManager::NoHelpFile);
    EXPECT_EQ(error, 0);

    // A relative help path is joined to the install path, and the opener receives the full path.
    manager.setHelpFile(1, "help_en.pdf");                // relative to the install path
    manager.setHelpFile(2, install.file("hilfe_de.pdf")); // absent
    EXPECT_EQ(manager.displayHelpFile(1, error), LanguageManager::NoViewer);
    EXPECT_EQ(manager.displayHelpFile(2, error), LanguageManager::HelpFileMissing);
    EXPECT_EQ(error, ENOENT);

    std::vector<std::string> opened;
    bool succeed = true;
    manager.setDocumentOpener([&](const std::string& path, int& openError) {
        opened.push_back(path);
        openError = succeed ? 0 : 5;
        return succeed;
    });
    EXPECT_EQ(manager.displayHelpFile(1, error), LanguageManager::HelpShown);
    succeed = false;
    EXPECT_EQ(manager.displayHelpFile(1, error), LanguageManager::ViewerFailed);
    EXPECT_EQ(error, 5);
    EXPECT_EQ(opened, (std::vector<std::string>{install.file("help_en.pdf"), install.file("help_en.pdf")}));
}

// Signatures keep length modifiers and * but drop flags, widths and precisions, and %% is not a
// conversion. For example, %-8.3f gives f and %02X gives X.
TEST(FormatSignature, ListsTheConversionsInOrder) {
    EXPECT_EQ(outside::formatSignature("Unable to open %s. Error = %d"), "s,d");
    EXPECT_EQ(outside::formatSignature("100%% done, %-8.3f mm, %ld, %02X"), "f,ld,X");
    EXPECT_EQ(outside::formatSignature("%*d"), "*d");
    EXPECT_EQ(outside::formatSignature("no conversions"), "");
}

TEST_F(LanguageManagerTest, ShippedHelpDocumentsResolveFromTheInstallPath) {
    // The last check expects exactly one slash between the install path and the help path, even
    // though this path ends in a slash.
    ASSERT_EQ(manager.init(std::string(QUENTA_INSTALL_DIR) + "/", "Quenta"), 1);
    std::vector<std::string> opened;
    manager.setDocumentOpener([&](const std::string& path, int&) {
        opened.push_back(path);
        return true;
    });
    for (const int code : {LanguageManager::English, LanguageManager::German}) {
        manager.setHelpFile(code, "help/quenta_help_" + std::to_string(code) + ".html");
        int error = 0;
        EXPECT_EQ(manager.displayHelpFile(code, error), LanguageManager::HelpShown) << code << " " << error;
    }
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], std::string(QUENTA_INSTALL_DIR) + "/help/quenta_help_2.html");
}
