// The main window against the simulated sensor: identification, the LED and the status texts,
// the sensor actions, the menu's checks and grays, the busy state, the log page and the language.
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "frame/select_port_dialog.h"
#include "outside/base_menu.h"
#include "outside/serial_port_combo_box.h"
#include "pages/com_log_page.h"
#include "pages/output_setup_page.h"
#include "pages/parameter_list.h"
#include "pages/sensor_info_page.h"
#include "quenta_fixture.h"

using namespace quenta_test;
using quenta::QuentaMainWindow;

namespace {

// Fixture for the main window tests; item returns the menu action for a command id so its check
// and enabled state can be read.
class MainWindow : public QuentaWindowTest {
  protected:
    QAction* item(int command) { return window_->menu()->item(command); }
    // Opens and closes each pop-up, as the user's click does before choosing an item.
    void openMenus() {
        // Emitting aboutToShow directly runs each pop-up's update without opening a menu on
        // screen.
        for (outside::BaseMenu* popup : window_->menu()->popups())
            emit popup->popup()->aboutToShow();
    }
};

} // namespace

TEST_F(MainWindow, AFailedIdentificationLeavesThePagesUnreadAndTheLedBlinking) {
    startSensorOfFamily(0);
    // A silent sensor never answers, so the identification cannot succeed.
    withSensor([](ssi_sim::SensorModel& m) { m.setFault(ssi_sim::Fault::Silent); });
    openWindow(false);
    EXPECT_EQ(window_->ledStatusBar()->ledBitmap(), "BMP_QUENTA_GRAYLED") << "gray until the first outcome";
    ASSERT_TRUE(waitForWindow(118));
    // The frame list shows that the identification is tried twice before it gives up, and that no
    // page code is requested afterwards.
    EXPECT_EQ(frames(), (std::vector<std::string>{"VA", "VA"})) << "two attempts, no page read";
    // A visible page of -1 means that no page is shown.
    EXPECT_EQ(window_->visiblePage(), -1);
    EXPECT_EQ(window_->ledStatusBar()->ledState(), 0);
    // Seeing both gray and red in turn is what proves that the LED blinks after a failure.
    EXPECT_TRUE(waitUntil([&] { return window_->ledStatusBar()->ledBitmap() == "BMP_QUENTA_GRAYLED"; }));
    EXPECT_TRUE(waitUntil([&] { return window_->ledStatusBar()->ledBitmap() == "BMP_QUENTA_REDLED"; }));

    withSensor([](ssi_sim::SensorModel& m) { m.setFault(ssi_sim::Fault::None); });
    // Identify repeats the identification on demand. With the fault cleared it shows the info
    // page, reads it, ends on status 126 and leaves the LED green and steady.
    window_->onCommand(QuentaMainWindow::Identify);
    ASSERT_TRUE(waitUntil([&] { return window_->visiblePage() == QuentaMainWindow::InfoPage; }));
    ASSERT_TRUE(waitForPage(126));
    EXPECT_EQ(window_->ledStatusBar()->ledBitmap(), "BMP_QUENTA_GREENLED");
    EXPECT_FALSE(window_->ledStatusBar()->blinking());
}

TEST_F(MainWindow, ASensorActionIsFollowedByANewIdentification) {
    startSensorOfFamily(0);
    openWindow();
    // Clearing the frames drops the opening traffic, so the frame list starts with the action.
    clearFrames();
    QElapsedTimer clock;
    clock.start();
    window_->onCommand(QuentaMainWindow::ActionE);
    // busy is already set when onCommand returns, before the sensor has answered.
    EXPECT_TRUE(window_->busy());
    ASSERT_TRUE(waitUntil([&] { return frames().size() >= 2; }));
    // The new identification comes no sooner than kActionPauseMs after the action frame.
    EXPECT_GE(clock.elapsed(), QuentaMainWindow::kActionPauseMs);
    const auto sent = frames();
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 2),
              (std::vector<std::string>{"EN", "VA"}));
    ASSERT_TRUE(waitForPage(126));
    // stored reads D as the simulated sensor holds it after the action and the new identification.
    EXPECT_EQ(stored('D'), "000519");
}

TEST_F(MainWindow, TheMenuChecksTheLanguageAndGraysWhatTheSensorLacks) {
    const struct {
        int family;
        bool actions;
    } cases[] = {{0, true}, {1, false}, {2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        // Running TearDown and SetUp gives each family a fresh window and sensor inside one test.
        TearDown();
        SetUp();
        startSensorOfFamily(c.family);
        openWindow();
        openMenus();
        // Family 1 grays both sensor actions, families 0 and 2 enable them, and Backup stays
        // enabled for every family.
        EXPECT_EQ(item(QuentaMainWindow::ActionE)->isEnabled(), c.actions);
        EXPECT_EQ(item(QuentaMainWindow::ActionQ)->isEnabled(), c.actions);
        EXPECT_TRUE(item(QuentaMainWindow::BackupParameters)->isEnabled());
        // English is current; English and German have modules, the others none.
        const bool checked[] = {true, false, false, false, false};
        // Both arrays are indexed from FirstLanguage: the first item is checked and only the first
        // two are enabled.
        const bool offered[] = {true, true, false, false, false};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(item(QuentaMainWindow::FirstLanguage + i)->isChecked(), checked[i]) << i;
            EXPECT_EQ(item(QuentaMainWindow::FirstLanguage + i)->isEnabled(), offered[i]) << i;
        }
    }
}

