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

void CSetupDlg::OnRequestResult(int code, std::intptr_t detail) {
    const std::string detailText = detail != 0 ? transferResultDetail(static_cast<std::int32_t>(detail)) : "";
    if (state_.addressChangePending) {
        state_.addressChangePending = false;
        state_.requestCounter = 0;
        if (code == 1) {
            message("Unable to change address, no response from device");
        } else if (code == 2) {
            message("Address change was successful");
            post(WM_ADDRESS_CHANGED, 0, newAddress_);
        } else {
            message("An error occured when setting the address:\r\r" + detailText);
        }
        return;
    }
    if (state_.storePending) {
        state_.storePending = false;
        state_.requestCounter = 0;
        if (code == 1) {
            message("Unable to store EEPROM parameters, no response from device");
        } else if (code == 2) {
            message("Store EEPROM Parameters command was successful");
            parameterList_->viewport()->update();
        } else {
            message("An error occured while storing EEPROM parameters:\r\r" + detailText);
        }
        hideGeneralStatus();
        return;
    }
    if (state_.parameterWritePending) {
        state_.parameterWritePending = false;
        state_.requestCounter = 0;
        message("An error occured while writing parameter:\r\r" + detailText);
        return;
    }
    if (state_.searching && state_.nodeFound && !state_.foundShown) {
        if (code == 2) OnNodeFound(static_cast<int>(detail));
        return;
    }
    if (state_.listPass && !state_.searching && !state_.initPending) OnPassFailed();
}

void CSetupDlg::setStoreReminder(bool on) {
    state_.storeReminderBlinking = on;
    if (!on) {
        storeReminderRed_ = false;
        storeFactoryButton_->setStyleSheet("color: #000000; background-color: #C0C0C0;");
    }
}

void CSetupDlg::StoreEeprom(std::uint8_t subindex) {
    const PromptAnswer answer = message(
        "This will commit all change to the EEPROM of the selected Node,\rAre you sure you want to continue?",
        "", PromptIcon::Question, PromptButtons::YesNo);
    if (answer != PromptAnswer::Yes) {
        setStoreReminder(false);
        return;
    }
    state_.requestCounter = 0;
    state_.storePending = true;
    service_.setSdoCloseTimeout(0);
    service_.setSdoTimeout(state_.nodeAddress, 8000);
    showGeneralStatus("Storing, Please Wait...");
    const std::uint32_t signature = kStoreSignature;
    service_.write(&state_.requestSequence, state_.nodeAddress, 0x1010, subindex,
                   NodeServiceApi::kDatatypeU32, &signature);
    setStoreReminder(false);
}

void CSetupDlg::OnChangeAddress() {
    const auto chosen = inputs_->askNewAddress(state_.nodeAddress);
    if (!chosen) return;
    newAddress_ = *chosen;
    state_.requestCounter = 0;
    state_.addressChangePending = true;
    const std::uint8_t address = static_cast<std::uint8_t>(newAddress_);
    service_.writeAndWait(&state_.requestSequence, state_.nodeAddress, 0x1F93, 3, NodeServiceApi::kDatatypeU8,
                          &address);
    state_.requestCounter = 0;
}

void CSetupDlg::OnAddressChanged(int newAddress) {
    // The reset goes to the old address; from then on every request goes to the new one.
    service_.sendNmt(&state_.lastSequenceNumber, state_.nodeAddress, 1, 0x29);
    state_.nodeAddress = static_cast<std::uint8_t>(newAddress);
    profile_.writeString("Settings", "NodeAddress", format("%d", newAddress));
    {
        const QSignalBlocker quiet(nodeIdList_);
        nodeIdList_->setCurrentIndex(newAddress - 1);
    }
    service_.setSdoTimeout(state_.nodeAddress, 1000);
    showGeneralStatus("Waiting for Reset...");
}

void CSetupDlg::writeParameter(std::uint16_t index, std::uint32_t value) {
    state_.parameterWritePending = true;
    state_.requestCounter = 0;
    // The confirmation takes the window's own routes (a failure is reported as a write error).
    state_.linkCheckEnabled = false;
    const std::int32_t raw = static_cast<std::int32_t>(value);
    service_.writeAndWait(&state_.lastSequenceNumber, state_.nodeAddress, index, 0,
                          NodeServiceApi::kDatatypeU32, &raw);
    state_.linkCheckEnabled = true;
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
    const std::string current = item->text(1).toStdString();

    switch (row) {
    case 8:
    case 10:
    case 12: {
        static const std::uint16_t objects[] = {0x2008, 0, 0x2005, 0, 0x2002};
        const auto text = inputs_->inputText(name, current);
        if (!text) return;
        const int value = parseLenientInt(*text);
        item->setText(1, QString::asprintf("%d", value));
        writeParameter(objects[row - 8], static_cast<std::uint32_t>(value));
        break;
    }
    case 9: {
        const auto yes = inputs_->chooseYesNo(
            name, QString::fromStdString(current).compare("yes", Qt::CaseInsensitive) == 0);
        if (!yes) return;
        item->setText(1, *yes ? "Yes" : "No");
        writeParameter(0x2001, *yes ? 1 : 0);
        break;
    }
    case 11: {
        const auto word = inputs_->editConfiguration(configurationWord_);
        if (!word) return;
        configurationWord_ = *word;
        item->setText(1, QString::asprintf("0x%.4X", *word));
        writeParameter(0x210E, *word);
        break;
    }
    case 4: {
        std::string text;
        if (statusWord_ & 0x1u) text += "Missing Magnet\r";
        text += (statusWord_ & 0x2u)
                    ? "Hardware Address DIP switches set (software addressing not allowed)\r"
                    : "Hardware Address DIP Switches equal zero (Software addressing allowed)\r";
        message(text, "Sensor Status Bits");
        break;
    }
    case 14: {
        const auto yes = inputs_->chooseYesNo(name, true);
        if (yes && *yes) StoreEeprom(3);
        break;
    }
    default:
        break;
    }
}

} // namespace tarvex
