/*
 * Runs a backup or restore as a chain of asynchronous link requests. showEvent queues start once.
 * start takes over the link's outcomes and, for a restore, parses the whole file first.
 * requestStep sends one get or set per code, and onOutcome accepts only the reply to the pending
 * request and calls advance, which uses the pause timer to space the steps. After the last code, a
 * backup commits the file and a restore sends the store command. end hands the outcomes back and
 * closes the dialog.
 */
#include "backup/backup_restore_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>
#include <sstream>

#include "codes/parameter_codes.h"
#include "outside/message_prompt.h"
#include "pages/sensor_page.h"
#include "pages/translated_text.h"

namespace quenta {
namespace {

void showText(int stringNumber, const std::vector<std::string>& arguments = {}) {
    outside::showMessage(localText(stringNumber, arguments).toStdString());
}

} // namespace

BackupRestoreDialog::BackupRestoreDialog(SensorLink* link, Mode mode, std::string path, QWidget* mainWindow,
                                         LinkNotifyTarget* mainTarget)
    : outside::BaseDialog(kTemplate, mainWindow), link_(link), mode_(mode), path_(std::move(path)),
      mainWindow_(mainWindow), mainTarget_(mainTarget), codes_(backupCodes(link->ssiType())) {
    text_ = new QLabel;
    text_->setWordWrap(true);
    progress_ = new QProgressBar;
    // The range is the number of codes. Each code adds one step whether it is answered or skipped,
    // and the store command adds none.
    progress_->setRange(0, int(codes_.size()));
    progress_->setValue(0);
    auto* buttons = new QDialogButtonBox;
    ok_ = buttons->addButton(QDialogButtonBox::Ok);
    ok_->setEnabled(false);
    setControlId(text_, kTextId);
    setControlId(progress_, kProgressId);
    setControlId(ok_, kOkId);
    text_->setBuddy(progress_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(progress_);
    layout->addWidget(buttons);
    setMinimumWidth(480);
    pause_.setSingleShot(true);
    // One timer drives both the next request and, once advance has set storing_, the store
    // command.
    connect(&pause_, &QTimer::timeout, this, [this] { storing_ ? storeRestored() : requestStep(); });
}

BackupRestoreDialog::~BackupRestoreDialog() {
    // Nothing may reach this dialog once it is gone.
    giveOutcomesBack();
}

void BackupRestoreDialog::giveOutcomesBack() {
    // The flag lets end and the destructor both call this, while only the first call restores the
    // target.
    if (!ownsOutcomes_) return;
    ownsOutcomes_ = false;
    // A null main target is set with message 0.
    link_->setNotifyTarget(mainTarget_, mainTarget_ ? UM_LINK_REPLY : 0);
}

void BackupRestoreDialog::setupTranslationMap() {
    addToTranslationMap(kTextId, mode_ == Backup ? 210 : 211);
    addToTranslationMap(kOkId, 241);
    setCaptionString(mode_ == Backup ? 195 : 196);
}

void BackupRestoreDialog::onInitDialog() {
    outside::BaseDialog::onInitDialog();
    translate();
}

bool BackupRestoreDialog::openFile() {
    int error = 0;
    if (mode_ == Backup) {
        backupFile_ = std::make_unique<outside::ReplacingFile>(path_);
        error = backupFile_->open();
    } else {
        // errno is cleared so a value left over from an earlier call is not reported, and EIO
        // stands in when the stream failed without setting errno.
        errno = 0;
        restoreFile_.open(path_, std::ios::binary);
        if (!restoreFile_) error = errno != 0 ? errno : EIO;
    }
    if (error == 0) return true;
    showText(192, {path_, std::to_string(error)});
    return false;
}

void BackupRestoreDialog::showEvent(QShowEvent* event) {
    outside::BaseDialog::showEvent(event);
    // started_ keeps a second show from starting the exchange again.
    if (started_) return;
    started_ = true;
    // The zero-delay timer runs start after the show event has finished.
    QTimer::singleShot(0, this, &BackupRestoreDialog::start);
}

void BackupRestoreDialog::start() {
    if (codes_.empty()) { // an unknown sensor: the menu does not get this far
        end(false);
        return;
    }
    // From here on, the poster delivers the link's outcomes to customEvent as UM_LINK_REPLY
    // events.
    link_->setNotifyTarget(&poster_, UM_LINK_REPLY);
    ownsOutcomes_ = true;
    setBusy(true);
    if (mode_ == Restore) {
        std::ostringstream text;
        // The whole file is read and checked before any set is sent, so a bad line leaves the
        // sensor unchanged.
        text << restoreFile_.rdbuf();
        const BackupReading reading = parseBackup(text.str());
        if (reading.status != BackupReading::Ok) {
            // Busy is cleared before the message is shown.
            setBusy(false);
            if (reading.status == BackupReading::NotABackup)
                showText(213);
            else
                showText(247, {std::to_string(reading.line), std::to_string(reading.length),
                               std::string(1, reading.code)});
            end(false);
            return;
        }
        table_ = reading.table;
    }
    step_ = 0;
    requestStep();
}

void BackupRestoreDialog::requestStep() {
    if (mode_ == Backup) {
        // A backup sends a get for every code and skips none.
        pendingRequest_ = link_->requestGet(codes_[step_]);
        return;
    }
    // A code the file does not hold is left as the sensor has it.
    while (step_ < codes_.size() && table_[static_cast<unsigned char>(codes_[step_])].empty()) {
        ++step_;
        progress_->setValue(progress_->value() + 1);
    }
    // If every remaining code is absent, the store command is sent at once, without the pause.
    if (step_ == codes_.size()) {
        storeRestored();
        return;
    }
    pendingRequest_ = link_->requestSet(codes_[step_], table_[static_cast<unsigned char>(codes_[step_])]);
}

void BackupRestoreDialog::storeRestored() {
    storing_ = true;
    // The store command is C for SsiType 0 and 2, and E for 1.
    const auto store = storeCommandFor(link_->ssiType());
    if (!store) { // not reached: an unknown sensor is not restored
        end(false);
        return;
    }
    pendingRequest_ = link_->requestSet(*store, "");
}

void BackupRestoreDialog::customEvent(QEvent* event) {
    if (event->type() == eventTypeOf(UM_LINK_REPLY)) onOutcome(static_cast<LinkReplyEvent*>(event)->outcome);
}

void BackupRestoreDialog::onOutcome(const LinkOutcome& outcome) {
    // Outcomes of other or stale requests, and any that arrive once ending, are dropped. A request
    // id of 0 means nothing is pending.
    if (outcome.request == 0 || outcome.request != pendingRequest_ || ending_) return;
    // Clearing the id first makes a repeated outcome for the same request be ignored.
    pendingRequest_ = 0;
    if (outcome.result != 1) {
        setBusy(false);
        // The failure message names the code letter of the step that failed.
        showText(mode_ == Restore ? 170 : 123, {std::string(1, outcome.code)});
        end(false);
        return;
    }
    if (storing_) {
        // The store's success closes the dialog only after kStorePauseMs.
        QTimer::singleShot(kStorePauseMs, this, [this] {
            setBusy(false);
            end(true);
        });
        return;
    }
    progress_->setValue(progress_->value() + 1);
    // A backup keeps the reply exactly as received, under its code.
    if (mode_ == Backup) table_[static_cast<unsigned char>(outcome.code)] = outcome.reply;
    advance();
}

void BackupRestoreDialog::advance() {
    ++step_;
    if (step_ < codes_.size()) {
        pause_.start(SensorPage::kStepPauseMs);
        return;
    }
    if (mode_ == Backup) {
        finishBackup();
        return;
    }
    // Setting storing_ here makes the next pause timeout call storeRestored instead of
    // requestStep.
    storing_ = true;
    pause_.start(SensorPage::kStepPauseMs);
}

void BackupRestoreDialog::finishBackup() {
    // commit returns 0 on success, and only then does the new file replace the chosen one.
    const int error = backupFile_->commit(formatBackup(table_));
    setBusy(false);
    if (error != 0) showText(248, {path_, std::to_string(error)});
    end(error == 0);
}

void BackupRestoreDialog::end(bool ok) {
    // ending_ is set first so that the reject override lets QDialog::reject through and late
    // outcomes are ignored.
    ending_ = true;
    giveOutcomesBack();
    if (ok)
        QDialog::accept();
    else
        QDialog::reject();
}

void BackupRestoreDialog::reject() {
    // Escape and the close button do nothing until end has set ending_.
    if (ending_) QDialog::reject();
}

void BackupRestoreDialog::setBusy(bool on) {
    // The main window receives UM_BUSY with 1 or 0.
    postWindowMessage(mainWindow_, UM_BUSY, on ? 1 : 0);
}

} // namespace quenta
