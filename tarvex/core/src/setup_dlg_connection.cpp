// CSetupDlg: the library's confirmations, adapters and route, node search, link supervision.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstring>

#include "platform/host_route.h"
#include "tarvex/chart_page.h"
#include "tarvex/colour_controls.h"
#include "tarvex/read_cycle.h"
#include "tarvex/setup_dlg.h"
#include "tarvex/text_rules.h"
#include "tarvex/window_messages.h"

namespace tarvex {

void CSetupDlg::post(int message, std::intptr_t wParam, std::intptr_t lParam) {
    QCoreApplication::postEvent(this, new WindowMessage(message, wParam, lParam));
}

void CSetupDlg::postOutcome(int message, const RequestOutcome& outcome, std::intptr_t wParam) {
    auto* event = new WindowMessage(message, wParam);
    event->request = outcome;
    QCoreApplication::postEvent(this, event);
}

// ---- Outcomes of the asynchronous requests: any thread, under the library lock. Each goes to
// ---- the request's owner; what touches a widget or a page goes on to the window thread.

namespace {

// The outcome codes of WM_REQUEST_RESULT.
int requestResultCode(const ObjectOutcome& outcome) {
    if (outcome.ok()) return 2;
    return outcome.status == ObjectOutcome::Status::NoAnswer ? 1 : 0;
}

} // namespace

void CSetupDlg::moveCycleOn(const SensorRequest& read, std::int32_t value) {
    ConnectionState& s = state_;
    const bool processData = read.owner == RequestOwner::ProcessData;
    const int step = processData ? stepReading(read.index, read.subindex, kFirstProcessStep, kLastProcessStep)
                                 : stepReading(read.index, read.subindex, kFirstListStep, kLastListStep);
    const int next = stepAfter(step, s.magnets, s.autoUpdate);
    // An answer that is not the current step's (one that arrived after the cycle moved on, or
    // was started anew) moves nothing and shows nothing.
    const auto moved = s.cycle.advance(step, next);
    if (!moved) return;
    if (!processData && next == 0) s.listPass = false;
    auto* event = new WindowMessage(WM_POLL_VALUE, step, value);
    event->extra[0] = static_cast<int>(moved->run);
    event->extra[1] = next;
    ++s.pollValuesQueued;
    QCoreApplication::postEvent(this, event);
}

void CSetupDlg::OnRequestOutcome(const RequestOutcome& r) {
    ConnectionState& s = state_;
    const ObjectOutcome& o = r.outcome;
    switch (r.request.owner) {
    case RequestOwner::ListStep:
    case RequestOwner::ProcessData:
        if (!o.ok()) {
            // Not an answer: the tick counts the period as unanswered (the list) or sends the
            // next read after its fallback (process data).
            postOutcome(WM_POLL_FAILED, r);
            return;
        }
        s.requestCounter = 0;
        s.initPending = false;
        moveCycleOn(r.request, static_cast<std::int32_t>(o.value));
        // Last: the node is free, and the cycle stands at the read to send next.
        s.answerReceived = true;
        return;
    case RequestOwner::LinkCheck:
        if (!o.ok()) return; // the link idle counter runs on towards the link error
        s.linkIdleCounter = 0;
        s.reinitialisationPause = false;
        s.requestCounter = 0;
        post(WM_LINK_RESTORED);
        return;
    case RequestOwner::SearchProbe:
        // Any answer of the node shows that it is there, a refusal of the probed object included.
        if (o.status != ObjectOutcome::Status::Done && o.status != ObjectOutcome::Status::Failed) return;
        if (!s.searching || s.nodeFound.exchange(true)) return;
        s.linkCheckEnabled = true;
        s.linkIdleCounter = 0;
        postOutcome(WM_REQUEST_RESULT, r, 2);
        return;
    case RequestOwner::Store:
        postOutcome(WM_REQUEST_RESULT, r, requestResultCode(o));
        return;
    case RequestOwner::Nmt:
        postOutcome(WM_NMT_CONFIRMED, r);
        return;
    case RequestOwner::Page:
    case RequestOwner::ParameterEdit:
    case RequestOwner::AddressChange:
        return; // synchronous: the outcome is returned to the caller that waits for it
    }
}

// ---- The window thread's side of every posted message ----

void CSetupDlg::customEvent(QEvent* event) {
    auto* m = dynamic_cast<WindowMessage*>(event);
    if (!m) return QDialog::customEvent(event);
    switch (static_cast<int>(event->type())) {
    case WM_NEXT_REQUEST:
        OnNextRequest();
        break;
    case WM_READ_FOR_PAGE:
        // The answer goes back to the page that posted the message; without one, nobody wants it.
        if (auto* page = qobject_cast<SetupPage*>(m->sender.data()))
            ReadObject(page, static_cast<std::uint16_t>(m->wParam), static_cast<std::uint8_t>(m->lParam));
        break;
    case WM_SEARCH_NEXT:
        OnSearchNext();
        break;
    case WM_REQUEST_RESULT:
        OnRequestResult(static_cast<int>(m->wParam), m->request ? &*m->request : nullptr);
        break;
    case WM_ADDRESS_CHANGED:
        OnAddressChanged(static_cast<int>(m->lParam));
        break;
    case WM_POLL_VALUE:
        --state_.pollValuesQueued;
        OnPollValue(static_cast<int>(m->wParam), static_cast<std::int32_t>(m->lParam),
                    static_cast<std::uint32_t>(m->extra[0]), m->extra[1], m->postedAt);
        break;
    case WM_POLL_FAILED:
        if (m->request) OnPollFailed(*m->request);
        break;
    case WM_LINK_RESTORED:
        OnLinkRestored();
        break;
    case WM_LINK_ERROR:
        OnLinkError(m->wParam != 0);
        break;
    case WM_LINK_PAUSE_OVER:
        linkError_->hide();
        break;
    case WM_SHOW_IDLE_MARK:
        if (!state_.shiftHeld) break; // released meanwhile
        counterText_->setText("99");
        counterText_->show();
        break;
    case WM_FLIP_STORE_REMINDER:
        storeReminderRed_ = !storeReminderRed_;
        storeFactoryButton_->setStyleSheet(storeReminderRed_ ? "color: #000000; background-color: #FF0000;"
                                                             : "color: #000000; background-color: #C0C0C0;");
        break;
    case WM_BEEP:
        QApplication::beep();
        break;
    case WM_NMT_CONFIRMED:
        if (m->request) OnNmtConfirmed(m->request->outcome);
        break;
    default:
        QDialog::customEvent(event);
        break;
    }
}

// ---- Adapters and host route ----

void CSetupDlg::enumerateAdapters(bool emptyFirst) {
    if (emptyFirst) {
        adapterList_->clear();
        selectedAdapter_ = -1;
    }
    const std::string stored = profile_.getString("NetworkAdapters", "SelectedAdapter");
    const bool listHadSelection = adapterList_->currentIndex() >= 0;
    adapterTable_.fill(platform::listNetworkAdapters());
    const auto& entries = adapterTable_.entries();
    if (entries.empty()) {
        state_.noUsableAdapter = true;
        return;
    }
    const int storedPosition = stored.empty() ? -1 : adapterTable_.find(stored);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!listHadSelection)
            adapterList_->addItem(QString::fromStdString(entries[i].text()));
        else if (static_cast<int>(i) < adapterList_->count())
            adapterList_->setItemText(static_cast<int>(i), QString::fromStdString(entries[i].text()));
    }
    if (storedPosition >= 0) {
        adapterList_->setCurrentIndex(storedPosition);
        selectedAdapter_ = storedPosition;
    } else if (!listHadSelection) {
        adapterList_->setCurrentIndex(-1);
        selectedAdapter_ = -1;
    }
    if (selectedAdapter_ < 0 || selectedAdapter_ >= static_cast<int>(entries.size())) {
        state_.noUsableAdapter = true;
        SetTimer(1, 200);
        return;
    }
    if (!entries[selectedAdapter_].hasAddress()) {
        SetTimer(5, 500);
        state_.noUsableAdapter = true;
    } else {
        state_.noUsableAdapter = false;
        hideGeneralStatus();
        hideHint();
    }
}

