// Every request has one owner and exactly one outcome: a sensor that stops answering, refuses an
// object or answers late never leaves the window stuck, and no answer reaches a request it is not for.
#include "window_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "tarvex/colour_controls.h"

using namespace tarvex_test;
using std::chrono::milliseconds;

namespace {

// The exact prompt raised when a parameter pass fails; it is counted to show each failure is
// reported exactly once.
constexpr const char* kPassFailed =
    "An error occured while reading from device. Please check the connection\rand "
    "make sure you have selected the correct address.";

// A setup page that records each answer handed to it, value and error flag, in arrival order, and
// exposes ReadObject to the test.
class RecordingPage : public tarvex::SetupPage {
  public:
    using SetupPage::ReadObject;
    using SetupPage::SetupPage;
    void OnNodeData(std::uint32_t value, bool error) override { answers.push_back({value, error}); }
    std::vector<std::pair<std::uint32_t, bool>> answers;
};

class RequestOutcomeTest : public WindowTest {
  protected:
    // The window at node 5, its first parameter list read.
    void openAtNode5() {
        profile_->writeString("Settings", "NodeAddress", "5");
        startSensor(5);
        openWindow();
        ASSERT_TRUE(waitForParameterList());
    }

    // A failed pass is reported once and leaves the window usable, with link supervision running.
    void expectPassEndedAndWindowUsable() {
        // The first wait gives the pass's time-outs 20 s to run out. The final count is taken
        // after a further wait for link supervision, so a second report of the same failure would
        // be caught.
        ASSERT_TRUE(QTest::qWaitFor([&] { return prompter_.count(kPassFailed) == 1; }, 20000))
            << "the pass never ended";
        EXPECT_FALSE(dlg_->state().listPass);
        EXPECT_TRUE(control<QPushButton>(1045)->isEnabled());
        EXPECT_TRUE(control<QTabWidget>(1049)->tabBar()->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor([&] { return control<QLabel>(1039)->isVisible(); }, 20000))
            << "link supervision runs again";
        EXPECT_EQ(prompter_.count(kPassFailed), 1) << "reported once";
    }
};

} // namespace

// Choosing node 7, where nothing answers, clears the serial-number row at once, before the pass
// has even failed, and the row stays empty after the failure.
TEST_F(RequestOutcomeTest, NodeIdWithoutASensorEndsThePassAndDropsTheOldValues) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    openAtNode5();
    control<QComboBox>(1084)->setCurrentIndex(6); // node 7: nobody there
    EXPECT_EQ(parameterText(2), "") << "the old sensor's serial number is not shown under node 7";
    expectPassEndedAndWindowUsable();
    EXPECT_EQ(parameterText(2), "");
}

TEST_F(RequestOutcomeTest, SensorFallingSilentDuringUpdateListEndsThePass) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    openAtNode5();
    // The sensor falls silent partway through the pass that button 1045 starts, so the pass must
    // end on a time-out.
    sim_.silenceAfter(0, 3);
    control<QPushButton>(1045)->click();
    expectPassEndedAndWindowUsable();
}

// With the sensor silent, the reset button (1054) appears within 8 s. The pass its click starts
// must fail and be reported like any other.
TEST_F(RequestOutcomeTest, ResetCommunicationWithASilentSensorEndsItsPass) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    openAtNode5();
    sim_.setSilent(0, true);
    auto* reset = control<QPushButton>(1054);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reset->isVisible(); }, 8000));
    reset->click();
    expectPassEndedAndWindowUsable();
}

