/*
 * A modal password prompt with a word-wrapped label above a masked line edit and the base dialog's
 * buttons. The prompt's string number is fixed at construction and entered in the translation map.
 * ok stores the typed text before closing, and cancel empties it, so the kept password is empty
 * after a cancel.
 */
#include "pages/password_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "pages/translated_text.h"

namespace quenta {

PasswordDialog::PasswordDialog(int promptString, QWidget* parent)
    : ModalDialog(kTemplate, parent), promptString_(promptString) {
    prompt_ = new QLabel;
    prompt_->setWordWrap(true);
    edit_ = new QLineEdit;
    edit_->setEchoMode(QLineEdit::Password);
    setControlId(prompt_, kPromptId);
    setControlId(edit_, kPasswordId);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addWidget(edit_);
    // The buddy lets the label's mnemonic move focus to the edit.
    prompt_->setBuddy(edit_);
    layout->addWidget(buttons());
    setMinimumWidth(420);
}

void PasswordDialog::setupTranslationMap() {
    ModalDialog::setupTranslationMap();
    addToTranslationMap(kPromptId, promptString_);
    setCaptionString(228);
}

void PasswordDialog::onInitDialog() {
    ModalDialog::onInitDialog();
    translate();
    // Focus plus select-all lets typed text replace anything already in the field.
    edit_->setFocus();
    edit_->selectAll();
}

void PasswordDialog::ok() {
    password_ = edit_->text();
    ModalDialog::ok();
}

void PasswordDialog::cancel() {
    password_.clear();
    ModalDialog::cancel();
}

} // namespace quenta
