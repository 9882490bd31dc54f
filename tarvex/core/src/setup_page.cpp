// The page side of the window's operations: every request names this page as its owner.
#include "tarvex/setup_page.h"

#include "tarvex/setup_dlg.h"
#include "tarvex/text_rules.h"

namespace tarvex {

// Each forwarder hands the call to the dialog. Reads and writes also pass this page, so the dialog
// can attribute the request to it.
ObjectOutcome SetupPage::ReadObject(std::uint16_t index, std::uint8_t subindex) {
    return dlg_->ReadObject(this, index, subindex);
}

ObjectOutcome SetupPage::WriteObject(std::uint16_t index, int length, std::uint32_t value,
                                     std::uint8_t subindex) {
    return dlg_->WriteObject(this, index, length, value, subindex);
}

void SetupPage::SendNmt(std::uint8_t command) {
    dlg_->SendNmt(command);
}

void SetupPage::MarkUnsaved() {
    dlg_->MarkUnsaved();
}

PrivateProfile& SetupPage::profile() const {
    return dlg_->profile();
}

// Done yields empty text, Refused names the node service result, and Failed gives the SDO abort
// detail. NoAnswer, or any status outside the switch, falls through to the no-answer text.
std::string describeOutcome(const ObjectOutcome& outcome) {
    switch (outcome.status) {
    case ObjectOutcome::Status::Done:
        return std::string();
    case ObjectOutcome::Status::Refused:
        return format("the request was not sent (node service result %d)", static_cast<int>(outcome.code));
    case ObjectOutcome::Status::Failed:
        return transferResultDetail(outcome.code);
    case ObjectOutcome::Status::NoAnswer:
        break;
    }
    return "no answer from the sensor";
}

} // namespace tarvex
