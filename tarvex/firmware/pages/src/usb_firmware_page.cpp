/*
 * Drives a USB programming session through the ZEN_ library calls. Starting a session runs the
 * device, communication, step and instrument setup calls and then asks for an image file. Each
 * success adds a bit to progressBits_, and refreshButtons works out from those bits which buttons
 * are enabled. Every library call goes through zentiq, which holds zentiqLock_ during the call and
 * prompts the library's error text on failure. Programming and reading start one operation per
 * configured instrument and record it in operations_ under the poll's watch number. Library events
 * and the poll's end reports reach the page as queued calls, and the LeaveGuard is told whether
 * anything still runs.
 */
#include "tarvex/firmware/usb_firmware_page.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "tarvex/control_id.h"
#include "tarvex/setup_dlg.h"
#include "tarvex/text_rules.h"

namespace tarvex::firmware {
namespace {

// Room for any pending Zentiq text (a title, CR LF and a detail from the libraries below).
constexpr std::size_t kErrorTextSize = 4096;
// Buffer size for OnVersion; the buffer starts zeroed, so one the library leaves untouched reads
// as an empty string.
constexpr std::size_t kVersionTextSize = 1024;

// Progress line formats and step list names by step code; null where a code has none.
const char* const kProgressFormats[14] = {"\r\nBlank Check FLASH...%d%%",
                                          "\r\nErase FLASH...%d%%",
                                          "\r\nProgram FLASH...%d%%",
                                          "\r\nVerify FLASH...%d%%",
                                          "\r\nBlank Check EEPROM...%d%%",
                                          "\r\nErase EEPROM...%d%%",
                                          "\r\nProgram EEPROM...%d%%",
                                          "\r\nVerify EEPROM...%d%%",
                                          "\r\nTrimming...%d%%",
                                          "\r\nRun Target Application...%d%%",
                                          nullptr,
                                          nullptr,
                                          "\r\nNOT SUPPORTED !!!!...%d%%",
                                          "\r\nTarget OFF...%d%%"};
// Indexed like kProgressFormats. OnSetProgrammingSteps joins these names back to back with no
// separator and leaves out codes whose entry is null.
const char* const kStepNames[14] = {
    "Blank Check FLASH",   "Erase FLASH",   "Program FLASH.",  "Verify FLASH.",
    "Blank Check EEPROM.", "Erase EEPROM.", "Program EEPROM.", "Verify EEPROM.",
    "Trimming.",           nullptr,         nullptr,           nullptr,
    "NOT SUPPORTED !!!!.", "Target OFF."};

// Yields null for a code outside 0..13 (such as a -1 left in an unfilled slot by
// OnSetProgrammingSteps) and for a code whose entry is null, so callers just skip it.
const char* byStepCode(const char* const (&table)[14], int32_t code) {
    return code >= 0 && code < 14 ? table[code] : nullptr;
}

// The page that hears Zentiq's events: the library has one session per process and its
// callback carries no context.
std::mutex eventPageLock;
// The constructor sets it and the destructor clears it under eventPageLock. The destructor clears
// it only if it still points at that page, so when two pages exist the newest one receives the
// events.
UsbFirmwarePage* eventPage = nullptr;

// Gives the button its control id and hides it, so it is still reachable by id though not shown.
QPushButton* hiddenButton(const char* caption, int id) {
    auto* button = new QPushButton(caption);
    setControlId(button, id);
    button->hide();
    return button;
}

} // namespace

// Builds the three-button row, the read-only file name and the log, then the hidden maintenance
// grid. It wires the guard, the poll, the event page and the buttons, and takes the first enabled
// states from progressBits_ through refreshButtons.
UsbFirmwarePage::UsbFirmwarePage(CSetupDlg* dlg, QWidget* parent) : SetupPage(dlg, parent) {
    auto* top = new QVBoxLayout(this);
    auto* title = new QLabel("Vexel Instrument - USB BDM Programming");
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    // Scales the current point size, for example 9 points becomes 11.7.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    top->addWidget(title);

    auto* buttonRow = new QHBoxLayout;
    startSession_ = new QPushButton("Start Session");
    setControlId(startSession_, kStartSession);
    buttonRow->addWidget(startSession_);
    loadFile_ = new QPushButton("Load S19 Filename");
    setControlId(loadFile_, kLoadFile);
    buttonRow->addWidget(loadFile_);
    beginProgramming_ = new QPushButton("Begin Programming");
    setControlId(beginProgramming_, kBeginProgramming);
    buttonRow->addWidget(beginProgramming_);
    buttonRow->addStretch();
    top->addLayout(buttonRow);

    fileName_ = new QLineEdit;
    setControlId(fileName_, kFileName);
    fileName_->setReadOnly(true);
    fileName_->setAccessibleName("Firmware file");
    top->addWidget(fileName_);

    log_ = new FirmwareLogBox;
    setControlId(log_, kLog);
    log_->setAccessibleName("Log");
    // Stretch factor 1 gives the log all spare vertical space.
    top->addWidget(log_, 1);

    // Maintenance controls: present, hidden; each step of "Start Session" on its own.
    auto* maintenance = new QGridLayout;
    deviceList_ = new QComboBox;
    setControlId(deviceList_, kDeviceList);
    deviceList_->hide();
    setDevice_ = hiddenButton("Set!", kSetDevice);
    communicationSettings_ = hiddenButton("Communication Settings", kCommunicationSettings);
    setProgrammingSteps_ = hiddenButton("Set Programming Steps", kSetProgrammingSteps);
    setInstrumentConfig_ = hiddenButton("Set Instrument Config", kSetInstrumentConfig);
    closeSession_ = hiddenButton("Close Session", kCloseSession);
    // One row per hidden step; a null cell leaves that grid cell empty.
    QWidget* const steps[5][2] = {{deviceList_, setDevice_},
                                  {communicationSettings_, nullptr},
                                  {setProgrammingSteps_, nullptr},
                                  {setInstrumentConfig_, nullptr},
                                  {closeSession_, nullptr}};
    for (int row = 0; row < 5; ++row) {
        // Labels run from Step2 on row 0 to Step6 on row 4.
        auto* label = new QLabel(QString("Step%1: ").arg(row + 2));
        label->hide();
        maintenance->addWidget(label, row, 0);
        for (int column = 0; column < 2; ++column)
            if (steps[row][column]) maintenance->addWidget(steps[row][column], row, column + 1);
    }
    status_ = hiddenButton("Status", kStatus);
    read_ = hiddenButton("Read ", kRead);
    version_ = hiddenButton("&Version", kVersion);
    QPushButton* exit = hiddenButton("Exit", kExit); // no action on a page: kept for its id
    // Status, Read, Version and Exit fill columns 0 to 3 of row 5, below the five step rows.
    int column = 0;
    for (QWidget* button : {static_cast<QWidget*>(status_), static_cast<QWidget*>(read_),
                            static_cast<QWidget*>(version_), static_cast<QWidget*>(exit)})
        maintenance->addWidget(button, 5, column++);
    top->addLayout(maintenance);

    // The guard hands over which leave it put off (window or page), and OnLeavePutOff logs a
    // waiting line for it.
    guard_ = new LeaveGuard(this, [this](LeaveGuard::Leave leave) { OnLeavePutOff(leave); });
    // The poll shares zentiqLock_ with zentiq. Both callbacks reach the page only through the
    // event queue: the first posts kStartMessage for customEvent, and the second queues
    // OnOperationEnded with a copy of the status.
    poll_ = std::make_unique<InstrumentPoll>(
        zentiqLock_, [this] { QCoreApplication::postEvent(this, new QEvent(QEvent::Type(kStartMessage))); },
        [this](int32_t logicalId, unsigned watch, const ZEN_Status& status) {
            QMetaObject::invokeMethod(
                this, [this, logicalId, watch, status] { OnOperationEnded(logicalId, watch, status); },
                Qt::QueuedConnection);
        });
    {
        std::lock_guard<std::mutex> lock(eventPageLock);
        // From here OnZentiqEvent forwards library events to this page.
        eventPage = this;
    }

    connect(startSession_, &QPushButton::clicked, this, &UsbFirmwarePage::OnStartSession);
    connect(loadFile_, &QPushButton::clicked, this, &UsbFirmwarePage::OnLoadFile);
    connect(beginProgramming_, &QPushButton::clicked, this, &UsbFirmwarePage::startProgramming);
    connect(setDevice_, &QPushButton::clicked, this, &UsbFirmwarePage::OnSetDevice);
    connect(closeSession_, &QPushButton::clicked, this, &UsbFirmwarePage::OnCloseSession);
    connect(communicationSettings_, &QPushButton::clicked, this, &UsbFirmwarePage::OnCommunicationSettings);
    connect(setProgrammingSteps_, &QPushButton::clicked, this, &UsbFirmwarePage::OnSetProgrammingSteps);
    connect(setInstrumentConfig_, &QPushButton::clicked, this, &UsbFirmwarePage::OnSetInstrumentConfig);
    connect(status_, &QPushButton::clicked, this, &UsbFirmwarePage::OnStatus);
    connect(read_, &QPushButton::clicked, this, &UsbFirmwarePage::OnRead);
    connect(version_, &QPushButton::clicked, this, &UsbFirmwarePage::OnVersion);
    refreshButtons();
}

// Stops the poll, unhooks this page from library events, then ends an open session while holding
// zentiqLock_.
UsbFirmwarePage::~UsbFirmwarePage() {
    poll_->stop();
    {
        std::lock_guard<std::mutex> lock(eventPageLock);
        if (eventPage == this) eventPage = nullptr;
    }
    // The session ends with the page; ending it waits for operations still running.
    if (progressBits_ & kSessionOpen) {
        std::lock_guard<std::mutex> lock(zentiqLock_);
        ZEN_EndSession();
    }
}

// Returns call's result while holding zentiqLock_. On failure it copies the library's error text
// into a zeroed 4096-byte buffer while still locked, and releases the lock before prompting, so
// the prompt never holds the lock the poll shares.
template <class Call> bool UsbFirmwarePage::zentiq(Call call) {
    std::string error;
    {
        std::lock_guard<std::mutex> lock(zentiqLock_);
        if (call()) return true;
        std::vector<char> text(kErrorTextSize, '\0');
        ZEN_GetError(text.data());
        error = text.data();
    }
    message(error, PromptIcon::Error);
    return false;
}

void UsbFirmwarePage::message(const std::string& text, PromptIcon icon) {
    dlg_->prompter().ask(Prompt{text, "", icon, PromptButtons::Ok, true});
}

// Handles only kStartMessage, which the poll's start callback posts; every other event goes to
// SetupPage.
void UsbFirmwarePage::customEvent(QEvent* event) {
    if (event->type() == QEvent::Type(kStartMessage)) {
        OnStartMessage();
        return;
    }
    SetupPage::customEvent(event);
}

// Replaces all bits, so callers OR in the new one; setBits(0) clears them all.
void UsbFirmwarePage::setBits(std::uint32_t bits) {
    progressBits_ = bits;
    refreshButtons();
}

// Has three states: no session, a session without a device, and a device set. The device branch
// leaves startSession_ and closeSession_ as an earlier call set them.
void UsbFirmwarePage::refreshButtons() {
    const std::uint32_t bits = progressBits_;
    bool mayProgram = false;
    if (!(bits & kSessionOpen)) {
        startSession_->setEnabled(true);
        for (QPushButton* button : {setDevice_, communicationSettings_, loadFile_, setProgrammingSteps_,
                                    setInstrumentConfig_, closeSession_})
            button->setEnabled(false);
    } else if (bits & kDeviceSelected) {
        setDevice_->setEnabled(false);
        for (QPushButton* button :
             {communicationSettings_, loadFile_, setProgrammingSteps_, setInstrumentConfig_})
            button->setEnabled(true);
        // Session, device, settings, steps and instruments; the image may still be missing.
        mayProgram = (bits & ~std::uint32_t(kFileLoaded)) == 0x37;
    } else {
        startSession_->setEnabled(false);
        setDevice_->setEnabled(true);
        for (QPushButton* button :
             {communicationSettings_, loadFile_, setProgrammingSteps_, setInstrumentConfig_})
            button->setEnabled(false);
        closeSession_->setEnabled(true);
    }
    // Not while operations run: a second start would only be refused.
    beginProgramming_->setEnabled(mayProgram && !running());
    read_->setEnabled(mayProgram && !running());
}

void UsbFirmwarePage::OnStartSession() {
    // A failed start stops here, with its error already prompted, and sets no bit.
    if (!zentiq([] { return ZEN_StartSession(); })) return;
    log_->setText("Session Opened\r\n");
    // Each step regardless of the others' outcome.
    OnSetDevice();
    OnCommunicationSettings();
    OnSetProgrammingSteps();
    OnSetInstrumentConfig();
    // kSessionOpen joins only after the steps, so each setBits call they make takes the no-session
    // branch of refreshButtons.
    setBits(progressBits_ | kSessionOpen);
    // The file question comes last; cancelling it leaves the session open without kFileLoaded.
    OnLoadFile();
}

void UsbFirmwarePage::OnSetDevice() {
    if (!zentiq([] { return ZEN_SetDevice(kDevice); })) return;
    // If this fails, kDeviceSelected stays unset even though the device call succeeded.
    if (!zentiq([] { return ZEN_SetCallBack(&UsbFirmwarePage::OnZentiqEvent); })) return;
    log_->appendText(std::string(kDevice) + " Selected\r\n");
    setBits(progressBits_ | kDeviceSelected);
}

// Does nothing without a session. Once the library ends the session, the poll gets logical id 0
// and forgets its watches. With operations_ cleared, a late OnOperationEnded finds no entry and
// returns.
void UsbFirmwarePage::OnCloseSession() {
    if (!(progressBits_ & kSessionOpen)) return;
    if (!zentiq([] { return ZEN_EndSession(); })) return;
    buttonPoll_ = false;
    poll_->readButtonOf(0);
    poll_->forgetWatched();
    operations_.clear();
    programming_ = false;
    setBits(0);
    guard_->setRunning(false);
}

void UsbFirmwarePage::OnCommunicationSettings() {
    if (!zentiq([] { return ZEN_SetCommunicationSetting(kCommunicationSettingsText, 0); })) return;
    setBits(progressBits_ | kSettingsGiven);
}

// Asks twice: first with no buffer to get the count, then with a buffer of that size filled with
// -1. The second count may differ, so the list is cut to the smaller of the two; for example, 3
// then 2 leaves 2 codes, and a negative count leaves none.
void UsbFirmwarePage::OnSetProgrammingSteps() {
    int32_t count = 0;
    if (!zentiq([&] { return ZEN_GetDefaultProgrammingSteps(nullptr, 0, &count); })) return;
    std::vector<int32_t> codes(static_cast<std::size_t>(std::max(count, 0)), -1);
    if (!zentiq([&] { return ZEN_GetDefaultProgrammingSteps(codes.data(), int32_t(codes.size()), &count); }))
        return;
    codes.resize(std::min(codes.size(), static_cast<std::size_t>(std::max(count, 0))));
    if (!zentiq([&] { return ZEN_SetProgrammingSteps(codes.data(), int32_t(codes.size())); })) return;
    // Code 9 has no name in kStepNames, so a Run Target Application step is missing from this
    // listing.
    std::string text = "=== PROGRAMMING STEPS ====\r\n";
    for (const int32_t code : codes)
        if (const char* name = byStepCode(kStepNames, code)) text += name;
    log_->appendText(text);
    setBits(progressBits_ | kStepsSet);
}

// Keeps only instruments that are not busy and numbers them 1, 2, 3 in the order kept. For
// example, with three found and the second busy, the first gets id 1 and the third id 2.
void UsbFirmwarePage::OnSetInstrumentConfig() {
    ZEN_ConnectedInstrument found[ZEN_MAX_INSTRUMENTS] = {};
    int32_t count = 0;
    if (!zentiq([&] { return ZEN_GetInstrumentsConnected(found, ZEN_MAX_INSTRUMENTS, &count); })) return;
    if (count <= 0) {
        message("No Instrument connected to the PC USB Port!", PromptIcon::Warning);
        return;
    }
    std::vector<ZEN_InstrumentConfiguration> table;
    // Reading stops at ZEN_MAX_INSTRUMENTS even when count is larger.
    for (int32_t i = 0; i < std::min<int32_t>(count, ZEN_MAX_INSTRUMENTS); ++i)
        if (!found[i].busy) table.push_back({found[i].serialNumber, static_cast<int32_t>(table.size() + 1)});
    if (table.empty()) {
        message("No FREE Instrument connected to the PC USB Port!", PromptIcon::Warning);
        return;
    }
    // Stored before the library call, so even a failed configuration leaves this table for
    // programming, reading and status.
    instruments_ = table;
    if (!zentiq([&] { return ZEN_SetInstrumentsConfiguration(table.data(), int32_t(table.size())); })) return;
    std::string text = "=== INSTRUMENTS AUTOMATICALLY DETECTED ====";
    for (const auto& instrument : instruments_)
        text +=
            format("ID=%d - SN=%05ld\r\n", instrument.logicalId, static_cast<long>(instrument.serialNumber));
    log_->appendText(text);
    setBits(progressBits_ | kInstrumentsConfigured);
    // buttonPoll_ is set by OnLoadFile, so the button poll restarts on the first instrument only
    // after a file was loaded.
    if (buttonPoll_) poll_->readButtonOf(instruments_.front().logicalId);
}

// The dialog offers .bin files, requires an existing one and starts from the current name;
// cancelling changes nothing.
void UsbFirmwarePage::OnLoadFile() {
    FileQuestion question;
    question.filters = {{"BIN Files (*.bin)", "*.bin"}, {"All Files (*.*)", "*.*"}};
    question.defaultSuffix = "bin";
    question.mustExist = true;
    question.initialPath = fileName_->text().toStdString();
    const std::optional<std::string> path = dlg_->prompter().chooseFile(question);
    if (!path) return;
    // A failed load leaves both the shown name and kFileLoaded as they were.
    if (!zentiq([&] { return ZEN_LoadFileIntoBuffer(path->c_str(), 0, 0, kLoadAddress); })) return;
    setBits(progressBits_ | kFileLoaded);
    fileName_->setText(QString::fromStdString(*path));
    buttonPoll_ = true;
    // Falls back to id 0 while no instrument is configured, as when Start Session reaches the file
    // question after a failed instrument step.
    poll_->readButtonOf(instruments_.empty() ? 0 : instruments_.front().logicalId);
}

// Starts the operation on each instrument in order and stops at the first failure; instruments
// already started stay running and recorded. Returns false if any start failed.
bool UsbFirmwarePage::startOnEachInstrument(int32_t (*operation)(int32_t logicalId)) {
    bool started = true;
    for (const auto& instrument : instruments_) {
        if (!zentiq([&] { return operation(instrument.logicalId); })) {
            started = false;
            break;
        }
        // Replaces any older entry for the same id, so a late end report carrying the old watch
        // number is ignored.
        operations_[instrument.logicalId] = Operation{poll_->watch(instrument.logicalId), false};
    }
    refreshButtons();
    guard_->setRunning(running());
    return started;
}

// Reached both from the button and from OnStartMessage. Clearing programming_ after a failed start
// lets the next START message try again.
void UsbFirmwarePage::startProgramming() {
    log_->setText(std::string());
    if (!startOnEachInstrument(&ZEN_StartProgramming)) programming_ = false;
}

void UsbFirmwarePage::OnStartMessage() {
    // A second START waits for the end of the run in progress.
    if (programming_) return;
    // Cleared again by an end event in OnProgressEvent, by OnOperationEnded once no operation is
    // left, or by a failed start.
    programming_ = true;
    startProgramming();
}

void UsbFirmwarePage::OnRead() {
    startOnEachInstrument(&ZEN_ReadDeviceMemory);
}

// Queries each instrument in turn. A failing query prompts its error and shows no status at all.
void UsbFirmwarePage::OnStatus() {
    std::string lines;
    for (const auto& instrument : instruments_) {
        ZEN_Status status{};
        if (!zentiq([&] { return ZEN_GetInstrumentStatus(instrument.logicalId, &status); })) return;
        // Left-aligns the id in two columns, for example "UNIT ID=1 : " followed by the library's
        // text.
        lines += format("UNIT ID=%-2d: %s", instrument.logicalId, status.text) + "\r\n";
    }
    message(lines, PromptIcon::Information);
}

// Takes zentiqLock_ itself and checks no result, so nothing is ever prompted as an error here.
void UsbFirmwarePage::OnVersion() {
    std::vector<char> text(kVersionTextSize, '\0');
    {
        std::lock_guard<std::mutex> lock(zentiqLock_);
        ZEN_GetVersion(text.data());
    }
    message(text.data(), PromptIcon::Information);
}

// A static callback that builds the log text at once. For progress, data[0] is the step code and
// data[1] the percentage: code 2 with 40 gives CR LF then "Program FLASH...40%". Unknown event
// types and progress without data are dropped.
void UsbFirmwarePage::OnZentiqEvent(int32_t logicalId, int32_t type, int32_t* data) {
    std::string text;
    switch (type) {
    case ZEN_EVENT_OPERATION_STARTED:
        text = "\r\nStart...";
        break;
    case ZEN_EVENT_OPERATION_ENDED:
        text = "\r\nEnd!";
        break;
    case ZEN_EVENT_PROGRESS:
        if (!data) return;
        if (const char* line = byStepCode(kProgressFormats, data[0])) text = format(line, data[1]);
        break;
    case ZEN_EVENT_ERROR:
        // Reads an error's data as a null-terminated string; a null pointer gives an empty detail.
        text = format("\r\n*** ERROR: %s", data ? reinterpret_cast<const char*>(data) : "");
        break;
    default:
        return;
    }
    // The data lives only as long as this call: the text goes to the window thread.
    std::lock_guard<std::mutex> lock(eventPageLock);
    // The lock is held across the post, so the destructor cannot clear eventPage between the read
    // and the post.
    if (UsbFirmwarePage* page = eventPage)
        QMetaObject::invokeMethod(
            page, [page, logicalId, type, text] { page->OnProgressEvent(logicalId, type, text); },
            Qt::QueuedConnection);
}

// An end event clears programming_ and marks that operation's end as reported, so OnOperationEnded
// does not log its status as an error.
void UsbFirmwarePage::OnProgressEvent(int32_t logicalId, int32_t type, const std::string& text) {
    log_->appendText(text);
    if (type != ZEN_EVENT_OPERATION_ENDED) return;
    programming_ = false;
    if (const auto operation = operations_.find(logicalId); operation != operations_.end())
        operation->second.endReported = true;
}

void UsbFirmwarePage::OnOperationEnded(int32_t logicalId, unsigned watch, const ZEN_Status& status) {
    const auto operation = operations_.find(logicalId);
    if (operation == operations_.end() || operation->second.watch != watch) return;
    // An operation that failed before it began (the instrument could not be opened) sends no
    // events: its status says why.
    if (!operation->second.endReported && status.code != ZEN_STATUS_NO_ERRORS)
        log_->appendText(format("\r\n*** ERROR: %s", status.text));
    operations_.erase(operation);
    // No run is in progress any more, whether or not its end event came.
    if (operations_.empty()) programming_ = false;
    // Re-enables Begin Programming and Read once nothing runs, and tells the guard the new running
    // state.
    refreshButtons();
    guard_->setRunning(running());
}

// The line tells the user why the requested leave has not happened yet.
void UsbFirmwarePage::OnLeavePutOff(LeaveGuard::Leave leave) {
    log_->appendText(leave == LeaveGuard::Leave::Window
                         ? "\r\nWaiting for the instruments to finish before the window closes..."
                         : "\r\nWaiting for the instruments to finish before leaving this page...");
}

} // namespace tarvex::firmware
