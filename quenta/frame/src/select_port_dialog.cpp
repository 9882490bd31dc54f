/*
 * SelectPortDialog lets the user choose a serial port. When it initializes, it fills the combo box
 * and preselects the port it was given, and port() reads the combo's choice after exec.
 */
#include "frame/select_port_dialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "outside/serial_port_combo_box.h"
#include "pages/translated_text.h"

namespace quenta {

SelectPortDialog::SelectPortDialog(int currentPort, QWidget* parent)
    : ModalDialog(kTemplate, parent), currentPort_(currentPort) {
    ports_ = new outside::SerialPortComboBox;
    setControlId(ports_, kPortListId);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ports_);
    layout->addWidget(buttons());
    setMinimumWidth(360);
}

void SelectPortDialog::setupTranslationMap() {
    ModalDialog::setupTranslationMap();
    setCaptionString(107);
}

void SelectPortDialog::onInitDialog() {
    ModalDialog::onInitDialog();
    ports_->init();
    // Preselecting the given port means accepting without a change returns that same port.
    ports_->selectPort(currentPort_);
    translate();
    ports_->setAccessibleName(localText(107));
    ports_->setFocus();
}

int SelectPortDialog::port() const {
    return ports_->getSelectedPort();
}

} // namespace quenta
