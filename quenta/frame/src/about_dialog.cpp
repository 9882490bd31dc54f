/*
 * Builds the about box: the program icon at 48 px beside two read-only, frameless edits for the
 * description and the version, with the dialog's buttons below them. The edits carry control ids,
 * and the translation map fills the description with string 100 and the caption with string 218
 * when the dialog initialises.
 */
#include "frame/about_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

#include "frame/bitmaps.h"

namespace quenta {

AboutDialog::AboutDialog(QWidget* parent) : ModalDialog(kTemplate, parent) {
    auto* icon = new QLabel;
    icon->setPixmap(programIcon().pixmap(48, 48));
    auto* description = new QLineEdit;
    auto* version = new QLineEdit;
    for (QLineEdit* edit : {description, version}) {
        edit->setReadOnly(true);
        edit->setFrame(false);
    }
    char versionText[16];
    // "%01d.%02d" pads the minor number to two digits, so 1.0 reads "1.00" and a minor of 5 would
    // read "1.05".
    std::snprintf(versionText, sizeof versionText, "%01d.%02d", kMajorVersion, kMinorVersion);
    version->setText(versionText);
    setControlId(description, kDescriptionId);
    setControlId(version, kVersionId);

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(description, 0, 1);
    grid->addWidget(version, 1, 1);
    grid->addWidget(buttons(false), 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    setMinimumWidth(460);
}

void AboutDialog::setupTranslationMap() {
    ModalDialog::setupTranslationMap();
    addToTranslationMap(kDescriptionId, 100);
    setCaptionString(218);
}

void AboutDialog::onInitDialog() {
    ModalDialog::onInitDialog();
    translate();
    okButton()->setFocus();
}

} // namespace quenta