void CSetupDlg::OnAdapterSelected(int position) {
    const auto& entries = adapterTable_.entries();
    if (position < 0 || position >= static_cast<int>(entries.size())) return;
    selectedAdapter_ = position;
    profile_.writeString("NetworkAdapters", "SelectedAdapter", entries[position].description);
    if (entries[position].hasAddress()) {
        hideHint();
        state_.noUsableAdapter = false;
        SetTimer(4, 500);
    } else {
        showHint(kHintInvalidAddress);
        SetTimer(5, 500);
        state_.noUsableAdapter = true;
    }
    ResetRoute();
}

void CSetupDlg::ResetRoute() {
    const auto& entries = adapterTable_.entries();
    if (selectedAdapter_ < 0 || selectedAdapter_ >= static_cast<int>(entries.size())) return;
    const auto removed = platform::deleteHostRoute("192.168.100.0/24");
    if (!removed.started) {
        message(
            format("Failure to execute command ROUTE.exe (%d). The current logged on user account must have "
                   "administrator privileges.",
                   removed.error));
        return;
    }
    const AdapterEntry& adapter = entries[selectedAdapter_];
    const auto added = platform::addHostRoute("192.168.100.0/24", adapter.name, adapter.address);
    if (!added.started)
        message(
            format("Failure to execute command ROUTE.exe (%d)./rThe current logged on user account must have "
                   "administrator privileges.",
                   added.error));
}

