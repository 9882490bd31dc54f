#pragma once
// Asks for a password: the prompt in a read-only text, the typed characters hidden.
#include "pages/modal_dialog.h"

class QLabel;
class QLineEdit;

namespace quenta {

class PasswordDialog : public ModalDialog {
    Q_OBJECT
  public:
    static constexpr int kTemplate = 122;
    static constexpr int kPromptId = 1063;
    static constexpr int kPasswordId = 1064;

    PasswordDialog(int promptString, QWidget* parent);
    // What was typed; empty after Cancel.
    QString password() const { return password_; }

  protected:
    void setupTranslationMap() override;
    void onInitDialog() override;
    void ok() override;
    void cancel() override;

  private:
    int promptString_;
    QLabel* prompt_;
    QLineEdit* edit_;
    QString password_;
};

} // namespace quenta
