// "Trimming": the sensor's automatic trim of the magnet signal.
#include <QGridLayout>

#include "form_grid.h"
#include "pages.h"
#include "tarvex/pages/factory_page.h"
#include "tarvex/pages/page_controls.h"
#include "tarvex/pages/trimming_rules.h"

namespace tarvex {
namespace {

// Shows the trim mode, upper limit, start value, interval and multi-magnet adjustment. Lists map
// their values through choiceIndexOf, and the upper limit is converted between raw counts and
// volts.
class TrimmingPage : public FactoryPage {
  public:
    // The read-order test expects 0x2115 to 0x2119 read in this order; 0x2114 is not among those
    // reads.
    TrimmingPage(CSetupDlg* dlg, QWidget* parent)
        : FactoryPage(dlg, parent, WM_TRIMMING_STEP,
                      {{0x2114}, {0x2115}, {0x2116}, {0x2117}, {0x2118}, {0x2119}, {kEndOfList}}) {
        auto* grid = new QGridLayout;
        FormGrid form(grid);
        mode_ = form.list("Auto Trim Mode", control::kTrimMode, trimModeChoices());
        upperLimit_ = form.edit("Auto Trim Upper Limit", control::kUpperLimit, "volts");
        startValue_ = form.edit("Auto Trim Start Value", control::kStartValue, "Counts");
        interval_ = form.edit("Auto Trim Interval", control::kInterval, "ms");
        adjustment_ = form.list("Trim Threshold Adjustment For Multiple Magnets", control::kAdjustment,
                                adjustmentChoices());
        // The adjustment list has 101 entries (one native entry plus 50 subtract and 50 add
        // steps), so more of them are shown at once.
        adjustment_->setMaxVisibleItems(20);
        arrangeFields(grid);
    }

  protected:
    void showValue(const ObjectAddress& object, std::uint32_t value) override {
        switch (object.index) {
        case 0x2115:
            // The value is matched as signed, because adjustment choices use negative values.
            mode_->setCurrentIndex(choiceIndexOf(trimModeChoices(), static_cast<std::int32_t>(value)));
            break;
        case 0x2116:
            // The raw value is kept with its text because volts do not round-trip. Raw 116 shows
            // "2.49", but upperLimitRaw(2.49) gives 118. valueToWrite therefore gets the shown
            // text and the raw value it came from.
            upperLimitShown_ = ShownValue{upperLimitText(value), value};
            upperLimit_->setText(QString::fromStdString(upperLimitShown_->text));
            break;
        case 0x2117:
            startValue_->setText(QString::number(static_cast<std::int32_t>(value)));
            break;
        case 0x2118:
            interval_->setText(QString::number(static_cast<std::int32_t>(value)));
            break;
        case 0x2119:
            adjustment_->setCurrentIndex(
                choiceIndexOf(adjustmentChoices(), static_cast<std::int32_t>(value)));
            break;
        }
    }

    std::optional<WriteValues> valuesToWrite() override {
        TrimmingFields fields;
        fields.mode = mode_->currentIndex();
        fields.upperLimit = upperLimit_->text().toStdString();
        fields.startValue = startValue_->text().toStdString();
        fields.interval = interval_->text().toStdString();
        fields.adjustment = adjustment_->currentIndex();
        const auto checked = checkTrimming(fields);
        if (!checked.ok()) {
            QWidget* const widgets[] = {mode_, upperLimit_, startValue_, interval_, adjustment_};
            // refusal.field indexes this array, so its order must match the field numbers that
            // checkTrimming returns.
            refuse(checked.refusal, widgets[checked.refusal.field]);
            return std::nullopt;
        }
        const TrimmingValues& v = *checked.value;
        return WriteValues{{0x2115, v.mode},
                           {0x2116, valueToWrite(upperLimitShown_, fields.upperLimit, v.upperLimit)},
                           {0x2117, v.startValue},
                           {0x2118, v.interval},
                           {0x2119, v.adjustment}};
    }

  private:
    // This stays empty until 0x2116 has been read.
    std::optional<ShownValue> upperLimitShown_;
    QComboBox* mode_;
    QLineEdit* upperLimit_;
    QLineEdit* startValue_;
    QLineEdit* interval_;
    QComboBox* adjustment_;
};

} // namespace

SetupPage* makeTrimmingPage(CSetupDlg* dlg, QWidget* parent) {
    return new TrimmingPage(dlg, parent);
}

} // namespace tarvex
