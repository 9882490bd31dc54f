#pragma once
// Keeps a firmware page in front while its run is in progress: closing the window or moving to
// another tab is put off until the run has reached a safe point, then carried out. The page
// hears of each put-off leave, so that it can say so and ask its run to stop where it safely can.
#include <QObject>
#include <QPointer>
#include <functional>

class QTabWidget;
class QWidget;

namespace tarvex::firmware {

class LeaveGuard : public QObject {
  public:
    enum class Leave { Tab, Window };

    // `page` sits in a tab of its window; `onPutOff` runs (window thread) when a leave is put off.
    LeaveGuard(QWidget* page, std::function<void(Leave)> onPutOff);
    ~LeaveGuard() override;

    // When the run ends, a leave put off meanwhile happens.
    void setRunning(bool running);
    bool running() const { return running_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QTabWidget* tabWidget() const;
    void putOffTabLeave();

    QWidget* page_;
    QPointer<QWidget> window_;
    std::function<void(Leave)> onPutOff_;
    bool running_ = false;
    bool closeWanted_ = false;
    int tabWanted_ = -1;
};

} // namespace tarvex::firmware
