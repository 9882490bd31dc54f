// Start-up, first contact, node search, link supervision.
#include "window_fixture.h"

#include "tarvex/chart_page.h"
#include "tarvex/colour_controls.h"
#include "tarvex/text_rules.h"

using namespace tarvex_test;

// Without the library there must be exactly one load error. The poll timer still runs, but window
// timer 4, which first contact needs, never starts.
TEST_F(WindowTest, StartsWithoutTheLibraryAndSaysSoOnce) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    startSensor(5);
    openWindow(false);
    EXPECT_EQ(dlg_->windowTitle(), "Tarvex (2.10)");
    EXPECT_EQ(prompter_.count("Error loading kelvarn_dll.dll"), 1);
    EXPECT_FALSE(dlg_->libraryLoaded());
    EXPECT_TRUE(dlg_->pollTimerRunning());
    EXPECT_FALSE(dlg_->windowTimerActive(4)) << "no first contact without the library";
    // Search and process data do nothing: no datagram reaches the sensor.
    control<QPushButton>(1053)->click();
    control<QCheckBox>(1026)->setChecked(true);
    QTest::qWait(600);
    EXPECT_EQ(sim_.counters(0).datagramsReceived, 0u);
    EXPECT_EQ(prompter_.prompts.size(), 1u);
}

// With the stored address matching the sensor, first contact raises no prompt. It fills the rows
// with the simulator's object values, formatted by the same helpers the window uses.
TEST_F(WindowTest, FirstContactFillsTheParameterListWithTheSensorsValues) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    profile_->writeString("Settings", "NodeAddress", "5");
    startSensor(5);
    openWindow();
    EXPECT_TRUE(prompter_.prompts.empty()) << prompter_.texts().front();
    EXPECT_TRUE(dlg_->libraryLoaded());
    EXPECT_EQ(dlg_->nodeAddress(), 5);
    EXPECT_EQ(control<QComboBox>(1085)->currentText(), "tvx0 (192.168.100.254)");
    EXPECT_EQ(control<QComboBox>(1084)->currentText(), "5");
    ASSERT_TRUE(waitForParameterList()) << "the parameter list was not read";
    EXPECT_EQ(parameterText(0),
              QString::fromStdString(tarvex::formatParameterValue(15, *sim_.objectU32(0, 0x2006, 0))));
    EXPECT_EQ(parameterText(1),
              QString::fromStdString(tarvex::formatManufactureDate(*sim_.objectU32(0, 0x2108, 0))));
    EXPECT_EQ(parameterText(2), QString::number(*sim_.objectU32(0, 0x2101, 0)));
    // Row 5 is step 20, so its value is scaled by 0.00001.
    EXPECT_EQ(parameterText(5), "24.000");
    EXPECT_EQ(parameterText(9), "No");
    EXPECT_EQ(parameterText(12), QString::number(*sim_.objectU32(0, 0x2002, 0)));
    // Row 14 is the store row and shows a placeholder instead of a value.
    EXPECT_EQ(parameterText(14), "<Double Click>");
    EXPECT_TRUE(prompter_.prompts.empty());
    // The read marker leaves the last row 200 ms after the pass.
    QTest::qWait(400);
    EXPECT_EQ(control<QTreeWidget>(1044)->topLevelItem(13)->text(0), "   Diagnostics");
}

// Address 1 has no sensor, so first contact fails with a prompt, which is cleared before the
// search. The short search time-out keeps the scan quick.
TEST_F(WindowTest, NodeSearchFindsTheSensorAndSelectsIt) {
    TARVEX_RUN_IN_OWN_NETWORK(4);
    profile_->writeString("Settings", "NodeAddress", "1");
    profile_->writeString("Settings", "NodeSearchTimeout", "150");
    startSensor(4);
    openWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter_.prompts.empty(); }, 5000))
        << "first contact to node 1 fails";
    prompter_.prompts.clear();
    control<QPushButton>(1053)->click();
    EXPECT_EQ(control<QPushButton>(1053)->text(), "Stop Searching");
    auto* searchText = control<QLabel>(1040);
    ASSERT_TRUE(QTest::qWaitFor([&] { return searchText->text() == "Node Found at address 4"; }, 5000))
        << searchText->text().toStdString();
    // The button text goes from Search for Node to Stop Searching to Clear Message > and back, and
    // the found address is stored in the profile.
    EXPECT_EQ(control<QPushButton>(1053)->text(), "Clear Message >");
    EXPECT_EQ(control<QComboBox>(1084)->currentText(), "4");
    EXPECT_EQ(dlg_->nodeAddress(), 4);
    EXPECT_EQ(profile_->getString("Settings", "NodeAddress"), "4");
    ASSERT_TRUE(waitForParameterList());
    EXPECT_EQ(parameterText(2), QString::number(*sim_.objectU32(0, 0x2101, 0)));
    control<QPushButton>(1053)->click();
    EXPECT_EQ(control<QPushButton>(1053)->text(), "Search for Node");
    EXPECT_FALSE(searchText->isVisible());
    EXPECT_TRUE(prompter_.prompts.empty());
}

// Silencing the simulator must raise the link error and the reset button within 8 s. A reset click
// hides the button at once, and the error clears once the sensor answers.
TEST_F(WindowTest, LinkErrorWhenTheSensorFallsSilentAndRecoveryByResetCommunication) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    profile_->writeString("Settings", "NodeAddress", "5");
    startSensor(5);
    openWindow();
    ASSERT_TRUE(waitForParameterList());
    auto* linkError = control<QLabel>(1039);
    auto* reset = control<QPushButton>(1054);
    EXPECT_FALSE(linkError->isVisible());
    sim_.setSilent(0, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return linkError->isVisible() && reset->isVisible(); }, 8000));
    EXPECT_EQ(linkError->text(), "Link Error Detected");
    sim_.setSilent(0, false);
    reset->click();
    EXPECT_FALSE(reset->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !linkError->isVisible(); }, 8000));
    // Connected again: the link check keeps the error away.
    QTest::qWait(3500);
    EXPECT_FALSE(linkError->isVisible());
    EXPECT_FALSE(reset->isVisible());
}

// An unknown stored adapter leaves the list unselected and blocks first contact until one is
// picked. Picking one hides the hint, stores its description and starts timer 4.
TEST_F(WindowTest, UnknownStoredAdapterShowsTheHintUntilAnAdapterIsChosen) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    profile_->writeString("NetworkAdapters", "SelectedAdapter", "eth9");
    profile_->writeString("Settings", "NodeAddress", "5");
    startSensor(5);
    openWindow();
    auto* adapters = control<QComboBox>(1085);
    EXPECT_EQ(adapters->currentIndex(), -1);
    EXPECT_EQ(adapters->count(), 2);
    EXPECT_FALSE(dlg_->windowTimerActive(4)) << "no first contact without an adapter";
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg_->adapterHint()->isVisible(); }, 2000));
    EXPECT_EQ(dlg_->adapterHint()->text(), "Please select an available Ethernet Adapter");
    const int position = adapters->findText("tvx0 (192.168.100.254)");
    ASSERT_GE(position, 0);
    adapters->setCurrentIndex(position);
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // test emits it to act like one.
    emit adapters->activated(position);
    EXPECT_FALSE(dlg_->adapterHint()->isVisible());
    EXPECT_EQ(profile_->getString("NetworkAdapters", "SelectedAdapter"), "tvx0");
    EXPECT_TRUE(dlg_->windowTimerActive(4));
    ASSERT_TRUE(waitForParameterList());
    EXPECT_TRUE(prompter_.prompts.empty());
}
