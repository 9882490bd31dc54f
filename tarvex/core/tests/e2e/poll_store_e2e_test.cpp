// Process data, log, chart, parameter editing, EEPROM store and address change.
#include "window_fixture.h"

#include "tarvex/chart_page.h"
#include "tarvex/colour_controls.h"
#include "tarvex/text_rules.h"

using namespace tarvex_test;

namespace {

// Splits text at newlines with getline. An empty line in the middle gives an empty entry, which
// keeps the log's two blank opening lines. A trailing newline adds no extra entry.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Counts fields as commas plus one, so an empty line counts as one field; "1.000,0.000" gives 2.
int fields(const std::string& line) {
    return static_cast<int>(std::count(line.begin(), line.end(), ',')) + 1;
}

} // namespace

// Control 1024 takes the update time in ms, 1113 switches the log and 1026 switches process data.
// The log must hold five header lines followed by rows of exactly two fields.
TEST_F(WindowTest, ProcessDataShowsMovingPositionsAndWritesTheLog) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    profile_->writeString("Settings", "NodeAddress", "5");
    startSensor(5);
    openWindow();
    ASSERT_TRUE(waitForParameterList());
    control<QLineEdit>(1024)->setText("5");
    control<QCheckBox>(1113)->setChecked(true);
    // Switching the log on raises this notice once; the check at the end of the test shows that no
    // other prompt followed it.
    EXPECT_EQ(prompter_.count("The data will be written to the file \"logfile.csv\" in the program's working "
                              "directory."),
              1);
    control<QCheckBox>(1026)->setChecked(true);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !processText(0).isEmpty() && !processText(1).isEmpty(); }, 3000));
    const QString first = processText(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return processText(0) != first; }, 3000))
        << "the position does not move";
    bool isNumber = false;
    control<QLabel>(1073)->text().toDouble(&isNumber);
    EXPECT_TRUE(isNumber) << "the large display shows the selected position";
    EXPECT_EQ(control<QLabel>(1074)->text(), "Position1 (mm)");
    // Ten lines means at least five data rows after the five header lines (indexes 0 to 4).
    ASSERT_TRUE(QTest::qWaitFor([&] { return linesOf(readFile("logfile.csv")).size() >= 10; }, 5000));
    control<QCheckBox>(1026)->setChecked(false);
    control<QCheckBox>(1113)->setChecked(false);

    const auto lines = linesOf(readFile("logfile.csv"));
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].rfind("Date-Time: ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[4], "Position,Velocity");
    for (std::size_t i = 5; i < lines.size(); ++i)
        EXPECT_EQ(fields(lines[i]), 2) << lines[i];
    EXPECT_TRUE(prompter_.prompts.size() == 1) << prompter_.texts().back();
}

// Magnets are held still at 25400, 50800, 254000 and 2540000. In inches these show as 1.000,
// 2.000, 10.000 and 100.000, so 25400 raw steps make one inch, and every velocity is 0.000.
TEST_F(WindowTest, EnglishUnitsConvertEveryPositionAndVelocityAndTheLogFollowsFourMagnets) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    profile_->writeString("Settings", "NodeAddress", "5");
    profile_->writeString("Settings", "MeasurementDisplayUnits", "English");
    startSensor(5, 4);
    sim_.holdMagnets(0, {25400, 50800, 254000, 2540000});
    openWindow();
    ASSERT_TRUE(waitForParameterList());
    control<QCheckBox>(1112)->setChecked(true);
    // With four magnets the process list has eight rows, position and velocity alternating, so row
    // 6 is Position4 and row 7 is its velocity.
    ASSERT_EQ(control<QTreeWidget>(1043)->topLevelItemCount(), 8);
    EXPECT_EQ(control<QTreeWidget>(1043)->topLevelItem(6)->text(0), "Position4");
    EXPECT_EQ(control<QTreeWidget>(1043)->topLevelItem(6)->text(2), "in");
    EXPECT_EQ(control<QTreeWidget>(1043)->topLevelItem(7)->text(2), "in/sec");
    control<QLineEdit>(1024)->setText("1");
    control<QCheckBox>(1113)->setChecked(true);
    control<QCheckBox>(1026)->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !processText(6).isEmpty(); }, 5000));
    // 254000 / 25400 = 10 and 2540000 / 25400 = 100; the odd rows are velocities of unmoving
    // magnets.
    EXPECT_EQ(processText(0), "1.000");
    EXPECT_EQ(processText(2), "2.000");
    EXPECT_EQ(processText(4), "10.000");
    EXPECT_EQ(processText(6), "100.000");
    EXPECT_EQ(processText(1), "0.000");
    EXPECT_EQ(control<QLabel>(1074)->text(), "Position1 (in)");
    EXPECT_EQ(control<QLabel>(1073)->text(), "1.000");
    ASSERT_TRUE(QTest::qWaitFor([&] { return linesOf(readFile("logfile.csv")).size() >= 8; }, 5000));
    control<QCheckBox>(1026)->setChecked(false);
    control<QCheckBox>(1113)->setChecked(false);
    const auto lines = linesOf(readFile("logfile.csv"));
    // Log columns follow the list order, eight for four magnets, and the first data row carries
    // the same converted values as the list.
    EXPECT_EQ(lines[4], "Position1,Velocity1,Position2,Velocity2,Position3,Velocity3,Position4,Velocity4");
    EXPECT_EQ(lines[5], "1.000,0.000,2.000,0.000,10.000,0.000,100.000,0.000");
}

