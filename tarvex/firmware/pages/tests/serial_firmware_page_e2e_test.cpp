// The serial firmware page in the window: an S-record image into the simulated serial monitor
// over a pseudo-terminal, the restart request through the window to the simulated sensor, the
// power-cycle question answered by the test, and leaving the page or the window during a run.
#include <QProgressBar>
#include <QTimer>
#include <cstdlib>

#include "firmware_page_fixture.h"
#include "sim/hcs12/monitor_pty.h"
#include "tarvex/firmware/serial_firmware_page.h"
#include "test_support.h"

using namespace tarvex_test;
using firmware_test::sRecord;
using sim::hcs12::Hcs12Monitor;
using tarvex::PromptAnswer;
using tarvex::firmware::SerialFirmwarePage;

namespace {

const std::string kConfirmText =
    "This will program the sensor with your new firmware,\rAre you sure you want to continue?";
const std::string kPowerCycleText = "Please cycle the power to the sensor.\rThen press OK to continue...";

// 1 KB at the start of each of the four pages: four 256-byte block writes per page.
struct Image {
    Image() {
        text = sRecord('0', 0, {'p', 'a', 'g', 'e'}) + "\n";
        for (uint32_t page = 0x3C; page <= 0x3F; ++page)
            for (uint32_t offset = 0; offset < 0x400; offset += 32) {
                std::vector<uint8_t> data(32);
                for (std::size_t i = 0; i < data.size(); ++i)
                    data[i] = static_cast<uint8_t>((page + offset + i) % 0xFF);
                text += sRecord('2', page << 16 | (0x8000 + offset), data) + "\n";
                bytes.push_back({(page - 0x3C) * 0x4000 + offset, data});
            }
        text += sRecord('8', 0x3FC000, {}) + "\n";
    }
    // The flash as it must read after programming: `erased` with the image laid over it.
    std::vector<uint8_t> flashAfter(std::vector<uint8_t> erased) const {
        for (const auto& [offset, data] : bytes)
            std::copy(data.begin(), data.end(), erased.begin() + offset);
        return erased;
    }
    std::string text;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> bytes;
};

class SerialPageTest : public FirmwarePageTest {
  protected:
    void SetUp() override {
        FirmwarePageTest::SetUp();
        ASSERT_TRUE(monitor_.ok());
        setenv("SENSOR_TOOLS_COM7", monitor_.devicePath().c_str(), 1);
        profile_->writeString("Settings", "SelectedCommPort", "COM7");
        profile_->writeString("Settings", "NodeAddress", "5");
        erased_ = flash();
    }
    void TearDown() override {
        FirmwarePageTest::TearDown();
        unsetenv("SENSOR_TOOLS_COM7");
    }

    std::string writeFile(const std::string& name, const std::string& content) const {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path) << content;
        return path;
    }

    // Chooses the file with the page's own dialog.
    void chooseFile(const std::string& path) {
        pages_.file = path;
        pageControl<QPushButton>(kSerialSlot, SerialFirmwarePage::kSelectFile)->click();
    }

    // The window in factory mode, connected to the simulated sensor (node 5), the serial page shown.
    SerialFirmwarePage* openSerialPage() {
        startSensor(5);
        openFactoryWindow();
        EXPECT_TRUE(waitForParameterList());
        return showPage<SerialFirmwarePage>(kSerialSlot);
    }

    bool waitForRunEnd(SerialFirmwarePage* page) {
        return QTest::qWaitFor([&] { return !page->running(); }, 90000);
    }

    std::vector<sim::powerlink::ServedCommand> restartRequests() const {
        std::vector<sim::powerlink::ServedCommand> found;
        for (const auto& command : sim_.servedCommands(0))
            if (command.kind == sim::powerlink::ServedCommand::Kind::Write && command.index == 0x2112)
                found.push_back(command);
        return found;
    }

    uint64_t bytesAtMonitor() {
        return monitor_.withMonitor([](Hcs12Monitor& monitor) { return monitor.bytesReceived(); });
    }
    std::vector<uint8_t> flash() {
        return monitor_.withMonitor([](Hcs12Monitor& monitor) { return monitor.flash(); });
    }

