// "Misc": identity, limits and communication settings of the sensor.
#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QHash>
#include <QPushButton>
#include <QVBoxLayout>

#include "form_grid.h"
#include "pages.h"
#include "tarvex/pages/factory_page.h"
#include "tarvex/pages/misc_rules.h"
#include "tarvex/pages/page_controls.h"

namespace tarvex {
namespace {

// onResetSensor writes 1 to this object to reset the sensor.
constexpr std::uint16_t kMaximumPositionObject = 0x2110;
// How long to wait after a reset before the page is read again.
constexpr int kResetMilliseconds = 3000;

const char* const kMacNote =
    "NOTE: The MAC Address is a unique number given to each Powerlink\r\nSensor. This number "
    "must not be repeated. Each tester has a\r\ndatabase that maintains this unique "
    "number. If you are manually setting\r\nthis number then you must get a number from "
    "the master database.";

// Shows identity, limits and communication objects, and adds a sensor reset and a button that
// fills in today's date.
class MiscPage : public FactoryPage {
  public:
    MiscPage(CSetupDlg* dlg, QWidget* parent)
        : FactoryPage(dlg, parent, WM_MISC_STEP,
                      {{0x2123},
                       {0x2114},
                       {0x2107},
                       {0x2108},
                       {0x2101},
                       {0x2002},
                       {0x210F},
                       {0x2110},
                       {0x2111},
                       {0x2009},
                       {0x2100},
                       {0x2000},
                       {kEndOfList}}) {
        auto* grid = new QGridLayout;
        FormGrid left(grid, 0);
        temperature_ = left.edit("Temperature", control::kTemperature, "Deg F");
        // 0x2123 has no value in valuesToWrite, so write runs skip it.
        temperature_->setReadOnly(true);
        // Starts with no choice shown until a read selects one.
        chargePump_ = left.list("# Charge Pump Stages", control::kChargePump, chargePumpChoices());
        date_ = left.edit("Manufacture Date", control::kManufactureDate, "m/d/y");
        auto* setDate = new QPushButton("Set Manufacture Date");
        setControlId(setDate, control::kSetManufactureDate);
        // Puts the button under the date field, across its field and unit columns.
        left.below(setDate);
        serial_ = left.edit("Serial Number", control::kSerialNumber);
        velocityWindow_ = left.edit("Velocity Window", control::kVelocityWindow, "cycles");
        mac_ = left.edit("MAC Address", control::kMacAddress, "decimal");
        macText_ = new QLabel;
        setControlId(macText_, control::kMacAddressText);
        macText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        left.below(macText_);

        // Columns 3 to 5 hold the second set of rows. setColumnStretch(6, 1) below gives the spare
        // width to an empty column at the far right.
        FormGrid right(grid, 3);
        maximum_ = right.edit("Maximum Position", control::kMaximumPosition, "microns");
        minimum_ = right.edit("Minimum Position", control::kMinimumPosition, "microns");
        mailbox_ = right.edit("Mailbox Update Time", control::kMailboxUpdateTime);
        ioSize_ = right.edit("IO Data Size", control::kIoDataSize, "bytes");
        magnets_ = right.edit("Number of magnets", control::kMagnetCount);
        auto* moreMagnets = new QCheckBox("Greater Than 5 Magnets Allowed");
        setControlId(moreMagnets, control::kMoreMagnetsAllowed);
        right.below(moreMagnets);
        grid->setColumnStretch(6, 1);
        grid->setHorizontalSpacing(10);

        auto* note = new QLabel(QString::fromStdString(toScreenText(kMacNote)));
        // No wrapping, because kMacNote carries its own line breaks.
        note->setWordWrap(false);

        auto* buttons = makeButtonRow(true);
        auto* reset = new QPushButton("Reset Sensor");
        setControlId(reset, control::kResetSensor);
        // Reset goes to the front of the row, left of the stretch that pushes Get and Send to the
        // right.
        buttons->insertWidget(0, reset);
        addAction(reset);
        // Both are disabled during runs and the reset wait, like Get and Send.
        addAction(setDate);

        auto* layout = new QVBoxLayout(this);
        layout->addLayout(grid);
        layout->addWidget(note);
        layout->addStretch();
        layout->addLayout(buttons);

        connect(setDate, &QPushButton::clicked, this, [this] {
            // The date is encoded with manufactureDate and formatted back, so it shows the same
            // way a read of 0x2108 would.
            const QDate today = QDate::currentDate();
            date_->setText(QString::fromStdString(formatManufactureDate(
                static_cast<std::int32_t>(manufactureDate(today.year(), today.month(), today.day())))));
        });
        // textChanged fires both for reads and for typing, so the MAC text follows either.
        connect(mac_, &QLineEdit::textChanged, this, [this](const QString& text) {
            macText_->setText(QString::fromStdString(macAddressTextOf(text.toStdString())));
        });
        connect(reset, &QPushButton::clicked, this, [this] { onResetSensor(); });
        // Objects shown as plain decimal numbers; showValue fills them through this table.
        decimalFields_ = {{0x2101, serial_},  {0x2002, velocityWindow_}, {0x210F, mac_},
                          {0x2110, maximum_}, {0x2111, minimum_},        {0x2009, mailbox_},
                          {0x2100, ioSize_},  {0x2000, magnets_}};
    }

