#pragma once
// CSetupDlg: Tarvex's one window. It hosts the tab pages, keeps the connection state of the
// addressed sensor and drives all traffic to it from the 1 ms poll tick.
#include <QDialog>
#include <QTimer>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/periodic_timer.h"
#include "tarvex/adapter_hint.h"
#include "tarvex/adapter_table.h"
#include "tarvex/connection_state.h"
#include "tarvex/data_log.h"
#include "tarvex/node_service.h"
#include "tarvex/poll_tick.h"
#include "tarvex/private_profile.h"
#include "tarvex/prompter.h"
#include "tarvex/setup_inputs.h"
#include "tarvex/setup_page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarvex {

class CColorStatic;
class ChartPage;
class WindowMessage;

// How the window is set up; the program fills it from the command line and the machine,
// tests point it at their own files and answer its prompts.
struct SetupOptions {
    bool factoryOption = false;                // "/F:" was given
    std::string profilePath;                   // empty: PrivateProfile::defaultPath()
    std::vector<std::string> libraryLocations; // empty: NodeServiceApi::defaultLocations()
    Prompter* prompter = nullptr;              // null: message boxes
    SetupInputs* inputs = nullptr;             // null: the input dialogs
    std::string logFileName = "logfile.csv";   // relative to the working directory
    std::array<PageFactory, 6> factoryPages;   // tab positions 2 to 7; empty ones get a blank page
    std::array<PageFactory, 2> firmwarePages;  // tab positions 8 (serial) and 9 (USB); empty ones get no tab
    std::string helpFolder;                    // where the help document is; empty: the program's folder
    // Hands a document to the desktop's viewer; false when that fails. Null: the desktop's own.
    std::function<bool(const std::string& path)> openDocument;
};

class CSetupDlg : public QDialog, private RequestOutcomes {
    Q_OBJECT
  public:
    static constexpr double kProgramVersion = 2.1;
    static constexpr int kPageSlots = 13;
    static constexpr int kSdoPort = 3819; // the node service's UDP port at both ends
    // Large value display text (0x00BBGGRR): green while process data is answered, red while not.
    static constexpr std::uint32_t kValueColour = 0x00FF00;
    static constexpr std::uint32_t kSilentValueColour = 0x0000FF;
    // Process values reach the window at most this often: faster than the eye reads them, while
    // one value per millisecond would repaint the window a thousand times a second.
    static constexpr int kProcessValueRefreshMs = 40;
    // The size the window opens at (unless the screen is smaller): room for every control, and
    // it fits a 1280x800 screen with the window's frame.
    static constexpr QSize kDefaultSize{1180, 700};
    static constexpr int kPageRequestTimeoutMs = 1000; // SDO time-out of a page's request

    explicit CSetupDlg(const SetupOptions& options, QWidget* parent = nullptr);
    ~CSetupDlg() override;

    // The window's initialisation: profile, lists, pages, adapters and route, poll tick, library.
    void OnInitDialog();
    // OnInitDialog, then the window runs modally until it is closed.
    int DoModal();

    // ---- Operations for the pages (window thread) ----
    // Synchronous: the request, then the wait for its own confirmation. The outcome goes to `owner`
    // (OnNodeData, exactly once, before the call returns) and is returned.
    ObjectOutcome ReadObject(SetupPage* owner, std::uint16_t index, std::uint8_t subindex = 0);
    ObjectOutcome WriteObject(SetupPage* owner, std::uint16_t index, int length, std::uint32_t value,
                              std::uint8_t subindex = 0);
    void SendNmt(std::uint8_t command);
    void MarkUnsaved();
    PrivateProfile& profile() { return profile_; }
    // Where the pages' messages and questions go too.
    Prompter& prompter() { return *prompter_; }
    // A topmost message box or question through the window's prompter (the pages' too).
    PromptAnswer message(const std::string& text, const std::string& caption = std::string(),
                         PromptIcon icon = PromptIcon::None, PromptButtons buttons = PromptButtons::Ok);