// Nodes 4 and 6 both run, and the window starts at 6 in factory mode with a recording page on tab
// 3. A list pass of node 6, the node search and the page's reads all overlap, and the page must
// get exactly one matching answer per read.
TEST_F(RequestOutcomeTest, SearchAndFactoryPageGetOnlyAnswersToTheirOwnRequests) {
    TARVEX_RUN_IN_OWN_NETWORK(4, 6);
    profile_->writeString("Settings", "NodeAddress", "6");
    profile_->writeString("Settings", "Factory", "1");
    profile_->writeString("Settings", "NodeSearchTimeout", "100");
    sim::powerlink::NodeOptions four, six;
    four.address = "192.168.100.4";
    four.serialNumber = 4004;
    six.address = "192.168.100.6";
    six.serialNumber = 6006;
    ASSERT_TRUE(sim_.start({four, six}).ok);
    // Node 4 refuses the search's probe object: the refusal still shows it is there.
    sim_.abortObject(0, 0x2106, 0, 0x06020000);
    RecordingPage* page = nullptr;
    tarvex::SetupOptions options;
    options.profilePath = profile_->path();
    options.prompter = &prompter_;
    options.inputs = &inputs_;
    options.factoryPages[1] = [&page](tarvex::CSetupDlg* dlg, QWidget* parent) {
        page = new RecordingPage(dlg, parent);
        return page;
    };
    dlg_ = std::make_unique<tarvex::CSetupDlg>(options);
    dlg_->OnInitDialog();
    dlg_->show();
    ASSERT_TRUE(waitForParameterList());
    control<QTabWidget>(1049)->setCurrentIndex(3);
    // A list read of node 6 runs beside the search: its answers are not the probes'.
    control<QPushButton>(1045)->click();
    control<QPushButton>(1053)->click();

    auto* searchText = control<QLabel>(1040);
    std::vector<tarvex::ObjectOutcome> outcomes;
    // The page reads every 10 ms, at most 300 times, until the search reports a node, so its
    // requests overlap both the probes and the list read.
    for (int i = 0; i < 300 && !searchText->text().startsWith("Node Found"); ++i) {
        outcomes.push_back(page->ReadObject(0x2101));
        QTest::qWait(10);
    }
    EXPECT_EQ(searchText->text().toStdString(), "Node Found at address 4");
    // The node found starts a parameter list read of its own, which gets to its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return parameterText(2) == "4004" && !dlg_->state().listPass; }, 20000))
        << parameterText(2).toStdString();
    // Answers pair one to one with reads: each is the value its own read returned, with no error
    // flag.
    ASSERT_EQ(page->answers.size(), outcomes.size()) << "exactly one answer per request of the page";
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_TRUE(outcomes[i].ok());
        EXPECT_EQ(page->answers[i], std::make_pair(outcomes[i].value, false));
    }
    EXPECT_TRUE(prompter_.prompts.empty()) << prompter_.texts().front();
}

// Object 0x2003 is delayed 30 ms and refused, so the pass is held on it while the store is asked
// for.
TEST_F(RequestOutcomeTest, StoreDuringAListReadOfASlowSensorIsDecidedByTheStoreItself) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    openAtNode5();
    // The supply voltage's read is refused, and late: the store is asked for while it runs.
    sim_.delayObject(0, 0x2003, 0, milliseconds(30));
    sim_.abortObject(0, 0x2003, 0, 0x06020000);
    // Only commands served after this point are searched, so reads of 0x2003 from the first pass
    // do not count.
    const auto readsBefore = sim_.servedCommands(0).size();
    auto supplyVoltageRead = [&] {
        const auto served = sim_.servedCommands(0);
        for (std::size_t i = std::min(readsBefore, served.size()); i < served.size(); ++i)
            if (served[i].index == 0x2003) return true;
        return false;
    };
    control<QPushButton>(1045)->click();
    ASSERT_TRUE(QTest::qWaitFor(supplyVoltageRead, 5000));
    // The refusal is named in the status line, whole: a text longer than its two lines is set
    // smaller rather than cut.
    auto* status = control<QLabel>(1042);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->text().contains("0x06020000"); }, 5000));
    EXPECT_EQ(status->text(), "Supply Voltage: SDO abort code 0x06020000: object does not exist in the object "
                              "dictionary");
    const QRect area = status->contentsRect();
    // The status text must fit its label. Laid out with word wrap in the label's width and a very
    // tall box, its bounding height may not exceed the label's content height.
    EXPECT_LE(QFontMetrics(status->font())
                  .boundingRect(QRect(0, 0, area.width(), 0x7FFF), Qt::TextWordWrap, status->text())
                  .height(),
              area.height());
    inputs_.yesNo = true;
    doubleClickParameter(14);
    // The question, then the store's outcome.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompter_.prompts.size() >= 2; }, 12000));
    EXPECT_EQ(prompter_.prompts[1].text, "Store EEPROM Parameters command was successful");
    EXPECT_EQ(sim_.counters(0).stores, 1u);
    EXPECT_FALSE(dlg_->state().storePending);
    // With the object answered again the held pass goes on to its end.
    sim_.clearAbortObject(0, 0x2003, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg_->state().listPass; }, 5000));
    // Row 5 shows the supply voltage once the held pass has read it.
    EXPECT_EQ(parameterText(5), "24.000");
}

// Two faults hit the write of row 12 (object 0x2002): an abort, and a connection closed in place
// of the answer. Each must give one prompt with its own opening and reason, and the row must show
// what the sensor holds. The abort and the value 10 are reset before the next case.
TEST_F(RequestOutcomeTest, ParameterEditTheSensorDoesNotTakeShowsWhatItHoldsAndWhy) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    openAtNode5();
    const struct {
        const char* name;
        std::function<void()> fault;
        std::string messageStart;
        std::string reason;
    } cases[] = {
        {"refused", [&] { sim_.abortObject(0, 0x2002, 0, 0x06090031); }, "> plSdoWriteCon: seqNr=",
         "errorFlag=6090031\nSDO abort code 0x06090031: value of parameter written too high"},
        {"connection closed instead of an answer",
         [&] { sim_.injectAnswerFault(0, {sim::powerlink::AnswerFault::Close}); },
         "An error occured while writing parameter:\r\r", "no answer from the sensor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Prompts are cleared for each case so that the size check counts only that case's prompt.
        prompter_.prompts.clear();
        c.fault();
        inputs_.text = "5000";
        doubleClickParameter(12);
        ASSERT_EQ(prompter_.prompts.size(), 1u);
        const std::string& text = prompter_.prompts[0].text;
        EXPECT_EQ(text.rfind(c.messageStart, 0), 0u) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(parameterText(12), QString::number(*sim_.objectU32(0, 0x2002, 0)))
            << "the row shows what the sensor holds";
        sim_.clearAbortObject(0, 0x2002, 0);
        sim_.setObjectU32(0, 0x2002, 0, 10);
    }
}

