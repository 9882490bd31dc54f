#pragma once
// Base of the factory tab pages. A page talks to the sensor only through the main window's
// synchronous operations (ReadObject, WriteObject, SendNmt, MarkUnsaved) and receives every
// answer through OnNodeData, always on the window thread.
#include <QWidget>
#include <cstdint>
#include <functional>

namespace tarvex {

class CSetupDlg;

class SetupPage : public QWidget {
    Q_OBJECT
  public:
    SetupPage(CSetupDlg* dlg, QWidget* parent = nullptr) : QWidget(parent), dlg_(dlg) {}

    // A read value (the 32-bit value of the answer), or 0 after a write; `error` when the
    // transfer failed.
    virtual void OnNodeData(std::uint32_t value, bool error) = 0;
    // The addressed sensor changed.
    virtual void OnNodeChanged() {}
    // Read the page's values again.
    virtual void OnRefresh() {}

  protected:
    CSetupDlg* dlg_;
};

// Creates a factory page as a child of `parent`.
using PageFactory = std::function<SetupPage*(CSetupDlg* dlg, QWidget* parent)>;

} // namespace tarvex
