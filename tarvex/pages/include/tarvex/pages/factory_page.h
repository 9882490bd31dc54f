#pragma once
// What the six factory pages share: a list of objects, ended by 9999, read one after the other
// when the page is shown or "Get" is pressed, and written one after the other (the write-enable
// code first) when "Send" is pressed and the fields pass their checks. Each object is one step,
// posted as the page's own step message, so that the window stays responsive between objects.
// A run ends at the list's end or at the first failure; no second run starts while one goes on.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tarvex/pages/field_rules.h"
#include "tarvex/prompter.h"
#include "tarvex/setup_page.h"

class QHBoxLayout;
class QLayout;
class QPushButton;

namespace tarvex {

constexpr std::uint16_t kEndOfList = 9999;
constexpr std::uint16_t kWriteEnableObject = 0x2114;
constexpr std::uint32_t kWriteEnableCode = 0x5A4B5121; // "ZKQ!"

struct ObjectAddress {
    std::uint16_t index;
    std::uint8_t subindex = 0;
};

class FactoryPage : public SetupPage {
    Q_OBJECT
  public:
    enum class Run { None, Reading, Writing, Waiting };
    Run run() const { return run_; }

    // Answers are taken from the outcome each request returns, where the request is made.
    void OnNodeData(std::uint32_t, bool) override {}
    void OnRefresh() override { startReadRun(); }

    // Read run (also what showing the page and "Get" do); ignored while a run goes on.
    void startReadRun();
    // "Send": the page's checks, then the write run; nothing is written when a check fails.
    void startWriteRun();

  protected:
    FactoryPage(CSetupDlg* dlg, QWidget* parent, int stepMessage, std::vector<ObjectAddress> objects);

    // Shows one value read from the sensor in its field.
    virtual void showValue(const ObjectAddress& object, std::uint32_t value) = 0;
    // The raw value of every object the write run writes (the enable code aside), after the
    // page's checks; none when a check failed (the page has said why).
    using WriteValues = std::map<std::uint16_t, std::uint32_t>;
    virtual std::optional<WriteValues> valuesToWrite() { return std::nullopt; }

    // The store reminder starts once this object is written.
    void markUnsavedAfter(std::uint16_t index) { markUnsavedAfter_ = index; }

    // One object written at once, outside any run (command buttons); false when it failed and
    // the error has been shown.
    bool writeAtOnce(std::uint16_t index, std::uint32_t value);
    // Waits (the page's buttons off) and then reads the page again.
    void pauseThenRead(int milliseconds);

    PromptAnswer tell(const std::string& text, const std::string& caption = std::string(),
                      PromptIcon icon = PromptIcon::Information, PromptButtons buttons = PromptButtons::Ok);
    // Shows why the fields cannot be written and puts the cursor into the field concerned.
    void refuse(const Refusal& refusal, QWidget* field);

    // "Get" (and "Send") under the page's fields. Buttons given to addAction are off during runs too.
    QHBoxLayout* makeButtonRow(bool withSend);
    // The usual page: its fields (and a group beside them) at the top left, "Get" and "Send" at
    // the bottom right.
    void arrangeFields(QLayout* fields, QWidget* beside = nullptr);
    void addAction(QWidget* control);

    void showEvent(QShowEvent* event) override;
    void customEvent(QEvent* event) override;

  private:
    void post();
    void step();
    // Position of the next object the current run handles, from `from` on (the end marker last).
    std::size_t nextPosition(std::size_t from) const;
    void endRun(const ObjectOutcome* failure = nullptr, const ObjectAddress* object = nullptr);
    void setActionsEnabled(bool on);
    std::string failureText(const ObjectOutcome& outcome, std::uint16_t index, std::uint8_t subindex) const;

    const int stepMessage_;
    const std::vector<ObjectAddress> objects_; // ends with kEndOfList
    Run run_ = Run::None;
    std::size_t position_ = 0;
    WriteValues writeValues_;
    std::uint16_t markUnsavedAfter_ = 0;
    std::vector<QWidget*> actions_;
};

} // namespace tarvex