// While the sensor is silent, the large display turns to the silent colour, the status line names
// the missing answer, and reads go on: the sensor receives more than three further datagrams
// within 3 s. Once it answers again, the normal colour returns and the status line hides.
TEST_F(RequestOutcomeTest, ProcessDataShowsWhileTheSensorDoesNotAnswer) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    openAtNode5();
    auto* display = control<tarvex::CColorStatic>(1073);
    auto* status = control<QLabel>(1042);
    control<QLineEdit>(1024)->setText("20");
    control<QCheckBox>(1026)->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !processText(0).isEmpty(); }, 3000));
    EXPECT_EQ(display->textColour(), tarvex::CSetupDlg::kValueColour);

    sim_.setSilent(0, true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return display->textColour() == tarvex::CSetupDlg::kSilentValueColour; }, 3000));
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), "Process data: no answer from the sensor");
    const auto heard = sim_.counters(0).datagramsReceived;
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim_.counters(0).datagramsReceived > heard + 3; }, 3000))
        << "the next reads go on after the fallback";

    sim_.setSilent(0, false);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return display->textColour() == tarvex::CSetupDlg::kValueColour; }, 3000));
    EXPECT_FALSE(status->isVisible());
    control<QCheckBox>(1026)->setChecked(false);
    EXPECT_TRUE(prompter_.prompts.empty());
}

// Magnet 1 is held at 123000, which shows as 123.000 mm. After one round of process data, clicking
// a row picks what the large display shows, even with process data off.
TEST_F(RequestOutcomeTest, LargeDisplayShowsTheClickedRowAlsoWithProcessDataOff) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    profile_->writeString("Settings", "NodeAddress", "5");
    startSensor(5);
    sim_.holdMagnets(0, {123000, 0, 0, 0});
    openWindow();
    ASSERT_TRUE(waitForParameterList());
    control<QCheckBox>(1026)->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !processText(1).isEmpty(); }, 3000));
    control<QCheckBox>(1026)->setChecked(false);
    auto* list = control<QTreeWidget>(1043);
    emit list->itemClicked(list->topLevelItem(1), 0);
    EXPECT_EQ(control<QLabel>(1074)->text(), "Velocity1 (mm/sec)");
    EXPECT_EQ(control<QLabel>(1073)->text(), "0.000");
    emit list->itemClicked(list->topLevelItem(0), 0);
    EXPECT_EQ(control<QLabel>(1073)->text(), "123.000");
}

// Holding Shift shows 99 in label 1047 and keeps it there through later link-check answers;
// releasing Shift hides the label.
TEST_F(RequestOutcomeTest, ShiftShowsTheIdleMarkForAsLongAsItIsHeld) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    openAtNode5();
    auto* counter = control<QLabel>(1047);
    QTest::keyPress(dlg_.get(), Qt::Key_Shift);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter->isVisible() && counter->text() == "99"; }, 2000));
    const auto linkChecks = sim_.counters(0).reads;
    // Waiting for at least two more reads gives a link-check answer the chance to overwrite the
    // mark before it is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim_.counters(0).reads > linkChecks + 1; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(counter->text(), "99") << "link check answers do not replace it";
    QTest::keyRelease(dlg_.get(), Qt::Key_Shift);
    EXPECT_FALSE(counter->isVisible());
}

TEST_F(RequestOutcomeTest, TakenSensorPortIsNamedAndTheWindowRunsOnWithoutAConnection) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(3819);
    inet_pton(AF_INET, "192.168.100.254", &address.sin_addr);
    ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    openWindow();
    ASSERT_EQ(prompter_.prompts.size(), 1u);
    const std::string& text = prompter_.prompts[0].text;
    EXPECT_NE(text.find("UDP port 3819"), std::string::npos) << text;
    EXPECT_NE(text.find("tarvex_e2e_test (process " + std::to_string(getpid()) + ")"), std::string::npos)
        << text;
    EXPECT_FALSE(dlg_->libraryLoaded());
    EXPECT_FALSE(dlg_->windowTimerActive(4)) << "no first contact";
    // The holder is closed only after the checks, so the port stays taken for the whole of the
    // window's start.
    close(holder);
}
