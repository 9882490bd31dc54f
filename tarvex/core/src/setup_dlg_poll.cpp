// CSetupDlg: the read cycle (process data and parameter list), the value display and the log.
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>

#include "tarvex/chart_page.h"
#include "tarvex/colour_controls.h"
#include "tarvex/poll_tick.h"
#include "tarvex/read_cycle.h"
#include "tarvex/setup_dlg.h"
#include "tarvex/text_rules.h"
#include "tarvex/window_messages.h"

namespace tarvex {

void CSetupDlg::rebuildProcessList() {
    // English units are used unless the stored setting reads "Metric" in any letter case, so an
    // empty or missing setting also gives English.
    english_ = QString::fromStdString(profile_.getString("Settings", "MeasurementDisplayUnits"))
                   .compare("Metric", Qt::CaseInsensitive) != 0;
    unitsList_->setCurrentIndex(english_ ? 1 : 0);
    processList_->clear();
    // Old values are dropped so they never stand under rows of another magnet count.
    processTexts_ = {};
    // Each magnet adds a Position row, then a Velocity row, so even rows hold positions and odd
    // rows hold velocities; OnUnitsChanged relies on this order. Four magnets give eight rows.
    for (int magnet = 1; magnet <= state_.magnets; ++magnet) {
        new QTreeWidgetItem(processList_,
                            {QString::asprintf("Position%d", magnet), "", english_ ? "in" : "mm"});
        new QTreeWidgetItem(processList_,
                            {QString::asprintf("Velocity%d", magnet), "", english_ ? "in/sec" : "mm/sec"});
    }
    // A row chosen under four magnets, say row 5, falls back to row 0 once one magnet leaves only
    // two rows.
    if (selectedValueRow_ >= processList_->topLevelItemCount()) selectedValueRow_ = 0;
    showSelectedValueCaption();
}

void CSetupDlg::showSelectedValueCaption() {
    QTreeWidgetItem* row = processList_->topLevelItem(selectedValueRow_);
    if (!row) return;
    // A row named "Position1" with unit "mm" gives "Position1 (mm)"; a row without a unit gives
    // just its name.
    auto caption = [](const QTreeWidgetItem* row) {
        return row->text(2).isEmpty() ? row->text(0) : row->text(0) + " (" + row->text(2) + ")";
    };
    valueCaption_->setText(caption(row));
    // The chart's second caption is always row 1, the first velocity, which matches the raw
    // velocity that plotSample passes.
    if (chart_) chart_->setCaptions(caption(row), caption(processList_->topLevelItem(1)));
}

void CSetupDlg::OnProcessRowClicked(QTreeWidgetItem* item) {
    const int row = processList_->indexOfTopLevelItem(item);
    if (row < 0) return;
    selectedValueRow_ = row;
    showSelectedValueCaption();
    // The row's value at once, not only with the next process-data answer.
    if (valueDisplay_->text() != item->text(1)) valueDisplay_->setText(item->text(1));
}

void CSetupDlg::OnUnitsChanged(int position) {
    // Position 1 is English, the same mapping rebuildProcessList uses when it sets the list.
    english_ = position == 1;
    profile_.writeString("Settings", "MeasurementDisplayUnits", unitsList_->itemText(position).toStdString());
    for (int row = 0; row < processList_->topLevelItemCount(); ++row)
        processList_->topLevelItem(row)->setText(2, row % 2 == 0 ? (english_ ? "in" : "mm")
                                                                 : (english_ ? "in/sec" : "mm/sec"));
    showSelectedValueCaption();
}

void CSetupDlg::OnMultipleMagnetsToggled(bool on) {
    // Restarting the cycle starts a new run, so answers still in flight from the old layout are
    // dropped in OnPollValue, and the half-built log line is discarded rather than written with
    // the wrong column count.
    state_.magnets = on ? 4 : 1;
    rebuildProcessList();
    if (state_.processData) {
        state_.cycle.start(kFirstProcessStep);
        logLine_.clear();
    }
}

void CSetupDlg::OnProcessDataToggled(bool on) {
    int updateTime = 0;
    // An invalid entry only shows a message; the toggle goes on using the update time set before.
    if (!parseStrictInt(updateTimeEdit_->text().toStdString(), &updateTime))
        message("Please enter an integer.");
    else if (updateTime < 1 || updateTime > 10000)
        message("Please enter an integer between 1 and 10000.");
    else
        state_.updateTime = updateTime;

    service_.setSdoCloseTimeout(0);
    service_.setSdoTimeout(state_.nodeAddress, 1000);
    if (on) {
        // A parameter pass still running (the first contact's, say) ends here: it would
        // otherwise pace the process-data reads and never reach its last step.
        if (state_.listPass) {
            state_.listPass = false;
            tabs_->tabBar()->setEnabled(true);
            updateListButton_->setEnabled(true);
            SetTimer(3, 200);
        }
        // Process data and auto update exclude each other: the auto-update box is cleared and
        // stays disabled while process data runs.
        if (autoUpdateBox_->isChecked()) autoUpdateBox_->setChecked(false);
        state_.autoUpdate = false;
        enableDataEntryControls(false);
        tabs_->tabBar()->setEnabled(true); // the Graph is watched while process data runs
        autoUpdateBox_->setEnabled(false);
        state_.cycle.start(kFirstProcessStep);
        logLine_.clear();
        // Counters and the answer flag are reset before processData is set, so the first tick
        // starts from a clean period; the first read is then sent from the window thread through
        // WM_NEXT_REQUEST.
        state_.periodCounter = 0;
        state_.requestCounter = 0;
        state_.answerReceived = false;
        state_.processData = true;
        post(WM_NEXT_REQUEST);
    } else {
        state_.processData = false;
        // An empty reason restores the normal value colour and hides a process-data status left on
        // screen.
        showSensorSilent(std::string());
        linkError_->setEnabled(true);
        resetButton_->setEnabled(true);
        enableDataEntryControls(true);
        autoUpdateBox_->setEnabled(true);
    }
}

void CSetupDlg::postUpdateList() {
    // As a posted click, also while the button is disabled by a pass still running: that pass
    // starts again from its first step (for the sensor chosen now). Process data keeps the node.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The check runs when the queued call executes, not when it is posted, so a
            // process-data start in between wins.
            if (!state_.processData) OnUpdateList();
        },
        Qt::QueuedConnection);
}

