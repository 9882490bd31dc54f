/*
 * A page for the sensor's output settings: data bits, format, direction, mode, resolution and
 * error skip count, plus magnets, extension and output mode for sensor type 2. Reading D, A, U, N,
 * L and K fills the controls and keeps the U value, offset, resolution, stroke and direction for
 * writing. Apply validates, asks CalculateOffsetDialog for a new offset when the direction
 * changed, and writes D, A, S, N, and K for type 2, with the data built in setData. The error skip
 * count can be edited only after unlocking with a password from the registry configuration.
 */
#include "pages/output_setup_page.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "codes/parameter_codes.h"
#include "outside/message_prompt.h"
#include "outside/registry_config.h"
#include "pages/calculate_offset_dialog.h"
#include "pages/password_dialog.h"

namespace quenta {
namespace {

// K comes last so readingEndsAfter can stop after L for sensors other than type 2.
const std::vector<char> kReadCodes = {'D', 'A', 'U', 'N', 'L', 'K'};
constexpr int kLastStepWithoutK = 4; // L
// The count must fit one byte, so 255 is the largest.
constexpr int kLargestErrorSkip = 255; // one byte of the output word

// Items of the lists whose texts are string numbers: (string, value).
struct Item {
    int text;
    int value;
};
const Item kFormatItems[] = {{171, 0}, {172, 1}};
const Item kDirectionItems[] = {{129, 0}, {128, 1}};
const Item kModeItems[] = {{132, 0}, {130, 1}};
// Values in micrometres, shown in millimetres by translate. For example, 5 becomes "0.005 "
// followed by the unit.
const int kResolutionsUm[] = {5, 10, 50, 100, 20, 2, 1};

// Adds the items only when the count differs, then retranslates their texts. The earlier
// selection, including -1, is restored.
template <std::size_t N> void fillTranslated(QComboBox* list, const Item (&items)[N]) {
    const int selected = list->currentIndex();
    if (list->count() != int(N)) {
        list->clear();
        for (const Item& item : items)
            list->addItem(QString(), item.value);
    }
    for (std::size_t i = 0; i < N; ++i)
        list->setItemText(int(i), localText(items[i].text));
    list->setCurrentIndex(selected);
}

void clearRadios(QButtonGroup* group) {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while clearing.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(false);
    group->setExclusive(true);
}

void checkRadio(QButtonGroup* group, int id) {
    // An id with no button leaves the group as it was.
    if (QAbstractButton* button = group->button(id)) button->setChecked(true);
}

} // namespace

OutputSetupPage::OutputSetupPage(QWidget* parent) : SensorPage(parent) {
    setObjectName("DLG_QUENTA_OUTPUT_SETUP");
    build();
}

void OutputSetupPage::build() {
    // Gives the control its id and returns it, so creation and numbering fit in one expression.
    auto numbered = [this](auto* control, int id) {
        setControlId(control, id);
        return control;
    };
    auto* dataFormat = numbered(new QGroupBox("Data Format"), DataFormatGroup);
    auto* form = new QFormLayout(dataFormat);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    auto addRow = [&](int labelId, const char* caption, QWidget* field, int fieldId) {
        auto* label = numbered(new QLabel(caption), labelId);
        label->setBuddy(numbered(field, fieldId));
        form->addRow(label, field);
    };
    dataBits_ = new QComboBox;
    format_ = new QComboBox;
    direction_ = new QComboBox;
    mode_ = new QComboBox;
    resolution_ = new QComboBox;
    errorSkip_ = new QLineEdit;
    unlock_ = numbered(new QPushButton("Unlock"), Unlock);
    addRow(DataBitsLabel, "Data Bits", dataBits_, DataBits);
    addRow(FormatLabel, "Format", format_, Format);
    addRow(DirectionLabel, "Measurement Direction", direction_, Direction);
    addRow(ModeLabel, "Measurement Mode", mode_, Mode);
    addRow(ResolutionLabel, "Resolution", resolution_, Resolution);
    // The error skip field and the Unlock button share one form row.
    auto* errorSkipRow = new QWidget;
    auto* errorSkipLayout = new QHBoxLayout(errorSkipRow);
    errorSkipLayout->setContentsMargins(0, 0, 0, 0);
    errorSkipLayout->addWidget(errorSkip_);
    errorSkipLayout->addWidget(unlock_);
    errorSkipLayout->addStretch();
    auto* errorSkipLabel = numbered(new QLabel("Error Skip Count"), ErrorSkipLabel);
    numbered(errorSkip_, ErrorSkip);
    errorSkipLabel->setBuddy(errorSkip_);
    form->addRow(errorSkipLabel, errorSkipRow);
    for (QComboBox* list : {dataBits_, format_, direction_, mode_, resolution_})
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    advanced_ = numbered(new QGroupBox("Advanced Measurement Setup"), AdvancedGroup);
    auto* advancedLayout = new QHBoxLayout(advanced_);
    // Button ids inside the group run 0, 1, 2 in the order listed. decode and setData use these as
    // values, apart from the control ids.
    auto addRadioGroup = [&](int groupId, const char* title,
                             std::initializer_list<std::pair<int, const char*>> radios) {
        auto* box = numbered(new QGroupBox(title), groupId);
        auto* layout = new QVBoxLayout(box);
        auto* group = new QButtonGroup(this);
        int value = 0;
        for (const auto& [id, caption] : radios) {
            auto* radio = numbered(new QRadioButton(caption), id);
            group->addButton(radio, value++);
            layout->addWidget(radio);
        }
        layout->addStretch();
        advancedLayout->addWidget(box);
        return group;
    };
    magnets_ = addRadioGroup(MagnetsGroup, "Number of Magnets",
                             {{OneMagnet, "1 Magnet"}, {TwoMagnets, "2 Magnets"}});
    extension_ =
        addRadioGroup(ExtensionGroup, "Extension",
                      {{NoExtension, "No Extension"}, {Parity, "Parity"}, {Temperature, "Temperature"}});
    outputMode_ = addRadioGroup(OutputModeGroup, "Measurement Mode",
                                {{NormalPosition, "Normal Position Output"},
                                 {DifferentialPosition, "Differential Position"},
                                 {Velocity, "Velocity"}});
    // The group keeps its place while it is hidden, so that nothing below it moves.
    QSizePolicy keepPlace = advanced_->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    advanced_->setSizePolicy(keepPlace);

    apply_ = numbered(new QPushButton("Apply Changes"), Apply);
    unknownSensorNote_ = numbered(new QLabel, UnknownSensorNote);
    unknownSensorNote_->setWordWrap(true);
    unknownSensorNote_->setSizePolicy(keepPlace);
    unknownSensorNote_->hide();
    auto* applyRow = new QHBoxLayout;
    applyRow->addWidget(unknownSensorNote_, 1);
    applyRow->addWidget(apply_, 0, Qt::AlignRight | Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dataFormat);
    layout->addWidget(advanced_);
    layout->addLayout(applyRow);
    layout->addStretch();

    for (QComboBox* list : {dataBits_, format_, direction_, mode_, resolution_})
        connect(list, qOverload<int>(&QComboBox::activated), this, [this] { enableApply(true); });
    for (QButtonGroup* group : {magnets_, extension_, outputMode_})
        connect(group, &QButtonGroup::buttonClicked, this, [this] { enableApply(true); });
    // textEdited fires only on typing, not on setText in decode. It is also ignored until a read
    // has finished.
    connect(errorSkip_, &QLineEdit::textEdited, this, [this] {
        if (readComplete_) enableApply(true);
    });
    connect(apply_, &QPushButton::clicked, this, &OutputSetupPage::apply);
    connect(unlock_, &QPushButton::clicked, this, &OutputSetupPage::unlock);
}

void OutputSetupPage::setupTranslationMap() {
    // ModeLabel and OutputModeGroup share string 127.
    const std::pair<int, int> texts[] = {
        {DataFormatGroup, 122},      {DataBitsLabel, 169},   {FormatLabel, 173},
        {DirectionLabel, 174},       {ModeLabel, 127},       {ResolutionLabel, 140},
        {ErrorSkipLabel, 176},       {Unlock, 179},          {AdvancedGroup, 153},
        {MagnetsGroup, 177},         {OneMagnet, 155},       {TwoMagnets, 156},
        {ExtensionGroup, 178},       {NoExtension, 162},     {Parity, 163},
        {Temperature, 164},          {OutputModeGroup, 127}, {NormalPosition, 157},
        {DifferentialPosition, 158}, {Velocity, 159},        {Apply, 180},
        {UnknownSensorNote, 244},
    };
    for (const auto& [control, text] : texts)
        addToTranslationMap(control, text);
    setCaptionString(168);
}

void OutputSetupPage::onInitDialog() {
    SensorPage::onInitDialog();
    // The data bits items are not translated. Their data is 24 or 25.
    dataBits_->addItem("24", 24);
    dataBits_->addItem("25", 25);
    for (int micrometres : kResolutionsUm)
        resolution_->addItem(QString(), micrometres);
    // Nothing is selected until a read fills the lists.
    dataBits_->setCurrentIndex(-1);
    resolution_->setCurrentIndex(-1);
    showAdvanced(true);
    errorSkip_->setMaxLength(3);
    errorSkip_->setMaximumWidth(errorSkip_->fontMetrics().horizontalAdvance("0000") + 16);
    // At most three digits are allowed, so 999 can be typed. validate then refuses anything above
    // 255.
    errorSkip_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), errorSkip_));
    errorSkip_->setEnabled(unlocked_);
    apply_->setEnabled(false);
    translate();
}

