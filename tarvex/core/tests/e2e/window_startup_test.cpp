// Start-up from the profile and the command line, the keyboard filter and the address dialog.
// No library is loaded and no adapter is chosen here, so nothing is sent anywhere.
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <gtest/gtest.h>

#include "../scripted_prompts.h"
#include "tarvex/control_id.h"
#include "tarvex/setup_dlg.h"

using namespace tarvex;
using tarvex_test::ScriptedInputs;
using tarvex_test::ScriptedPrompter;

namespace {

// Uses no simulator and no working-directory change; each start writes its own profile, so one
// test can open several windows.
class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvex-startup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    // There is no chdir in SetUp, so the folder can be removed from where the test started.
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

    // A window started from a profile holding `settings` ("Key=Value" of section Settings).
    std::unique_ptr<CSetupDlg> start(const std::vector<std::pair<std::string, std::string>>& settings,
                                     bool factoryOption = false) {
        // count_ gives each call a new file, so the second window in a test never reads the first
        // one's settings.
        const std::string path = folder_ + "/Tarvex" + std::to_string(++count_) + ".ini";
        PrivateProfile profile(path);
        for (const auto& [key, value] : settings)
            profile.writeString("Settings", key, value);
        SetupOptions options;
        options.factoryOption = factoryOption;
        options.profilePath = path;
        options.prompter = &prompter_;
        options.inputs = &inputs_;
        // This path is never created, so the window runs without the library.
        options.libraryLocations = {folder_ + "/none/libkelvarn_dll.so"};
        options.helpFolder = folder_;
        // Each document path is recorded, and viewerWorks_ decides what the viewer returns, so a
        // test can make opening succeed or fail.
        options.openDocument = [this](const std::string& path) {
            opened_.push_back(path);
            return viewerWorks_;
        };
        auto dlg = std::make_unique<CSetupDlg>(options);
        dlg->OnInitDialog();
        return dlg;
    }

    std::string folder_;
    int count_ = 0;
    ScriptedPrompter prompter_;
    ScriptedInputs inputs_;
    std::vector<std::string> opened_; // documents handed to the viewer
    bool viewerWorks_ = true;
};

} // namespace

// Factory mode is on when the option is set or the key is exactly "1". "yes" does not count, and
// the option wins over "0". Factory mode shows 8 tabs instead of 2. Pages 0 and 8 are always null.
TEST_F(StartupTest, FactoryModeFromTheOptionOrTheProfileKey) {
    const struct {
        const char* factoryKey;
        bool option;
        bool factory;
    } cases[] = {{nullptr, false, false},
                 {nullptr, true, true},
                 {"1", false, true},
                 {"yes", false, false},
                 {"0", true, true}};
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> settings;
        if (c.factoryKey) settings.push_back({"Factory", c.factoryKey});
        auto dlg = start(settings, c.option);
        EXPECT_EQ(dlg->factoryMode(), c.factory) << (c.factoryKey ? c.factoryKey : "-") << " " << c.option;
        auto* tabs = findControl<QTabWidget>(dlg.get(), 1049);
        // ASSERT so that the tab texts read below never index past the count.
        ASSERT_EQ(tabs->count(), c.factory ? 8 : 2);
        EXPECT_EQ(tabs->tabText(0), "Parameters");
        EXPECT_EQ(tabs->tabText(1), "Graph");
        if (c.factory) {
            EXPECT_EQ(tabs->tabText(4), "Measurment");
            EXPECT_EQ(tabs->tabText(7), "Misc");
            EXPECT_NE(dynamic_cast<SetupPage*>(dlg->page(2)), nullptr);
        }
        EXPECT_EQ(dlg->page(0), nullptr);
        EXPECT_EQ(dlg->page(8), nullptr);
    }
}