void CSetupDlg::OnUpdateList() {
    // The tab bar and the button stay disabled for the whole pass; OnPollValue enables them again
    // when the last list step is answered with no next step.
    tabs_->tabBar()->setEnabled(false);
    updateListButton_->setEnabled(false);
    state_.listPass = true;
    markedRow_ = -1;
    state_.retryCount = 0;
    state_.periodCounter = 0;
    state_.answerReceived = false;
    service_.setSdoCloseTimeout(0);
    // Starting the cycle gives a new run, so late answers from an earlier pass fail the advance
    // check in moveCycleOn and the run check in OnPollValue.
    state_.cycle.start(kFirstListStep);
    post(WM_NEXT_REQUEST);
}

void CSetupDlg::OnAutoUpdateToggled(bool on) {
    if (on) {
        state_.retryCount = 0;
        enableDataEntryControls(false);
        processDataBox_->setEnabled(false);
        state_.autoUpdate = true;
        OnUpdateList();
    } else {
        state_.autoUpdate = false;
        enableDataEntryControls(true);
        processDataBox_->setEnabled(true);
    }
}

void CSetupDlg::OnLogToggled(bool on) {
    if (!on) {
        logging_ = false;
        log_.close();
        return;
    }
    logging_ = true;
    const QDateTime now = QDateTime::currentDateTime();
    // The log is opened with the local long date, the short time and the magnet count, which sets
    // how many values each line holds.
    const int error =
        log_.open(QLocale().toString(now.date(), QLocale::LongFormat).toStdString(),
                  QLocale().toString(now.time(), QLocale::ShortFormat).toStdString(), state_.magnets);
    if (error != 0) {
        message(format("Error opening log file '%s'. Error = %d", log_.fileName().c_str(), error));
        return;
    }
    message("The data will be written to the file \"logfile.csv\" in the program's working directory.", "",
            PromptIcon::Information);
}

