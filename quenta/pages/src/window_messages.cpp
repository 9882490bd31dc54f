/*
 * Queues custom events to Qt objects: window messages carrying a value and a translated text, and
 * link outcomes for the window. A null receiver drops the window message.
 */
#include "pages/window_messages.h"

#include <QCoreApplication>

namespace quenta {

void postWindowMessage(QObject* receiver, int message, std::intptr_t wParam, const TranslatedText& text) {
    if (receiver) QCoreApplication::postEvent(receiver, new WindowMessage(message, wParam, text));
}

void LinkReplyPoster::postMessage(int message, const LinkOutcome& outcome) {
    // postEvent may be called from any thread.
    QCoreApplication::postEvent(window_, new LinkReplyEvent(message, outcome));
}

} // namespace quenta