// Samples are taken only while process data runs on the Graph tab. After switching off, a 200 ms
// wait lets any read still in flight land; then the count must stay unchanged over 300 ms more.
TEST_F(WindowTest, ChartCollectsSamplesOnTheGraphTab) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    profile_->writeString("Settings", "NodeAddress", "5");
    startSensor(5);
    openWindow();
    ASSERT_TRUE(waitForParameterList());
    control<QTabWidget>(1049)->setCurrentIndex(1);
    control<QLineEdit>(1024)->setText("1");
    control<QCheckBox>(1026)->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg_->chartPage()->sampleCount() >= 20; }, 5000))
        << dlg_->chartPage()->sampleCount();
    control<QCheckBox>(1026)->setChecked(false);
    QTest::qWait(200);
    const int collected = dlg_->chartPage()->sampleCount();
    QTest::qWait(300);
    EXPECT_EQ(dlg_->chartPage()->sampleCount(), collected) << "samples only while process data runs";
}

// The text input is asked with the row's name and current value ("Velocity Window=10"). Afterwards
// the row and the sensor's object 0x2002 both hold 7. Row 9 is a yes/no row that writes 1 to
// 0x2001.
TEST_F(WindowTest, ParameterEditIsHeldByTheSensor) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    profile_->writeString("Settings", "NodeAddress", "5");
    startSensor(5);
    openWindow();
    ASSERT_TRUE(waitForParameterList());
    inputs_.text = "7";
    doubleClickParameter(12);
    ASSERT_EQ(inputs_.asked.size(), 1u);
    EXPECT_EQ(inputs_.asked[0], "text:Velocity Window=10");
    EXPECT_EQ(parameterText(12), "7");
    EXPECT_EQ(sim_.objectU32(0, 0x2002, 0), 7u);
    inputs_.yesNo = true;
    doubleClickParameter(9);
    EXPECT_EQ(sim_.objectU32(0, 0x2001, 0), 1u);
    EXPECT_EQ(parameterText(9), "Yes");
    // A value the sensor refuses is reported with the write's own error text.
    sim_.abortObject(0, 0x2002, 0, 0x06090031);
    inputs_.text = "5000";
    doubleClickParameter(12);
    ASSERT_EQ(prompter_.prompts.size(), 1u);
    // The refused write raises one prompt that begins with the write confirmation's trace, which
    // carries index, subindex, type and the abort code in hex. The object and the row both keep 7.
    EXPECT_EQ(prompter_.prompts[0].text.rfind("> plSdoWriteCon: seqNr=", 0), 0u) << prompter_.prompts[0].text;
    EXPECT_NE(prompter_.prompts[0].text.find("index=2002 subIndex=0 type=4errorFlag=6090031"),
              std::string::npos)
        << prompter_.prompts[0].text;
    EXPECT_EQ(sim_.objectU32(0, 0x2002, 0), 7u);
    EXPECT_EQ(parameterText(12), "7");
}