void OutputSetupPage::translate() {
    SensorPage::translate();
    fillTranslated(format_, kFormatItems);
    fillTranslated(direction_, kDirectionItems);
    fillTranslated(mode_, kModeItems);
    const std::string unit = localText(175).toStdString();
    // Each language change rebuilds the texts from the item data.
    for (int i = 0; i < resolution_->count(); ++i) {
        const double mm = resolution_->itemData(i).toInt() * 0.001;
        resolution_->setItemText(i, QString::fromStdString(printed("%01.03f ", mm) + unit));
    }
    // One width for the five lists, that of the widest in this language.
    const std::initializer_list<QComboBox*> lists = {dataBits_, format_, direction_, mode_, resolution_};
    int width = 0;
    for (QComboBox* list : lists) {
        // The minimum width is reset first so sizeHint reflects this language's contents, not the
        // width set last time.
        list->setMinimumWidth(0);
        width = std::max(width, list->sizeHint().width());
    }
    for (QComboBox* list : lists)
        list->setMinimumWidth(width);
}

// ---- Reading ----

void OutputSetupPage::getCurrentValues() {
    readComplete_ = false;
    startReading();
}

std::vector<char> OutputSetupPage::readCodes() const {
    return kReadCodes;
}

bool OutputSetupPage::readingEndsAfter(int step) const {
    // Step 4 is L. Only type 2 goes on to read K.
    return step >= kLastStepWithoutK && ssiType() != 2;
}

