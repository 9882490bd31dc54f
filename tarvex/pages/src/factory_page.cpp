/*
 * Base page that reads or writes a fixed list of device objects, one object per posted event.
 * startReadRun and startWriteRun set run_, find the first object the run handles with
 * nextPosition, disable the action buttons and post a step event. customEvent passes that event to
 * step, which reads or writes one object, shows the result or marks the settings unsaved, moves on
 * and posts again. This repeats until the end-of-list entry or a failure calls endRun. Subclasses
 * supply the object list, showValue for read results and valuesToWrite for a send, and run_ keeps
 * runs, one-off writes and the reset wait from overlapping.
 */
#include "tarvex/pages/factory_page.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "tarvex/control_id.h"
#include "tarvex/pages/page_controls.h"
#include "tarvex/setup_dlg.h"

namespace tarvex {

FactoryPage::FactoryPage(CSetupDlg* dlg, QWidget* parent, int stepMessage, std::vector<ObjectAddress> objects)
    : SetupPage(dlg, parent), stepMessage_(stepMessage), objects_(std::move(objects)) {}

// Ignored while a run or reset wait is active. showEvent calls it on each non-spontaneous show, so
// choosing the page reads it afresh.
void FactoryPage::startReadRun() {
    if (run_ != Run::None) return;
    run_ = Run::Reading;
    position_ = nextPosition(0);
    setActionsEnabled(false);
    post();
}

void FactoryPage::startWriteRun() {
    if (run_ != Run::None) return;
    // When valuesToWrite refuses, it has already shown its own message; nothing starts and the
    // buttons stay enabled.
    auto values = valuesToWrite();
    if (!values) return;
    writeValues_ = std::move(*values);
    // Added after the page's values, so the write-enable code overrides any value the page gave
    // that index.
    writeValues_[kWriteEnableObject] = kWriteEnableCode;
    run_ = Run::Writing;
    position_ = nextPosition(0);
    setActionsEnabled(false);
    post();
}

// Scans from `from` to the first object the current run handles, or to the kEndOfList entry. The
// list must end with that entry, since nothing else stops the scan. Reads skip only the
// write-enable object, and writes skip every object without a value, such as a read-only one.
std::size_t FactoryPage::nextPosition(std::size_t from) const {
    std::size_t at = from;
    for (; objects_[at].index != kEndOfList; ++at) {
        const std::uint16_t index = objects_[at].index;
        // The enable code is only ever written; read-only objects have no value to write.
        const bool handled =
            run_ == Run::Reading ? index != kWriteEnableObject : writeValues_.count(index) != 0;
        if (handled) break;
    }
    return at;
}

void FactoryPage::post() {
    // At the end entry, a read run finishes silently and a write run reports kWriteSuccessful.
    if (objects_[position_].index == kEndOfList) return endRun();
    // Each object gets its own posted event, so the event loop runs, and the window repaints,
    // between objects.
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(stepMessage_)));
}

void FactoryPage::customEvent(QEvent* event) {
    if (static_cast<int>(event->type()) == stepMessage_) return step();
    SetupPage::customEvent(event);
}

void FactoryPage::step() {
    // A step posted before the run ended, or during a reset wait, does nothing.
    if (run_ != Run::Reading && run_ != Run::Writing) return;
    const ObjectAddress object = objects_[position_];
    const ObjectOutcome outcome = run_ == Run::Reading
                                      ? ReadObject(object.index, object.subindex)
                                      : WriteObject(object.index, 4, writeValues_.at(object.index));
    // The first failing object ends the run; objects after it are neither read nor written.
    if (!outcome.ok()) return endRun(&outcome, &object);
    // The settings are marked unsaved only after the object set by markUnsavedAfter is written. On
    // the measurement page that is 0x210C, last in its list, so this happens only once every
    // earlier write has succeeded.
    if (run_ == Run::Reading)
        showValue(object, outcome.value);
    else if (object.index == markUnsavedAfter_)
        MarkUnsaved();
    // position_ + 1 is never past the end entry, because post stops there before any step is
    // posted.
    position_ = nextPosition(position_ + 1);
    post();
}

