#pragma once
// Quenta's menus: the menu bar and each pop-up are BaseMenu objects, attached to the
// Qt menu that shows them. Items carry their command number and show the text of a
// string number; translate() gives them the texts of the current language.
#include <QObject>
#include <QString>

#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace outside {

class BaseMenu : public QObject {
    Q_OBJECT
  public:
    // Attaches to a menu bar or a pop-up (not owned; it must outlive this object).
    explicit BaseMenu(QMenuBar* bar, QObject* parent = nullptr);
    explicit BaseMenu(QMenu* popup, QObject* parent = nullptr);

    // Appends a pop-up titled by a string number; it belongs to this menu.
    BaseMenu* addPopup(int stringNumber);
    // Appends an item that sends commandTriggered(command).
    QAction* addItem(int command, int stringNumber);
    void addSeparator();

    // The item with the command number in this menu or any of its pop-ups.
    QAction* item(int command) const;
    bool checkItem(int command, bool checked);
    bool enableItem(int command, bool enabled);

    void translate();

    QMenu* popup() const { return popup_; }
    QMenuBar* bar() const { return bar_; }
    const std::vector<BaseMenu*>& popups() const { return popups_; }

    // The command number of an item made by addItem, 0 for others.
    static int commandOf(const QAction* action);

  signals:
    // An item of this menu or of one of its pop-ups was chosen.
    void commandTriggered(int command);
    // A pop-up of this menu (or this pop-up itself) is about to open: time to set item states.
    void popupAboutToShow(outside::BaseMenu* popup);

  private:
    QAction* appendAction(const QString& text);
    void appendPopup(QMenu* menu);

    QMenuBar* bar_ = nullptr;
    QMenu* popup_ = nullptr;
    int titleString_ = 0; // of a pop-up made by addPopup
    std::vector<BaseMenu*> popups_;
    std::vector<std::pair<QAction*, int>> items_; // item -> string number
};

} // namespace outside
