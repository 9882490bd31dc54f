#pragma once
// The about box: the program's description and version.
#include "pages/modal_dialog.h"

namespace quenta {

class AboutDialog : public ModalDialog {
    Q_OBJECT
  public:
    static constexpr int kTemplate = 118;
    static constexpr int kDescriptionId = 1038;
    static constexpr int kVersionId = 1039;
    static constexpr int kMajorVersion = 1;
    static constexpr int kMinorVersion = 0;

    explicit AboutDialog(QWidget* parent);

  protected:
    void setupTranslationMap() override;
    void onInitDialog() override;
};

} // namespace quenta
