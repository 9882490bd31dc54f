#pragma once
// SerialFirmwarePage: replaces the sensor firmware through the microcontroller's serial monitor
// from an S-record file. The run goes on a worker thread; its log lines, progress and questions
// come back to the window thread, and the restart request goes through the window's WriteObject.
#include <memory>
#include <string>
#include <thread>

#include "tarvex/firmware/firmware_log_box.h"
#include "tarvex/firmware/leave_guard.h"
#include "tarvex/firmware/serial_monitor_loader.h"
#include "tarvex/firmware/window_thread_calls.h"
#include "tarvex/setup_page.h"

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tarvex::firmware {

class SerialFirmwarePage : public SetupPage {
    Q_OBJECT
  public:
    // Control ids.
    enum : int {
        kSelectFile = 1121,
        kFlashDevice = 1123,
        kPortList = 1124,
        kProgress = 1125,
        kLog = 1126,
        kFlashDeviceCyclingPower = 1127,
        kFileName = 1128,
    };

    SerialFirmwarePage(CSetupDlg* dlg, QWidget* parent = nullptr);
    ~SerialFirmwarePage() override;

    // The restart request's answer: nothing to do (the sensor leaves for its monitor).
    void OnNodeData(std::uint32_t, bool) override {}

    bool running() const { return guard_->running(); }
    const FirmwareLogBox& log() const { return *log_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    class WorkerSide;

    void fillPortList();
    void OnSelectFile();
    void startRun(bool powerCycleMode);
    void OnRunFinished();
    void setRunning(bool running);
    void OnLeavePutOff(LeaveGuard::Leave leave);

    QPushButton* selectFile_ = nullptr;
    QLineEdit* fileName_ = nullptr;
    QComboBox* ports_ = nullptr;
    QPushButton* flash_ = nullptr;
    QPushButton* flashCyclingPower_ = nullptr;
    QProgressBar* progress_ = nullptr;
    FirmwareLogBox* log_ = nullptr;
    LeaveGuard* guard_ = nullptr;

    std::string imagePath_;
    WindowThreadCalls windowCalls_;
    std::unique_ptr<WorkerSide> workerSide_;
    std::unique_ptr<SerialMonitorLoader> loader_;
    std::thread worker_;
};

} // namespace tarvex::firmware
