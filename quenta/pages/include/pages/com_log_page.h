#pragma once
// The third page: the communication log. It shows a snapshot of the link's log, taken when the
// page is shown or read again, and can empty the log or save the snapshot as a text file.
#include "pages/sensor_page.h"

class QListWidget;
class QPushButton;

namespace quenta {

class ComLogPage : public SensorPage {
    Q_OBJECT
  public:
    static constexpr int kListId = 1032;
    static constexpr int kClearId = 1033;
    static constexpr int kSaveId = 1034;

    explicit ComLogPage(QWidget* parent = nullptr);

    // Shows the log as it is now.
    void getCurrentValues() override;
    QListWidget* list() const { return list_; }

  protected:
    void setupTranslationMap() override;
    void onInitDialog() override;

  private:
    void clearLog();
    void saveToDisk();

    QListWidget* list_;
    QPushButton* clear_;
    QPushButton* save_;
};

} // namespace quenta
