/*
 * Shows a hint text in a yellow tooltip-style label next to an adapter list. showNear remembers
 * the list, sets the text and calls followList. followList measures the list's area in global
 * coordinates and the free area of its screen, caps the label's width and asks place for a
 * rectangle. followList can be called again to move the label after the list moves, as long as a
 * list is set. A click on the label hides it.
 */
#include "tarvex/adapter_hint.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>

namespace tarvex {

AdapterHint::AdapterHint(QWidget* parent) : QLabel(parent, Qt::ToolTip) {
    setObjectName("adapterHint");
    setMargin(6);
    setTextFormat(Qt::PlainText); // the texts show command lines with <placeholders>
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0x00)); // 0x00FFFF as 0x00BBGGRR
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    hide();
}

// Centres the label above the list; if that runs off the top it goes below, and if that runs off
// the bottom it is pinned to the screen's top. Example: a 300x80 label, a 200-wide list at left
// 100, screen 0..1919: left = 100 + 100 - 150 = 50, inside [0, 1620].
QRect AdapterHint::place(QSize size, const QRect& list, const QRect& screen) {
    // Capping the size to the screen keeps the clamp's lower bound at or below its upper bound.
    const int width = std::min(size.width(), screen.width());
    const int height = std::min(size.height(), screen.height());
    int left = list.left() + list.width() / 2 - width / 2;
    left = std::clamp(left, screen.left(), screen.right() + 1 - width);
    int top = list.top() - kGapToList - height;
    // QRect::bottom() is the last row, so bottom() + 1 is the first row under the list.
    if (top < screen.top()) top = list.bottom() + 1 + kGapToList;
    if (top + height > screen.bottom() + 1) top = screen.top();
    return QRect(left, top, width, height);
}

void AdapterHint::showNear(const QString& text, const QWidget* list) {
    list_ = list;
    setText(text);
    followList();
    show();
    raise();
}

void AdapterHint::followList() {
    if (!list_) return;
    const QRect listArea(list_->mapToGlobal(QPoint(0, 0)), list_->size());
    // A widget with no screen of its own is placed on the primary screen.
    const QScreen* screen = list_->screen() ? list_->screen() : QGuiApplication::primaryScreen();
    const QRect free = screen->availableGeometry();
    // The cap is set before adjustSize so that the size computed next, which place receives, stays
    // within it.
    setMaximumWidth(std::min(kMaximumWidth, free.width()));
    adjustSize();
    setGeometry(place(size(), listArea, free));
}

void AdapterHint::mousePressEvent(QMouseEvent* event) {
    event->accept();
    hide();
}

} // namespace tarvex
