// The USB firmware page in the window: a whole session against the simulated instrument bus with
// the substitute family driver, START pressed on a simulated instrument, a second START held off
// until the run has ended, and an instrument whose target fails.
#include <QSignalSpy>

#include "firmware_page_fixture.h"
#include "tarvex/firmware/usb_firmware_page.h"
#include "usb_sim/usb_sim.h"
#include "zentiq_test_support.h"

using namespace tarvex_test;
using tarvex::firmware::UsbFirmwarePage;

namespace {

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class UsbPageTest : public FirmwarePageTest {
  protected:
    // The window in factory mode and the USB page shown, its session started and the image chosen.
    UsbFirmwarePage* startSession() {
        startSensor(5);
        profile_->writeString("Settings", "NodeAddress", "5");
        openFactoryWindow();
        EXPECT_TRUE(waitForParameterList());
        auto* page = showPage<UsbFirmwarePage>(kUsbSlot);
        if (!page) return nullptr;
        pages_.file = bench_.imagePath();
        pageControl<QPushButton>(kUsbSlot, UsbFirmwarePage::kStartSession)->click();
        return page;
    }

    bool waitForEnds(UsbFirmwarePage* page, int count) {
        return QTest::qWaitFor(
            [&] { return occurrences(page->log().text(), "\r\nEnd!") >= count && !page->running(); }, 60000);
    }

    std::vector<uint8_t> programmed(int32_t serialNumber) const {
        return bench_.targetMemory(serialNumber, bench_.image().size());
    }

    zentiq_test::Workbench bench_;
};

TEST_F(UsbPageTest, ProgramsTwoInstrumentsFromTheStartButtonAndHoldsOffASecondStart) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    bench_.plug({{10001, false, zentiq_test::kDevice, 300}, {10002, false, zentiq_test::kDevice, 300}});
    UsbFirmwarePage* page = startSession();
    ASSERT_NE(page, nullptr);

    const std::string log = page->log().text();
    EXPECT_EQ(log.rfind("Session Opened\r\nMC9S12NE64 Selected\r\n=== PROGRAMMING STEPS ====\r\n", 0), 0u)
        << log;
    EXPECT_NE(log.find("Erase FLASH"), std::string::npos) << log;
    EXPECT_NE(log.find("=== INSTRUMENTS AUTOMATICALLY DETECTED ====ID=1 - SN=10001\r\nID=2 - SN=10002\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(page->progressBits(), 0x3Fu);
    EXPECT_TRUE(pageControl<QPushButton>(kUsbSlot, UsbFirmwarePage::kBeginProgramming)->isEnabled());
    EXPECT_FALSE(pageControl<QPushButton>(kUsbSlot, UsbFirmwarePage::kLoadFile)->isHidden());
    EXPECT_TRUE(pageControl<QPushButton>(kUsbSlot, UsbFirmwarePage::kSetDevice)->isHidden());
    EXPECT_EQ(pageControl<QLineEdit>(kUsbSlot, UsbFirmwarePage::kFileName)->text().toStdString(),
              bench_.imagePath());
    ASSERT_EQ(pages_.fileQuestions.size(), 1u);
    EXPECT_TRUE(pages_.fileQuestions[0].mustExist);
    EXPECT_EQ(pages_.fileQuestions[0].filters.size(), 2u);
    EXPECT_TRUE(pages_.prompts.empty()) << pages_.texts()[0];

    // Every time the log is emptied a run has started: count them against the first end.
    int runsStarted = 0;
    int runsStartedBeforeFirstEnd = -1;
    QObject::connect(&page->log(), &QPlainTextEdit::textChanged, [&] {
        if (page->log().text().empty()) ++runsStarted;
        if (runsStartedBeforeFirstEnd < 0 && page->log().text().find("\r\nEnd!") != std::string::npos)
            runsStartedBeforeFirstEnd = runsStarted;
    });

    ASSERT_EQ(usb_sim_press_start("10001"), 1);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->log().text().find("\r\nStart...") != std::string::npos; }, 30000));
    EXPECT_TRUE(page->programming());
    EXPECT_FALSE(pageControl<QPushButton>(kUsbSlot, UsbFirmwarePage::kBeginProgramming)->isEnabled());
    // A second press while the run is in progress, on the instrument and as the page hears it.
    ASSERT_EQ(usb_sim_press_start("10001"), 1);
    QCoreApplication::postEvent(page, new QEvent(QEvent::Type(UsbFirmwarePage::kStartMessage)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return runsStartedBeforeFirstEnd >= 0; }, 60000));
    EXPECT_EQ(runsStartedBeforeFirstEnd, 1) << "the second START waited for the end of the first run";

    // The second press, held by the instrument, starts the next run once the first has ended;
    // closing the window meanwhile waits for the instruments.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runsStarted == 2; }, 30000));
    dlg_->close();
    EXPECT_TRUE(dlg_->isVisible());
    ASSERT_TRUE(waitForEnds(page, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg_->isVisible(); }, 10000));
    const std::string last = page->log().text();
    EXPECT_NE(last.find("\r\nWaiting for the instruments to finish before the window closes..."),
              std::string::npos);
    EXPECT_NE(last.find("\r\nProgram FLASH...100%"), std::string::npos) << last;
    EXPECT_NE(last.find("\r\nErase FLASH...0%"), std::string::npos) << last;
    EXPECT_EQ(last.find("*** ERROR"), std::string::npos) << last;
    EXPECT_EQ(programmed(10001), bench_.image());
    EXPECT_EQ(programmed(10002), bench_.image());
}

TEST_F(UsbPageTest, BusyInstrumentIsLeftOutAndAFailingTargetShowsItsErrorLine) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    bench_.plug({{10003, true}, {10001, false, zentiq_test::kDevice, 100}, {10002, false, "none", 100}});
    UsbFirmwarePage* page = startSession();
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->log().text().find("ID=1 - SN=10001\r\nID=2 - SN=10002\r\n"), std::string::npos)
        << page->log().text();
    ASSERT_EQ(page->instruments().size(), 2u);

    pageControl<QPushButton>(kUsbSlot, UsbFirmwarePage::kBeginProgramming)->click();
    ASSERT_TRUE(waitForEnds(page, 2));
    const std::string log = page->log().text();
    EXPECT_EQ(occurrences(log, "\r\n*** ERROR: "), 1) << log;
    EXPECT_NE(log.find("\r\n*** ERROR: The target does not respond while connecting to the target."),
              std::string::npos)
        << log;
    EXPECT_FALSE(page->programming()) << "Begin Programming leaves the START flag alone";
    EXPECT_EQ(programmed(10001), bench_.image());

    // The maintenance status shows each instrument's outcome.
    pageControl<QPushButton>(kUsbSlot, UsbFirmwarePage::kStatus)->click();
    ASSERT_FALSE(pages_.prompts.empty());
    const std::string status = pages_.prompts.back().text;
    EXPECT_EQ(status.rfind("UNIT ID=1 : ", 0), 0u) << status;
    EXPECT_NE(status.find("\r\nUNIT ID=2 : The target does not respond"), std::string::npos) << status;
}

} // namespace
