/*
 * Wraps either a Qt menu bar or a popup menu so that items can be added by command number and
 * language string number, then found, checked, enabled and retitled later. Each popup added
 * through addPopup becomes a child BaseMenu owned by its parent, and the child's signals are
 * forwarded to the parent, so a command triggered at any depth reaches the top-level menu. Items
 * and popups remember their string numbers, so translate() can walk the whole tree and reapply
 * text after the language changes. Lookup by command searches a menu's own items first, then its
 * children depth-first.
 */
#include "outside/base_menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "outside/qt_services.h"

namespace outside {
namespace {

// Dynamic property on each QAction added by addItem, holding its command number; commandOf reads
// it back.
const char* const kCommandProperty = "commandId";

} // namespace

BaseMenu::BaseMenu(QMenuBar* bar, QObject* parent) : QObject(parent), bar_(bar) {}

BaseMenu::BaseMenu(QMenu* popup, QObject* parent) : QObject(parent), popup_(popup) {
    connect(popup_, &QMenu::aboutToShow, this, [this] { emit popupAboutToShow(this); });
}

QAction* BaseMenu::appendAction(const QString& text) {
    // A menu built from a bar adds to the bar; otherwise it adds to the popup.
    return bar_ ? bar_->addAction(text) : popup_->addAction(text);
}

void BaseMenu::appendPopup(QMenu* menu) {
    if (bar_)
        bar_->addMenu(menu);
    else
        popup_->addMenu(menu);
}

BaseMenu* BaseMenu::addPopup(int stringNumber) {
    // The Qt menu lives as long as the widget that shows this menu.
    QWidget* owner = bar_ ? static_cast<QWidget*>(bar_) : static_cast<QWidget*>(popup_);
    auto* menu = new QMenu(languageText(stringNumber), owner);
    appendPopup(menu);
    auto* child = new BaseMenu(menu, this);
    // Kept so translate() can retitle this popup; a value of 0 is skipped there.
    child->titleString_ = stringNumber;
    // Forwarding the child's signals lets callers connect only to the top menu and still hear
    // commands from nested popups.
    connect(child, &BaseMenu::commandTriggered, this, &BaseMenu::commandTriggered);
    connect(child, &BaseMenu::popupAboutToShow, this, &BaseMenu::popupAboutToShow);
    popups_.push_back(child);
    return child;
}

QAction* BaseMenu::addItem(int command, int stringNumber) {
    QAction* action = appendAction(languageText(stringNumber));
    action->setProperty(kCommandProperty, command);
    // The object name is the command as text, so command 42 gives an action named "42".
    action->setObjectName(QString::number(command));
    connect(action, &QAction::triggered, this, [this, command] { emit commandTriggered(command); });
    items_.emplace_back(action, stringNumber);
    return action;
}

void BaseMenu::addSeparator() {
    if (bar_)
        bar_->addSeparator();
    else
        popup_->addSeparator();
}

int BaseMenu::commandOf(const QAction* action) {
    const QVariant command = action->property(kCommandProperty);
    // Actions that carry no command property yield 0.
    return command.isValid() ? command.toInt() : 0;
}

// The first match wins: with a duplicate command, an item of this menu beats any in a child, and
// an earlier child beats a later one.
QAction* BaseMenu::item(int command) const {
    for (const auto& entry : items_)
        if (commandOf(entry.first) == command) return entry.first;
    for (const BaseMenu* child : popups_)
        if (QAction* found = child->item(command)) return found;
    return nullptr;
}

bool BaseMenu::checkItem(int command, bool checked) {
    QAction* action = item(command);
    if (!action) return false;
    // The action becomes checkable on its first check, so items need not be created checkable.
    action->setCheckable(true);
    action->setChecked(checked);
    return true;
}

bool BaseMenu::enableItem(int command, bool enabled) {
    QAction* action = item(command);
    if (!action) return false;
    action->setEnabled(enabled);
    return true;
}

void BaseMenu::translate() {
    if (popup_ && titleString_ != 0) {
        const QString title = languageText(titleString_);
        // An empty lookup keeps the old title rather than blanking the menu; items below follow
        // the same rule.
        if (!title.isEmpty()) popup_->setTitle(title);
    }
    for (const auto& [action, stringNumber] : items_) {
        const QString text = languageText(stringNumber);
        if (!text.isEmpty()) action->setText(text);
    }
    for (BaseMenu* child : popups_)
        child->translate();
}

} // namespace outside
