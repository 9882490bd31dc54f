// "Offsets": measuring direction and offsets, and the commands that let the sensor set its
// factory offset from where magnet 1 stands.
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "form_grid.h"
#include "pages.h"
#include "tarvex/pages/factory_page.h"
#include "tarvex/pages/offsets_rules.h"
#include "tarvex/pages/page_controls.h"

namespace tarvex {
namespace {

// The page builds its direction list, two offset fields and one button per offset command.
// showValue fills the fields from read objects. valuesToWrite validates through checkOffsets and
// pairs each value with its object index. A command button writes at once and then reads the page
// again.
class OffsetsPage : public FactoryPage {
  public:
    // The read-order test expects showing this page to read only 0x2001, 0x2106 and 0x2105, in
    // that order.
    OffsetsPage(CSetupDlg* dlg, QWidget* parent)
        : FactoryPage(dlg, parent, WM_OFFSETS_STEP, {{0x2114}, {0x2001}, {0x2106}, {0x2105}, {kEndOfList}}) {
        auto* grid = new QGridLayout;
        FormGrid form(grid);
        direction_ = form.list("Measurment Direction", control::kDirection, directionChoices());
        factoryOffset_ = form.edit("Factory Offset", control::kFactoryOffset, "microns");
        reverseOffset_ = form.edit("Reverse Offset", control::kReverseOffset, "microns");
        grid->setRowStretch(3, 1); // the fields stay together beside the taller command group

        auto* commands = new QGroupBox("Offset from magnet 1 (written at once)");
        auto* commandLayout = new QVBoxLayout(commands);
        // Control ids run consecutively from kFirstOffsetCommand in offsetCommands order. The
        // lambda captures command by value, so each button sends its own value.
        for (std::size_t i = 0; i < offsetCommands().size(); ++i) {
            const OffsetCommand command = offsetCommands()[i];
            auto* button = new QPushButton(command.caption);
            setControlId(button, control::kFirstOffsetCommand + static_cast<int>(i));
            connect(button, &QPushButton::clicked, this, [this, command] { onOffsetCommand(command.value); });
            commandLayout->addWidget(button);
            addAction(button);
        }
        arrangeFields(grid, commands);
        markUnsavedAfter(0x2105);
    }

  protected:
    // The offsets are shown signed, so 0xFFF92550 appears as "-449200". Objects not named in the
    // switch are ignored.
    void showValue(const ObjectAddress& object, std::uint32_t value) override {
        switch (object.index) {
        case 0x2001:
            direction_->setCurrentIndex(choiceIndexOf(directionChoices(), static_cast<std::int32_t>(value)));
            break;
        case 0x2106:
            factoryOffset_->setText(QString::number(static_cast<std::int32_t>(value)));
            break;
        case 0x2105:
            reverseOffset_->setText(QString::number(static_cast<std::int32_t>(value)));
            break;
        }
    }

    std::optional<WriteValues> valuesToWrite() override {
        OffsetsFields fields;
        fields.direction = direction_->currentIndex();
        fields.factoryOffset = factoryOffset_->text().toStdString();
        fields.reverseOffset = reverseOffset_->text().toStdString();
        const auto checked = checkOffsets(fields);
        if (!checked.ok()) {
            // refusal.field indexes this array, so its order must match the field numbers that
            // checkOffsets returns.
            QWidget* const widgets[] = {direction_, factoryOffset_, reverseOffset_};
            refuse(checked.refusal, widgets[checked.refusal.field]);
            return std::nullopt;
        }
        const OffsetsValues& v = *checked.value;
        return WriteValues{{0x2001, v.direction}, {0x2106, v.factoryOffset}, {0x2105, v.reverseOffset}};
    }

  private:
    // The page is read again only when the immediate write reports success.
    void onOffsetCommand(std::uint32_t value) {
        // The sensor moves its factory offset: show the new one, so that a later "Send" keeps it.
        if (writeAtOnce(kOffsetCommandObject, value)) startReadRun();
    }

    QComboBox* direction_;
    QLineEdit* factoryOffset_;
    QLineEdit* reverseOffset_;
};

} // namespace

SetupPage* makeOffsetsPage(CSetupDlg* dlg, QWidget* parent) {
    return new OffsetsPage(dlg, parent);
}

} // namespace tarvex
