/*
 * Base class for sensor pages that read or write parameters one code at a time over a SensorLink.
 * startReading and startWriting reset the step counter and send the first request. Each
 * LinkOutcome reaches onReply, is matched against the pending request, and moves the sequence on
 * to the next step after a single-shot timer pause. Writing runs through the write codes and then
 * sends the store command for the sensor's SSI type, while busy state, status text and the status
 * LED go to the host window as posted messages.
 */
#include "pages/sensor_page.h"

#include <QComboBox>

#include "codes/parameter_codes.h"
#include "pages/window_messages.h"

namespace quenta {

SensorPage::SensorPage(QWidget* parent) : outside::BaseDialog(parent) {
    pause_.setSingleShot(true);
}

bool SensorPage::makeDialog(QWidget* window, SensorLink* link) {
    host_ = window;
    link_ = link;
    return outside::BaseDialog::makeDialog(window);
}

void SensorPage::getCurrentValues() {
    startReading();
}

void SensorPage::setNewValues() {
    // Only a running sequence is cancelled.
    if (!running_) return;
    // An outcome still to come is no longer this page's.
    pause_.stop();
    pendingRequest_ = 0;
    running_ = false;
    setBusy(false);
}

std::vector<char> SensorPage::readCodes() const {
    return {};
}

bool SensorPage::readingEndsAfter(int) const {
    return false;
}

std::string SensorPage::setData(char) {
    return {};
}

int SensorPage::ssiType() const {
    return link_ ? link_->ssiType() : SensorLink::kUnknownSsiType;
}

// ---- Messages to the main window ----

void SensorPage::setBusy(bool on) {
    postWindowMessage(host_, UM_BUSY, on ? 1 : 0);
}

void SensorPage::setStatusText(int stringNumber, const std::vector<std::string>& arguments) {
    statusText_ = {stringNumber, arguments};
    postStatusText();
}

void SensorPage::postStatusText() {
    postWindowMessage(host_, UM_STATUS_TEXT, 0, statusText_);
}

void SensorPage::postLed(int state) {
    postWindowMessage(host_, UM_STATUS_LED, state);
}

// ---- Requests ----

void SensorPage::requestGet(char code) {
    // With no link, no request goes out and the pending id is 0.
    pendingRequest_ = link_ ? link_->requestGet(code) : 0;
}

void SensorPage::requestSet(char code, const std::string& data) {
    pendingRequest_ = link_ ? link_->requestSet(code, data) : 0;
}

bool SensorPage::sendStoreCommand() {
    // An empty optional means this SSI type has no store command, and false tells store to finish
    // without one.
    const auto store = storeCommandFor(ssiType());
    if (!store) return false;
    requestSet(*store, "");
    return true;
}

// ---- The step engine ----

void SensorPage::startReading() {
    // Stopping the timer first keeps a pause left over from an earlier sequence from firing its
    // step into this one.
    pause_.stop();
    running_ = true;
    setBusy(true);
    setStatusText(121);
    clearValues();
    readCodes_ = readCodes();
    step_ = 0;
    phase_ = Reading;
    // With no codes to read, the page finishes at once. finish only stores the status, so
    // postStatusText is needed here; onReply normally posts it after each outcome.
    if (readCodes_.empty()) {
        finish({126, {}});
        postStatusText();
        readingComplete();
        return;
    }
    requestGet(readCodes_.front());
}

void SensorPage::startWriting(std::vector<char> codes) {
    pause_.stop();
    running_ = true;
    setBusy(true);
    setStatusText(217);
    writeCodes_ = std::move(codes);
    phase_ = Writing;
    step_ = 0;
    setCurrentStep();
}

void SensorPage::onReply(const LinkOutcome& outcome) {
    // An outcome for any request other than the one this page waits on is dropped.
    if (!awaits(outcome.request)) return;
    pendingRequest_ = 0;
    if (phase_ == Reading)
        readingOutcome(outcome);
    else
        writingOutcome(outcome);
    // These are posted after the outcome is handled, so they show any status that finish has just
    // set.
    postLed(outcome.result);
    postStatusText();
}

void SensorPage::finish(const TranslatedText& status) {
    running_ = false;
    setBusy(false);
    statusText_ = status;
}

void SensorPage::readingOutcome(const LinkOutcome& outcome) {
    // A result of 1 means success; any other result ends the reading with string 123, which names
    // the failed code.
    if (outcome.result != 1) {
        finish({123, {std::string(1, outcome.code)}});
        return;
    }
    decode(step_, outcome.code, outcome.reply);
    // Asked before step_ advances, so the subclass sees the index of the step it just decoded.
    const bool ends = readingEndsAfter(step_);
    ++step_;
    // With 14 codes and no early end, the reply to step 13 makes step_ 14, and the reading
    // finishes.
    if (!ends && step_ < int(readCodes_.size())) {
        afterPause(&SensorPage::getCurrentStep);
        return;
    }
    finish({126, {}});
    readingComplete();
}

void SensorPage::writingOutcome(const LinkOutcome& outcome) {
    if (outcome.result != 1) {
        finish({170, {std::string(1, outcome.code)}});
        return;
    }
    // While writing, each successful set moves on, and store runs once step_ reaches the code
    // count; an outcome in the Storing phase falls through to finish.
    if (phase_ == Writing) {
        ++step_;
        afterPause(step_ < int(writeCodes_.size()) ? &SensorPage::setCurrentStep : &SensorPage::store);
        return;
    }
    finish({126, {}});
    writingComplete();
}

void SensorPage::afterPause(void (SensorPage::*next)()) {
    // Disconnecting first leaves only one slot on the shared timer, so each timeout calls just the
    // chosen next step.
    pause_.disconnect();
    connect(&pause_, &QTimer::timeout, this, next);
    pause_.start(kStepPauseMs);
}

void SensorPage::getCurrentStep() {
    requestGet(readCodes_[step_]);
}

void SensorPage::setCurrentStep() {
    const char code = writeCodes_[step_];
    requestSet(code, setData(code));
}

void SensorPage::store() {
    phase_ = Storing;
    // Returns with the store request pending; its outcome reaches writingOutcome in the Storing
    // phase.
    if (sendStoreCommand()) return;
    // No store command for this sensor: the write ends with its sets.
    finish({126, {}});
    postStatusText();
    writingComplete();
}

// ---- Helpers ----

int SensorPage::runModal(QDialog& dialog) {
    // The page is disabled while the dialog runs, so it takes no input.
    setEnabled(false);
    const int result = dialog.exec();
    setEnabled(true);
    return result;
}

bool SensorPage::selectItemByValue(QComboBox* list, int value) {
    const int index = list->findData(value);
    if (index < 0) return false;
    list->setCurrentIndex(index);
    return true;
}

int SensorPage::selectedItemValue(const QComboBox* list) {
    // Returns -1 when nothing is selected, otherwise the selected item's data as an int.
    return list->currentIndex() < 0 ? -1 : list->currentData().toInt();
}

} // namespace quenta