// A timeout of 0 or less, a non-number or a missing key gives 200, while "350" is kept. An address
// of 0, "x" or a missing key selects "1", while 17 and 239 are kept. The combo box always holds
// 239 entries.
TEST_F(StartupTest, SearchTimeoutAndNodeAddressFromTheProfile) {
    const struct {
        const char* timeout;
        int expectedTimeout;
        const char* address;
        const char* selected;
    } cases[] = {{"-5", 200, "0", "1"},
                 {"0", 200, nullptr, "1"},
                 {"abc", 200, "239", "239"},
                 {nullptr, 200, "17", "17"},
                 {"350", 350, "x", "1"}};
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> settings;
        if (c.timeout) settings.push_back({"NodeSearchTimeout", c.timeout});
        if (c.address) settings.push_back({"NodeAddress", c.address});
        auto dlg = start(settings);
        EXPECT_EQ(dlg->state().nodeSearchTimeout, c.expectedTimeout) << (c.timeout ? c.timeout : "-");
        EXPECT_EQ(findControl<QComboBox>(dlg.get(), 1084)->currentText().toStdString(), c.selected);
        EXPECT_EQ(findControl<QComboBox>(dlg.get(), 1084)->count(), 239);
    }
}

TEST_F(StartupTest, HiddenControlsStayHiddenAndTheUnitsFollowTheProfile) {
    auto dlg = start({{"MeasurementDisplayUnits", "metric"}});
    dlg->show();
    // Each listed control stays hidden even after the window is shown.
    for (int id : {1056, 1054, 1040, 1039, 1047, 1057, 1059, 1058, 1050, 1072, 1041})
        EXPECT_FALSE(findControl(dlg.get(), id)->isVisible()) << id;
    EXPECT_EQ(findControl<QComboBox>(dlg.get(), 1083)->currentText(), "Metric");
    auto* list = findControl<QTreeWidget>(dlg.get(), 1043);
    // ASSERT on the row count, so row 1 below exists.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(2), "mm/sec");
    // The lower-case "metric" above still shows "Metric", and "Imperial" shows as "English", with
    // the unit column changing from "mm/sec" to "in".
    auto english = start({{"MeasurementDisplayUnits", "Imperial"}});
    EXPECT_EQ(findControl<QComboBox>(english.get(), 1083)->currentText(), "English");
    EXPECT_EQ(findControl<QTreeWidget>(english.get(), 1043)->topLevelItem(0)->text(2), "in");
}

TEST_F(StartupTest, EscapeAndEnterNeverCloseTheWindow) {
    auto dlg = start({});
    dlg->show();
    auto* updateTime = findControl<QLineEdit>(dlg.get(), 1024);
    updateTime->setFocus();
    QTest::keyClick(updateTime, Qt::Key_Escape);
    QTest::keyClick(updateTime, Qt::Key_Return);
    // Escape and Return go both to the focused line edit and to the window itself; none of them
    // closes it or sets a result.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), 0);
    // Only an explicit close() hides the window.
    dlg->close();
    EXPECT_FALSE(dlg->isVisible());
}

// Ticking the box with 20000 in the field prompts once and keeps the previous time of 100, yet
// process data still starts. After unticking, 250 is accepted on the next tick.
TEST_F(StartupTest, UpdateTimeOutOfRangeKeepsThePreviousOneAndTheToggleGoesAhead) {
    auto dlg = start({});
    findControl<QLineEdit>(dlg.get(), 1024)->setText("20000");
    findControl<QCheckBox>(dlg.get(), 1026)->setChecked(true);
    EXPECT_EQ(prompter_.count("Please enter an integer between 1 and 10000."), 1);
    EXPECT_EQ(dlg->state().updateTime, 100);
    EXPECT_TRUE(dlg->state().processData);
    findControl<QCheckBox>(dlg.get(), 1026)->setChecked(false);
    findControl<QLineEdit>(dlg.get(), 1024)->setText("250");
    findControl<QCheckBox>(dlg.get(), 1026)->setChecked(true);
    EXPECT_EQ(dlg->state().updateTime, 250);
}

