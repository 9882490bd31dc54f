/*
 * A modal dialog that turns an SE distance, and in full mode also a stroke length and a dead zone,
 * into an offset in millimetres. The constructor lays out the labelled fields. onInitDialog loads
 * the sensor packages, lists their names and sets the fields up. Choosing a package copies its
 * distance and inactive zone into the fields. ok checks the required fields, computes offset_ and
 * the parsed stroke length, and only then passes on to ModalDialog::ok. The output setup page
 * reads offset() and strokeLength() from the dialog once it is accepted.
 */
#include "pages/calculate_offset_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "outside/message_prompt.h"
#include "outside/platform.h"
#include "pages/translated_text.h"

namespace quenta {

// fullMode_ decides which fields are required and how the offset is formed. registryFile_ is
// passed on to packages_.load.
CalculateOffsetDialog::CalculateOffsetDialog(bool fullMode, double strokeLength, QWidget* parent,
                                             std::optional<std::string> registryFile)
    : ModalDialog(kTemplate, parent), fullMode_(fullMode), strokeLength_(strokeLength),
      registryFile_(std::move(registryFile)) {
    auto* explanation = new QLabel("Calculate the offset");
    explanation->setWordWrap(true);
    setControlId(explanation, kExplanationId);

    auto* grid = new QGridLayout(this);
    grid->addWidget(explanation, 0, 0, 1, 3);
    // Puts the caption in column 0 and the field in column 1. It adds a "mm" unit label in column
    // 2 unless unitId is 0, as it is for the sensor type row.
    auto addRow = [&](int row, int labelId, const char* caption, QWidget* field, int fieldId, int unitId) {
        auto* label = new QLabel(caption);
        setControlId(label, labelId);
        setControlId(field, fieldId);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        if (unitId != 0) {
            auto* unit = new QLabel("mm");
            setControlId(unit, unitId);
            grid->addWidget(unit, row, 2);
        }
    };
    sensorType_ = new QComboBox;
    seDistance_ = new QLineEdit;
    stroke_ = new QLineEdit;
    deadZone_ = new QLineEdit;
    addRow(1, kSensorTypeLabelId, "Sensor Type", sensorType_, kSensorTypeId, 0);
    addRow(2, kSeDistanceLabelId, "SE Distance", seDistance_, kSeDistanceId, kUnitIds[0]);
    addRow(3, kStrokeLabelId, "Stroke Length", stroke_, kStrokeId, kUnitIds[1]);
    addRow(4, kDeadZoneLabelId, "Dead Zone", deadZone_, kDeadZoneId, kUnitIds[2]);
    grid->addWidget(buttons(), 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    setMinimumWidth(460);

    // textActivated is emitted only on a user's choice, so setCurrentIndex(-1) in onInitDialog
    // does not overwrite the fields.
    connect(sensorType_, &QComboBox::textActivated, this, &CalculateOffsetDialog::packageChosen);
}

void CalculateOffsetDialog::setupTranslationMap() {
    // The base call comes first so the OK and Cancel buttons keep their texts. All three unit
    // labels share string 141.
    ModalDialog::setupTranslationMap();
    addToTranslationMap(kExplanationId, 184);
    addToTranslationMap(kSeDistanceLabelId, 186);
    addToTranslationMap(kStrokeLabelId, 142);
    addToTranslationMap(kDeadZoneLabelId, 187);
    for (int unit : kUnitIds)
        addToTranslationMap(unit, 141);
    addToTranslationMap(kSensorTypeLabelId, 215);
    setCaptionString(185);
}

void CalculateOffsetDialog::onInitDialog() {
    ModalDialog::onInitDialog();
    packages_.load(registryFile_);
    // A stroke length of 0 leaves the field empty. For example, 150 is shown as "150.0".
    if (strokeLength_ != 0) stroke_->setText(QString::fromStdString(printed("%01.01f", strokeLength_)));
    // Outside full mode only the SE distance is used, so the other two fields are disabled.
    stroke_->setEnabled(fullMode_);
    deadZone_->setEnabled(fullMode_);
    for (const auto& package : packages_.packages())
        sensorType_->addItem(QString::fromStdString(package.first));
    // No package is preselected, so the fields keep what the user types until a package is chosen.
    sensorType_->setCurrentIndex(-1);
    translate();
    seDistance_->setFocus();
    seDistance_->selectAll();
}

// A name missing from the package map leaves the fields as they are. Values are shown with three
// decimals, so 12.5 becomes "12.500".
void CalculateOffsetDialog::packageChosen(const QString& name) {
    const auto found = packages_.packages().find(name.toStdString());
    if (found == packages_.packages().end()) return;
    seDistance_->setText(QString::fromStdString(printed("%01.03f", found->second.seDistance)));
    deadZone_->setText(QString::fromStdString(printed("%01.03f", found->second.inactiveZone)));
}

// Checks the fields in form order. Outside full mode only the SE distance is required.
QLineEdit* CalculateOffsetDialog::firstEmptyField() const {
    if (seDistance_->text().isEmpty()) return seDistance_;
    if (!fullMode_) return nullptr;
    if (stroke_->text().isEmpty()) return stroke_;
    if (deadZone_->text().isEmpty()) return deadZone_;
    return nullptr;
}

void CalculateOffsetDialog::ok() {
    // An empty required field keeps the dialog open and puts the cursor in that field.
    if (QLineEdit* empty = firstEmptyField()) {
        outside::showMessage(localText(181).toStdString());
        empty->setFocus();
        empty->selectAll();
        return;
    }
    const auto& platform = outside::Platform::instance();
    const double seDistance = platform.intlAtof(seDistance_->text().toStdString());
    // This is stored even outside full mode, so strokeLength() returns whatever the disabled
    // stroke field holds.
    strokeLength_ = platform.intlAtof(stroke_->text().toStdString());
    const double deadZone = platform.intlAtof(deadZone_->text().toStdString());
    // In full mode 20 + 150 + 5 gives 175. Otherwise an SE distance of 20 gives -20.
    offset_ = fullMode_ ? seDistance + strokeLength_ + deadZone : -seDistance;
    ModalDialog::ok();
}

} // namespace quenta