    sim::hcs12::MonitorPty monitor_;
    std::vector<uint8_t> erased_; // the flash before any run: erased, the monitor in its top 2 KB
    Image image_;
};

TEST_F(SerialPageTest, FlashesTheSensorAfterItsRestartRequestThroughTheWindow) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    sim::hcs12::MonitorFaults runningTheApplication;
    runningTheApplication.silentUntilRestart = true;
    monitor_.withMonitor([&](Hcs12Monitor& monitor) { monitor.setFaults(runningTheApplication); });
    auto* page = openSerialPage();
    ASSERT_NE(page, nullptr);
    sim_.defineObject(0, 0x2112, 0, sim::powerlink::Access::WriteOnly, {0, 0, 0, 0});
    auto* ports = pageControl<QComboBox>(kSerialSlot, SerialFirmwarePage::kPortList);
    EXPECT_EQ(ports->currentData().toInt(), 7) << "the stored port is selected";
    EXPECT_TRUE(ports->currentText().startsWith("COM7")) << ports->currentText().toStdString();

    // The sensor restarts into its monitor when the request reaches it.
    QTimer restart;
    QObject::connect(&restart, &QTimer::timeout, [&] {
        if (!restartRequests().empty())
            monitor_.withMonitor([](Hcs12Monitor& monitor) { monitor.restartIntoMonitor(); });
    });
    restart.start(5);

    // A broken image ends the run before anything is sent: no restart request, no byte on the line.
    chooseFile(writeFile("broken.s19", sRecord('0', 0, {'x'}) + "\nS2053C8000AA95\n" + image_.text));
    pages_.answers = {PromptAnswer::Yes};
    pageControl<QPushButton>(kSerialSlot, SerialFirmwarePage::kFlashDevice)->click();
    ASSERT_TRUE(waitForRunEnd(page));
    EXPECT_NE(page->log().text().find("invalid S-record (line #2)\n"), std::string::npos)
        << page->log().text();
    EXPECT_TRUE(restartRequests().empty());
    EXPECT_EQ(bytesAtMonitor(), 0u);

    // A name without the file type gets it.
    writeFile("firmware.s19", image_.text);
    chooseFile(folder_ + "/firmware");
    EXPECT_EQ(pageControl<QLineEdit>(kSerialSlot, SerialFirmwarePage::kFileName)->text().toStdString(),
              folder_ + "/firmware.s19");
    EXPECT_EQ(profile_->getString("Settings", "HexFileToDownload"), folder_ + "/firmware.s19");
    ASSERT_EQ(pages_.fileQuestions.size(), 2u);
    EXPECT_EQ(pages_.fileQuestions[0].title, "Select hex file to download");
    ASSERT_EQ(pages_.fileQuestions[0].filters.size(), 1u);
    EXPECT_EQ(pages_.fileQuestions[0].filters[0].name, "Firmware Files (*.s19)");

    pages_.prompts.clear();
    pages_.answers = {PromptAnswer::Yes};
    auto* flashDevice = pageControl<QPushButton>(kSerialSlot, SerialFirmwarePage::kFlashDevice);
    auto* flashCyclingPower =
        pageControl<QPushButton>(kSerialSlot, SerialFirmwarePage::kFlashDeviceCyclingPower);
    flashDevice->click();
    EXPECT_TRUE(page->running());
    EXPECT_FALSE(flashDevice->isEnabled());
    EXPECT_FALSE(flashCyclingPower->isEnabled());
    // The window keeps serving while the loader works: its lines arrive during the run.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return page->log().text().find("Synchronizing with target device...") != std::string::npos; },
        30000));
    EXPECT_TRUE(page->running());
    ASSERT_TRUE(waitForRunEnd(page));

    const std::string log = page->log().text();
    EXPECT_NE(log.find("HCS12 part id <0x8201> family <NE> memory <64kB> mask <0.1>\r\n"), std::string::npos);
    EXPECT_NE(log.find("Flash write of 4096 bytes complete\r\ntarget reset\r\n"), std::string::npos) << log;
    EXPECT_EQ(flash(), image_.flashAfter(erased_));
    const auto requests = restartRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].value, (std::vector<uint8_t>{0x67, 0x17, 0x00, 0x00}));
    EXPECT_EQ(requests[0].abortCode, 0u);
    auto* progress = pageControl<QProgressBar>(kSerialSlot, SerialFirmwarePage::kProgress);
    EXPECT_EQ(progress->maximum(), 16) << "one step per block write";
    EXPECT_EQ(progress->value(), progress->maximum());
    EXPECT_EQ(pages_.texts(), std::vector<std::string>{kConfirmText})
        << "no power-cycle question, no write error";
    EXPECT_EQ(profile_->getString("Settings", "SelectedCommPort"), "COM7");
    EXPECT_TRUE(flashDevice->isEnabled());
    EXPECT_TRUE(flashCyclingPower->isEnabled());
}

