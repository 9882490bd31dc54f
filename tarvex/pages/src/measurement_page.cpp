// "Measurment": length, gradient and resolution of the sensor, and the scale factor and timing
// that "Calc >" derives from them.
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "form_grid.h"
#include "pages.h"
#include "tarvex/pages/factory_page.h"
#include "tarvex/pages/measurement_rules.h"
#include "tarvex/pages/page_controls.h"
#include "tarvex/private_profile.h"

namespace tarvex {
namespace {

// Profile key under "Settings" that remembers the chosen unit system between sessions.
constexpr const char* kUnitsKey = "MeasurementCalcUnits";

// Shows length and gradient in the chosen units and the three computed objects in hex. It writes
// them back after "Calc >", or as they were read.
class MeasurementPage : public FactoryPage {
  public:
    MeasurementPage(CSetupDlg* dlg, QWidget* parent)
        : FactoryPage(dlg, parent, WM_MEASUREMENT_STEP,
                      {{0x2114}, {0x2102}, {0x210A}, {0x2103}, {0x2109}, {0x210C}, {kEndOfList}}) {
        // Any stored text other than "Metric", compared without case, selects English units.
        english_ = QString::fromStdString(profile().getString("Settings", kUnitsKey))
                       .compare("Metric", Qt::CaseInsensitive) != 0;

        auto* unitsRow = new QHBoxLayout;
        auto* unitsCaption = new QLabel("Units");
        units_ = new QComboBox;
        setControlId(units_, control::kMeasurementUnits);
        units_->addItems({"Metric", "English"});
        // setCurrentIndex does not emit activated, so this does not trigger onUnits; activated
        // fires only on the user's choice.
        units_->setCurrentIndex(english_ ? 1 : 0);
        unitsCaption->setBuddy(units_);
        unitsRow->addWidget(unitsCaption);
        unitsRow->addWidget(units_);
        unitsRow->addStretch();

        auto* inputs = new QGroupBox("Sensor");
        auto* inputGrid = new QGridLayout(inputs);
        FormGrid in(inputGrid);
        length_ = in.edit("Length", control::kLength, lengthUnit(english_));
        // The unit labels are kept so onUnits can relabel them when the system changes.
        lengthUnit_ = in.lastUnit();
        setControlId(lengthUnit_, control::kLengthUnit);
        gradient_ = in.edit("Gradient", control::kGradient, gradientUnit(english_));
        gradientUnit_ = in.lastUnit();
        setControlId(gradientUnit_, control::kGradientUnit);
        // Resolution is not among the page's objects; only "Calc >" uses it.
        resolution_ = in.edit("Resolution", control::kResolution);

        auto* calc = new QPushButton("Calc >");
        setControlId(calc, control::kCalc);

        auto* outputs = new QGroupBox("Computed (hexadecimal)");
        auto* outputGrid = new QGridLayout(outputs);
        FormGrid out(outputGrid);
        scaleFactor_ = out.edit("Scale Factor", control::kScaleFactor);
        cycleTime_ = out.edit("Cycle Time", control::kCycleTime);
        delayTime_ = out.edit("Delay Time", control::kDelayTime);

        auto* columns = new QHBoxLayout;
        columns->addWidget(inputs, 1);
        columns->addWidget(calc, 0, Qt::AlignVCenter);
        columns->addWidget(outputs, 1);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(unitsRow);
        layout->addLayout(columns);
        layout->addStretch();
        // The page builds its own layout instead of arrangeFields, so that "Calc >" can sit
        // between the two groups.
        layout->addLayout(makeButtonRow(true));
        // 0x210C is last in the object list, so a write run marks the settings unsaved only when
        // it reaches the end.
        markUnsavedAfter(0x210C);

        connect(units_, qOverload<int>(&QComboBox::activated), this,
                [this](int position) { onUnits(position); });
        connect(calc, &QPushButton::clicked, this, [this] { onCalc(); });
        // "Send" writes the length of the last "Calc >": a length typed since must be computed first.
        connect(length_, &QLineEdit::textEdited, this, [this] { lengthMm_.reset(); });
    }