void OutputSetupPage::clearValues() {
    // kUnread marks values not read yet.
    uValue_ = offsetMm_ = resolutionMm_ = kUnread;
    for (QComboBox* list : {dataBits_, format_, direction_, mode_, resolution_})
        list->setCurrentIndex(-1);
    errorSkip_->clear();
    for (QButtonGroup* group : {magnets_, extension_, outputMode_})
        clearRadios(group);
    // The advanced group is shown only for type 2. Hidden, it still keeps its space.
    showAdvanced(ssiType() == 2);
    unknownSensorNote_->setVisible(!writingOffered());
    enableApply(false);
}

void OutputSetupPage::showAdvanced(bool shown) {
    advanced_->setVisible(shown);
}

void OutputSetupPage::decode(int, char code, const std::string& reply) {
    switch (code) {
    case 'D': {
        const OutputWord word = readOutputWord(reply);
        selectItemByValue(dataBits_, word.dataBits);
        selectItemByValue(format_, word.flags & kFlagFormat ? 1 : 0);
        // The direction read is kept for askForOffset to compare against.
        readDirection_ = word.flags & kFlagDirection ? 1 : 0;
        selectItemByValue(direction_, readDirection_);
        selectItemByValue(mode_, word.flags & kFlagMode ? 1 : 0);
        // The high bits are written back unchanged, in the D flags and in the N data.
        highBits_ = word.flags & kHighBitsMask;
        errorSkip_->setText(QString::number(word.errorSkipCount));
        break;
    }
    case 'A':
        resolutionMm_ = readResolutionMm(reply);
        // Selects the item whose data equals the decimal value of the reply. A value not in the
        // list leaves nothing selected.
        if (!selectItemByValue(resolution_, int(parseDecimal(reply)))) resolution_->setCurrentIndex(-1);
        break;
    case 'U':
        uValue_ = readU(reply);
        break;
    case 'N':
        offsetMm_ = readOffsetMm(reply, resolutionMm_);
        break;
    case 'L':
        strokeMm_ = readLengthWord(reply).strokeMm;
        break;
    case 'K': {
        const AdvancedWord word = readAdvancedWord(reply);
        // A count of 2 checks radio 1. Any other count checks radio 0.
        checkRadio(magnets_, word.magnets == 2 ? 1 : 0);
        checkRadio(extension_, word.extension);
        checkRadio(outputMode_, word.outputMode);
        break;
    }
    default:
        break;
    }
}

