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
#include "tarvex/setup_dlg.h"
#include "tarvex/text_rules.h"
#include "tarvex/window_messages.h"

namespace tarvex {

void CSetupDlg::post(int message, std::intptr_t wParam, std::intptr_t lParam) {
    QCoreApplication::postEvent(this, new WindowMessage(message, wParam, lParam));
}

// ---- Confirmations: any thread, under the library lock. They decide on the shared state
// ---- and hand everything that touches a widget or a page to the window thread.

void CSetupDlg::OnReadCon(std::int32_t seq, std::uint8_t node, std::uint16_t index, std::uint8_t subindex,
                          std::int32_t, std::int32_t result, const std::uint8_t* data) {
    std::int32_t value = 0;
    if (data) std::memcpy(&value, data, sizeof value);
    if (takeSynchronousOutcome(seq, result, static_cast<std::uint32_t>(value))) return;
    ConnectionState& s = state_;

    if (result != 0) {
        if (s.parameterWritePending && !s.initPending) {
            post(WM_REQUEST_RESULT, 0, result);
            if (!s.searching) post(WM_SHOW_CLEAR_ERROR);
        }
        s.answerReceived = true;
        return;
    }
    if (s.parameterWritePending) {
        s.parameterWritePending = false;
        s.requestCounter = 0;
        s.initPending = false;
        post(WM_REPAINT_LIST);
    } else if (index == 0x1000) {
        s.linkIdleCounter = 0;
        s.reinitialisationPause = false;
        s.requestCounter = 0;
        post(WM_LINK_RESTORED);
    } else if (s.searching && !s.nodeFound) {
        s.nodeFound = true;
        s.linkCheckEnabled = true;
        s.linkIdleCounter = 0;
        post(WM_REQUEST_RESULT, 2, node);
    } else {
        if (!(s.addressChangePending || s.storePending || s.parameterWritePending) || s.processData)
            s.requestCounter = 0;
        s.initPending = false;
        post(WM_POLL_VALUE, index << 8 | subindex, value);
    }
    // Last, so that the tick's next request is posted after this answer's handling.
    s.answerReceived = true;
}

void CSetupDlg::OnWriteCon(std::int32_t seq, std::uint8_t node, std::uint16_t index, std::uint8_t subindex,
                           std::int32_t datatype, std::int32_t result) {
    // A refused read arrives here too: it is that read's failure.
    if (takeSynchronousOutcome(seq, result, 0)) return;
    ConnectionState& s = state_;
    // A store or an address change is decided by its own write's confirmation alone.
    if ((s.storePending || s.addressChangePending) && seq == s.requestSequence) {
        const int code = result == 0 ? 2 : (result == -1 ? 1 : 0);
        post(WM_REQUEST_RESULT, code, result);
        if (result == 0) post(WM_STATUS_DONE);
        return;
    }
    if (result == 0) return;
    if (!s.storePending && !s.suppressNextWriteError) {
        auto* event = new WindowMessage(WM_WRITE_ERROR, seq, result);
        event->extra[0] = node;
        event->extra[1] = index;
        event->extra[2] = subindex;
        event->extra[3] = datatype;
        QCoreApplication::postEvent(this, event);
    }
    s.suppressNextWriteError = false;
}

void CSetupDlg::OnNmtCon(std::int32_t, std::uint8_t, std::int32_t) {
    post(WM_NMT_CONFIRMED);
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
        OnRequestResult(static_cast<int>(m->wParam), m->lParam);
        break;
    case WM_ADDRESS_CHANGED:
        OnAddressChanged(static_cast<int>(m->lParam));
        break;
    case WM_POLL_VALUE:
        OnPollValue(static_cast<std::uint16_t>(m->wParam >> 8), static_cast<std::uint8_t>(m->wParam & 0xFF),
                    static_cast<std::int32_t>(m->lParam));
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
    case WM_SHOW_CLEAR_ERROR:
        clearErrorButton_->show();
        break;
    case WM_REPAINT_LIST:
        parameterList_->viewport()->update();
        break;
    case WM_WRITE_ERROR:
        message(format("> plSdoWriteCon: seqNr=%d node=%d index=%X subIndex=%X type=%derrorFlag=%X\n",
                       static_cast<int>(m->wParam), m->extra[0], m->extra[1], m->extra[2], m->extra[3],
                       static_cast<unsigned>(m->lParam)));
        break;
    case WM_STATUS_DONE:
        hideGeneralStatus();
        break;
    case WM_NMT_CONFIRMED:
        generalStatus_->setText("Waiting for Reset...");
        generalStatus_->hide();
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
    hint_->setText(QString::fromUtf8(text));
    hint_->adjustSize();
    const QPoint listTop = adapterList_->mapToGlobal(QPoint(adapterList_->width() / 2, 0));
    hint_->move(listTop.x() - hint_->width() / 2, listTop.y() - 50 - hint_->height());
    hint_->show();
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
    generalStatus_->show();
}

void CSetupDlg::hideGeneralStatus() {
    generalStatus_->clear();
    generalStatus_->hide();
}

// ---- Node selection, search, first contact, link supervision ----

void CSetupDlg::OnNodeSelected(int position) {
    if (position < 0) return;
    state_.nodeAddress = static_cast<std::uint8_t>(position + 1);
    profile_.writeString("Settings", "NodeAddress", format("%d", position + 1));
    if (!state_.addressChangePending) {
        markedRow_ = 0;
        QMetaObject::invokeMethod(updateListButton_, "click", Qt::QueuedConnection);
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
        service_.read(&state_.lastSequenceNumber, static_cast<std::uint8_t>(probe), 0x2106, 0);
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
    QMetaObject::invokeMethod(updateListButton_, "click", Qt::QueuedConnection);
}

void CSetupDlg::OnLinkRestored() {
    counterText_->setText(QString::number(state_.tickCounter.fetch_add(1)));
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
    QMetaObject::invokeMethod(updateListButton_, "click", Qt::QueuedConnection);
    resetButton_->hide();
}

void CSetupDlg::OnTabChanged(int position) {
    service_.setSdoCloseTimeout(0);
    state_.currentTab = position;
}

// ---- Operations for the pages ----

bool CSetupDlg::takeSynchronousOutcome(std::int32_t seq, std::int32_t result, std::uint32_t value) {
    if (!synchronous_.waiting || seq != synchronous_.sequence) return false;
    synchronous_.outcome = ObjectOutcome::fromResult(result, value);
    synchronous_.answered = true;
    return true;
}

ObjectOutcome CSetupDlg::runSynchronous(SetupPage* owner, bool write, std::uint16_t index,
                                        std::uint8_t subindex, std::uint32_t value) {
    if (write && index == 0x2112) state_.suppressNextWriteError = true;
    synchronous_.answered = false;
    synchronous_.sequence = 0;
    synchronous_.waiting = true;
    state_.linkCheckEnabled = false;
    const std::int32_t raw = static_cast<std::int32_t>(value);
    const std::int32_t start =
        write ? service_.writeAndWait(&synchronous_.sequence, state_.nodeAddress, index, 0,
                                      NodeServiceApi::kDatatypeU32, &raw)
              : service_.readAndWait(&synchronous_.sequence, state_.nodeAddress, index, subindex);
    synchronous_.waiting = false;
    state_.linkCheckEnabled = true;
    state_.lastSequenceNumber = synchronous_.sequence.load();
    // A request the library did not take has no confirmation to wait for; one it took but ended
    // without confirming (the connection closed under it) got no answer.
    const ObjectOutcome outcome = start != 1              ? ObjectOutcome::refused(start)
                                  : synchronous_.answered ? synchronous_.outcome
                                                          : ObjectOutcome::noAnswer();
    if (write && index == 0x2112) state_.suppressNextWriteError = false;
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
    service_.sendNmt(&state_.lastSequenceNumber, state_.nodeAddress, 1, command);
}

void CSetupDlg::MarkUnsaved() {
    setStoreReminder(true);
}

} // namespace tarvex
