/*
 * QuentaMainWindow is the program's frame: a list of four pages, a stacked area showing the chosen
 * SensorPage, a read button and an LED status bar. Menu commands pass through menuCommand, which
 * refuses exchange-starting commands while busy; posted UM_COMMAND messages go straight to
 * onCommand. The window's own requests (identify and sensor actions) are tracked through
 * ownRequest_ and requestKind_. Link replies arrive as custom events and are routed either to the
 * window's own handling or to the page that awaits them. While busy, the wait cursor shows and an
 * application-wide event filter swallows user input to this window.
 */
#include "frame/quenta_main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>

#include "backup/backup_restore_dialog.h"
#include "frame/about_dialog.h"
#include "frame/bitmaps.h"
#include "frame/led_status_bar.h"
#include "frame/select_port_dialog.h"
#include "main_area_layout.h"
#include "outside/base_menu.h"
#include "outside/file_prompt.h"
#include "outside/language_manager.h"
#include "outside/message_prompt.h"
#include "pages/com_log_page.h"
#include "pages/factory_params_page.h"
#include "pages/output_setup_page.h"
#include "pages/sensor_info_page.h"

namespace quenta {
namespace {

// One row of the page list: the string number of its title and the bitmap name of its icon.
struct PageEntry {
    int title;
    const char* icon;
};
// Entry i describes page i: list rows, pages_ and the stacked widget are all filled in this order,
// so row i and showPage(i) always match.
const PageEntry kPageEntries[QuentaMainWindow::PageCount] = {{110, "BMP_QUENTA_INFO"},
                                                             {168, "BMP_QUENTA_WRENCH"},
                                                             {188, "BMP_QUENTA_INFO"},
                                                             {214, "BMP_QUENTA_WRENCH"}};

// Each language command stands for one bit: FirstLanguage gives 1, the next gives 2, the one after
// gives 4. These are the codes compared with the current language and tested against the
// available-language mask.
int languageOfCommand(int command) {
    return 1 << (command - QuentaMainWindow::FirstLanguage);
}

// Commands that start an exchange with the sensor or a dialog that does: refused while busy.
bool startsExchange(int command) {
    switch (command) {
    case QuentaMainWindow::SelectPort:
    case QuentaMainWindow::Identify:
    case QuentaMainWindow::ReadPage:
    case QuentaMainWindow::BackupParameters:
    case QuentaMainWindow::RestoreParameters:
    case QuentaMainWindow::ActionE:
    case QuentaMainWindow::ActionQ:
        return true;
    default:
        return false;
    }
}

// The event types the busy filter treats as user input: mouse buttons, keys, the wheel, context
// menus and shortcuts.
bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
        return true;
    default:
        return false;
    }
}

} // namespace

QuentaMainWindow::QuentaMainWindow(SensorLink& link, QWidget* parent) : QMainWindow(parent), link_(link) {
    // The link posts its replies to poster_ as UM_LINK_REPLY, and they come back through
    // customEvent.
    link_.setNotifyTarget(&poster_, UM_LINK_REPLY);
    setWindowIcon(programIcon());
    buildMenu();

    statusBar_ = new LedStatusBar;
    setStatusBar(statusBar_);
    statusBar_->setPort(link_.portNumber());

    pageList_ = new QListWidget;
    outside::BaseDialog::setControlId(pageList_, kPageListId);
    pageList_->setViewMode(QListView::ListMode);
    pageList_->setIconSize(QSize(16, 16));
    pageList_->setSelectionMode(QAbstractItemView::SingleSelection);
    pageList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Items get only their icons here; their texts are set by translate.
    for (const PageEntry& entry : kPageEntries)
        pageList_->addItem(new QListWidgetItem(QIcon(bitmap(entry.icon)), QString()));

    readButton_ = new QPushButton;
    outside::BaseDialog::setControlId(readButton_, kReadButtonId);
    readButton_->setFont(QFont("Arial", 18));

    pageArea_ = new QStackedWidget;
    // The pages are created in kPageEntries order, and each gets this window and the link before
    // it joins the stack.
    pages_ = {new SensorInfoPage, new OutputSetupPage, new ComLogPage, new FactoryParamsPage};
    for (SensorPage* page : pages_) {
        page->makeDialog(this, &link_);
        pageArea_->addWidget(page);
    }

    auto* central = new QWidget;
    new MainAreaLayout(pageList_, pageArea_, readButton_, statusBar_, central);
    setCentralWidget(central);

    // By the selection, which the user changes (click or arrow keys); the list's own focus
    // handling moves only its current item.
    connect(pageList_, &QListWidget::itemSelectionChanged, this, [this] {
        // With no selection the row is -1 and nothing happens; selecting the page that is already
        // visible does not read it again.
        const auto selected = pageList_->selectedItems();
        const int row = selected.isEmpty() ? -1 : pageList_->row(selected.front());
        if (row >= 0 && row != visiblePage_) showPage(row);
    });
    connect(readButton_, &QPushButton::clicked, this, [this] { menuCommand(ReadPage); });
    // Installed on the whole application so that input to any child widget of this window passes
    // through eventFilter.
    qApp->installEventFilter(this);

    translate();
    resize(1120, 760);
    // Posted rather than called, so identification starts from the event loop once construction
    // has returned.
    postWindowMessage(this, UM_COMMAND, Identify);
}