    // ---- What tests and pages look at ----
    bool factoryMode() const { return factoryMode_; }
    std::uint8_t nodeAddress() const { return state_.nodeAddress; }
    const ConnectionState& state() const { return state_; }
    int readStep() const { return state_.cycle.step(); }
    QWidget* page(int slot) const { return slot >= 0 && slot < kPageSlots ? pages_[slot] : nullptr; }
    ChartPage* chartPage() const { return chart_; }
    bool libraryLoaded() const { return service_.loaded(); }
    bool pollTimerRunning() const { return pollTimer_.running(); }
    bool windowTimerActive(int id) const;
    const AdapterTable& adapters() const { return adapterTable_; }
    AdapterHint* adapterHint() const { return hint_; }

    // Help document (F1): "Tarvex Software document.pdf" in the program's folder.
    void OnHelp();
    std::string helpDocumentPath() const;

  protected:
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // RequestOutcomes: the outcome of each asynchronous request, for its owner only. Any thread,
    // under the library lock: decides on the shared state and posts the rest to the window thread.
    void OnRequestOutcome(const RequestOutcome& outcome) override;
    // A poll read's value: the cycle moves on to its next step, and the value goes to the window.
    void moveCycleOn(const SensorRequest& read, std::int32_t value);
    // A synchronous request (the link check waits meanwhile); its outcome is returned.
    RequestOutcome requestAndWait(const NodeServiceApi::Request& request);
    ObjectOutcome runSynchronous(SetupPage* owner, bool write, std::uint16_t index, std::uint8_t subindex,
                                 std::uint32_t value);
    void post(int message, std::intptr_t wParam = 0, std::intptr_t lParam = 0);
    void postOutcome(int message, const RequestOutcome& outcome, std::intptr_t wParam = 0);

    // Layout and start-up
    void createControls();
    QLayout* createConnectionRow();
    QWidget* createStatusStrip();
    QLayout* createProcessPanel();
    QWidget* createTabs();
    QSize defaultSize() const;
    void createTabPages();
    void setStatusColours();
    void enableDataControls(bool on);
    void enableDataEntryControls(bool on);
    void loadNodeService();
    // False, after saying which program holds it, when the sensor port cannot be had.
    bool sdoPortAvailable();
    void startPollTimer();

    // Window timers by id
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    void OnTimer(int id);

    // Adapters and route
    void enumerateAdapters(bool emptyFirst);
    void OnAdapterSelected(int position);
    void ResetRoute();
    void showHint(const char* text);
    void hideHint();
    void OnAddressWait();

    // Connection
    void OnNodeSelected(int position);
    void OnSearchButton();
    void OnSearchNext();
    void OnNodeFound(int node);
    void OnResetCommunication();
    void OnLinkRestored();
    void OnLinkError(bool showTickCount);
    void OnTabChanged(int position);
    void OnFirstContact();
    void showGeneralStatus(const QString& text);
    void hideGeneralStatus();
    // The general status keeps its two lines: a text too long for them at the status font is
    // shown whole in a smaller one, never cut.
    void fitGeneralStatus();
    static constexpr double kStatusPoints = 14.5;
    static constexpr double kSmallestStatusPoints = 8.0;

    // Poll cycle, lists and log
    void rebuildProcessList();
    void OnProcessDataToggled(bool on);
    void OnUpdateList();
    void postUpdateList();
    void OnAutoUpdateToggled(bool on);
    void OnUnitsChanged(int position);
    void OnMultipleMagnetsToggled(bool on);
    void OnLogToggled(bool on);
    void OnNextRequest();
    // The answer to `step` of the cycle's `run`; `next` is the step the answer moved the cycle to.
    void OnPollValue(int step, std::int32_t value, std::uint32_t run, int next,
                     std::chrono::steady_clock::time_point arrival);
    // The latest process values go to their rows and the large display within the refresh period.
    void showProcessValuesSoon();
    void OnPollFailed(const RequestOutcome& failed);
    void showSensorSilent(const std::string& why);
    void clearParameterValues();
    // A completed sample (one round of process data) to the Graph, while it is shown.
    void plotSample();
    void OnProcessRowClicked(QTreeWidgetItem* item);
    void setCell(QTreeWidgetItem* item, int column, const QString& text);
    void removeRowMarker();
    void showSelectedValueCaption();
    void OnPassFailed();

