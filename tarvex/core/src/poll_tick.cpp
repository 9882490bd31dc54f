#include "tarvex/poll_tick.h"

#include "tarvex/read_cycle.h"
#include "tarvex/window_messages.h"

namespace tarvex {

int cycleCloseTimeoutMs(const ConnectionState& s) {
    const int readPeriod = s.processData ? s.updateTime.load() : ConnectionState::kListReadPeriod;
    return readPeriod + ConnectionState::kCycleCloseMarginMs;
}

std::int32_t sendCycleRead(ConnectionState& s, NodeServiceApi& service, int closeTimeoutMs) {
    const int step = s.cycle.step();
    const auto object = objectOfStep(step);
    if (!object) return 0;
    service.setSdoCloseTimeout(closeTimeoutMs);
    if (closeTimeoutMs > 0) s.cycleConnectionKept = true;
    NodeServiceApi::Request read;
    read.owner = step <= kLastProcessStep ? RequestOwner::ProcessData : RequestOwner::ListStep;
    read.node = s.nodeAddress;
    read.index = object->index;
    read.subindex = object->subindex;
    read.sdoTimeoutMs = 100;
    return service.send(read);
}

PollTick::PollTick(ConnectionState& state, NodeServiceApi& service, Post post, SendRead sendRead)
    : state_(state), service_(service), post_(std::move(post)), sendRead_(std::move(sendRead)) {
    if (!sendRead_)
        sendRead_ = [this](int closeTimeoutMs) { sendCycleRead(state_, service_, closeTimeoutMs); };
}

void PollTick::run() {
    ConnectionState& s = state_;
    s.tickCounter.fetch_add(1);
    service_.expireRequests();

    // The cycle has stopped: its connection closes after the next answer, as every other one.
    if (s.cycleConnectionKept && !s.processData && !s.listPass && !s.autoUpdate) {
        s.cycleConnectionKept = false;
        service_.setSdoCloseTimeout(0);
    }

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

    if (s.listPass || s.autoUpdate)
        runListPass();
    else if (s.processData)
        runProcessData();
    else
        runIdle();
}

void PollTick::runListPass() {
    ConnectionState& s = state_;
    // A store or an address change has the node: the pass waits until it has its outcome.
    if (s.storePending || s.addressChangePending || ++s.periodCounter < ConnectionState::kListReadPeriod) {
        service_.checkForNewAnswer();
        return;
    }
    s.periodCounter = 0;
    if (s.answerReceived) {
        s.retryCount = 0;
        s.answerReceived = false;
        sendRead_(cycleCloseTimeoutMs(s));
        return;
    }
    // An unanswered period (no answer yet, or a failed one): up to three more periods (a beep
    // each), then the pass fails. A step whose read has ended without its value is sent again, on
    // a connection of its own; one still outstanding gets the period to answer in.
    if (s.retryCount >= 3) {
        post_(WM_REQUEST_RESULT, 0);
        return;
    }
    ++s.retryCount;
    service_.setSdoCloseTimeout(0);
    service_.checkForNewAnswer();
    post_(WM_BEEP, 0);
    if (!service_.outstanding(RequestOwner::ListStep)) sendRead_(0);
}

void PollTick::runProcessData() {
    ConnectionState& s = state_;
    ++s.periodCounter;
    // A round every tick: the answer is taken as soon as it is there, and the next read goes
    // out in the same tick once the update time has passed (and the window keeps up).
    service_.checkForNewAnswer();
    if (s.answerReceived) {
        if (s.periodCounter < s.updateTime || s.pollValuesQueued >= ConnectionState::kMaxPollValuesQueued)
            return;
        s.periodCounter = 0;
        s.requestCounter = 0;
        s.answerReceived = false;
        sendRead_(cycleCloseTimeoutMs(s));
        return;
    }
    // No answer within 100 ticks: the read is sent again (the library refuses it while the
    // unanswered one still runs), and its connection closes after it, so that a sensor which lost
    // the connection kept open is reached on a fresh one.
    if (++s.requestCounter < ConnectionState::kProcessDataFallbackTicks) return;
    s.requestCounter = 0;
    s.periodCounter = 0;
    sendRead_(0);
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
