#pragma once
// The window messages of Quenta as Qt events: a message WM_USER + n is the event type
// QEvent::User + n. Pages post UM_BUSY, UM_STATUS_TEXT and UM_STATUS_LED to the main window;
// the link's outcomes arrive as UM_LINK_REPLY at whichever window is the link's notify target.
#include <QEvent>
#include <QObject>

#include <cstdint>

#include "link/sensor_link.h"
#include "pages/translated_text.h"

namespace quenta {

constexpr int WM_USER = 0x0400;
// UM_LINK_REPLY (WM_USER + 10) comes with the link.
constexpr int UM_BUSY = WM_USER + 11;        // wParam 1 on, 0 off
constexpr int UM_STATUS_TEXT = WM_USER + 12; // text: the status pane's new text
constexpr int UM_STATUS_LED = WM_USER + 13;  // wParam the LED state (the outcome)
constexpr int UM_COMMAND = WM_USER + 14;     // wParam a menu command, posted to carry it out later

constexpr QEvent::Type eventTypeOf(int message) {
    return static_cast<QEvent::Type>(QEvent::User + (message - WM_USER));
}

class WindowMessage : public QEvent {
  public:
    explicit WindowMessage(int message, std::intptr_t wParam = 0, TranslatedText text = {})
        : QEvent(eventTypeOf(message)), wParam(wParam), text(std::move(text)) {}
    const std::intptr_t wParam;
    const TranslatedText text; // kept as string number and values, to follow a change of language
};

class LinkReplyEvent : public QEvent {
  public:
    LinkReplyEvent(int message, LinkOutcome outcome)
        : QEvent(eventTypeOf(message)), outcome(std::move(outcome)) {}
    const LinkOutcome outcome;
};

// Posts a message to the receiver (nothing when it is gone).
void postWindowMessage(QObject* receiver, int message, std::intptr_t wParam = 0,
                       const TranslatedText& text = {});

// Makes a window the link's notify target: outcomes, which the link reports on its worker
// thread, are posted to the window as LinkReplyEvents and handled on the window's thread.
// The window clears the link's target (setNotifyTarget(nullptr, 0)) before it is destroyed.
class LinkReplyPoster : public LinkNotifyTarget {
  public:
    explicit LinkReplyPoster(QObject* window) : window_(window) {}
    void postMessage(int message, const LinkOutcome& outcome) override;

  private:
    QObject* const window_;
};

} // namespace quenta