QuentaMainWindow::~QuentaMainWindow() {
    qApp->removeEventFilter(this);
    // Unhooked so the link posts no more replies to this window's poster_.
    link_.setNotifyTarget(nullptr, 0);
    // Override cursors stack, so the one pushed by setBusy(true) is popped if the window dies
    // while busy.
    if (busy_) QApplication::restoreOverrideCursor();
}

void QuentaMainWindow::buildMenu() {
    menu_ = new outside::BaseMenu(menuBar(), this);
    outside::BaseMenu* communication = menu_->addPopup(108);
    communication->addItem(SelectPort, 107);
    communication->addSeparator();
    communication->addItem(Identify, 109);
    menu_->addPopup(194)->addItem(ReadPage, 193);
    outside::BaseMenu* languages = menu_->addPopup(209);
    // Language items take string numbers from 204 upward, in command order.
    for (int command = FirstLanguage; command <= LastLanguage; ++command)
        languages->addItem(command, 204 + (command - FirstLanguage));
    outside::BaseMenu* sensor = menu_->addPopup(200);
    sensor->addItem(BackupParameters, 195);
    sensor->addItem(RestoreParameters, 196);
    sensor->addSeparator();
    sensor->addItem(ActionE, 197);
    sensor->addItem(ActionQ, 198);
    outside::BaseMenu* help = menu_->addPopup(203);
    help->addItem(Help, 201);
    help->addSeparator();
    help->addItem(About, 202);
    menu_->addItem(Exit, 106);
    connect(menu_, &outside::BaseMenu::commandTriggered, this, &QuentaMainWindow::menuCommand);
    // updateMenu runs before each popup opens, so checks and enabled states follow the current
    // language and sensor.
    connect(menu_, &outside::BaseMenu::popupAboutToShow, this, &QuentaMainWindow::updateMenu);
}

void QuentaMainWindow::updateMenu(outside::BaseMenu*) {
    auto& languages = outside::LanguageManager::instance();
    for (int command = FirstLanguage; command <= LastLanguage; ++command) {
        const int code = languageOfCommand(command);
        // Only the current language is checked; items for languages missing from the available
        // mask are disabled.
        menu_->checkItem(command, code == languages.getCurrentLanguage());
        menu_->enableItem(command, (languages.getAvailLanguages() & code) != 0);
    }
    // Actions E and Q are withheld only when the link reports SsiType 1; an unknown type still
    // offers them.
    const bool actionsOffered = link_.ssiType() != 1;
    for (int command :
         {SelectPort, Identify, ReadPage, BackupParameters, RestoreParameters, Help, About, Exit})
        menu_->enableItem(command, true);
    menu_->enableItem(ActionE, actionsOffered);
    menu_->enableItem(ActionQ, actionsOffered);
}

// ---- Commands ----

void QuentaMainWindow::menuCommand(int command) {
    // Like the mouse, the menu's keyboard shortcuts start nothing while an exchange runs.
    if (busy_ && startsExchange(command)) return;
    onCommand(command);
}

