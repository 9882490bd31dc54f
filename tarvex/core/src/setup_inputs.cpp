/*
 * Collects the setup window's input dialogs. Each QtSetupInputs question is a small modal box
 * built by runBox around one field, returning std::nullopt on Cancel and the entered value
 * otherwise. askNewAddress instead runs ChangeAddressDialog, whose Ok checks the text with
 * newAddressProblem and keeps the dialog open until it passes. withConfigurationBits merges the
 * two checkbox states into the configuration word without touching its other bits.
 */
#include "tarvex/setup_inputs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "tarvex/text_rules.h"

namespace tarvex {

// Returns an empty string for a usable address, otherwise the message to show. With current 5: ""
// asks for input, "0" or "240" gives the range message, "5" gives the must-differ message, and
// "12" passes.
std::string newAddressProblem(const std::string& text, int current) {
    if (text.empty()) return "Please type the new node address (1 - 239).";
    const int value = parseLenientInt(text);
    if (value < 1 || value > 239) return "Valid range is 1 - 239";
    if (value == current) return "New address must be different from old address";
    return {};
}

// Only bits 0 and 1 change: 0x0013 with cycling off and prediction on becomes 0x0012.
std::uint32_t withConfigurationBits(std::uint32_t word, bool asynchCycling, bool prediction) {
    word &= ~0x3u;
    if (asynchCycling) word |= 0x1u;
    if (prediction) word |= 0x2u;
    return word;
}

ChangeAddressDialog::ChangeAddressDialog(int currentAddress, Prompter& prompter, QWidget* parent)
    : QDialog(parent), current_(currentAddress), prompter_(prompter) {
    setWindowTitle("Change Address");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Current Node Address"));
    auto* currentField = new QLineEdit(QString::number(currentAddress));
    currentField->setReadOnly(true);
    currentField->setFocusPolicy(Qt::ClickFocus); // shown, not typed into
    currentField->setAccessibleName("Current Node Address");
    layout->addWidget(currentField);
    layout->addWidget(new QLabel("New Node Address"));
    newAddressField_ = new QLineEdit;
    newAddressField_->setObjectName("newAddress");
    newAddressField_->setAccessibleName("New Node Address");
    // The validator accepts only digits but also the empty string, which onOk reports. A very long
    // digit string saturates in parseLenientInt and fails the range check.
    newAddressField_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this));
    layout->addWidget(newAddressField_);
    auto* note =
        new QLabel("NOTE: You should have only one control node connected when changing the address. "
                   "This can only be done if the hardware DIP switches are set to Zero. Otherwise the "
                   "address is set to the DIP switch value.");
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox;
    auto* ok = buttons->addButton("Ok", QDialogButtonBox::AcceptRole);
    auto* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    ok->setObjectName("ok");
    ok->setDefault(true);
    // Ok goes to onOk rather than straight to accept, so an invalid address never closes the
    // dialog.
    connect(ok, &QPushButton::clicked, this, &ChangeAddressDialog::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    newAddressField_->setFocus();
}

// On a problem the message is shown topmost through the prompter and focus returns to the field.
// Otherwise the parsed address is kept for newAddress() and the dialog is accepted.
void ChangeAddressDialog::onOk() {
    const std::string text = newAddressField_->text().toStdString();
    const std::string problem = newAddressProblem(text, current_);
    if (!problem.empty()) {
        Prompt prompt;
        prompt.text = problem;
        prompt.topmost = true;
        prompter_.ask(prompt);
        newAddressField_->setFocus();
        return;
    }
    newAddress_ = parseLenientInt(text);
    accept();
}

namespace {

// A dialog with a prompt above `field` and OK / Cancel buttons.
bool runBox(QWidget* parent, const QString& title, const QString& prompt, QWidget* field) {
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    if (!prompt.isEmpty()) layout->addWidget(new QLabel(prompt));
    // The caller's field belongs to the dialog only while it runs. It is detached before the stack
    // dialog is destroyed, which would otherwise delete a widget its caller still owns.
    field->setParent(&dialog);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    const bool ok = dialog.exec() == QDialog::Accepted;
    field->setParent(nullptr);
    return ok;
}

} // namespace

std::optional<std::string> QtSetupInputs::inputText(const std::string& prompt, const std::string& initial) {
    QLineEdit field(QString::fromStdString(initial));
    // Selecting the initial text lets typing replace it.
    field.selectAll();
    if (!runBox(parent_, "Input Required", QString::fromStdString(prompt), &field)) return std::nullopt;
    return field.text().toStdString();
}

std::optional<bool> QtSetupInputs::chooseYesNo(const std::string& prompt, bool yesPreselected) {
    QComboBox list;
    // Index 0 is No and index 1 is Yes; the returned value relies on this order.
    list.addItems({"No", "Yes"});
    list.setCurrentIndex(yesPreselected ? 1 : 0);
    if (!runBox(parent_, "Input Required", QString::fromStdString(prompt), &list)) return std::nullopt;
    return list.currentIndex() == 1;
}

std::optional<std::uint32_t> QtSetupInputs::editConfiguration(std::uint32_t word) {
    QWidget boxes;
    // The checkboxes belong to boxes through its layout and are read before boxes goes out of
    // scope.
    auto* layout = new QVBoxLayout(&boxes);
    auto* cycling = new QCheckBox("Perform Asynch Data Cycling");
    auto* prediction = new QCheckBox("Perform Data Prediction");
    cycling->setChecked(word & 0x1u);
    prediction->setChecked(word & 0x2u);
    layout->addWidget(cycling);
    layout->addWidget(prediction);
    if (!runBox(parent_, "Configuration", QString(), &boxes)) return std::nullopt;
    return withConfigurationBits(word, cycling->isChecked(), prediction->isChecked());
}

std::optional<int> QtSetupInputs::askNewAddress(int currentAddress) {
    ChangeAddressDialog dialog(currentAddress, prompter_, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.newAddress();
}

} // namespace tarvex