void OutputSetupPage::readingComplete() {
    enableApply(false);
    readComplete_ = true;
}

void OutputSetupPage::enableApply(bool enable) {
    apply_->setEnabled(enable && writingOffered());
}

// ---- Apply ----

bool OutputSetupPage::refuse(int stringNumber, QWidget* focus) {
    outside::showMessage(localText(stringNumber).toStdString());
    focus->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(focus)) edit->selectAll();
    return false;
}

// Radios are checked only for type 2, focusing the group's first button. Type 0 refuses a
// resolution below 10 µm (182) and mode 1 (183). Any type refuses direction 1 together with mode 1
// (242).
bool OutputSetupPage::validate() {
    if (!writingOffered()) return refuse(244, apply_);
    if (!readComplete_) return refuse(245, apply_);
    for (QComboBox* list : {dataBits_, format_, direction_, mode_, resolution_})
        if (list->currentIndex() < 0) return refuse(181, list);
    if (errorSkip_->text().isEmpty()) return refuse(181, errorSkip_);
    // For example, "300" is refused with string 246.
    if (errorSkip_->text().toInt() > kLargestErrorSkip) return refuse(246, errorSkip_);
    if (ssiType() == 2) {
        if (magnets_->checkedId() < 0) return refuse(181, magnets_->button(0));
        if (extension_->checkedId() < 0) return refuse(181, extension_->button(0));
        if (outputMode_->checkedId() < 0) return refuse(181, outputMode_->button(0));
    }
    const int direction = selectedItemValue(direction_);
    const int mode = selectedItemValue(mode_);
    if (ssiType() == 0) {
        if (selectedItemValue(resolution_) < 10) return refuse(182, resolution_);
        if (mode == 1) return refuse(183, mode_);
    }
    if (direction == 1 && mode == 1) return refuse(242, mode_);
    return true;
}