void FactoryPage::endRun(const ObjectOutcome* failure, const ObjectAddress* object) {
    const bool wrote = run_ == Run::Writing;
    run_ = Run::None;
    writeValues_.clear();
    setActionsEnabled(true);
    // A failure names the object in an error prompt; a read run that ends normally says nothing.
    if (failure)
        tell(failureText(*failure, object->index, object->subindex), std::string(), PromptIcon::Error);
    else if (wrote)
        tell(kWriteSuccessful);
}

// Writes one object at once, outside the stepping. While a run or wait is active it returns false
// and shows no message.
bool FactoryPage::writeAtOnce(std::uint16_t index, std::uint32_t value) {
    if (run_ != Run::None) return false;
    const ObjectOutcome outcome = WriteObject(index, 4, value);
    if (!outcome.ok()) tell(failureText(outcome, index, 0), std::string(), PromptIcon::Error);
    return outcome.ok();
}

void FactoryPage::pauseThenRead(int milliseconds) {
    // Waiting keeps runs and one-off writes out until the timer fires. The timer is tied to the
    // page, so it is dropped if the page is destroyed first.
    run_ = Run::Waiting;
    setActionsEnabled(false);
    QTimer::singleShot(milliseconds, this, [this] {
        run_ = Run::None;
        startReadRun();
    });
}

std::string FactoryPage::failureText(const ObjectOutcome& outcome, std::uint16_t index,
                                     std::uint8_t subindex) const {
    // For example, index 0x2102 gives "0x2102" with subindex 0, and "0x2102 sub 3" with subindex
    // 3.
    const std::string object = subindex ? format("0x%04X sub %u", index, subindex) : format("0x%04X", index);
    // The \r puts the object detail on its own line after kConnectionError.
    return std::string(kConnectionError) + "\r(object " + object + ": " + describeOutcome(outcome) + ")";
}

PromptAnswer FactoryPage::tell(const std::string& text, const std::string& caption, PromptIcon icon,
                               PromptButtons buttons) {
    return dlg_->message(text, caption, icon, buttons);
}

// Warns with the refusal's message, if there is one. It then focuses the offending field and
// selects its text so retyping replaces it; a null field only gets the warning.
void FactoryPage::refuse(const Refusal& refusal, QWidget* field) {
    if (!refusal.message.empty()) tell(refusal.message, refusal.caption, PromptIcon::Warning);
    if (!field) return;
    field->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
}

// Get and Send are registered as actions so that every run disables them.
QHBoxLayout* FactoryPage::makeButtonRow(bool withSend) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* get = new QPushButton("Get");
    setControlId(get, control::kGet);
    connect(get, &QPushButton::clicked, this, &FactoryPage::startReadRun);
    row->addWidget(get);
    addAction(get);
    if (withSend) {
        auto* send = new QPushButton("Send");
        setControlId(send, control::kSend);
        connect(send, &QPushButton::clicked, this, &FactoryPage::startWriteRun);
        row->addWidget(send);
        addAction(send);
    }
    return row;
}

// Installs the page's top-level layout, so a page that uses this builds no other layout on itself.
void FactoryPage::arrangeFields(QLayout* fields, QWidget* beside) {
    auto* columns = new QHBoxLayout;
    columns->addLayout(fields);
    if (beside) {
        columns->addSpacing(20);
        columns->addWidget(beside, 0, Qt::AlignTop);
    }
    columns->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addStretch();
    layout->addLayout(makeButtonRow(true));
}

// Every control added here is disabled for the length of a run or reset wait.
void FactoryPage::addAction(QWidget* control) {
    actions_.push_back(control);
}

void FactoryPage::setActionsEnabled(bool on) {
    for (QWidget* control : actions_)
        control->setEnabled(on);
}

void FactoryPage::showEvent(QShowEvent* event) {
    SetupPage::showEvent(event);
    // A window coming back from the task bar is not the page being chosen.
    if (!event->spontaneous()) startReadRun();
}

} // namespace tarvex