void CSetupDlg::showHint(const char* text) {
    hint_->showNear(QString::fromUtf8(text), adapterList_);
}

void CSetupDlg::hideHint() {
    hint_->hide();
}

void CSetupDlg::OnAddressWait() {
    if (generalStatus_->text() != "Searching for ethernet adapter...")
        generalStatus_->setText("Searching for ethernet adapter...");
    if (adapterList_->count() == 0)
        showHint(kHintNoAdapters);
    else if (adapterList_->currentIndex() >= 0)
        showHint(kHintInvalidAddress);
    enumerateAdapters(false);
    ResetRoute();
    if (!state_.noUsableAdapter) {
        SetTimer(4, 3000);
        enumerateAdapters(true);
    }
}

void CSetupDlg::showGeneralStatus(const QString& text) {
    generalStatus_->setText(text);
    fitGeneralStatus();
    generalStatus_->show();
}

void CSetupDlg::fitGeneralStatus() {
    const QRect area = generalStatus_->contentsRect();
    QFont font = generalStatus_->font();
    for (double points = kStatusPoints; points > kSmallestStatusPoints; points -= 0.5) {
        font.setPointSizeF(points);
        const QRect needed = QFontMetrics(font).boundingRect(QRect(0, 0, area.width(), 0x7FFF),
                                                            Qt::TextWordWrap, generalStatus_->text());
        if (needed.height() <= area.height()) break;
    }
    if (font != generalStatus_->font()) generalStatus_->setFont(font);
}

void CSetupDlg::hideGeneralStatus() {
    generalStatus_->clear();
    generalStatus_->hide();
}

// ---- Node selection, search, first contact, link supervision ----

void CSetupDlg::OnNodeSelected(int position) {
    if (position < 0) return;
    const auto node = static_cast<std::uint8_t>(position + 1);
    // The previous sensor's values must not stand under the new one's ID.
    if (node != state_.nodeAddress) clearParameterValues();
    state_.nodeAddress = node;
    profile_.writeString("Settings", "NodeAddress", format("%d", position + 1));
    if (!state_.addressChangePending) {
        markedRow_ = 0;
        postUpdateList();
    }
}

void CSetupDlg::OnSearchButton() {
    if (state_.foundShown) { // "Clear Message >"
        searchButton_->setText("Search for Node");
        searchText_->hide();
        state_.foundShown = false;
        state_.searching = false;
        showGeneralStatus(QString());
        searchText_->setTextColour(0x00FFFF);
        searchText_->setBackgroundColour(0x000000);
        return;
    }
    if (state_.searching) { // "Stop Searching"
        state_.searching = false;
        searchButton_->setText("Search for Node");
        searchText_->hide();
        state_.linkCheckEnabled = true;
        return;
    }
    state_.linkCheckEnabled = false;
    generalStatus_->hide();
    searchButton_->setText("Stop Searching");
    searchText_->setText("Searching for Node ID");
    searchText_->show();
    state_.nodeFound = false;
    state_.foundShown = false;
    state_.probeId = 0;
    state_.searching = true;
    post(WM_SEARCH_NEXT);
}

