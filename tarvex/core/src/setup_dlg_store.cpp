// CSetupDlg: request outcomes, EEPROM store, address change and parameter editing.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

#include "tarvex/colour_controls.h"
#include "tarvex/setup_dlg.h"
#include "tarvex/text_rules.h"
#include "tarvex/window_messages.h"

namespace tarvex {
namespace {

constexpr std::uint32_t kStoreSignature = 0x65766173; // "save"

} // namespace

// Routes a finished request by its owner. Store answers go to OnStoreResult. A search probe answer
// counts as a found node only while a search runs and nothing has been shown yet, so a late second
// answer cannot replace the first. Answers for any other owner are dropped here.
void CSetupDlg::OnRequestResult(int code, const RequestOutcome* outcome) {
    if (!outcome) { // the tick: the parameter list (or the first contact) got no answer in time
        if (state_.listPass) OnPassFailed();
        return;
    }
    switch (outcome->request.owner) {
    case RequestOwner::Store:
        OnStoreResult(code, outcome->outcome);
        break;
    case RequestOwner::SearchProbe:
        if (state_.searching && !state_.foundShown) OnNodeFound(outcome->request.node);
        break;
    default:
        break;
    }
}

// Ends a pending store whatever the outcome: the flag and the request counter are cleared and the
// status text is hidden before the message appears. Code 1 means no reply, code 2 means success,
// and any other code is shown with describeOutcome's detail.
void CSetupDlg::OnStoreResult(int code, const ObjectOutcome& outcome) {
    state_.storePending = false;
    state_.requestCounter = 0;
    hideGeneralStatus();
    if (code == 1) {
        message("Unable to store EEPROM parameters, no response from device");
    } else if (code == 2) {
        message("Store EEPROM Parameters command was successful");
        parameterList_->viewport()->update();
    } else {
        message("An error occured while storing EEPROM parameters:\r\r" + describeOutcome(outcome));
    }
}

// Turning the reminder on only sets the blinking flag. Turning it off also drops the red phase and
// puts the store button back to black on grey, so it never stays red.
void CSetupDlg::setStoreReminder(bool on) {
    state_.storeReminderBlinking = on;
    if (!on) {
        storeReminderRed_ = false;
        storeFactoryButton_->setStyleSheet("color: #000000; background-color: #C0C0C0;");
    }
}

// Asks first. On Yes it writes kStoreSignature to object 0x1010 at the given subindex of the
// current node. The outcome comes back later through OnRequestResult as a Store-owned result.
void CSetupDlg::StoreEeprom(std::uint8_t subindex) {
    const PromptAnswer answer = message(
        "This will commit all change to the EEPROM of the selected Node,\rAre you sure you want to continue?",
        "", PromptIcon::Question, PromptButtons::YesNo);
    // A No clears the reminder just as a sent store does.
    if (answer != PromptAnswer::Yes) {
        setStoreReminder(false);
        return;
    }
    state_.requestCounter = 0;
    state_.storePending = true;
    service_.setSdoCloseTimeout(0);
    showGeneralStatus("Storing, Please Wait...");
    NodeServiceApi::Request store;
    store.owner = RequestOwner::Store;
    store.kind = RequestKind::Write;
    store.node = state_.nodeAddress;
    store.index = 0x1010;
    store.subindex = subindex;
    store.value = kStoreSignature;
    // A parameter-list read still under way ends first: the node takes one request at a time,
    // and the long time-out must not be refused while it runs.
    store.waitForNode = true;
    // The node may take up to 8000 ms, and the answer is awaited for ConnectionState's store
    // time-out.
    store.sdoTimeoutMs = 8000;
    store.answerWithin = std::chrono::milliseconds(ConnectionState::kStoreTimeoutMs);
    service_.send(store);
    setStoreReminder(false);
}

// Writes the new address to object 0x1F93 subindex 3 at the node's current address and waits for
// the outcome. Only a successful write posts WM_ADDRESS_CHANGED; a cancelled dialog changes
// nothing.
void CSetupDlg::OnChangeAddress() {
    const auto chosen = inputs_->askNewAddress(state_.nodeAddress);
    if (!chosen) return;
    newAddress_ = *chosen;
    state_.requestCounter = 0;
    state_.addressChangePending = true;
    NodeServiceApi::Request write;
    write.owner = RequestOwner::AddressChange;
    write.kind = RequestKind::Write;
    write.node = state_.nodeAddress;
    write.index = 0x1F93;
    write.subindex = 3;
    write.datatype = NodeServiceApi::kDatatypeU8;
    write.value = static_cast<std::uint32_t>(newAddress_);
    // requestAndWait returns only with the outcome, so addressChangePending is set just for the
    // length of this write.
    const ObjectOutcome outcome = requestAndWait(write).outcome;
    state_.addressChangePending = false;
    state_.requestCounter = 0;
    if (outcome.ok()) {
        message("Address change was successful");
        post(WM_ADDRESS_CHANGED, 0, newAddress_);
    } else if (outcome.status == ObjectOutcome::Status::NoAnswer) {
        message("Unable to change address, no response from device");
    } else {
        message("An error occured when setting the address:\r\r" + describeOutcome(outcome));
    }
}

void CSetupDlg::OnAddressChanged(int newAddress) {
    // The reset goes to the old address; from then on every request goes to the new one.
    sendNmtCommand(0x29);
    // sendNmtCommand reads its target from state_.nodeAddress, so this assignment must stay after
    // that call.
    state_.nodeAddress = static_cast<std::uint8_t>(newAddress);
    profile_.writeString("Settings", "NodeAddress", format("%d", newAddress));
    {
        // Blocks the combo box's signals so moving its selection does not run the node-selection
        // handling again. Its entries start at address 1, so address 4 sits at index 3.
        const QSignalBlocker quiet(nodeIdList_);
        nodeIdList_->setCurrentIndex(newAddress - 1);
    }
    service_.setSdoTimeout(state_.nodeAddress, 1000);
    showGeneralStatus("Waiting for Reset...");
}

void CSetupDlg::sendNmtCommand(std::uint8_t command) {
    NodeServiceApi::Request nmt;
    nmt.owner = RequestOwner::Nmt;
    nmt.kind = RequestKind::Nmt;
    nmt.node = state_.nodeAddress;
    nmt.value = command;
    service_.send(nmt);
}

// A reset that is not confirmed is shown with its detail in the general status. A confirmed one
// resets the text and hides it.
void CSetupDlg::OnNmtConfirmed(const ObjectOutcome& outcome) {
    if (!outcome.ok()) {
        showGeneralStatus(
            QString::fromStdString("The reset command was not confirmed: " + describeOutcome(outcome)));
        return;
    }
    generalStatus_->setText("Waiting for Reset...");
    generalStatus_->hide();
}

// Returns true when the write succeeds. The caller has already put the new text in the row. On
// failure the row is refilled from a fresh read of the same object, or from shownBefore if that
// read fails too, and the failure is reported.
bool CSetupDlg::writeParameter(QTreeWidgetItem* row, std::uint16_t index, std::uint32_t value,
                               const QString& shownBefore) {
    NodeServiceApi::Request write;
    write.owner = RequestOwner::ParameterEdit;
    write.kind = RequestKind::Write;
    write.node = state_.nodeAddress;
    write.index = index;
    write.value = value;
    const RequestOutcome written = requestAndWait(write);
    if (written.outcome.ok()) {
        parameterList_->viewport()->update();
        return true;
    }
    // The row goes back to what the sensor holds (what it showed before, if that cannot be read).
    NodeServiceApi::Request read = write;
    read.kind = RequestKind::Read;
    const ObjectOutcome held = requestAndWait(read).outcome;
    // Rows map onto formatParameterValue's steps from 15 upward. For example, row 11, the
    // configuration word, gives step 26 and is shown as 0x%.4X.
    const int step = parameterList_->indexOfTopLevelItem(row) + 15;
    if (held.ok()) {
        row->setText(
            1, QString::fromStdString(formatParameterValue(step, static_cast<std::int32_t>(held.value))));
        if (index == 0x210E) configurationWord_ = held.value;
    } else {
        row->setText(1, shownBefore);
    }
    const ObjectOutcome& failure = written.outcome;
    // A Failed status lists the request's sequence, node, index, subindex, type and error code
    // before the detail. Other statuses get the general message.
    if (failure.status == ObjectOutcome::Status::Failed)
        message(format("> plSdoWriteCon: seqNr=%d node=%d index=%X subIndex=%X type=%derrorFlag=%X\n",
                       static_cast<int>(written.request.sequence), written.request.node,
                       written.request.index, written.request.subindex, static_cast<int>(write.datatype),
                       static_cast<unsigned>(failure.code)) +
                describeOutcome(failure));
    else
        message("An error occured while writing parameter:\r\r" + describeOutcome(failure));
    return false;
}

void CSetupDlg::OnParameterDoubleClicked() {
    if (state_.processData || state_.autoUpdate) {
        message("You must first stop process data input for this feature.");
        return;
    }
    const auto selected = parameterList_->selectedItems();
    if (selected.isEmpty()) return;
    QTreeWidgetItem* item = selected.first();
    const int row = parameterList_->indexOfTopLevelItem(item);
    const std::string name = item->text(0).mid(1).trimmed().toStdString();
    const QString shownBefore = item->text(1);
    const std::string current = shownBefore.toStdString();

    switch (row) {
    case 8:
    case 10:
    case 12: {
        // Indexed by row - 8: row 8 writes 0x2008, row 10 writes 0x2005 and row 12 writes 0x2002.
        // The zeros stand in the places of rows 9 and 11, which have their own cases.
        static const std::uint16_t objects[] = {0x2008, 0, 0x2005, 0, 0x2002};
        const auto text = inputs_->inputText(name, current);
        if (!text) return;
        // Reads up to the first non-digit, so "12abc" becomes 12 and text without digits becomes
        // 0.
        const int value = parseLenientInt(*text);
        // The row shows the new value before the write; writeParameter restores it if the write
        // fails.
        item->setText(1, QString::asprintf("%d", value));
        writeParameter(item, objects[row - 8], static_cast<std::uint32_t>(value), shownBefore);
        break;
    }
    case 9: {
        const auto yes = inputs_->chooseYesNo(
            name, QString::fromStdString(current).compare("yes", Qt::CaseInsensitive) == 0);
        if (!yes) return;
        item->setText(1, *yes ? "Yes" : "No");
        writeParameter(item, 0x2001, *yes ? 1 : 0, shownBefore);
        break;
    }
    case 11: {
        const auto word = inputs_->editConfiguration(configurationWord_);
        if (!word) return;
        item->setText(1, QString::asprintf("0x%.4X", *word));
        // The cached word changes here only on success. On failure writeParameter has already
        // reloaded it from the sensor when the read worked.
        if (writeParameter(item, 0x210E, *word, shownBefore)) configurationWord_ = *word;
        break;
    }
    case 4: {
        std::string text;
        // Bit 0 adds the magnet line. Bit 1 picks one of the two addressing lines, so one of them
        // is always present.
        if (statusWord_ & 0x1u) text += "Missing Magnet\r";
        text += (statusWord_ & 0x2u)
                    ? "Hardware Address DIP switches set (software addressing not allowed)\r"
                    : "Hardware Address DIP Switches equal zero (Software addressing allowed)\r";
        message(text, "Sensor Status Bits");
        break;
    }
    case 14: {
        // Yes is preselected. Only a Yes sends the store to subindex 3; No or Cancel does nothing.
        const auto yes = inputs_->chooseYesNo(name, true);
        if (yes && *yes) StoreEeprom(3);
        break;
    }
    default:
        break;
    }
}

} // namespace tarvex