void CSetupDlg::OnNextRequest() {
    // The read for the cycle's current step is sent, with a close time-out derived from the
    // connection state.
    sendCycleRead(state_, service_, cycleCloseTimeoutMs(state_));
}

void CSetupDlg::OnPollFailed(const RequestOutcome& failed) {
    const ObjectOutcome& outcome = failed.outcome;
    if (failed.request.owner == RequestOwner::ProcessData) {
        // A read refused while the node is still busy with the one before tells nothing new:
        // that one has its own outcome.
        const bool earlierStillRuns =
            outcome.status == ObjectOutcome::Status::Refused && outcome.code == NodeServiceApi::kNodeBusy;
        if (state_.processData && !earlierStillRuns) showSensorSilent(describeOutcome(outcome));
        return;
    }
    // A list step the sensor refused: say which object and why (missing answers end the pass).
    if (outcome.status != ObjectOutcome::Status::Failed || state_.searching) return;
    // Index 0x1018 sub 2 would read "Object 0x1018 sub 2".
    QString object = QString::asprintf("Object 0x%04X sub %d", failed.request.index, failed.request.subindex);
    if (const int step =
            stepReading(failed.request.index, failed.request.subindex, kFirstListStep, kLastListStep))
        object = parameterList_->topLevelItem(step - kFirstListStep)->text(0).mid(1).trimmed();
    showGeneralStatus(object + ": " + QString::fromStdString(describeOutcome(outcome)));
    clearErrorButton_->show();
}

void CSetupDlg::showSensorSilent(const std::string& why) {
    // A non-empty reason means the sensor is silent: the status shows "Process data: " plus the
    // reason, and the value turns the silent colour.
    const bool silent = !why.empty();
    if (silent) {
        const QString text = QString::fromStdString("Process data: " + why);
        // Comparing first avoids refitting the font, which fitGeneralStatus does by trying sizes
        // one by one.
        if (generalStatus_->text() != text) showGeneralStatus(text);
    }
    // The colour and the status only change when the silent state flips, which sensorSilentShown_
    // tracks.
    if (silent == sensorSilentShown_) return;
    sensorSilentShown_ = silent;
    valueDisplay_->setTextColour(silent ? kSilentValueColour : kValueColour);
    if (!silent) hideGeneralStatus();
}

void CSetupDlg::clearParameterValues() {
    // Fourteen rows, one for each list step from 15 to 28.
    for (int row = 0; row < 14; ++row)
        setCell(parameterList_->topLevelItem(row), 1, QString());
}

void CSetupDlg::setCell(QTreeWidgetItem* item, int column, const QString& text) {
    // Missing rows and unchanged text are skipped, so repeated identical values cause no repaint.
    if (item && item->text(column) != text) item->setText(column, text);
}

void CSetupDlg::removeRowMarker() {
    // Whichever row carries the marker gets its blank back, also when a pass restarted under it
    // (another node chosen or found) and the marked row was reset meanwhile: a row marked twice
    // would lose a blank for good.
    for (int i = 0; i < parameterList_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = parameterList_->topLevelItem(i);
        const QString name = row->text(0);
        // Marking turns "  Name" into "»Name" (one marker for two blanks), so removal restores "
        // " + "Name" = "  Name".
        if (name.startsWith(QChar(0x00BB))) row->setText(0, "  " + name.mid(1));
    }
}