TEST_F(MainWindow, ChoosingALanguageSwitchesTheTextsAtOnce) {
    startSensorOfFamily(2);
    openWindow();
    auto* info = page<quenta::SensorInfoPage>(QuentaMainWindow::InfoPage);
    EXPECT_EQ(info->list()->value(0).toStdString(), "Binary, 25 bits");
    // FirstLanguage + 1 is the German item, as the next assertion shows.
    window_->onCommand(QuentaMainWindow::FirstLanguage + 1);
    EXPECT_EQ(languages().getCurrentLanguage(), outside::LanguageManager::German);
    EXPECT_EQ(window_->readButton()->text().toStdString(), "Lesen");
    EXPECT_EQ(window_->menuBar()->actions().front()->text().toStdString(), "Kommunikation");
    EXPECT_EQ(window_->pageList()->item(0)->text().toStdString(), "Sensorinformation");
    EXPECT_EQ(status(), "Bereit");
    EXPECT_EQ(window_->ledStatusBar()->portText().toStdString(), "COM4");
    EXPECT_EQ(info->list()->item(0, 0)->text().toStdString(), "Datenformat");
    // Switching the language formats the page's values again, not only its labels.
    EXPECT_EQ(info->list()->value(0).toStdString(), "Binär, 25 Bit") << "values shown again in German";
    auto* output = page<quenta::OutputSetupPage>(QuentaMainWindow::OutputPage);
    EXPECT_EQ(output->getControl<QPushButton>(quenta::OutputSetupPage::Apply)->text().toStdString(),
              "Änderungen übernehmen");
    openMenus();
    EXPECT_TRUE(item(QuentaMainWindow::FirstLanguage + 1)->isChecked());
    EXPECT_FALSE(item(QuentaMainWindow::FirstLanguage)->isChecked());
}

TEST_F(MainWindow, WhileBusyTheUserStartsNothingElse) {
    startSensorOfFamily(2);
    openWindow();
    window_->onCommand(QuentaMainWindow::ReadPage);
    // The reading continues while the test clicks, so the click and the key press both fall in the
    // busy time.
    ASSERT_TRUE(waitUntil([&] { return window_->busy(); }));
    QListWidget* list = window_->pageList();
    // Neither a click on the second item nor the Down key changes the visible page while the
    // window is busy.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(window_->visiblePage(), QuentaMainWindow::InfoPage);
    ASSERT_TRUE(waitForPage(126));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(window_->visiblePage(), QuentaMainWindow::OutputPage) << "once idle, a click shows the page";
}

TEST_F(MainWindow, TheLogPageShowsClearsAndSavesTheLog) {
    startSensorOfFamily(0);
    openWindow();
    readPage(QuentaMainWindow::LogPage);
    auto* log = page<quenta::ComLogPage>(QuentaMainWindow::LogPage);
    const std::vector<std::string> lines = link_->log();
    std::vector<std::string> shown;
    for (int row = 0; row < log->list()->count(); ++row)
        shown.push_back(log->list()->item(row)->text().toStdString());
    EXPECT_EQ(shown, lines);
    // The TX line shows how a sent get is written to the log.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "TX: [56][Get][TERM]"), shown.end());
    // requestGet goes straight to the link, which adds lines to its log without the page being
    // read again.
    link_->requestGet('D');
    ASSERT_TRUE(waitUntil([&] { return link_->log().size() > lines.size() + 1; }));
    // The page keeps the copy of the log it took when it was read; ReadPage replaces that copy
    // with the current log.
    EXPECT_EQ(log->list()->count(), int(lines.size())) << "a snapshot, until read again";
    window_->onCommand(QuentaMainWindow::ReadPage);
    EXPECT_EQ(log->list()->count(), int(link_->log().size()));

    const std::string saved = folder_.file("log.txt");
    // queuePath supplies the answer to the next file dialog, so the Save click writes to that
    // path.
    files_.queuePath(saved);
    log->getControl<QPushButton>(quenta::ComLogPage::kSaveId)->click();
    std::string expected;
    for (const std::string& line : link_->log())
        expected += line + "\n";
    // The saved file holds each log line followed by a newline, in the order of the log.
    EXPECT_EQ(TempFolder::read(saved), expected);
    EXPECT_EQ(files_.requests().back().defaultSuffix, "txt");

    // The test creates no "missing" folder, so writing fails with ENOENT. Message 192 then names
    // both the path and the error number.
    const std::string unwritable = folder_.file("missing/log.txt");
    files_.queuePath(unwritable);
    log->getControl<QPushButton>(quenta::ComLogPage::kSaveId)->click();
    EXPECT_EQ(messages_.texts(), std::vector<std::string>{text(192, {unwritable, std::to_string(ENOENT)})});

    // Clear empties both the page's list and the link's own log.
    log->getControl<QPushButton>(quenta::ComLogPage::kClearId)->click();
    EXPECT_EQ(log->list()->count(), 0);
    EXPECT_TRUE(link_->log().empty());
}