// Posted UM_COMMAND messages reach this method directly rather than through menuCommand, so they
// are not refused while busy.
void QuentaMainWindow::onCommand(int command) {
    switch (command) {
    case SelectPort:
        selectPort();
        break;
    case Identify:
        identify();
        break;
    case ReadPage:
        // Reads the visible page again; before any page has been shown, nothing happens.
        if (visiblePage_ >= 0) page(visiblePage_)->getCurrentValues();
        break;
    case BackupParameters:
    case RestoreParameters:
        backupOrRestore(command);
        break;
    case ActionE:
        sensorAction(SensorActionE, 'E');
        break;
    case ActionQ:
        sensorAction(SensorActionQ, 'Q');
        break;
    case Help:
        showHelp();
        break;
    case About: {
        AboutDialog about(this);
        about.exec();
        break;
    }
    case Exit:
        close();
        break;
    default:
        // Values outside the named commands are language items when they fall in range; any other
        // value is ignored.
        if (command >= FirstLanguage && command <= LastLanguage) switchLanguage(languageOfCommand(command));
        break;
    }
}

// The window stays busy until the reply comes. requestKind_ tells onLinkReply that the reply
// numbered ownRequest_ is an identification.
void QuentaMainWindow::identify() {
    setBusy(true);
    requestKind_ = Identification;
    setStatusText(116);
    ownRequest_ = link_.requestIdentify();
}

void QuentaMainWindow::sensorAction(RequestKind kind, char code) {
    setBusy(true);
    requestKind_ = kind;
    // An action is a set with the action's code and empty data; busy stays on after the reply
    // until the pause in onLinkReply ends.
    ownRequest_ = link_.requestSet(code, "");
}