void CSetupDlg::OnPollValue(int step, std::int32_t value, std::uint32_t run, int next,
                            std::chrono::steady_clock::time_point arrival) {
    // The cycle was started anew since (more magnets, say): its rows and log line start afresh.
    if (run != state_.cycle.position().run) return;

    // Steps 15 to 28 are the parameter rows 0 to 13; the row just answered gets the marker.
    if (step >= 15 && step <= 28) {
        removeRowMarker();
        if (QTreeWidgetItem* row = parameterList_->topLevelItem(step - 15))
            row->setText(0, QString(QChar(0x00BB)) + row->text(0).mid(2));
        markedRow_ = step - 15;
    }

    // Steps 7 to 14 are the eight process values: position and velocity for up to four magnets, in
    // row order.
    if (step >= 7 && step <= 14) {
        showSensorSilent(std::string());
        const QString text = QString::asprintf("%0.3f", toDisplayUnit(value, english_));
        processTexts_[step - 7] = text;
        // Display is deferred; the text is stored and the rows refresh in one batch.
        showProcessValuesSoon();
        // Step 8 is the first velocity, kept raw for the chart's second trace.
        if (step == 8) lastRawVelocity_ = value;
        processArrival_[step - 7] = arrival;
        // Step 7 begins a new log line; every later step appends a comma and its value.
        logLine_ = step == 7 ? text.toStdString() : logLine_ + "," + text.toStdString();
        // A line is complete when an answer other than the first process step is followed by the
        // first process step, that is when the cycle wraps around.
        const bool lineComplete = step != kFirstProcessStep && next == kFirstProcessStep;
        if (lineComplete) {
            if (logging_) log_.writeLine(logLine_);
            plotSample();
        }
    } else if (step >= 15 && step <= 28) {
        setCell(parameterList_->topLevelItem(step - 15), 1,
                QString::fromStdString(formatParameterValue(step, value)));
        // The status and configuration words are kept raw for use outside the list.
        if (step == 19) statusWord_ = static_cast<std::uint32_t>(value);
        if (step == 26) configurationWord_ = static_cast<std::uint32_t>(value);
        // The pass ends when the last list step is answered and the cycle has no next step (0).
        if (step == kLastListStep && next == 0) { // the pass has ended
            tabs_->tabBar()->setEnabled(true);
            updateListButton_->setEnabled(true);
            SetTimer(3, 200);
        }
    }
}

void CSetupDlg::showProcessValuesSoon() {
    // Many answers within kProcessValueRefreshMs produce a single refresh; the flag stays set
    // until the single shot runs.
    if (processValuesDue_) return;
    processValuesDue_ = true;
    QTimer::singleShot(kProcessValueRefreshMs, this, [this] {
        processValuesDue_ = false;
        for (int row = 0; row < processList_->topLevelItemCount(); ++row)
            setCell(processList_->topLevelItem(row), 1, processTexts_[row]);
        if (QTreeWidgetItem* selected = processList_->topLevelItem(selectedValueRow_))
            if (valueDisplay_->text() != selected->text(1)) valueDisplay_->setText(selected->text(1));
    });
}

void CSetupDlg::plotSample() {
    // Samples are plotted only while process data runs and the Graph tab (index 1) is current.
    if (!chart_ || !state_.processData || state_.currentTab != 1) return;
    // The selected value is parsed back from its display text, so it is already in display units;
    // the velocity is converted here. The selected row's arrival time is passed along.
    chart_->OnNodeData(processTexts_[selectedValueRow_].toDouble(), toDisplayUnit(lastRawVelocity_, english_),
                       false, processArrival_[selectedValueRow_]);
}

void CSetupDlg::OnPassFailed() {
    SetTimer(3, 200);
    state_.listPass = false;
    // Step 0 leaves no list step pending, so stray answers cannot move the pass on.
    state_.cycle.start(0);
    if (autoUpdateBox_->isChecked()) {
        // The blocker keeps the box's toggled signal from firing while it is cleared; the state is
        // reset directly below.
        const QSignalBlocker quiet(autoUpdateBox_);
        autoUpdateBox_->setChecked(false);
    }
    state_.autoUpdate = false;
    state_.retryCount = 0;
    enableDataEntryControls(true);
    processDataBox_->setEnabled(true);
    // A search running meanwhile has its own result to show; the pass just ends.
    if (state_.searching) return;
    message("An error occured while reading from device. Please check the connection\rand make sure you have "
            "selected the correct address.",
            "Error");
}

} // namespace tarvex
