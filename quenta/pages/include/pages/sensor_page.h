#pragma once
// The base of Quenta's four pages: a child dialog that talks to the sensor through the link,
// one request at a time, and reports to the main window with posted messages (UM_BUSY,
// UM_STATUS_TEXT, UM_STATUS_LED).
//
// The step engine reads a page's codes one after another: each get is sent from the outcome of
// the one before, after a 100 ms pause; a page decodes each reply and may end the sequence early
// (its skip rule). Pages that write use the same engine for their sets, followed by the sensor's
// store command.
//
// A page acts only on the outcomes of its own requests: an outcome carries the number of its
// request, and the page remembers the number of the one it waits for.
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

#include "link/sensor_link.h"
#include "outside/base_dialog.h"
#include "pages/translated_text.h"

class QComboBox;

namespace quenta {

class SensorPage : public outside::BaseDialog {
    Q_OBJECT
  public:
    enum Phase { Reading = 0, Writing = 1, Storing = 2 };
    static constexpr int kStepPauseMs = 100;

    explicit SensorPage(QWidget* parent = nullptr);

    // Places the page into `window`, which receives its messages, and keeps the link (not owned).
    virtual bool makeDialog(QWidget* window, SensorLink* link);
    // Starts reading the page's values (the base runs the step engine over readCodes()).
    void getCurrentValues() override;
    // The page is left: a sequence still running ends there (nothing is read while hidden).
    void setNewValues() override;
    // The outcome of a link request; the page acts only on those of its own requests.
    virtual void onReply(const LinkOutcome& outcome);
    bool awaits(std::uint64_t request) const { return request != 0 && request == pendingRequest_; }

    // True from the start of a reading or writing until its last outcome.
    bool running() const { return running_; }
    const TranslatedText& statusText() const { return statusText_; }

  protected:
    // ---- What a page tells the step engine ----
    // Every code the page reads, in order (none: the page reads nothing from the sensor).
    virtual std::vector<char> readCodes() const;
    // Empties the values before a reading starts.
    virtual void clearValues() {}
    // Takes the reply of the code read at `step`.
    virtual void decode(int /*step*/, char /*code*/, const std::string& /*reply*/) {}
    // The skip rule: true when the reading ends after `step` for the sensor's type.
    virtual bool readingEndsAfter(int step) const;
    // After the last step of a successful reading (busy is off, the status says ready).
    virtual void readingComplete() {}
    // The data of the set of `code` in a write, computed when the set is sent.
    virtual std::string setData(char code);
    // After the outcome of the store that ends a write (busy is off, the status says ready).
    virtual void writingComplete() {}

    // ---- Page operations ----
    void startReading();
    // Sets the codes one after another, then the sensor's store command.
    void startWriting(std::vector<char> codes);
    void setBusy(bool on);
    void setStatusText(int stringNumber, const std::vector<std::string>& arguments = {});
    void postStatusText();
    void postLed(int state);
    // C for SsiType 0 and 2, E for 1, nothing (false) for an unknown sensor; always empty data.
    bool sendStoreCommand();
    // Runs a modal dialog with this page disabled meanwhile; returns its result. The dialog's
    // parent is the page's window (a dialog of the page itself would be disabled with it).
    int runModal(QDialog& dialog);
    // The drop-down item whose value is `value`; false when none has it.
    static bool selectItemByValue(QComboBox* list, int value);
    // The value of the selected item; -1 when none is selected.
    static int selectedItemValue(const QComboBox* list);

    int ssiType() const;
    // Writing is offered only for a recognised sensor.
    bool writingOffered() const { return ssiType() != SensorLink::kUnknownSsiType; }
    SensorLink* link() const { return link_; }
    // The window that receives the page's messages.
    QWidget* host() const { return host_; }

  private:
    void requestGet(char code);
    void requestSet(char code, const std::string& data);
    void readingOutcome(const LinkOutcome& outcome);
    void writingOutcome(const LinkOutcome& outcome);
    void afterPause(void (SensorPage::*next)());
    void getCurrentStep();
    void setCurrentStep();
    void store();
    void finish(const TranslatedText& status);

    SensorLink* link_ = nullptr;
    QWidget* host_ = nullptr;
    TranslatedText statusText_;
    int step_ = 0;
    Phase phase_ = Reading;
    std::vector<char> readCodes_;
    std::vector<char> writeCodes_;
    std::uint64_t pendingRequest_ = 0;
    bool running_ = false;
    QTimer pause_;
};

} // namespace quenta