void CSetupDlg::OnSearchNext() {
    if (!state_.searching || state_.nodeFound) return;
    const int probe = ++state_.probeId;
    // Every ID the Node ID list offers is probed, 239 included.
    if (probe <= 239) {
        searchText_->setText(QString::asprintf("Searching for Node ID %d...", probe));
        NodeServiceApi::Request probeRead;
        probeRead.owner = RequestOwner::SearchProbe;
        probeRead.node = static_cast<std::uint8_t>(probe);
        probeRead.index = 0x2106;
        // The node addressed already may be busy with a read of the window's own: not a reason
        // to pass it by.
        probeRead.waitForNode = true;
        service_.send(probeRead);
        state_.requestCounter = 0;
        return;
    }
    state_.searching = false;
    searchButton_->setText("Search for Node");
    state_.linkCheckEnabled = true;
    searchText_->setBackgroundColour(0x000000);
    searchText_->setText("No Node Found");
    showGeneralStatus(QString());
}

void CSetupDlg::OnNodeFound(int node) {
    searchText_->setTextColour(0x00FF00);
    searchText_->setText(QString::asprintf("Node Found at address %d", node));
    searchButton_->setText("Clear Message >");
    state_.foundShown = true;
    state_.probeId = node;
    {
        const QSignalBlocker quiet(nodeIdList_);
        nodeIdList_->setCurrentIndex(node - 1);
    }
    OnNodeSelected(node - 1); // also when the list showed that node already
}

void CSetupDlg::OnFirstContact() {
    state_.requestCounter = 0;
    state_.initPending = true;
    postUpdateList();
}

void CSetupDlg::OnLinkRestored() {
    const std::uint32_t ticks = state_.tickCounter.fetch_add(1);
    // While Shift is held the field shows the idle mark instead.
    if (!state_.shiftHeld) counterText_->setText(QString::number(ticks));
    linkError_->hide();
    resetButton_->hide();
}

void CSetupDlg::OnLinkError(bool showTickCount) {
    linkError_->setText("Link Error Detected");
    linkError_->show();
    resetButton_->show();
    if (showTickCount) {
        counterText_->setText(QString::number(state_.tickCounter.load()));
        counterText_->show();
    }
}

void CSetupDlg::OnResetCommunication() {
    // The text stays up for the pause; the tick hides it when the pause is over.
    linkError_->setText(QString::fromStdString(toScreenText("Re-initializing\rplease wait...")));
    linkError_->show();
    state_.requestCounter = 0;
    state_.linkIdleCounter = 0;
    state_.reinitialisationPause = true;
    service_.reinitialise(state_.nodeAddress);
    ResetRoute();
    postUpdateList();
    resetButton_->hide();
}

void CSetupDlg::OnTabChanged(int position) {
    service_.setSdoCloseTimeout(0);
    state_.currentTab = position;
}

// ---- Operations for the pages ----

RequestOutcome CSetupDlg::requestAndWait(const NodeServiceApi::Request& request) {
    state_.linkCheckEnabled = false;
    const RequestOutcome outcome = service_.sendAndWait(request);
    state_.linkCheckEnabled = true;
    return outcome;
}

ObjectOutcome CSetupDlg::runSynchronous(SetupPage* owner, bool write, std::uint16_t index,
                                        std::uint8_t subindex, std::uint32_t value) {
    NodeServiceApi::Request request;
    request.owner = RequestOwner::Page;
    request.kind = write ? RequestKind::Write : RequestKind::Read;
    request.node = state_.nodeAddress;
    request.index = index;
    request.subindex = write ? 0 : subindex; // a page's write always goes to sub-index 0
    request.value = value;
    // The time-out of the start, not the short one a poll read may have left behind.
    request.sdoTimeoutMs = kPageRequestTimeoutMs;
    const ObjectOutcome outcome = requestAndWait(request).outcome;
    if (owner) owner->OnNodeData(outcome.value, !outcome.ok());
    return outcome;
}

ObjectOutcome CSetupDlg::ReadObject(SetupPage* owner, std::uint16_t index, std::uint8_t subindex) {
    return runSynchronous(owner, false, index, subindex, 0);
}

ObjectOutcome CSetupDlg::WriteObject(SetupPage* owner, std::uint16_t index, int, std::uint32_t value,
                                     std::uint8_t) {
    return runSynchronous(owner, true, index, 0, value);
}

void CSetupDlg::SendNmt(std::uint8_t command) {
    sendNmtCommand(command);
}

void CSetupDlg::MarkUnsaved() {
    setStoreReminder(true);
}

} // namespace tarvex
