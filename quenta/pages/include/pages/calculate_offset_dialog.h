#pragma once
// Asks for the geometry from which the zero offset follows when the measurement direction
// changes: the SE distance, and in full mode (the second direction) also the stroke length and
// the dead zone. A sensor package from the registry fills in its geometry.
//
//   full mode:  offset = SE distance + stroke length + dead zone
//   otherwise:  offset = -SE distance
#include <optional>
#include <string>

#include "pages/modal_dialog.h"
#include "pages/package_table.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace quenta {

class CalculateOffsetDialog : public ModalDialog {
    Q_OBJECT
  public:
    static constexpr int kTemplate = 114;
    static constexpr int kExplanationId = 1029;
    static constexpr int kSeDistanceLabelId = 1030, kSeDistanceId = 1031;
    static constexpr int kStrokeLabelId = 1032, kStrokeId = 1033;
    static constexpr int kDeadZoneLabelId = 1036, kDeadZoneId = 1037;
    static constexpr int kUnitIds[3] = {1034, 1035, 1038};
    static constexpr int kSensorTypeLabelId = 1039, kSensorTypeId = 1041;

    CalculateOffsetDialog(bool fullMode, double strokeLength, QWidget* parent,
                          std::optional<std::string> registryFile = std::nullopt);

    // After OK: the offset in mm, and the stroke length as entered.
    double offset() const { return offset_; }
    double strokeLength() const { return strokeLength_; }

  protected:
    void setupTranslationMap() override;
    void onInitDialog() override;
    void ok() override;

  private:
    void packageChosen(const QString& name);
    // The first required field that is empty, or nullptr.
    QLineEdit* firstEmptyField() const;

    bool fullMode_;
    double strokeLength_;
    double offset_ = 0;
    std::optional<std::string> registryFile_;
    PackageTable packages_;
    QLineEdit* seDistance_;
    QLineEdit* stroke_;
    QLineEdit* deadZone_;
    QComboBox* sensorType_;
};

} // namespace quenta
