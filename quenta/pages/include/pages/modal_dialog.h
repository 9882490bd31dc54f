#pragma once
// The base of Quenta's small modal dialogs: an OK button (string 241) and, when asked for, a
// Cancel button (string 120), with the numbers 1 and 2 that dialogs give them.
#include "outside/base_dialog.h"

class QDialogButtonBox;
class QPushButton;

namespace quenta {

class ModalDialog : public outside::BaseDialog {
    Q_OBJECT
  public:
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;

    ModalDialog(int templateNumber, QWidget* parent);

  protected:
    // Makes the buttons (once) and returns them for the dialog's layout.
    QDialogButtonBox* buttons(bool withCancel = true);
    QPushButton* okButton() const { return ok_; }
    void setupTranslationMap() override;

  private:
    QDialogButtonBox* box_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace quenta
