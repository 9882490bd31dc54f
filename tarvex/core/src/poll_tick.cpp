#include "tarvex/poll_tick.h"

#include "tarvex/window_messages.h"

namespace tarvex {

void PollTick::run() {
    ConnectionState& s = state_;
    s.tickCounter.fetch_add(1);
    service_.expireRequests();

    if (s.initPending) {
        if (++s.requestCounter >= ConnectionState::kFirstContactTicks) {
            s.requestCounter = 0;
            s.initPending = false;
            post_(WM_REQUEST_RESULT, 0);
        } else {
            service_.checkForNewAnswer();
        }
        return;
    }

    if (s.reinitialisationPause) {
        if (++s.requestCounter >= ConnectionState::kReinitialisationTicks) {
            post_(WM_LINK_PAUSE_OVER, 0);
            s.reinitialisationPause = false;
            s.requestCounter = 0;
        }
        return;
    }

    if (s.searching && !s.nodeFound) {
        service_.checkForNewAnswer();
        if (++s.requestCounter >= s.nodeSearchTimeout) {
            s.requestCounter = 0;
            post_(WM_SEARCH_NEXT, 0);
        }
    }

    if (s.storeReminderBlinking && s.tickCounter % ConnectionState::kStoreReminderTicks == 0)
        post_(WM_FLIP_STORE_REMINDER, 0);

    if (s.listPass || s.autoUpdate) {
        // A store or an address change has the node: the pass waits until it has its outcome.
        if (s.storePending || s.addressChangePending ||
            ++s.periodCounter < ConnectionState::kListReadPeriod) {
            service_.checkForNewAnswer();
            return;
        }
        s.periodCounter = 0;
        if (s.answerReceived) {
            s.retryCount = 0;
            s.answerReceived = false;
            post_(WM_NEXT_REQUEST, 0);
            return;
        }
        // An unanswered period (no answer yet, or a failed one): up to three more periods (a beep
        // each), then the pass fails. A step whose read has ended without its value is sent again;
        // one still outstanding gets the period to answer in.
        if (s.retryCount >= 3) {
            post_(WM_REQUEST_RESULT, 0);
            return;
        }
        ++s.retryCount;
        service_.setSdoCloseTimeout(0);
        service_.checkForNewAnswer();
        post_(WM_BEEP, 0);
        if (!service_.outstanding(RequestOwner::ListStep)) post_(WM_NEXT_REQUEST, 0);
        return;
    }

    if (s.processData) {
        ++s.periodCounter;
        // The fallback: no answer within 100 ticks, send the next read anyway.
        if (!s.answerReceived && ++s.requestCounter >= ConnectionState::kProcessDataFallbackTicks) {
            service_.setSdoCloseTimeout(0);
            s.requestCounter = 0;
            s.periodCounter = 0;
            post_(WM_NEXT_REQUEST, 0);
            return;
        }
        // Rounds go on until the answer is in, however short the update time: without them
        // the answer would never be received.
        if (s.periodCounter < s.updateTime || !s.answerReceived) {
            service_.checkForNewAnswer();
            return;
        }
        s.periodCounter = 0;
        s.requestCounter = 0;
        s.answerReceived = false;
        post_(WM_NEXT_REQUEST, 0);
        return;
    }

    runIdle();
}

void PollTick::runIdle() {
    ConnectionState& s = state_;
    if (s.noUsableAdapter) return;
    if (++s.periodCounter >= ConnectionState::kLinkCheckPeriod && s.linkCheckEnabled) {
        s.periodCounter = 0;
        NodeServiceApi::Request check;
        check.owner = RequestOwner::LinkCheck;
        check.node = s.nodeAddress;
        check.index = 0x1000;
        service_.send(check);
    } else if (s.linkCheckEnabled) {
        service_.checkForNewAnswer();
    }
    if (++s.linkIdleCounter >= ConnectionState::kLinkErrorTicks && s.linkCheckEnabled && !s.storePending) {
        s.linkIdleCounter = 0;
        post_(WM_LINK_ERROR, s.shiftHeld ? 1 : 0);
    } else if (s.shiftHeld && !s.idleMarkShown.exchange(true)) {
        post_(WM_SHOW_IDLE_MARK, 0);
    }
}

} // namespace tarvex