void QuentaMainWindow::selectPort() {
    SelectPortDialog dialog(link_.portNumber(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    const int port = dialog.port();
    // Port 0 or the port already open changes nothing.
    if (port == 0 || port == link_.portNumber()) return;
    link_.close();
    // The old port is already closed at this point, so a port that cannot be opened closes the
    // window.
    if (!link_.open(port)) {
        close();
        return;
    }
    statusBar_->setPort(port);
    // Another port may lead to another sensor: identify it, which reads page 0 when it answers.
    identify();
}

void QuentaMainWindow::backupOrRestore(int command) {
    // An unknown sensor type is refused before any file is asked for.
    if (link_.ssiType() == SensorLink::kUnknownSsiType) {
        outside::showMessage(localText(244).toStdString());
        return;
    }
    const bool backup = command == BackupParameters;
    outside::FileRequest request;
    request.access = backup ? outside::FileAccess::Save : outside::FileAccess::Open;
    request.filter = localText(212).toStdString();
    request.defaultSuffix = "dat";
    const auto path = outside::filePrompt().choose(request);
    // A cancelled file prompt ends the command here.
    if (!path) return;

    bool restored = false;
    {
        // Scoped so the dialog is destroyed before identify starts a new exchange.
        BackupRestoreDialog dialog(&link_,
                                   backup ? BackupRestoreDialog::Backup : BackupRestoreDialog::Restore, *path,
                                   this, &poster_);
        // If the file cannot be opened, nothing is exchanged and no identification follows.
        if (!dialog.openFile()) return;
        // Only an accepted restore leads to identifying again; a backup leaves the sensor as it
        // was.
        restored = dialog.exec() == QDialog::Accepted && !backup;
    }
    if (restored) identify();
}

void QuentaMainWindow::showHelp() {
    auto& languages = outside::LanguageManager::instance();
    int error = 0;
    const int language = languages.getCurrentLanguage();
    // A nonzero result is reported with text 239, giving the language, the result and the error.
    const int result = languages.displayHelpFile(language, error);
    if (result != 0)
        outside::showMessage(
            localText(239, {std::to_string(language), std::to_string(result), std::to_string(error)})
                .toStdString());
}

void QuentaMainWindow::switchLanguage(int code) {
    // A language that fails to load leaves every text as it was.
    if (outside::LanguageManager::instance().loadLanguage(code) != 1) return;
    translate();
}

// Sets every visible text from the current language; this runs at construction and after each
// language switch.
void QuentaMainWindow::translate() {
    setWindowTitle(localText(119));
    menu_->translate();
    for (int i = 0; i < PageCount; ++i)
        pageList_->item(i)->setText(localText(kPageEntries[i].title));
    pageList_->setAccessibleName(localText(194));
    readButton_->setText(localText(166));
    statusBar_->translate();
    for (SensorPage* page : pages_)
        page->translate();
}

// ---- Pages ----

void QuentaMainWindow::showPage(int index) {
    // Indexes outside the page range are ignored.
    if (index < 0 || index >= PageCount) return;
    if (visiblePage_ >= 0) {
        // The page being left hands back its edited values before it is hidden and the next page
        // reads.
        page(visiblePage_)->setNewValues();
        page(visiblePage_)->hide();
    }
    visiblePage_ = index;
    pageArea_->setCurrentIndex(index);
    page(index)->show();
    page(index)->getCurrentValues();
    // Signals are blocked so that moving the row does not fire itemSelectionChanged and call
    // showPage again.
    const QSignalBlocker quiet(pageList_);
    pageList_->setCurrentRow(index);
}

// ---- Messages ----

void QuentaMainWindow::customEvent(QEvent* event) {
    // Link replies are recognised by their event type and cast to LinkReplyEvent before any
    // WindowMessage handling.
    if (event->type() == eventTypeOf(UM_LINK_REPLY)) {
        onLinkReply(static_cast<LinkReplyEvent*>(event)->outcome);
        return;
    }
    auto* message = dynamic_cast<WindowMessage*>(event);
    // Custom events that are not WindowMessages are ignored.
    if (!message) return;
    if (event->type() == eventTypeOf(UM_BUSY))
        setBusy(message->wParam != 0);
    else if (event->type() == eventTypeOf(UM_STATUS_TEXT))
        statusBar_->setStatusText(message->text);
    else if (event->type() == eventTypeOf(UM_STATUS_LED))
        statusBar_->setLed(int(message->wParam));
    else if (event->type() == eventTypeOf(UM_COMMAND))
        onCommand(int(message->wParam));
}

void QuentaMainWindow::onLinkReply(const LinkOutcome& outcome) {
    // When ownRequest_ is 0 the window awaits nothing, so every reply, and any reply whose number
    // does not match, belongs to the pages.
    if (ownRequest_ == 0 || outcome.request != ownRequest_) {
        // A page's request: only the page that waits for it takes it.
        for (SensorPage* page : pages_)
            if (page->awaits(outcome.request)) page->onReply(outcome);
        return;
    }
    // Cleared first, so a second reply with the same number goes to the pages.
    ownRequest_ = 0;
    if (requestKind_ == Identification) {
        setBusy(false);
        requestKind_ = PageRequest;
        // A result of 1 gives text 117, and the info page is shown and read; any other result
        // gives text 118. The LED takes the result value in both cases.
        setStatusText(outcome.result == 1 ? 117 : 118);
        statusBar_->setLed(outcome.result);
        if (outcome.result == 1) showPage(InfoPage);
        return;
    }
    // A sensor action: give the sensor time, then find out what it is now.
    requestKind_ = PageRequest;
    // Busy stays on through kActionPauseMs, and only then is an identification posted.
    QTimer::singleShot(kActionPauseMs, this, [this] {
        setBusy(false);
        postWindowMessage(this, UM_COMMAND, Identify);
    });
}

void QuentaMainWindow::setStatusText(int stringNumber, const std::vector<std::string>& arguments) {
    statusBar_->setStatusText({stringNumber, arguments});
}

void QuentaMainWindow::setBusy(bool on) {
    // Repeated calls with the same state do nothing, which keeps each cursor push paired with one
    // restore.
    if (on == busy_) return;
    busy_ = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool QuentaMainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The busy state holds the user's input to this window (not to dialogs over it), as a
    // captured mouse would, so that no second exchange starts while one runs.
    if (busy_ && isUserInput(event->type())) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Receivers that are not widgets, and widgets in other top-level windows, pass on.
        if (widget && widget->window() == this) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void QuentaMainWindow::closeEvent(QCloseEvent* event) {
    // A close may be handled more than once; the link is unhooked and RTS is set only the first
    // time.
    if (!closing_) {
        closing_ = true;
        link_.setNotifyTarget(nullptr, 0);
        link_.setRts(true);
    }
    QMainWindow::closeEvent(event);
}

} // namespace quenta