// Asks only when the chosen direction differs from the one read, using full mode for direction 1.
// Cancelling stops the Apply. Accepting replaces the offset and the stroke.
bool OutputSetupPage::askForOffset() {
    const int direction = selectedItemValue(direction_);
    if (direction == readDirection_) return true;
    CalculateOffsetDialog dialog(direction == 1, strokeMm_, QWidget::window(), registryFile_);
    if (runModal(dialog) != QDialog::Accepted) return false;
    offsetMm_ = dialog.offset();
    strokeMm_ = dialog.strokeLength();
    return true;
}

void OutputSetupPage::apply() {
    if (!validate() || !askForOffset()) return;
    // setData('A') stores the chosen resolution in resolutionMm_, which the S and N data then use.
    // A stands before them here.
    std::vector<char> codes = {'D', 'A', 'S', 'N'};
    if (ssiType() == 2) codes.push_back('K');
    startWriting(codes);
}

uint8_t OutputSetupPage::flagByte() const {
    // Starts from the high bits read and adds the three chosen flags. Flags not chosen stay clear.
    uint8_t flags = highBits_;
    if (selectedItemValue(format_) == 1) flags |= kFlagFormat;
    if (selectedItemValue(direction_) == 1) flags |= kFlagDirection;
    if (selectedItemValue(mode_) == 1) flags |= kFlagMode;
    return flags;
}

std::string OutputSetupPage::setData(char code) {
    switch (code) {
    case 'D':
        // After validate the count is at most 255, so it fits the byte.
        return formatOutputWord(flagByte(), uint8_t(errorSkip_->text().toInt()),
                                uint8_t(selectedItemValue(dataBits_)));
    case 'A': {
        const int micrometres = selectedItemValue(resolution_);
        resolutionMm_ = micrometres * 0.001;
        // For example, 50 µm gives a resolutionMm_ of 0.05.
        return formatResolution(unsigned(micrometres));
    }
    case 'S':
        return formatS(uValue_, resolutionMm_);
    case 'N':
        return formatOffset(offsetMm_, resolutionMm_, highBits_);
    case 'K': {
        AdvancedWord word;
        word.extension = extension_->checkedId();
        word.outputMode = outputMode_->checkedId();
        // Radio 1 means 2 magnets. Anything else means 1.
        word.magnets = magnets_->checkedId() == 1 ? 2 : 1;
        return formatAdvancedWord(word);
    }
    default:
        return {};
    }
}

void OutputSetupPage::writingComplete() {
    enableApply(false);
    // readComplete_ stays true, so further changes can be applied without reading again.
    readComplete_ = true;
    // The sensor now measures in the direction written: a later Apply asks for the offset only
    // when the direction changes again.
    readDirection_ = selectedItemValue(direction_);
}

// ---- Unlock ----

QString OutputSetupPage::expectedPassword() const {
    // Uses registryFile_ when one is given, otherwise the default configuration.
    outside::RegistryConfig config =
        registryFile_ ? outside::RegistryConfig(*registryFile_) : outside::RegistryConfig();
    // Any setStorage result other than 1 gives an empty password, which unlock reports as missing.
    if (config.setStorage(kPasswordKey, 0) != 1) return {};
    return QString::fromStdString(config.getValue(kPasswordValue, ""));
}

void OutputSetupPage::unlock() {
    // The password is the shop's setting, not the program's: without it nothing unlocks.
    const QString expected = expectedPassword();
    if (expected.isEmpty()) {
        // The message names the value and the key where the password is expected.
        outside::showMessage(localText(249, {kPasswordValue, kPasswordKey}).toStdString());
        return;
    }
    PasswordDialog dialog(240, QWidget::window());
    if (runModal(dialog) != QDialog::Accepted) return;
    // The entered password is compared without regard to case.
    if (dialog.password().compare(expected, Qt::CaseInsensitive) != 0) {
        outside::showMessage(localText(235).toStdString());
        return;
    }
    // Stays unlocked for the page's lifetime. clearValues does not lock it again.
    unlocked_ = true;
    errorSkip_->setEnabled(true);
    errorSkip_->setFocus();
}

} // namespace quenta
