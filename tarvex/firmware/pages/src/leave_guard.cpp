/*
 * While a run is flagged, refuses the window's close and undoes a tab change that hides the page,
 * remembering what was wanted; setRunning(false) then closes the window or selects that tab. A
 * wanted close clears and outranks a wanted tab, and onPutOff_ hears the first tab leave and the
 * first close, but no tab leave once a close is wanted.
 */
#include "tarvex/firmware/leave_guard.h"

#include <QCloseEvent>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

namespace tarvex::firmware {

LeaveGuard::LeaveGuard(QWidget* page, std::function<void(Leave)> onPutOff)
    : QObject(page), page_(page), window_(page->window()), onPutOff_(std::move(onPutOff)) {
    page_->installEventFilter(this);
    // A page that is its own window gets only the page filter, which then sees its Close event
    // too.
    if (window_ && window_ != page_) window_->installEventFilter(this);
}

LeaveGuard::~LeaveGuard() {
    if (window_ && window_ != page_) window_->removeEventFilter(this);
}

QTabWidget* LeaveGuard::tabWidget() const {
    for (QWidget* up = page_->parentWidget(); up; up = up->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(up)) return tabs;
    return nullptr;
}

void LeaveGuard::setRunning(bool running) {
    running_ = running;
    if (running_) return;
    // Cleared before acting, so the next run starts with nothing pending.
    const bool close = closeWanted_;
    const int tab = tabWanted_;
    closeWanted_ = false;
    tabWanted_ = -1;
    if (close && window_) {
        window_->close();
    } else if (tab >= 0) {
        if (QTabWidget* tabs = tabWidget()) tabs->setCurrentIndex(tab);
    }
}

void LeaveGuard::putOffTabLeave() {
    QTabWidget* tabs = tabWidget();
    if (!tabs) return;
    const bool first = tabWanted_ < 0 && !closeWanted_;
    tabWanted_ = tabs->currentIndex();
    // Back to this page once the tab change in progress has finished.
    QTimer::singleShot(0, this, [this] {
        // Skipped if the run has ended by then, since setRunning has already moved to the wanted
        // tab.
        if (QTabWidget* tabs = tabWidget(); tabs && running_) tabs->setCurrentWidget(page_);
    });
    if (first) onPutOff_(Leave::Tab);
}

bool LeaveGuard::eventFilter(QObject* watched, QEvent* event) {
    if (!running_) return false;
    if (watched == window_ && event->type() == QEvent::Close) {
        event->ignore();
        if (!closeWanted_) {
            closeWanted_ = true;
            tabWanted_ = -1;
            onPutOff_(Leave::Window);
        }
        return true;
    }
    // Hidden by its tab widget (not by the window being minimised or hidden): another tab was chosen.
    if (watched == page_ && event->type() == QEvent::Hide && !event->spontaneous() && window_ &&
        window_->isVisible() && !closeWanted_)
        putOffTabLeave();
    return false;
}

} // namespace tarvex::firmware
