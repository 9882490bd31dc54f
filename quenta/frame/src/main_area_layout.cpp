/*
 * Places the page list, the page area and the Read button as fixed shares of the main window's
 * client area instead of using stretch factors. The constructor adds the three items in that
 * order; sizeHint, minimumSize and setGeometry need all three and return empty or do nothing with
 * fewer. The status bar's height is added to the height before it is split, so the 0.9 share
 * applies to the window including the bar. The layout owns its items and deletes the ones it still
 * holds when it is destroyed.
 */
#include "main_area_layout.h"

#include <QWidget>

#include <cmath>

namespace quenta {
namespace {

constexpr double kListShare = 0.2;
constexpr double kPageShare = 0.9;

} // namespace

MainAreaLayout::MainAreaLayout(QWidget* list, QWidget* pageArea, QWidget* button, const QWidget* statusBar,
                               QWidget* parent)
    : QLayout(parent), statusBar_(statusBar) {
    setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : {list, pageArea, button})
        addWidget(widget);
}

MainAreaLayout::~MainAreaLayout() {
    for (QLayoutItem* item : items_)
        delete item;
}

// Appending keeps the order list, page area, button, which the size and geometry code relies on.
void MainAreaLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

QLayoutItem* MainAreaLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
}

QLayoutItem* MainAreaLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[std::size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

int MainAreaLayout::count() const {
    return int(items_.size());
}

int MainAreaLayout::statusBarHeight() const {
    // A hidden status bar counts as 0 px.
    return statusBar_ && statusBar_->isVisible() ? statusBar_->height() : 0;
}

// The smallest area in which each part gets at least `list`, `page` and `button`.
QSize MainAreaLayout::fitting(QSize list, QSize page, QSize button) const {
    // The list needs its width / 0.2 and the page its width / 0.8: a 100 px list needs 500 and a
    // 320 px page needs 400, so the result is 500.
    const int width = int(std::ceil(std::max(list.width() / kListShare, page.width() / (1 - kListShare))));
    const int status = statusBarHeight();
    // With a 20 px bar, a 270 px page needs 271 / 0.9 - 20 ≈ 281 and a 25 px button needs 46 / 0.1
    // - 20 = 440, so the height is 440; the +1 absorbs the truncation in setGeometry.
    const int height =
        int(std::ceil(std::max({double(list.height()), (page.height() + 1) / kPageShare - status,
                                (button.height() + status + 1) / (1 - kPageShare) - status})));
    return {width, height};
}

QSize MainAreaLayout::sizeHint() const {
    if (count() < 3) return {};
    return fitting(items_[0]->sizeHint(), items_[1]->sizeHint(), items_[2]->sizeHint());
}

QSize MainAreaLayout::minimumSize() const {
    if (count() < 3) return {};
    return fitting(items_[0]->minimumSize(), items_[1]->minimumSize(), items_[2]->minimumSize());
}

void MainAreaLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    if (count() < 3) return;
    const int w = rect.width();
    // Example: a width of 800, a height of 580 and a 20 px bar give h = 600, a list 160 px wide, a
    // page bottom at 540 and a button strip 40 px high.
    const int h = rect.height() + statusBarHeight();
    const int listWidth = int(std::trunc(kListShare * w));
    // The min keeps the page area inside the rect when the bar is taller than a tenth of h, which
    // leaves the button strip 0 px high.
    const int pageBottom = std::min(int(std::trunc(kPageShare * h)), rect.height());
    items_[0]->setGeometry(QRect(rect.x(), rect.y(), listWidth, rect.height()));
    items_[1]->setGeometry(QRect(rect.x() + listWidth, rect.y(), w - listWidth, pageBottom));
    items_[2]->setGeometry(
        QRect(rect.x() + listWidth, rect.y() + pageBottom, w - listWidth, rect.height() - pageBottom));
}

} // namespace quenta
