// "Thresholds": the error thresholds the sensor applies to itself, and the flags that switch
// its threshold checks off.
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "form_grid.h"
#include "pages.h"
#include "tarvex/pages/factory_page.h"
#include "tarvex/pages/page_controls.h"
#include "tarvex/pages/thresholds_rules.h"

namespace tarvex {
namespace {

// One object holds every disable flag as a bitmask. It is read with the thresholds and written
// back as one value.
constexpr std::uint16_t kFlagsObject = 0x2139;

// Pairs each threshold in thresholdObjects with an edit field and each disable flag with a
// checkbox. Reading and writing go through the index-keyed tables in thresholds_rules.
class ThresholdsPage : public FactoryPage {
  public:
    // The order of this list is the order the page reads in, which the read-order test checks. It
    // differs from the display order of thresholdObjects, so showValue matches by object index,
    // not by position.
    ThresholdsPage(CSetupDlg* dlg, QWidget* parent)
        : FactoryPage(dlg, parent, WM_THRESHOLDS_STEP,
                      {{0x2114},
                       {0x2125},
                       {0x2126},
                       {0x2128},
                       {0x2127},
                       {0x2124},
                       {0x2129},
                       {0x212A},
                       {kFlagsObject},
                       {kEndOfList}}) {
        auto* fieldGrid = new QGridLayout;
        FormGrid form(fieldGrid);
        // Field i shows thresholdObjects()[i], with control ids running consecutively from
        // kFirstThreshold.
        for (std::size_t i = 0; i < kThresholdCount; ++i)
            fields_[i] =
                form.edit(thresholdObjects()[i].label, control::kFirstThreshold + static_cast<int>(i),
                          thresholdObjects()[i].unit);
        auto* note = new QLabel("NOTE: A value of 0 disables the function");
        form.below(note);

        auto* flags = new QGroupBox("Disable Threshold Flags");
        auto* flagLayout = new QVBoxLayout(flags);
        for (std::size_t i = 0; i < kThresholdFlagCount; ++i) {
            flags_[i] = new QCheckBox(thresholdFlags()[i].label);
            setControlId(flags_[i], control::kFirstThresholdFlag + static_cast<int>(i));
            flagLayout->addWidget(flags_[i]);
        }
        flagLayout->addStretch();
        arrangeFields(fieldGrid, flags);
    }

  protected:
    // The flags object sets every checkbox from its bit, so 0x21 checks the first and the last.
    // Any other index is looked up in thresholdObjects, and an index not in that table changes
    // nothing.
    void showValue(const ObjectAddress& object, std::uint32_t value) override {
        if (object.index == kFlagsObject) {
            const auto checked = flagsChecked(value);
            for (std::size_t i = 0; i < kThresholdFlagCount; ++i)
                flags_[i]->setChecked(checked[i]);
            return;
        }
        for (std::size_t i = 0; i < kThresholdCount; ++i)
            if (thresholdObjects()[i].index == object.index) fields_[i]->setText(QString::number(value));
    }

    std::optional<WriteValues> valuesToWrite() override {
        std::array<std::string, kThresholdCount> texts;
        for (std::size_t i = 0; i < kThresholdCount; ++i)
            texts[i] = fields_[i]->text().toStdString();
        const auto checked = checkThresholds(texts);
        if (!checked.ok()) {
            // checkThresholds reports the threshold's position as the refusal field, so it indexes
            // fields_ directly.
            refuse(checked.refusal, fields_[static_cast<std::size_t>(checked.refusal.field)]);
            return std::nullopt;
        }
        WriteValues values;
        // Each threshold is written under its own object index, and the flags value is added after
        // them.
        for (std::size_t i = 0; i < kThresholdCount; ++i)
            values[thresholdObjects()[i].index] = (*checked.value)[i];
        std::array<bool, kThresholdFlagCount> boxes{};
        for (std::size_t i = 0; i < kThresholdFlagCount; ++i)
            boxes[i] = flags_[i]->isChecked();
        values[kFlagsObject] = flagsValue(boxes);
        return values;
    }

  private:
    std::array<QLineEdit*, kThresholdCount> fields_{};
    std::array<QCheckBox*, kThresholdFlagCount> flags_{};
};

} // namespace

SetupPage* makeThresholdsPage(CSetupDlg* dlg, QWidget* parent) {
    return new ThresholdsPage(dlg, parent);
}

} // namespace tarvex