// Row 14 stores the EEPROM. There are four rounds, with these prompt counts: declined in the row's
// own yes/no choice (0 prompts), declined at the confirmation (1 prompt, reminder off, no store),
// accepted (question plus success, 3 in total, one store), and refused by the sensor (question
// plus error, 5 in total).
TEST_F(WindowTest, EepromStoreIsDecidedByItsOwnWrite) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    profile_->writeString("Settings", "NodeAddress", "5");
    startSensor(5);
    openWindow();
    ASSERT_TRUE(waitForParameterList());
    const char* question =
        "This will commit all change to the EEPROM of the selected Node,\rAre you sure you want to continue?";

    inputs_.yesNo = false; // "No" in the row's own choice: nothing at all
    doubleClickParameter(14);
    EXPECT_TRUE(prompter_.prompts.empty());

    inputs_.yesNo = true;
    prompter_.answers = {tarvex::PromptAnswer::No};
    // Starting the reminder first lets the test see that declining the store turns it off.
    dlg_->MarkUnsaved();
    doubleClickParameter(14);
    EXPECT_EQ(prompter_.count(question), 1);
    EXPECT_FALSE(dlg_->state().storeReminderBlinking) << "declining turns the reminder off";
    EXPECT_EQ(sim_.counters(0).stores, 0u);

    doubleClickParameter(14);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompter_.prompts.size() == 3; }, 10000));
    EXPECT_EQ(prompter_.prompts[2].text, "Store EEPROM Parameters command was successful");
    EXPECT_EQ(sim_.counters(0).stores, 1u);

    // Refusing sub-index 3 of 0x1010 makes that write's abort code the outcome that the error
    // prompt reports.
    sim_.abortObject(0, 0x1010, 3, 0x08000020);
    doubleClickParameter(14);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompter_.prompts.size() == 5; }, 10000));
    EXPECT_EQ(prompter_.prompts[4].text,
              "An error occured while storing EEPROM parameters:\r\rSDO abort code "
              "0x08000020: data cannot be transferred or stored to the application");
    EXPECT_FALSE(dlg_->state().storePending);
}

// Node 9 is added to the namespace from the start so the sensor can move there. Button 1055 asks
// for the new address. After the success prompt, the sensor's address, the window, the node combo
// box and the profile must all hold 9.
TEST_F(WindowTest, AddressChangeMovesTheSensorAndTheWindowFollows) {
    TARVEX_RUN_IN_OWN_NETWORK(5, 9);
    profile_->writeString("Settings", "NodeAddress", "5");
    startSensor(5);
    openWindow();
    ASSERT_TRUE(waitForParameterList());
    inputs_.newAddress = 9;
    control<QPushButton>(1055)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter_.prompts.empty(); }, 5000));
    EXPECT_EQ(prompter_.prompts[0].text, "Address change was successful");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim_.address(0) == "192.168.100.9"; }, 5000)) << sim_.address(0);
    EXPECT_EQ(dlg_->nodeAddress(), 9);
    EXPECT_EQ(control<QComboBox>(1084)->currentText(), "9");
    EXPECT_EQ(profile_->getString("Settings", "NodeAddress"), "9");
    // The sensor answers at its new address.
    const auto servedBefore = sim_.counters(0).reads;
    control<QPushButton>(1045)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg_->state().listPass; }, 8000));
    // Fourteen reads is the count a parameter pass makes in the cycle test below; they must be
    // served at the new address without any new prompt.
    EXPECT_GE(sim_.counters(0).reads, servedBefore + 14);
    EXPECT_EQ(prompter_.prompts.size(), 1u) << prompter_.texts().back();
}

// Process data switched on while the first pass is still reading ends that pass at once. At a 1 ms
// update time, more than 30 reads in one second show the reads are no longer paced at the list's
// 100 ms, which would allow about 10.
TEST_F(WindowTest, ProcessDataSwitchedOnDuringTheFirstContactEndsItsPass) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    profile_->writeString("Settings", "NodeAddress", "5");
    startSensor(5);
    openWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg_->state().listPass && !parameterText(0).isEmpty(); }, 3000));
    control<QLineEdit>(1024)->setText("1");
    control<QCheckBox>(1026)->setChecked(true);
    EXPECT_FALSE(dlg_->state().listPass);
    const auto readsBefore = sim_.counters(0).reads;
    QTest::qWait(1000);
    // Paced by the update time, not by the list's 100 ms.
    EXPECT_GT(sim_.counters(0).reads, readsBefore + 30);
    control<QCheckBox>(1026)->setChecked(false);
    // After process data stops, the tab bar and the update-list button are usable again.
    EXPECT_TRUE(control<QTabWidget>(1049)->tabBar()->isEnabled());
    EXPECT_TRUE(control<QPushButton>(1045)->isEnabled());
}