    // Store, address, editing
    void OnRequestResult(int code, const RequestOutcome* outcome);
    void OnStoreResult(int code, const ObjectOutcome& outcome);
    void StoreEeprom(std::uint8_t subindex);
    void OnChangeAddress();
    void OnAddressChanged(int newAddress);
    void OnNmtConfirmed(const ObjectOutcome& outcome);
    void sendNmtCommand(std::uint8_t command);
    void OnParameterDoubleClicked();
    // Writes an edited row's value; when the sensor does not take it, the row shows the value the
    // sensor holds and a message says why. True when written.
    bool writeParameter(QTreeWidgetItem* row, std::uint16_t index, std::uint32_t value,
                        const QString& shownBefore);
    void setStoreReminder(bool on);

    SetupOptions options_;
    bool factoryMode_;
    PrivateProfile profile_;
    std::unique_ptr<Prompter> ownPrompter_;
    std::unique_ptr<SetupInputs> ownInputs_;
    Prompter* prompter_;
    SetupInputs* inputs_;

    ConnectionState state_;
    NodeServiceApi service_;
    PollTick pollTick_;
    platform::PeriodicTimer pollTimer_;
    std::atomic<bool> initialised_{false};

    AdapterTable adapterTable_;
    int selectedAdapter_ = -1;

    // Poll cycle (window thread only)
    int markedRow_ = -1;
    int selectedValueRow_ = 0;
    std::array<QString, 8> processTexts_; // the latest value of each process-data row
    bool processValuesDue_ = false;
    bool english_ = true;
    std::string logLine_;
    std::int32_t lastRawVelocity_ = 0;
    // When each process-data row's answer arrived.
    std::array<std::chrono::steady_clock::time_point, 8> processArrival_{};
    std::uint32_t statusWord_ = 0;
    std::uint32_t configurationWord_ = 0;
    bool logging_ = false;
    DataLog log_;
    int newAddress_ = 0;
    bool sensorSilentShown_ = false; // process data gets no answers: shown in the value display

    std::map<int, QTimer*> windowTimers_;
    std::array<QWidget*, kPageSlots> pages_{};
    ChartPage* chart_ = nullptr;
    bool closing_ = false;

    // Controls
    QComboBox* adapterList_ = nullptr;
    QComboBox* nodeIdList_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* changeAddressButton_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    CColorStatic* searchText_ = nullptr;
    CColorStatic* generalStatus_ = nullptr;
    CColorStatic* linkError_ = nullptr;
    CColorStatic* counterText_ = nullptr;
    QPushButton* clearErrorButton_ = nullptr;
    QPushButton* storeApplicationButton_ = nullptr;
    QPushButton* storeFactoryButton_ = nullptr;
    bool storeReminderRed_ = false;
    QCheckBox* processDataBox_ = nullptr;
    QLineEdit* updateTimeEdit_ = nullptr;
    QComboBox* unitsList_ = nullptr;
    QCheckBox* multipleMagnetsBox_ = nullptr;
    QTreeWidget* processList_ = nullptr;
    QLabel* valueCaption_ = nullptr;
    CColorStatic* valueDisplay_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTreeWidget* parameterList_ = nullptr;
    QPushButton* updateListButton_ = nullptr;
    QCheckBox* autoUpdateBox_ = nullptr;
    QCheckBox* logBox_ = nullptr;
    AdapterHint* hint_ = nullptr;
};

} // namespace tarvex
