/*
 * The base of Quenta's modal dialogs. It builds an OK button box, with Cancel optional, on first
 * request, connects it to accept and reject, and maps both buttons to their translated texts.
 */
#include "pages/modal_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>

namespace quenta {

ModalDialog::ModalDialog(int templateNumber, QWidget* parent) : outside::BaseDialog(templateNumber, parent) {}

QDialogButtonBox* ModalDialog::buttons(bool withCancel) {
    // Later calls return the first box, and withCancel then has no effect.
    if (box_) return box_;
    box_ = new QDialogButtonBox(this);
    ok_ = box_->addButton(QDialogButtonBox::Ok);
    setControlId(ok_, kOkId);
    ok_->setDefault(true);
    if (withCancel) {
        cancel_ = box_->addButton(QDialogButtonBox::Cancel);
        setControlId(cancel_, kCancelId);
    }
    connect(box_, &QDialogButtonBox::accepted, this, &ModalDialog::accept);
    connect(box_, &QDialogButtonBox::rejected, this, &ModalDialog::reject);
    return box_;
}

void ModalDialog::setupTranslationMap() {
    addToTranslationMap(kOkId, 241);
    // Cancel's text is mapped even when no Cancel button was made.
    addToTranslationMap(kCancelId, 120);
}

} // namespace quenta