  protected:
    // 0x2102 arrives in mm and 0x210A in cm/s; both are shown in the current unit system. 0x2114
    // has no case here, so nothing is shown for it.
    void showValue(const ObjectAddress& object, std::uint32_t value) override {
        switch (object.index) {
        case 0x2102:
            length_->setText(QString::fromStdString(lengthText(value, english_)));
            lengthMm_ = value; // "Send" without "Calc >" writes back what the sensor holds
            break;
        case 0x210A:
            // Text and raw value are kept together, so an unchanged gradient field writes the raw
            // value back.
            gradientShown_ = ShownValue{gradientText(value, english_), value};
            gradient_->setText(QString::fromStdString(gradientShown_->text));
            break;
        case 0x2103:
            scaleFactor_->setText(QString::fromStdString(hexText(value)));
            break;
        case 0x2109:
            cycleTime_->setText(QString::fromStdString(hexText(value)));
            break;
        case 0x210C:
            delayTime_->setText(QString::fromStdString(hexText(value)));
            break;
        }
    }

    // Length comes from lengthMm_, not from the field text. The gradient is written as the raw
    // value read if its text is untouched, and otherwise as the field converted to cm/s.
    std::optional<WriteValues> valuesToWrite() override {
        MeasurementFields fields;
        fields.lengthMm = lengthMm_;
        fields.gradient = gradient_->text().toStdString();
        fields.scaleFactor = scaleFactor_->text().toStdString();
        fields.cycleTime = cycleTime_->text().toStdString();
        fields.delayTime = delayTime_->text().toStdString();
        const auto checked = prepareMeasurementSend(fields, english_);
        if (!checked.ok()) {
            refuse(checked.refusal, field(checked.refusal.field));
            return std::nullopt;
        }
        const MeasurementValues& v = *checked.value;
        // For example, a read gradient of 280012 shows as 9.07104 us/in, which parses back to
        // 280011, so valueToWrite keeps 280012.
        return WriteValues{{0x2102, v.length},
                           {0x210A, valueToWrite(gradientShown_, fields.gradient, v.gradient)},
                           {0x2103, v.scaleFactor},
                           {0x2109, v.cycleTime},
                           {0x210C, v.delayTime}};
    }

  private:
    // Maps a refusal's field number to its edit. An unknown number gives null, so refuse then only
    // warns.
    QLineEdit* field(int which) const {
        switch (which) {
        case kLengthField:
            return length_;
        case kGradientField:
            return gradient_;
        case kResolutionField:
            return resolution_;
        case kScaleFactorField:
            return scaleFactor_;
        case kCycleTimeField:
            return cycleTime_;
        case kDelayTimeField:
            return delayTime_;
        }
        return nullptr;
    }

    // Converts both fields' text in place. setText does not emit textEdited, so lengthMm_
    // survives. The gradient text no longer matches gradientShown_, so a later send writes it as
    // computed from the new text.
    void onUnits(int position) {
        const bool english = position == 1;
        if (english == english_) return;
        english_ = english;
        profile().writeString("Settings", kUnitsKey, english ? "English" : "Metric");
        const LengthAndGradient converted =
            convertUnits({length_->text().toStdString(), gradient_->text().toStdString()}, english);
        length_->setText(QString::fromStdString(converted.length));
        gradient_->setText(QString::fromStdString(converted.gradient));
        lengthUnit_->setText(lengthUnit(english));
        gradientUnit_->setText(gradientUnit(english));
    }

    // On success, the length in mm with its allowance becomes what "Send" writes to 0x2102. On a
    // refusal, no field changes.
    void onCalc() {
        const auto checked = calculate(length_->text().toStdString(), gradient_->text().toStdString(),
                                       resolution_->text().toStdString(), english_);
        if (!checked.ok()) return refuse(checked.refusal, field(checked.refusal.field));
        lengthMm_ = checked.value->lengthMm;
        scaleFactor_->setText(QString::fromStdString(hexText(checked.value->scaleFactor)));
        cycleTime_->setText(QString::fromStdString(hexText(checked.value->cycleTime)));
        delayTime_->setText(QString::fromStdString(hexText(checked.value->delayTime)));
    }

    bool english_ = false;
    std::optional<double> lengthMm_; // what "Send" writes to 0x2102
    std::optional<ShownValue> gradientShown_;
    QComboBox* units_;
    QLineEdit* length_;
    QLineEdit* gradient_;
    QLineEdit* resolution_;
    QLabel* lengthUnit_;
    QLabel* gradientUnit_;
    QLineEdit* scaleFactor_;
    QLineEdit* cycleTime_;
    QLineEdit* delayTime_;
};

} // namespace

SetupPage* makeMeasurementPage(CSetupDlg* dlg, QWidget* parent) {
    return new MeasurementPage(dlg, parent);
}

} // namespace tarvex
