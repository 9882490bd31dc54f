#pragma once
// Base of every page hosted in the main window's tabs beyond the parameter list (factory pages,
// firmware pages). A page talks to the sensor only through the window's synchronous operations,
// which it calls through the members below so that the window knows the page owns the request.
// Every ReadObject or WriteObject returns its one outcome and, before returning, hands the same
// outcome to this page's OnNodeData exactly once. A page never receives answers to requests that
// it did not make, whatever tab is shown. Everything here runs on the window thread.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "tarvex/object_outcome.h"

namespace tarvex {

class CSetupDlg;
class PrivateProfile;

class SetupPage : public QWidget {
    Q_OBJECT
  public:
    SetupPage(CSetupDlg* dlg, QWidget* parent = nullptr) : QWidget(parent), dlg_(dlg) {}

    // A read's 32-bit value, or 0 after a write; `error` when the request did not succeed (the
    // outcome returned by the operation says why).
    virtual void OnNodeData(std::uint32_t value, bool error) = 0;
    // The addressed sensor changed.
    virtual void OnNodeChanged() {}
    // Read the page's values again.
    virtual void OnRefresh() {}

  protected:
    // Reads a 32-bit value of the current node (sub-index 0 unless given).
    ObjectOutcome ReadObject(std::uint16_t index, std::uint8_t subindex = 0);
    // Writes a 32-bit value to sub-index 0 of the current node (length and sub-index are accepted
    // for the callers' sake and not used).
    ObjectOutcome WriteObject(std::uint16_t index, int length, std::uint32_t value,
                              std::uint8_t subindex = 0);
    void SendNmt(std::uint8_t command);
    // Starts the blinking store reminder.
    void MarkUnsaved();
    // The program's settings profile, which pages keep their own keys in.
    PrivateProfile& profile() const;

    CSetupDlg* dlg_;
};

// Creates a page as a child of `parent`.
using PageFactory = std::function<SetupPage*(CSetupDlg* dlg, QWidget* parent)>;

} // namespace tarvex
