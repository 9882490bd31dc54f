#pragma once
// Copies a sensor's parameters into a backup file, or writes a backup file back into the
// sensor, with a progress bar. The dialog runs its own exchange: it takes the link's outcomes
// while it runs and gives them back to the main window's target when it ends, which it does
// itself, with OK when everything was done and Cancel after a failure.
//
// A backup writes the file only when every parameter has been read: it goes to a temporary file
// beside the chosen one, which takes its place at the end, so a backup that fails leaves an
// earlier backup in that file as it was. A restore checks the whole file before it sends
// anything, sets only the parameters the file holds and ends with the sensor's own store
// command.
#include <QTimer>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "backup/backup_file.h"
#include "link/sensor_link.h"
#include "outside/base_dialog.h"
#include "outside/replacing_file.h"
#include "pages/window_messages.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace quenta {

class BackupRestoreDialog : public outside::BaseDialog {
    Q_OBJECT
  public:
    enum Mode { Backup, Restore };
    static constexpr int kTemplate = 116;
    static constexpr int kTextId = 1034;
    static constexpr int kProgressId = 1035;
    static constexpr int kOkId = 1;
    static constexpr int kStorePauseMs = 500;

    // `mainWindow` receives the busy messages; `mainTarget` the link's outcomes afterwards.
    BackupRestoreDialog(SensorLink* link, Mode mode, std::string path, QWidget* mainWindow,
                        LinkNotifyTarget* mainTarget);
    ~BackupRestoreDialog() override;

    // Opens the file: for a backup, checks that it may be written; for a restore, that it can be
    // read. False after a message (string 192) when it cannot.
    bool openFile();

    QProgressBar* progressBar() const { return progress_; }

    // The dialog ends itself; the user cannot cancel an exchange half way.
    void reject() override;

  protected:
    void setupTranslationMap() override;
    void onInitDialog() override;
    void showEvent(QShowEvent* event) override;
    void customEvent(QEvent* event) override;

  private:
    void start();
    void onOutcome(const LinkOutcome& outcome);
    void requestStep();
    void advance();
    void finishBackup();
    void storeRestored();
    void end(bool ok);
    void setBusy(bool on);
    void giveOutcomesBack();

    SensorLink* link_;
    Mode mode_;
    std::string path_;
    QWidget* mainWindow_;
    LinkNotifyTarget* mainTarget_;
    LinkReplyPoster poster_{this};
    bool ownsOutcomes_ = false;

    std::unique_ptr<outside::ReplacingFile> backupFile_;
    std::ifstream restoreFile_;

    std::vector<char> codes_;
    ParameterTable table_;
    std::size_t step_ = 0;
    bool storing_ = false;
    bool started_ = false;
    bool ending_ = false;
    std::uint64_t pendingRequest_ = 0;
    QTimer pause_;

    QLabel* text_;
    QProgressBar* progress_;
    QPushButton* ok_;
};

} // namespace quenta
