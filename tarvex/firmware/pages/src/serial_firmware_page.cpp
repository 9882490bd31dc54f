/*
 * Lets the user pick an S-record file and a COM port, then runs a SerialMonitorLoader for the
 * target description on worker_. The loader reaches the page only through WorkerSide, which hands
 * every log line, progress change, question, restart request and port choice to the window thread
 * through windowCalls_. When run returns, the worker posts OnRunFinished, which joins the thread,
 * drops the loader and clears the LeaveGuard. Leaving the tab or closing the window meanwhile asks
 * the loader to stop.
 */
#include "tarvex/firmware/serial_firmware_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "platform/serial_line.h"
#include "platform/serial_ports.h"
#include "tarvex/control_id.h"
#include "tarvex/firmware/target_description.h"
#include "tarvex/private_profile.h"
#include "tarvex/setup_dlg.h"

namespace tarvex::firmware {
namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kPortKey = "SelectedCommPort";
constexpr const char* kFileKey = "HexFileToDownload";

} // namespace

// What the loader on the worker thread sees of the page: the log, the progress bar, the
// questions, the restart request and the port setting, each handed to the window thread.
class SerialFirmwarePage::WorkerSide : public LogSink, public ProgressSink, public Prompter {
  public:
    explicit WorkerSide(SerialFirmwarePage* page) : page_(page) {}

    void append(const std::string& text) override {
        page_->windowCalls_.post([page = page_, text] { page->log_->appendText(text); });
    }

    void setRange(int minimum, int maximum) override {
        page_->windowCalls_.post([page = page_, minimum, maximum] {
            // Nothing to write is written at once.
            const bool nothing = maximum <= minimum;
            // Example: setRange(0, 0) shows range 0..1 at value 1, a full bar, rather than an
            // empty bar with no steps to come.
            page->progress_->setRange(nothing ? 0 : minimum, nothing ? 1 : maximum);
            page->progress_->setValue(nothing ? 1 : minimum);
        });
    }

    void step() override {
        // Steps are counted on the bar itself: each posted step adds one to whatever value it
        // shows.
        page_->windowCalls_.post([page = page_] { page->progress_->setValue(page->progress_->value() + 1); });
    }

    PromptAnswer ask(const Prompt& prompt) override {
        // A question left unanswered because the page is going away declines.
        const PromptAnswer declined = prompt.buttons == PromptButtons::Ok      ? PromptAnswer::Ok
                                      : prompt.buttons == PromptButtons::YesNo ? PromptAnswer::No
                                                                               : PromptAnswer::Cancel;
        // Blocks the worker until the window's prompter answers, or until windowCalls_ closes and
        // declined is returned.
        return page_->windowCalls_.call<PromptAnswer>(
            [page = page_, prompt] { return page->dlg_->prompter().ask(prompt); }, declined);
    }

    LoaderHooks hooks() {
        LoaderHooks hooks;
        // Waits until WriteObject has run on the window thread; the hook returns nothing, and once
        // the calls are closed it returns at once.
        hooks.writeObject = [page = page_](uint16_t index, uint8_t subIndex, uint32_t value) {
            page->windowCalls_.call<bool>(
                [page, index, subIndex, value] { return page->WriteObject(index, 4, value, subIndex).ok(); },
                false);
        };
        // The port the loader settled on is saved to the profile without waiting.
        hooks.portSelected = [page = page_](const std::string& portName) {
            page->windowCalls_.post(
                [page, portName] { page->profile().writeString(kSection, kPortKey, portName); });
        };
        return hooks;
    }

  private:
    SerialFirmwarePage* page_;
};

SerialFirmwarePage::SerialFirmwarePage(CSetupDlg* dlg, QWidget* parent)
    : SetupPage(dlg, parent), windowCalls_(this), workerSide_(std::make_unique<WorkerSide>(this)) {
    auto* top = new QVBoxLayout(this);

    auto* fileRow = new QHBoxLayout;
    selectFile_ = new QPushButton("Select File...");
    setControlId(selectFile_, kSelectFile);
    fileRow->addWidget(selectFile_);
    fileName_ = new QLineEdit;
    setControlId(fileName_, kFileName);
    fileName_->setReadOnly(true);
    fileName_->setAccessibleName("Firmware file");
    fileRow->addWidget(fileName_, 1);
    top->addLayout(fileRow);

    auto* runRow = new QHBoxLayout;
    auto* portLabel = new QLabel("COM Port");
    runRow->addWidget(portLabel);
    ports_ = new QComboBox;
    setControlId(ports_, kPortList);
    ports_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    portLabel->setBuddy(ports_);
    runRow->addWidget(ports_);
    runRow->addStretch();
    flash_ = new QPushButton("Flash Device...");
    setControlId(flash_, kFlashDevice);
    runRow->addWidget(flash_);
    flashCyclingPower_ = new QPushButton("Flash Device by cycling power...");
    setControlId(flashCyclingPower_, kFlashDeviceCyclingPower);
    runRow->addWidget(flashCyclingPower_);
    top->addLayout(runRow);

    progress_ = new QProgressBar;
    setControlId(progress_, kProgress);
    progress_->setAccessibleName("Progress");
    progress_->setRange(0, 1);
    progress_->setValue(0);
    top->addWidget(progress_);

    log_ = new FirmwareLogBox;
    setControlId(log_, kLog);
    log_->setAccessibleName("Log");
    top->addWidget(log_, 1);

    // The guard is a child QObject of the page, so the page deletes it.
    guard_ = new LeaveGuard(this, [this](LeaveGuard::Leave leave) { OnLeavePutOff(leave); });

    imagePath_ = profile().getString(kSection, kFileKey);
    fileName_->setText(QString::fromStdString(imagePath_));
    fillPortList();

    connect(selectFile_, &QPushButton::clicked, this, &SerialFirmwarePage::OnSelectFile);
    connect(flash_, &QPushButton::clicked, this, [this] { startRun(false); });
    connect(flashCyclingPower_, &QPushButton::clicked, this, [this] { startRun(true); });
}

