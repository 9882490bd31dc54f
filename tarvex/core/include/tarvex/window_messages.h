#pragma once
// Messages the main window posts to itself, as Qt events with the numbers of the original
// window messages (WM_USER = QEvent::User), and the events that carry the library's
// confirmations from whichever thread received them to the window thread.
#include <QEvent>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <optional>

#include "tarvex/request_register.h"

namespace tarvex {

constexpr int WM_USER = QEvent::User;
constexpr int WM_NEXT_REQUEST = WM_USER + 1;     // send the next poll read
constexpr int WM_READ_FOR_PAGE = WM_USER + 2;    // wParam index, lParam sub-index, sender the page
constexpr int WM_SEARCH_NEXT = WM_USER + 10;     // probe the next node ID
constexpr int WM_REQUEST_RESULT = WM_USER + 11;  // wParam 0 error, 1 no response, 2 success; `request` whose
constexpr int WM_ADDRESS_CHANGED = WM_USER + 13; // lParam the new address

// Window-thread halves of work that starts on the tick's thread or inside a confirmation.
constexpr int WM_POLL_VALUE = WM_USER + 40;      // wParam step, lParam value, extra run and next step
constexpr int WM_POLL_FAILED = WM_USER + 41;     // a poll read ended without its value; `request` says how
constexpr int WM_LINK_RESTORED = WM_USER + 42;   // link check answered
constexpr int WM_LINK_ERROR = WM_USER + 43;      // wParam 1: show the tick count
constexpr int WM_LINK_PAUSE_OVER = WM_USER + 44; // re-initialisation pause ended
constexpr int WM_SHOW_IDLE_MARK = WM_USER + 45;  // Shift held while idle
constexpr int WM_FLIP_STORE_REMINDER = WM_USER + 46;
constexpr int WM_BEEP = WM_USER + 47;
constexpr int WM_NMT_CONFIRMED = WM_USER + 52; // `request` holds the command's outcome

class WindowMessage : public QEvent {
  public:
    WindowMessage(int message, std::intptr_t w = 0, std::intptr_t l = 0)
        : QEvent(static_cast<QEvent::Type>(message)), wParam(w), lParam(l) {}
    std::intptr_t wParam;
    std::intptr_t lParam;
    // Further values of a confirmation (node, index, sub-index, datatype).
    int extra[4] = {0, 0, 0, 0};
    // The object that posted the message, where its answer must go back to it.
    QPointer<QObject> sender;
    // The request whose outcome the message reports (none: a time-out of the poll tick).
    std::optional<RequestOutcome> request;
    // When it was posted: for a confirmation's message, when the answer arrived.
    std::chrono::steady_clock::time_point postedAt = std::chrono::steady_clock::now();
};

} // namespace tarvex
