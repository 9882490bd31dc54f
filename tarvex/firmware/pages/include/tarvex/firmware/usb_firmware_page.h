#pragma once
// UsbFirmwarePage: replaces the sensor firmware through Vexel USB instruments by way of the
// Zentiq session library. Its handlers run on the window thread; the START-button poll and the
// watch over running operations run on a thread of their own, and Zentiq's progress events,
// which arrive on the instruments' worker threads, are handed to the window thread.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tarvex/firmware/firmware_log_box.h"
#include "tarvex/firmware/instrument_poll.h"
#include "tarvex/firmware/leave_guard.h"
#include "tarvex/prompter.h"
#include "tarvex/setup_page.h"
#include "tarvex/window_messages.h"
#include "zentiq.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tarvex::firmware {

class UsbFirmwarePage : public SetupPage {
    Q_OBJECT
  public:
    // Control ids.
    enum : int {
        kExit = 2,
        kStatus = 1126,
        kFileName = 1127,
        kStartSession = 1129,
        kLoadFile = 1130,
        kBeginProgramming = 1131,
        kLog = 1132,
        kDeviceList = 1133,
        kSetDevice = 1134,
        kCloseSession = 1135,
        kCommunicationSettings = 1136,
        kSetProgrammingSteps = 1137,
        kSetInstrumentConfig = 1138,
        kRead = 1139,
        kVersion = 1140,
    };
    // Progress bits.
    enum : std::uint32_t {
        kSessionOpen = 0x01,
        kDeviceSelected = 0x02,
        kSettingsGiven = 0x04,
        kFileLoaded = 0x08,
        kStepsSet = 0x10,
        kInstrumentsConfigured = 0x20,
    };
    // The page's start message, posted to itself when START was pressed.
    static constexpr int kStartMessage = WM_USER + 1;

    static constexpr const char* kDevice = "MC9S12NE64";
    static constexpr const char* kCommunicationSettingsText =
        "FREQ_SET=0FREQ_VAL=8000000CLKSW=1FAST_PROG=1VOUT=0.0FAST_PLL=50000000NOMOD_EE=0RST_DLY=20";
    static constexpr int32_t kLoadAddress = 0x4000;

    UsbFirmwarePage(CSetupDlg* dlg, QWidget* parent = nullptr);
    ~UsbFirmwarePage() override;

    void OnNodeData(std::uint32_t, bool) override {}

    std::uint32_t progressBits() const { return progressBits_; }
    bool programming() const { return programming_; }
    // Instruments whose operation has been started and has not ended yet.
    bool running() const { return !operations_.empty(); }
    const std::vector<ZEN_InstrumentConfiguration>& instruments() const { return instruments_; }
    const FirmwareLogBox& log() const { return *log_; }

  protected:
    void customEvent(QEvent* event) override;

  private:
    // An operation started on one instrument, until the poll sees it ended.
    struct Operation {
        unsigned watch = 0;
        bool endReported = false; // its "operation ended" event has arrived
    };

    // Zentiq's progress callback: any thread.
    static void OnZentiqEvent(int32_t logicalId, int32_t type, int32_t* data);

    void OnStartSession();
    void OnSetDevice();
    void OnCloseSession();
    void OnCommunicationSettings();
    void OnSetProgrammingSteps();
    void OnSetInstrumentConfig();
    void OnLoadFile();
    void OnRead();
    void OnStatus();
    void OnVersion();
    void OnStartMessage();
    void startProgramming();
    // Starts `operation` on every configured instrument in table order, until one refuses.
    bool startOnEachInstrument(int32_t (*operation)(int32_t logicalId));
    void OnProgressEvent(int32_t logicalId, int32_t type, const std::string& text);
    void OnOperationEnded(int32_t logicalId, unsigned watch, const ZEN_Status& status);
    void OnLeavePutOff(LeaveGuard::Leave leave);
    void refreshButtons();
    void setBits(std::uint32_t bits);

    // Runs one Zentiq call under the lock; a failure shows the library's error. True on success.
    template <class Call> bool zentiq(Call call);
    void message(const std::string& text, PromptIcon icon);

    QPushButton* startSession_ = nullptr;
    QPushButton* loadFile_ = nullptr;
    QPushButton* beginProgramming_ = nullptr;
    QLineEdit* fileName_ = nullptr;
    FirmwareLogBox* log_ = nullptr;
    QPushButton* setDevice_ = nullptr;
    QPushButton* closeSession_ = nullptr;
    QPushButton* communicationSettings_ = nullptr;
    QPushButton* setProgrammingSteps_ = nullptr;
    QPushButton* setInstrumentConfig_ = nullptr;
    QPushButton* status_ = nullptr;
    QPushButton* read_ = nullptr;
    QPushButton* version_ = nullptr;
    QComboBox* deviceList_ = nullptr;
    LeaveGuard* guard_ = nullptr;

    std::uint32_t progressBits_ = 0;
    std::vector<ZEN_InstrumentConfiguration> instruments_;
    bool programming_ = false;
    bool buttonPoll_ = false; // START is read once an image is loaded
    std::map<int32_t, Operation> operations_;

    std::mutex zentiqLock_;
    std::unique_ptr<InstrumentPoll> poll_;
};

} // namespace tarvex::firmware