TEST_F(SerialPageTest, LeavingThePageDuringTheRunStopsItBeforeTheErase) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    auto* page = openSerialPage();
    ASSERT_NE(page, nullptr);
    chooseFile(writeFile("firmware.s19", image_.text));
    auto* tabs = control<QTabWidget>(1049);
    // While the power is being cycled, the technician picks the first tab; the page comes back in
    // front (watched as it happens: the run may reach its end, and the tab asked for, soon after).
    bool left = false, cameBack = false;
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [&] {
        if (left && tabs->currentWidget() == page) cameBack = true;
    });
    pages_.onAsk = [&](const tarvex::Prompt& prompt) {
        if (prompt.text != kPowerCycleText) return;
        left = true;
        tabs->setCurrentIndex(0);
    };
    pages_.answers = {PromptAnswer::Yes, PromptAnswer::Ok};
    pageControl<QPushButton>(kSerialSlot, SerialFirmwarePage::kFlashDeviceCyclingPower)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages_.count(kPowerCycleText) == 1; }, 30000));
    ASSERT_TRUE(waitForRunEnd(page));
    EXPECT_TRUE(cameBack) << "the page stays in front";

    EXPECT_NE(
        page->log().text().find("Waiting for the run to reach a safe point before leaving this page...\r\n"),
        std::string::npos);
    EXPECT_NE(page->log().text().find("low area <off>\r\nOperation canceled by operator...\r\n"),
              std::string::npos)
        << page->log().text();
    EXPECT_EQ(monitor_.withMonitor([](Hcs12Monitor& monitor) { return monitor.eraseCount(); }), 0u);
    EXPECT_EQ(tabs->currentIndex(), 0) << "the tab asked for follows the run's end";
    EXPECT_TRUE(restartRequests().empty()) << "with power cycling there is no restart request";
}

TEST_F(SerialPageTest, ClosingTheWindowDuringTheWriteWaitsForTheWholeImage) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    auto* page = openSerialPage();
    ASSERT_NE(page, nullptr);
    chooseFile(writeFile("firmware.s19", image_.text));
    pages_.answers = {PromptAnswer::Yes, PromptAnswer::Ok};
    pageControl<QPushButton>(kSerialSlot, SerialFirmwarePage::kFlashDeviceCyclingPower)->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->log().text().find("FLASH erase: memory erased") != std::string::npos; }, 60000));
    dlg_->close();
    EXPECT_TRUE(dlg_->isVisible()) << "the window waits for the run";
    EXPECT_NE(
        page->log().text().find("Waiting for the run to reach a safe point before the window closes...\r\n"),
        std::string::npos);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg_->isVisible(); }, 90000));
    EXPECT_FALSE(page->running());
    EXPECT_NE(page->log().text().find("target reset\r\n"), std::string::npos) << page->log().text();
    EXPECT_EQ(page->log().text().find("Operation canceled"), std::string::npos);
    EXPECT_EQ(flash(), image_.flashAfter(erased_));
}

} // namespace