// While process data is on, a double-click on row 12 only prompts; no input is asked for.
TEST_F(StartupTest, ParameterEditingWaitsForProcessDataToStop) {
    auto dlg = start({});
    findControl<QCheckBox>(dlg.get(), 1026)->setChecked(true);
    auto* list = findControl<QTreeWidget>(dlg.get(), 1044);
    list->setCurrentItem(list->topLevelItem(12));
    emit list->itemDoubleClicked(list->topLevelItem(12), 0);
    EXPECT_EQ(prompter_.count("You must first stop process data input for this feature."), 1);
    EXPECT_TRUE(inputs_.asked.empty());
}

// An empty field, 240 and 0 each get their own message, and the old address 5 is refused as
// unchanged. Rejected cases leave the dialog rejected with a topmost prompt; 1 and 239 are
// accepted without a prompt.
TEST(ChangeAddressDialog, RefusesBadAddressesAndStaysOpen) {
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {{"", "Please type the new node address (1 - 239)."},
                 {"240", "Valid range is 1 - 239"},
                 {"0", "Valid range is 1 - 239"},
                 {"5", "New address must be different from old address"},
                 {"239", ""},
                 {"1", ""}};
    for (const auto& c : cases) {
        ScriptedPrompter prompter;
        ChangeAddressDialog dialog(5, prompter);
        dialog.newAddressField()->setText(c.text);
        dialog.onOk();
        // *c.problem is zero only for the cases that expect acceptance.
        if (*c.problem) {
            ASSERT_EQ(prompter.prompts.size(), 1u) << c.text;
            EXPECT_EQ(prompter.prompts[0].text, c.problem);
            EXPECT_TRUE(prompter.prompts[0].topmost);
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
        } else {
            EXPECT_TRUE(prompter.prompts.empty()) << c.text;
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.newAddress(), atoi(c.text));
        }
    }
    // Trailing letters after digits raise no problem text.
    EXPECT_EQ(newAddressProblem("12a", 5), "");
}

// The first flag sets bit 0 and the second sets bit 1; all other bits are kept. For example, 0x7
// with both flags off keeps bit 2 and gives 0x4, and 0xFFFF0000 with only the first flag gives
// 0xFFFF0001.
TEST(ConfigurationBox, ChangesOnlyTheTwoLowBits) {
    EXPECT_EQ(withConfigurationBits(0xFFFF0000u, true, false), 0xFFFF0001u);
    EXPECT_EQ(withConfigurationBits(0x00000007u, false, false), 0x00000004u);
    EXPECT_EQ(withConfigurationBits(0x00000004u, true, true), 0x00000007u);
}

TEST_F(StartupTest, F1OpensTheHelpDocumentOrSaysWhyNot) {
    auto dlg = start({});
    dlg->show();
    // The window must be active for the F1 key click to reach it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    const std::string document = folder_ + "/Tarvex Software document.pdf";
    EXPECT_EQ(dlg->helpDocumentPath(), document);
    // Prompts raised during start-up are dropped, so the counts below cover only the F1 presses.
    prompter_.prompts.clear();

    QTest::keyClick(dlg.get(), Qt::Key_F1); // no document yet
    ASSERT_EQ(prompter_.prompts.size(), 1u);
    EXPECT_EQ(prompter_.prompts[0].caption, "Unable to Find File");
    EXPECT_EQ(prompter_.prompts[0].text, document);
    EXPECT_TRUE(prompter_.prompts[0].topmost);
    EXPECT_TRUE(opened_.empty());

    // Once the file exists, F1 hands the path to the viewer and adds no prompt.
    std::system(("touch '" + document + "'").c_str());
    QTest::keyClick(dlg.get(), Qt::Key_F1);
    EXPECT_EQ(opened_, std::vector<std::string>{document});
    EXPECT_EQ(prompter_.prompts.size(), 1u);

    // When the viewer reports failure, F1 adds an error prompt.
    viewerWorks_ = false;
    QTest::keyClick(dlg.get(), Qt::Key_F1);
    ASSERT_EQ(prompter_.prompts.size(), 2u);
    EXPECT_EQ(prompter_.prompts[1].text, "Error loading the Help File");
    EXPECT_EQ(prompter_.prompts[1].caption, "Error");
}