// Each cycle starts with no connection open, runs until it has made its reads, and is then
// stopped. It may open at most one connection plus one per four reads, and exchange at most three
// datagrams per read plus ten. For example, 200 reads allow 51 connections and 610 datagrams.
TEST_F(WindowTest, ReadCyclesKeepTheirConnectionOpenUntilTheyStop) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    profile_->writeString("Settings", "NodeAddress", "5");
    startSensor(5);
    openWindow();
    ASSERT_TRUE(waitForParameterList());
    auto processData = [&](const char* updateTime) {
        return [this, updateTime] {
            control<QLineEdit>(1024)->setText(updateTime);
            control<QCheckBox>(1026)->setChecked(true);
        };
    };
    auto processDataOff = [&] { control<QCheckBox>(1026)->setChecked(false); };
    // Each entry names a cycle, how to start and stop it, and how many reads it must make before
    // it is stopped.
    const struct {
        const char* name;
        std::function<void()> start, stop;
        std::uint64_t reads;
    } cycles[] = {
        {"process data at 1 ms", processData("1"), processDataOff, 200},
        // Longer than the link check's period: a close time-out left in place after the cycle
        // would keep the link check's connection open for good.
        {"process data at 1100 ms", processData("1100"), processDataOff, 5},
        {"parameter pass", [&] { control<QPushButton>(1045)->click(); },
         [&] { ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg_->state().listPass; }, 5000)); }, 14},
    };
    for (const auto& c : cycles) {
        SCOPED_TRACE(c.name);
        // Waiting for zero open connections first lets the final check blame only this cycle for a
        // connection left open.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim_.openConnections(0) == 0; }, 5000));
        const auto before = sim_.counters(0);
        c.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim_.counters(0).reads >= before.reads + c.reads; }, 20000));
        c.stop();
        const auto after = sim_.counters(0);
        const auto reads = after.reads - before.reads;
        const auto datagrams =
            after.datagramsReceived + after.datagramsSent - before.datagramsReceived - before.datagramsSent;
        // A read of its own connection takes three more datagrams to open it and one to close it.
        EXPECT_LE(after.connectionsOpened - before.connectionsOpened, 1 + reads / 4);
        EXPECT_LE(datagrams, 3 * reads + 10) << reads << " reads";
        EXPECT_TRUE(QTest::qWaitFor([&] { return sim_.openConnections(0) == 0; }, 5000))
            << "the connection stays open after the cycle";
    }
    EXPECT_TRUE(prompter_.prompts.empty()) << prompter_.texts().front();
}

// After 50 reads the simulator closes the sensor's connections. The reads must then go on for 100
// more on a newly opened connection, and the large display must return to the normal value colour.
TEST_F(WindowTest, ProcessDataGoesOnAfterTheSensorClosedItsConnection) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    profile_->writeString("Settings", "NodeAddress", "5");
    startSensor(5);
    openWindow();
    ASSERT_TRUE(waitForParameterList());
    control<QLineEdit>(1024)->setText("1");
    control<QCheckBox>(1026)->setChecked(true);
    const auto readsAt = [&](std::uint64_t more) {
        const auto target = sim_.counters(0).reads + more;
        return QTest::qWaitFor([&] { return sim_.counters(0).reads >= target; }, 5000);
    };
    ASSERT_TRUE(readsAt(50));
    const auto opened = sim_.counters(0).connectionsOpened;
    sim_.closeConnections(0);
    ASSERT_TRUE(readsAt(100)) << "the reads stopped with the connection";
    EXPECT_GT(sim_.counters(0).connectionsOpened, opened) << "on a connection of their own";
    auto* display = control<tarvex::CColorStatic>(1073);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return display->textColour() == tarvex::CSetupDlg::kValueColour; }, 3000));
    control<QCheckBox>(1026)->setChecked(false);
    EXPECT_TRUE(prompter_.prompts.empty()) << prompter_.texts().front();
}
