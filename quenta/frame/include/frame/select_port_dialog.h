#pragma once
// Chooses the serial port, with the current one preselected.
#include "pages/modal_dialog.h"

namespace outside {
class SerialPortComboBox;
}

namespace quenta {

class SelectPortDialog : public ModalDialog {
    Q_OBJECT
  public:
    static constexpr int kTemplate = 112;
    static constexpr int kPortListId = 1001;

    SelectPortDialog(int currentPort, QWidget* parent);
    // The chosen port; 0 when none is chosen.
    int port() const;
    outside::SerialPortComboBox* portList() const { return ports_; }

  protected:
    void setupTranslationMap() override;
    void onInitDialog() override;

  private:
    int currentPort_;
    outside::SerialPortComboBox* ports_;
};

} // namespace quenta
