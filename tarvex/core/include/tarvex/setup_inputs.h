#pragma once
// The window's modal input boxes, behind one interface so that tests answer them as they
// answer message boxes. The real ones are Qt dialogs.
#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>

#include "tarvex/prompter.h"

class QCheckBox;
class QLineEdit;

namespace tarvex {

class SetupInputs {
  public:
    virtual ~SetupInputs() = default;
    // "Input Required" with an edit field holding `initial`, fully selected; nullopt on Cancel.
    virtual std::optional<std::string> inputText(const std::string& prompt, const std::string& initial) = 0;
    // "Input Required" with the list "No", "Yes"; true for Yes, nullopt on Cancel.
    virtual std::optional<bool> chooseYesNo(const std::string& prompt, bool yesPreselected) = 0;
    // "Configuration": bits 0 and 1 of the configuration word; nullopt on Cancel.
    virtual std::optional<std::uint32_t> editConfiguration(std::uint32_t word) = 0;
    // "Change Address": the new address, already checked; nullopt on Cancel.
    virtual std::optional<int> askNewAddress(int currentAddress) = 0;
};

// What is wrong with `text` as the new address for a node at `current`; "" when it is fine.
std::string newAddressProblem(const std::string& text, int current);

// The configuration word with bit 0 (asynchronous data cycling) and bit 1 (data prediction)
// set as given; bits 2 to 31 unchanged.
std::uint32_t withConfigurationBits(std::uint32_t word, bool asynchCycling, bool prediction);

class ChangeAddressDialog : public QDialog {
    Q_OBJECT
  public:
    ChangeAddressDialog(int currentAddress, Prompter& prompter, QWidget* parent = nullptr);
    int newAddress() const { return newAddress_; }
    QLineEdit* newAddressField() const { return newAddressField_; }
    // "Ok": checks the field; a problem is told and the dialog stays open.
    void onOk();

  private:
    int current_;
    int newAddress_ = 0;
    Prompter& prompter_;
    QLineEdit* newAddressField_;
};

class QtSetupInputs : public SetupInputs {
  public:
    QtSetupInputs(Prompter& prompter, QWidget* parent) : prompter_(prompter), parent_(parent) {}
    std::optional<std::string> inputText(const std::string& prompt, const std::string& initial) override;
    std::optional<bool> chooseYesNo(const std::string& prompt, bool yesPreselected) override;
    std::optional<std::uint32_t> editConfiguration(std::uint32_t word) override;
    std::optional<int> askNewAddress(int currentAddress) override;

  private:
    Prompter& prompter_;
    QWidget* parent_;
};

} // namespace tarvex