  protected:
    void showValue(const ObjectAddress& object, std::uint32_t value) override {
        // QHash::value gives null for an index not in the table, so only listed objects fill a
        // field here. 0x2100 is both shown and kept in ioSizeRead_.
        if (QLineEdit* field = decimalFields_.value(object.index)) field->setText(QString::number(value));
        switch (object.index) {
        case 0x2123:
            temperature_->setText(QString::fromStdString(temperatureText(value)));
            break;
        case 0x2107:
            chargePump_->setCurrentIndex(
                choiceIndexOf(chargePumpChoices(), static_cast<std::int32_t>(value)));
            break;
        case 0x2108:
            date_->setText(QString::fromStdString(formatManufactureDate(static_cast<std::int32_t>(value))));
            break;
        case 0x2100:
            // The last IO Data Size read is passed to checkMisc when sending.
            ioSizeRead_ = value;
            break;
        }
    }

    std::optional<WriteValues> valuesToWrite() override {
        MiscFields f;
        // The value is -1 when no charge-pump choice is shown.
        f.chargePump = chargePump_->currentIndex();
        f.manufactureDate = date_->text().toStdString();
        f.serialNumber = serial_->text().toStdString();
        f.velocityWindow = velocityWindow_->text().toStdString();
        f.macAddress = mac_->text().toStdString();
        f.maximumPosition = maximum_->text().toStdString();
        f.minimumPosition = minimum_->text().toStdString();
        f.mailboxUpdateTime = mailbox_->text().toStdString();
        f.ioDataSize = ioSize_->text().toStdString();
        f.magnetCount = magnets_->text().toStdString();
        // checkMisc may ask yes/no questions; the callback returns true only for a Yes answer.
        const auto checked = checkMisc(f, ioSizeRead_, [this](const std::string& question) {
            return tell(question, std::string(), PromptIcon::Question, PromptButtons::YesNo) ==
                   PromptAnswer::Yes;
        });
        if (!checked.ok()) {
            // Indexed by refusal.field, so this order must follow the field numbering checkMisc
            // uses.
            QWidget* const widgets[] = {chargePump_, date_,    serial_,  velocityWindow_, mac_,
                                        maximum_,    minimum_, mailbox_, ioSize_,         magnets_};
            refuse(checked.refusal, widgets[checked.refusal.field]);
            return std::nullopt;
        }
        const MiscValues& v = *checked.value;
        return WriteValues{{0x2107, v.chargePump},      {0x2108, v.manufactureDate},
                           {0x2101, v.serialNumber},    {0x2002, v.velocityWindow},
                           {0x210F, v.macAddress},      {0x2110, v.maximumPosition},
                           {0x2111, v.minimumPosition}, {0x2009, v.mailboxUpdateTime},
                           {0x2100, v.ioDataSize},      {0x2000, v.magnetCount}};
    }

  private:
    void onResetSensor() {
        // The reset is a write to the object this page shows as Maximum Position: say so first.
        const PromptAnswer answer =
            tell("\"Reset Sensor\" writes 1 to object 0x2110, which this page shows as Maximum Position.\r"
                 "Do you want to reset the sensor now?",
                 "Reset Sensor", PromptIcon::Question, PromptButtons::YesNo);
        // If the user does not answer Yes, nothing is written.
        if (answer != PromptAnswer::Yes) return;
        // The read after kResetMilliseconds (3 s) happens only if the write succeeded. Runs and
        // actions stay disabled until then.
        if (writeAtOnce(kMaximumPositionObject, 1)) pauseThenRead(kResetMilliseconds);
    }

    // Empty until a read reaches 0x2100.
    std::optional<std::uint32_t> ioSizeRead_;
    QHash<std::uint16_t, QLineEdit*> decimalFields_; // objects shown as they are
    QLineEdit* temperature_;
    QComboBox* chargePump_;
    QLineEdit* date_;
    QLineEdit* serial_;
    QLineEdit* velocityWindow_;
    QLineEdit* mac_;
    QLabel* macText_;
    QLineEdit* maximum_;
    QLineEdit* minimum_;
    QLineEdit* mailbox_;
    QLineEdit* ioSize_;
    QLineEdit* magnets_;
};

} // namespace

SetupPage* makeMiscPage(CSetupDlg* dlg, QWidget* parent) {
    return new MiscPage(dlg, parent);
}

} // namespace tarvex