SerialFirmwarePage::~SerialFirmwarePage() {
    // The window is going away under a run: it ends at its next safe point, its questions
    // declined, and nothing more reaches the page.
    if (loader_) loader_->requestStop();
    // Closed before the join, so a worker blocked in call() gets its fallback and the join cannot
    // wait on a window that waits for the worker.
    windowCalls_.close();
    if (worker_.joinable()) worker_.join();
}

void SerialFirmwarePage::showEvent(QShowEvent* event) {
    // Adapters come and go: the list is taken again whenever the page is shown.
    if (!running()) fillPortList();
    SetupPage::showEvent(event);
}

void SerialFirmwarePage::fillPortList() {
    // Keeps the current choice across a refill; on the first fill, with nothing selected, the
    // saved port name gives the number to select.
    const int wanted = ports_->currentIndex() >= 0 ? ports_->currentData().toInt()
                                                   : platform::comPortNumber(profile().getString(kSection, kPortKey));
    const QSignalBlocker quiet(ports_);
    ports_->clear();
    for (const platform::SerialPortEntry& port : platform::listSerialPorts()) {
        const QString device = QString::fromStdString(port.device);
        if (port.number > 0) {
            ports_->addItem(QString("COM%1  (%2)").arg(port.number).arg(device), port.number);
            continue;
        }
        // Ports without a COM number get data 0 and are disabled, so they cannot be chosen and
        // never match a wanted number.
        ports_->addItem(QString("%1  (no COM number: set SENSOR_TOOLS_COM<n>=%1)").arg(device), 0);
        if (auto* items = qobject_cast<QStandardItemModel*>(ports_->model()))
            items->item(ports_->count() - 1)->setEnabled(false);
    }
    // Example: wanted 3 with no COM3 listed makes findData return -1, leaving nothing selected.
    ports_->setCurrentIndex(wanted > 0 ? ports_->findData(wanted) : -1);
}

void SerialFirmwarePage::OnSelectFile() {
    FileQuestion question;
    question.title = "Select hex file to download";
    question.filters = {{"Firmware Files (*.s19)", "*.s19"}};
    question.initialPath = imagePath_;
    const std::optional<std::string> chosen = dlg_->prompter().chooseFile(question);
    if (!chosen) return;
    std::string path = *chosen;
    // Any path holding .s19 or .S19 anywhere is kept; otherwise the extension is added, so run.hex
    // becomes run.hex.s19.
    if (path.find(".s19") == std::string::npos && path.find(".S19") == std::string::npos) path += ".s19";
    fileName_->setText(QString::fromStdString(path));
    profile().writeString(kSection, kFileKey, path);
    imagePath_ = path;
}

void SerialFirmwarePage::startRun(bool powerCycleMode) {
    if (running()) return;
    // With nothing selected the number is 0 and the loader is given an empty port name.
    const int number = ports_->currentIndex() >= 0 ? ports_->currentData().toInt() : 0;
    const std::string portName = number > 0 ? "COM" + std::to_string(number) : std::string();
    // Set first so that a second click returns at once and showEvent no longer refills the port
    // list.
    setRunning(true);
    progress_->setRange(0, 1);
    progress_->setValue(0);
    loader_ = std::make_unique<SerialMonitorLoader>(mc9s12ne64Target(), *workerSide_, *workerSide_,
                                                    *workerSide_, workerSide_->hooks());
    // The path is copied into the thread, so a later file choice cannot change the run in
    // progress.
    worker_ = std::thread([this, powerCycleMode, portName, path = imagePath_] {
        loader_->run(powerCycleMode, portName, path);
        // Once the calls are closed, this post is refused and OnRunFinished never runs; the
        // destructor joins the thread instead.
        windowCalls_.post([this] { OnRunFinished(); });
    });
}

void SerialFirmwarePage::OnRunFinished() {
    if (worker_.joinable()) worker_.join();
    loader_.reset();
    setRunning(false);
}

void SerialFirmwarePage::setRunning(bool running) {
    for (QWidget* control : {static_cast<QWidget*>(selectFile_), static_cast<QWidget*>(ports_),
                             static_cast<QWidget*>(flash_), static_cast<QWidget*>(flashCyclingPower_)})
        control->setEnabled(!running);
    // Last: the end of a run may close the window or move to the tab asked for meanwhile.
    guard_->setRunning(running);
}

void SerialFirmwarePage::OnLeavePutOff(LeaveGuard::Leave leave) {
    log_->appendText(leave == LeaveGuard::Leave::Window
                         ? "Waiting for the run to reach a safe point before the window closes...\r\n"
                         : "Waiting for the run to reach a safe point before leaving this page...\r\n");
    // The loader stops at its next safe point; the guard carries out the leave when OnRunFinished
    // clears running.
    if (loader_) loader_->requestStop();
}

} // namespace tarvex::firmware