TEST_F(MainWindow, AnUnknownSensorIsReadButNotWritten) {
    // A raw sensor value that is not one of the families ends identification on status 118. The
    // output page can still be read, but it shows its note and keeps Apply disabled.
    startSensor(0x05);
    openWindow(false);
    ASSERT_TRUE(waitForWindow(118));
    readPage(QuentaMainWindow::OutputPage);
    auto* output = page<quenta::OutputSetupPage>(QuentaMainWindow::OutputPage);
    EXPECT_TRUE(output->getControl<QWidget>(quenta::OutputSetupPage::UnknownSensorNote)->isVisible());
    EXPECT_FALSE(output->getControl<QPushButton>(quenta::OutputSetupPage::Apply)->isEnabled());
    auto* list = output->getControl<QComboBox>(quenta::OutputSetupPage::Format);
    // Emitting activated imitates a user's choice, and Apply stays disabled even after that
    // change.
    emit list->activated(0);
    EXPECT_FALSE(output->getControl<QPushButton>(quenta::OutputSetupPage::Apply)->isEnabled());
}

TEST_F(MainWindow, AnotherPortIsOpenedAndItsSensorIdentified) {
    startSensorOfFamily(1);
    openWindow();
    const struct {
        int port;
        bool opens;
    } cases[] = {{9, true}, {kDeadPort, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        clearFrames();
        whenModal<quenta::SelectPortDialog>([&](quenta::SelectPortDialog* d) {
            EXPECT_EQ(d->port(), link_->portNumber()) << "the current port is preselected";
            d->portList()->selectPort(c.port);
            d->getControl<QPushButton>(quenta::SelectPortDialog::kOkId)->click();
        });
        window_->onCommand(QuentaMainWindow::SelectPort);
        if (!c.opens) {
            EXPECT_FALSE(window_->isVisible()) << "the window closes";
            continue;
        }
        EXPECT_EQ(link_->portNumber(), c.port);
        // The status bar shows the new port as COM followed by its number.
        EXPECT_EQ(window_->ledStatusBar()->portText().toStdString(), "COM9");
        ASSERT_TRUE(waitForPage(126));
        const auto sent = frames();
        ASSERT_FALSE(sent.empty());
        // Every newly opened port starts with an identification before any page is read.
        EXPECT_EQ(sent.front(), "VA");
    }
}

TEST_F(MainWindow, HelpThatCannotBeShownIsExplained) {
    startSensorOfFamily(0);
    openWindow();
    window_->onCommand(QuentaMainWindow::Help);
    EXPECT_EQ(messages_.texts(), std::vector<std::string>{text(239, {"1", "1", "0"})})
        << "no help file registered";
}

TEST_F(MainWindow, ClosingAssertsRtsAndLetsGoOfTheLink) {
    startSensorOfFamily(0);
    openWindow();
    link_->clearLog();
    window_->close();
    // Closing asserts RTS through the link. On the pseudo-terminal this fails with error 25, and
    // that error is the only line logged since clearLog.
    EXPECT_EQ(link_->log(), std::vector<std::string>{"Error in EscapeCommFunction SETRTS. Error = 25"})
        << "a pseudo-terminal has no RTS line";
    // After closing, the link no longer reports to the window, so the get leaves status 126 in
    // place.
    link_->requestGet('D');
    QCoreApplication::processEvents();
    EXPECT_EQ(window_->ledStatusBar()->statusText().toStdString(), text(126)) << "nothing reaches the window";
}

TEST(LedStatusBar, GrayAtFirstGreenForSuccessRedAndBlinkingOtherwise) {
    application();
    quenta::LedStatusBar bar;
    // -1 is the state before any outcome and shows gray.
    EXPECT_EQ(bar.ledState(), -1);
    EXPECT_EQ(bar.ledBitmap(), "BMP_QUENTA_GRAYLED");
    bar.setLed(1);
    EXPECT_EQ(bar.ledBitmap(), "BMP_QUENTA_GREENLED");
    EXPECT_FALSE(bar.blinking());
    bar.setLed(0);
    EXPECT_EQ(bar.ledBitmap(), "BMP_QUENTA_REDLED");
    EXPECT_TRUE(bar.blinking());
    // A red LED blinks back to gray within five seconds.
    ASSERT_TRUE(waitUntil([&] { return bar.ledBitmap() == "BMP_QUENTA_GRAYLED"; }, 5000));
    // Setting the same state again does not restart the blink, so the LED stays on gray at this
    // moment.
    bar.setLed(0); // the same state changes nothing
    EXPECT_EQ(bar.ledBitmap(), "BMP_QUENTA_GRAYLED");
    bar.setLed(-1); // after the start, any state but 1 is a failure
    EXPECT_EQ(bar.ledBitmap(), "BMP_QUENTA_REDLED");
    bar.setLed(1);
    EXPECT_FALSE(bar.blinking());
    EXPECT_EQ(bar.ledBitmap(), "BMP_QUENTA_GREENLED");
}
