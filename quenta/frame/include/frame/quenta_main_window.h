#pragma once
// Quenta's main window: the page list on the left, the visible page to its right with the Read
// button under it, the LED status bar at the bottom and the menu. It owns the four pages, routes
// the link's outcomes, keeps the busy state and carries out the menu's commands.
#include <QMainWindow>
#include <QTimer>

#include <array>
#include <cstdint>

#include "link/sensor_link.h"
#include "pages/window_messages.h"

class QListWidget;
class QPushButton;
class QStackedWidget;

namespace outside {
class BaseMenu;
}

namespace quenta {

class LedStatusBar;
class SensorPage;

class QuentaMainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // Menu commands.
    enum Command {
        SelectPort = 1038,
        Identify = 1039,
        ReadPage = 1040,
        FirstLanguage = 1041, // 1041 to 1045: the languages with codes 1, 2, 4, 8, 16
        LastLanguage = 1045,
        BackupParameters = 1046,
        RestoreParameters = 1047,
        ActionE = 1048,
        ActionQ = 1049,
        Help = 1051,
        About = 1052,
        Exit = 1053,
    };
    // What the outstanding request of the window itself is.
    enum RequestKind { Identification = 0, SensorActionE = 1, SensorActionQ = 2, PageRequest = 3 };
    enum PageIndex { InfoPage = 0, OutputPage = 1, LogPage = 2, FactoryPage = 3, PageCount = 4 };
    static constexpr int kPageListId = 1001;
    static constexpr int kReadButtonId = 1002;
    static constexpr int kActionPauseMs = 500;

    explicit QuentaMainWindow(SensorLink& link, QWidget* parent = nullptr);
    ~QuentaMainWindow() override;

    // Carries out a menu command, as the menu does when the window is not busy.
    void onCommand(int command);
    void showPage(int index);

    SensorPage* page(int index) const { return pages_[std::size_t(index)]; }
    int visiblePage() const { return visiblePage_; }
    bool busy() const { return busy_; }
    RequestKind requestKind() const { return requestKind_; }
    LedStatusBar* ledStatusBar() const { return statusBar_; }
    outside::BaseMenu* menu() const { return menu_; }
    QListWidget* pageList() const { return pageList_; }
    QPushButton* readButton() const { return readButton_; }

  protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildMenu();
    void menuCommand(int command);
    void updateMenu(outside::BaseMenu* popup);
    void onLinkReply(const LinkOutcome& outcome);
    void setBusy(bool on);
    void setStatusText(int stringNumber, const std::vector<std::string>& arguments = {});
    void identify();
    void sensorAction(RequestKind kind, char code);
    void selectPort();
    void backupOrRestore(int command);
    void switchLanguage(int code);
    void showHelp();
    void translate();

    SensorLink& link_;
    LinkReplyPoster poster_{this};
    outside::BaseMenu* menu_ = nullptr;
    LedStatusBar* statusBar_;
    QListWidget* pageList_;
    QStackedWidget* pageArea_;
    QPushButton* readButton_;
    std::array<SensorPage*, PageCount> pages_{};
    int visiblePage_ = -1;
    RequestKind requestKind_ = PageRequest;
    std::uint64_t ownRequest_ = 0; // the identification or action the window waits for
    bool busy_ = false;
    bool closing_ = false;
};

} // namespace quenta
