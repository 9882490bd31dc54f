// CSetupDlg: construction, start-up, shutdown, layout, keyboard filter and window timers.
#include "tarvex/setup_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdlib>

#include "platform/udp_port.h"
#include "tarvex/adapter_hint.h"
#include "tarvex/chart_page.h"
#include "tarvex/colour_controls.h"
#include "tarvex/control_id.h"
#include "tarvex/qt_prompter.h"
#include "tarvex/text_rules.h"
#include "tarvex/window_messages.h"

namespace tarvex {
namespace {

// The low byte is red, the next is green and the third is blue: 0xFF0000 gives QColor(0, 0, 255)
// and 0x0000FF gives QColor(255, 0, 0).
QColor fromColourRef(ColourRef c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QFont arial(double points) {
    QFont font("Arial");
    font.setPointSizeF(points);
    return font;
}

// A factory tab whose page has not been provided by the program.
class BlankPage : public SetupPage {
  public:
    using SetupPage::SetupPage;
    void OnNodeData(std::uint32_t, bool) override {}
};

// Keeps a list's columns at their shares of the list's width; the last column takes the rest,
// so the columns always fill the width exactly and no horizontal scroll bar appears.
class ColumnShares : public QObject {
  public:
    // Parented to the list, so it is deleted with it. Stretch is off so the header does not widen
    // the last column on its own. The minimum of 1 lets a small share keep its computed width.
    ColumnShares(QTreeWidget* list, std::vector<double> shares)
        : QObject(list), list_(list), shares_(std::move(shares)) {
        list->header()->setStretchLastSection(false);
        list->header()->setMinimumSectionSize(1);
        list->viewport()->installEventFilter(this);
    }

  protected:
    // A viewport 300 wide with shares {0.40, 0.267} gives 120, 80 (from 80.1) and 100 for the last
    // column. Returning false lets the viewport still handle the resize.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            const int width = list_->viewport()->width();
            int rest = width;
            for (std::size_t i = 0; i < shares_.size(); ++i) {
                const int share = static_cast<int>(width * shares_[i]);
                list_->setColumnWidth(static_cast<int>(i), share);
                rest -= share;
            }
            list_->setColumnWidth(static_cast<int>(shares_.size()), rest);
        }
        return false;
    }

  private:
    QTreeWidget* list_;
    std::vector<double> shares_;
};

// `shares`: the width shares of every column but the last.
QTreeWidget* makeValueList(int id, const QString& name, std::vector<double> shares) {
    // The three fixed columns mean that shares must hold two entries.
    auto* list = new QTreeWidget;
    setControlId(list, id);
    list->setAccessibleName(name);
    list->setHeaderLabels({"Name", "Data", "Units"});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    QPalette palette = list->palette();
    // 0xFF0000 through fromColourRef makes the text blue.
    palette.setColor(QPalette::Text, fromColourRef(0xFF0000));
    palette.setColor(QPalette::Base, Qt::white);
    list->setPalette(palette);
    new ColumnShares(list, std::move(shares));
    return list;
}

// Height at which `list` shows `rows` rows and its header without scrolling.
int listHeightFor(QTreeWidget* list, int rows) {
    // A throwaway row gives sizeHintForRow a row to measure. It is deleted before the list is
    // filled.
    auto* probe = new QTreeWidgetItem(list, {"Probe", "0.000", "mm"});
    const int rowHeight = list->sizeHintForRow(0);
    delete probe;
    return list->header()->sizeHint().height() + rows * rowHeight + 2 * list->frameWidth();
}

// Width in which `label` shows the widest of `texts` in its font.
int textWidth(const QWidget* widget, std::initializer_list<const char*> texts) {
    const QFontMetrics metrics(widget->font());
    int widest = 0;
    for (const char* text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(text)));
    // 12 covers the frame and padding. A label adds its margin on both sides, so margin 4 adds 8
    // more.
    int margins = 12;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) margins += 2 * label->margin();
    return widest + margins;
}

// The buddy lets the label's mnemonic focus the control. The accessible name drops colons:
// "Ethernet Adapters:" gives "Ethernet Adapters".
QLabel* labelFor(const char* caption, QWidget* control) {
    auto* label = new QLabel(caption);
    label->setBuddy(control);
    control->setAccessibleName(QString(caption).remove(':'));
    return label;
}

// A button whose caption changes keeps the width of its widest caption.
void keepWidthForCaptions(QPushButton* button, std::initializer_list<const char*> captions) {
    // Each caption is tried and measured, then the original text is restored.
    const QString own = button->text();
    int width = button->sizeHint().width();
    for (const char* caption : captions) {
        button->setText(caption);
        width = std::max(width, button->sizeHint().width());
    }
    button->setText(own);
    button->setMinimumWidth(width);
}

// A control that appears and disappears keeps its place while hidden.
void reserveSpace(QWidget* control) {
    QSizePolicy policy = control->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    control->setSizePolicy(policy);
}

// One entry per parameter list row, in the same order as kParameterUnits. Row 14 is the
// double-click entry. The leading spaces indent the names inside the list.
const char* const kParameterNames[15] = {"   Firmware Version",
                                         "   Manufacture Date",
                                         "   Serial Number",
                                         "   Electrical Stroke Length",
                                         "   Sensor Status",
                                         "   Supply Voltage",
                                         "   SE Peak Voltage",
                                         "   SE Threshold Voltage",
                                         "   Sensor Resolution",
                                         "   Measuring Direction Reversed",
                                         "   Prediction Buffer Size",
                                         "   Configuration",
                                         "   Velocity Window",
                                         "   Diagnostics",
                                         "   Save Sensor Configuration"};
const char* const kParameterUnits[15] = {"",        "", "", "mm", "",       "volts", "volts", "volts",
                                         "microns", "", "", "",   "cycles", "",      ""};

} // namespace

// The poll tick shares state_ and service_ with the window and reports back through post.
CSetupDlg::CSetupDlg(const SetupOptions& options, QWidget* parent)
    : QDialog(parent), options_(options), factoryMode_(options.factoryOption),
      profile_(options.profilePath.empty() ? PrivateProfile::defaultPath() : options.profilePath),
      pollTick_(state_, service_, [this](int message, long wParam) { post(message, wParam); }),
      log_(options.logFileName) {
    // An injected prompter is not owned; otherwise the window owns a Qt one. The prompter is
    // chosen first because the Qt inputs are built on it.
    if (options.prompter) {
        prompter_ = options.prompter;
    } else {
        ownPrompter_ = std::make_unique<QtPrompter>(this);
        prompter_ = ownPrompter_.get();
    }
    if (options.inputs) {
        inputs_ = options.inputs;
    } else {
        ownInputs_ = std::make_unique<QtSetupInputs>(*prompter_, this);
        inputs_ = ownInputs_.get();
    }
    createControls();
}

CSetupDlg::~CSetupDlg() {
    // The tick goes first: nothing it reads may be destroyed under it.
    pollTimer_.stop();
    logging_ = false;
    // Pages use the window's members to the last: they go before the members do.
    for (auto*& page : pages_) {
        delete page;
        page = nullptr;
    }
    // chart_ is pages_[1], which the loop has already deleted.
    chart_ = nullptr;
    log_.close();
}

int CSetupDlg::DoModal() {
    // The controls are filled and the timers started before exec shows the window.
    OnInitDialog();
    return exec();
}

PromptAnswer CSetupDlg::message(const std::string& text, const std::string& caption, PromptIcon icon,
                                PromptButtons buttons) {
    Prompt prompt;
    prompt.text = text;
    prompt.caption = caption;
    prompt.icon = icon;
    prompt.buttons = buttons;
    // Every prompt from the window stays above other windows.
    prompt.topmost = true;
    return prompter_->ask(prompt);
}

void CSetupDlg::createControls() {
    // Each create function sets the member pointers that the connections below use, so the layout
    // is built first.
    auto* top = new QVBoxLayout(this);
    top->addLayout(createConnectionRow());
    top->addWidget(createStatusStrip());
    auto* body = new QHBoxLayout;
    body->addLayout(createProcessPanel());
    body->addWidget(createTabs(), 1);
    top->addLayout(body, 1);
    hint_ = new AdapterHint(this);

    connect(adapterList_, qOverload<int>(&QComboBox::activated), this, &CSetupDlg::OnAdapterSelected);
    connect(nodeIdList_, qOverload<int>(&QComboBox::currentIndexChanged), this, &CSetupDlg::OnNodeSelected);
    connect(searchButton_, &QPushButton::clicked, this, &CSetupDlg::OnSearchButton);
    connect(changeAddressButton_, &QPushButton::clicked, this, &CSetupDlg::OnChangeAddress);
    connect(resetButton_, &QPushButton::clicked, this, &CSetupDlg::OnResetCommunication);
    // Hides the message together with its button.
    connect(clearErrorButton_, &QPushButton::clicked, this, [this] {
        generalStatus_->clear();
        clearErrorButton_->hide();
    });
    connect(storeApplicationButton_, &QPushButton::clicked, this, [this] { StoreEeprom(3); });
    connect(storeFactoryButton_, &QPushButton::clicked, this, [this] { StoreEeprom(4); });
    connect(processDataBox_, &QCheckBox::toggled, this, &CSetupDlg::OnProcessDataToggled);
    connect(unitsList_, qOverload<int>(&QComboBox::activated), this, &CSetupDlg::OnUnitsChanged);
    connect(multipleMagnetsBox_, &QCheckBox::toggled, this, &CSetupDlg::OnMultipleMagnetsToggled);
    connect(logBox_, &QCheckBox::toggled, this, &CSetupDlg::OnLogToggled);
    connect(processList_, &QTreeWidget::itemClicked, this, &CSetupDlg::OnProcessRowClicked);
    connect(updateListButton_, &QPushButton::clicked, this, &CSetupDlg::OnUpdateList);
    connect(autoUpdateBox_, &QCheckBox::toggled, this, &CSetupDlg::OnAutoUpdateToggled);
    connect(parameterList_, &QTreeWidget::itemDoubleClicked, this, &CSetupDlg::OnParameterDoubleClicked);
    connect(tabs_, &QTabWidget::currentChanged, this, &CSetupDlg::OnTabChanged);

    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, &CSetupDlg::OnHelp);
    // The title bar's system menu is out of reach of the toolkit: the About entry is in the
    // window's context menu instead.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addSeparator();
        QAction* about = menu.addAction("&About...");
        // The About text is shown with "About" as the caption.
        if (menu.exec(mapToGlobal(at)) == about) message("Tarvex Field Setup Software", "About");
    });
    // Filtering for the whole application lets Shift and Enter presses in any child reach
    // eventFilter.
    qApp->installEventFilter(this);
}

QLayout* CSetupDlg::createConnectionRow() {
    auto* row = new QHBoxLayout;
    adapterList_ = new QComboBox;
    setControlId(adapterList_, 1085);
    // The drop-down list is wider than the box, which reserves room for 24 characters.
    adapterList_->view()->setMinimumWidth(500);
    adapterList_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    adapterList_->setMinimumContentsLength(24);
    row->addWidget(labelFor("Ethernet Adapters:", adapterList_));
    row->addWidget(adapterList_, 1);
    row->addSpacing(16);

    nodeIdList_ = new QComboBox;
    setControlId(nodeIdList_, 1084);
    row->addWidget(labelFor("Node ID", nodeIdList_));
    row->addWidget(nodeIdList_);
    searchButton_ = new QPushButton("Search for Node");
    setControlId(searchButton_, 1053);
    // The button's caption changes with the search; its width does not, so nothing beside it moves.
    keepWidthForCaptions(searchButton_, {"Stop Searching", "Clear Message >"});
    row->addWidget(searchButton_);
    changeAddressButton_ = new QPushButton("Change Address");
    setControlId(changeAddressButton_, 1055);
    row->addWidget(changeAddressButton_);
    auto* sendPassword = new QPushButton("Send Pswd");
    setControlId(sendPassword, 1056);
    sendPassword->hide();
    row->addWidget(sendPassword);
    resetButton_ = new QPushButton("Reset Communication");
    setControlId(resetButton_, 1054);
    // Space is reserved so that showing the button later moves nothing in the row.
    reserveSpace(resetButton_);
    resetButton_->hide();
    row->addWidget(resetButton_);
    return row;
}

QWidget* CSetupDlg::createStatusStrip() {
    // Every status display has a place of its own here, kept while it is hidden: showing or hiding
    // one moves no other control.
    auto* strip = new QFrame;
    strip->setObjectName("statusStrip");
    strip->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 2, 4, 2);

    searchText_ = new CColorStatic;
    setControlId(searchText_, 1040);
    searchText_->setMargin(4);
    // The texts name node 239, the highest id in the node list.
    searchText_->setFixedWidth(
        textWidth(searchText_, {"Searching for Node ID 239...", "Node Found at address 239"}));
    row->addWidget(searchText_, 0, Qt::AlignVCenter);

    generalStatus_ = new CColorStatic;
    setControlId(generalStatus_, 1042);
    generalStatus_->setFont(arial(kStatusPoints));
    generalStatus_->installEventFilter(this); // its width decides the font that fits
    generalStatus_->setWordWrap(true);
    // Ignoring the text's width keeps a long message from widening the strip. The label takes
    // whatever space is left.
    generalStatus_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(generalStatus_, 1);

    linkError_ = new CColorStatic;
    linkError_->setText("Link Error Detected");
    setControlId(linkError_, 1039);
    linkError_->setFont(arial(kStatusPoints));
    linkError_->setFixedWidth(
        textWidth(linkError_, {"Link Error Detected", "Re-initializing", "please wait..."}));
    row->addWidget(linkError_);

    counterText_ = new CColorStatic;
    counterText_->setText("Initializing...");
    setControlId(counterText_, 1047);
    // "4294967295" is the widest unsigned 32-bit count.
    counterText_->setFixedWidth(textWidth(counterText_, {"Initializing...", "4294967295"}));
    row->addWidget(counterText_);

    clearErrorButton_ = new QPushButton("^ Clear Error Message ^");
    setControlId(clearErrorButton_, 1057);
    row->addWidget(clearErrorButton_, 0, Qt::AlignVCenter);

    for (QWidget* status : std::initializer_list<QWidget*>{searchText_, generalStatus_, linkError_,
                                                           counterText_, clearErrorButton_}) {
        reserveSpace(status);
        status->hide();
    }
    // Two lines of the status font: "Re-initializing" / "please wait..." is the tallest text.
    const int twoLines = 2 * QFontMetrics(linkError_->font()).lineSpacing();
    // The 4 is the strip's top and bottom contents margins of 2 each.
    strip->setFixedHeight(std::max(twoLines, clearErrorButton_->sizeHint().height()) + 4 +
                          2 * strip->frameWidth());

    // Never shown (the store is reached through the parameter list); they exist for their ids.
    storeApplicationButton_ = new QPushButton("Store application EEPROM", strip);
    setControlId(storeApplicationButton_, 1059);
    storeApplicationButton_->hide();
    storeFactoryButton_ = new QPushButton("Store factory EEPROM", strip);
    setControlId(storeFactoryButton_, 1058);
    storeFactoryButton_->hide();
    return strip;
}

QLayout* CSetupDlg::createProcessPanel() {
    auto* panel = new QVBoxLayout;
    auto* controls = new QGridLayout;
    processDataBox_ = new QCheckBox("Process Data");
    setControlId(processDataBox_, 1026);
    controls->addWidget(processDataBox_, 0, 0);
    auto* updateTime = new QHBoxLayout;
    // The update time starts at 100 ms.
    updateTimeEdit_ = new QLineEdit("100");
    setControlId(updateTimeEdit_, 1024);
    updateTimeEdit_->setMaximumWidth(textWidth(updateTimeEdit_, {"100000"}));
    updateTime->addWidget(labelFor("Update Time:", updateTimeEdit_));
    updateTime->addWidget(updateTimeEdit_);
    updateTime->addWidget(new QLabel("ms"));
    updateTime->addStretch();
    controls->addLayout(updateTime, 0, 1);

    unitsList_ = new QComboBox;
    setControlId(unitsList_, 1083);
    auto* units = new QHBoxLayout;
    units->addWidget(labelFor("Units", unitsList_));
    units->addWidget(unitsList_);
    units->addStretch();
    controls->addLayout(units, 1, 0);
    multipleMagnetsBox_ = new QCheckBox("Multiple Magnets");
    setControlId(multipleMagnetsBox_, 1112);
    controls->addWidget(multipleMagnetsBox_, 1, 1);
    logBox_ = new QCheckBox("Log Data To File");
    setControlId(logBox_, 1113);
    controls->addWidget(logBox_, 2, 0, 1, 2);

    // Two-sensor mode cannot be reached from the window; its controls exist hidden.
    auto* twoSensors = new QCheckBox("Two Sensors Active");
    setControlId(twoSensors, 1050);
    twoSensors->hide();
    controls->addWidget(twoSensors, 3, 0);
    auto* selectSensor = new QComboBox;
    setControlId(selectSensor, 1041);
    selectSensor->hide();
    auto* selectSensorText = labelFor("Select Sensor", selectSensor);
    setControlId(selectSensorText, 1072);
    selectSensorText->hide();
    controls->addWidget(selectSensorText, 4, 0);
    controls->addWidget(selectSensor, 4, 1);
    panel->addLayout(controls);

    valueCaption_ = new QLabel;
    setControlId(valueCaption_, 1074);
    valueCaption_->setFont(arial(17.5));
    // The caption keeps the width of its longest form.
    valueCaption_->setMinimumWidth(textWidth(valueCaption_, {"Velocity4 (mm/sec)", "Position4 (mm)"}));
    panel->addWidget(valueCaption_);
    valueDisplay_ = new CColorStatic;
    setControlId(valueDisplay_, 1073);
    valueDisplay_->setFont(arial(25.0));
    valueDisplay_->setAccessibleName("Selected value");
    valueDisplay_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    valueDisplay_->setMargin(6);
    valueDisplay_->setMinimumWidth(textWidth(valueDisplay_, {"-2147483.648"}));
    // The height is the font height plus room for the margin of 6 on each side.
    valueDisplay_->setFixedHeight(QFontMetrics(valueDisplay_->font()).height() + 16);
    panel->addWidget(valueDisplay_);

    // The process columns are 40%, 26.7% and the remaining 33.3%.
    processList_ = makeValueList(1043, "Process data", {0.40, 0.267});
    // Room for the rows of four magnets.
    processList_->setMinimumHeight(listHeightFor(processList_, 8));
    panel->addWidget(processList_, 1);
    return panel;
}

QWidget* CSetupDlg::createTabs() {
    tabs_ = new QTabWidget;
    setControlId(tabs_, 1049);
    tabs_->setAccessibleName("Pages");
    tabs_->setUsesScrollButtons(true);
    tabs_->setElideMode(Qt::ElideNone);
    auto* parametersTab = new QWidget;
    auto* parametersLayout = new QVBoxLayout(parametersTab);
    // The parameter columns are 45%, 30% and the remaining 25%. 15 rows show every parameter
    // without scrolling.
    parameterList_ = makeValueList(1044, "Parameters", {0.45, 0.30});
    parameterList_->setMinimumHeight(listHeightFor(parameterList_, 15));
    parametersLayout->addWidget(parameterList_, 1);
    auto* listButtons = new QHBoxLayout;
    updateListButton_ = new QPushButton("Update List");
    setControlId(updateListButton_, 1045);
    listButtons->addWidget(updateListButton_);
    autoUpdateBox_ = new QCheckBox("Auto update");
    setControlId(autoUpdateBox_, 1046);
    listButtons->addWidget(autoUpdateBox_);
    listButtons->addStretch();
    parametersLayout->addLayout(listButtons);
    tabs_->addTab(parametersTab, "Parameters");
    return tabs_;
}

QSize CSetupDlg::defaultSize() const {
    // The result grows to the minimum size hint, then shrinks to the screen's free area, so on a
    // small screen the clamp wins.
    QSize size = kDefaultSize.expandedTo(minimumSizeHint());
    if (const QScreen* shown = screen()) size = size.boundedTo(shown->availableGeometry().size());
    return size;
}

void CSetupDlg::setStatusColours() {
    counterText_->setTextColour(0xFF8000);
    linkError_->setTextColour(0x0000FF);
    generalStatus_->setTextColour(0xFF0000);
    searchText_->setTextColour(0x00FFFF);
    searchText_->setBackgroundColour(0x000000);
    valueDisplay_->setTextColour(kValueColour);
    valueDisplay_->setBackgroundColour(0x000000);
    // The style sheet takes #RRGGBB, not ColourRef order.
    storeFactoryButton_->setStyleSheet("color: #000000; background-color: #C0C0C0;");
}

void CSetupDlg::OnInitDialog() {
    {
        const QSignalBlocker quiet(unitsList_);
        unitsList_->addItems({"Metric", "English"});
    }
    // The factory option from the program wins. Otherwise a profile value of "1" under
    // Settings/Factory turns factory mode on.
    factoryMode_ =
        options_.factoryOption ||
        QString::fromStdString(profile_.getString("Settings", "Factory")).compare("1", Qt::CaseInsensitive) ==
            0;
    {
        // Filling the list is no user's choice: it must not write the profile.
        const QSignalBlocker quiet(nodeIdList_);
        // Node ids 1 to 239 sit at rows 0 to 238, so address 17 selects index 16.
        for (int id = 1; id <= 239; ++id)
            nodeIdList_->addItem(QString::asprintf("%d", id));
    }
    const int timeout = parseLenientInt(profile_.getString("Settings", "NodeSearchTimeout"));
    // A value that parses to zero or less falls back to 200.
    state_.nodeSearchTimeout = timeout > 0 ? timeout : 200;
    int address = parseLenientInt(profile_.getString("Settings", "NodeAddress"));
    // An address outside 1 to 239, including a missing one, becomes 1.
    if (address < 1 || address > 239) address = 1;
    {
        const QSignalBlocker quiet(nodeIdList_);
        nodeIdList_->setCurrentIndex(address - 1);
    }
    state_.nodeAddress = static_cast<std::uint8_t>(address);

    for (int row = 0; row < 15; ++row) {
        auto* item = new QTreeWidgetItem(parameterList_, {kParameterNames[row], "", kParameterUnits[row]});
        // Row 14 has no value to read and only invites a double click.
        if (row == 14) item->setText(1, "<Double Click>");
    }
    rebuildProcessList();
    createTabPages();
    enableDataControls(true);
    setStatusColours();
    linkError_->hide();

    enumerateAdapters(false);
    ResetRoute();
    // The version is shown with two decimals.
    setWindowTitle(QString::asprintf("Tarvex (%0.2f)", kProgramVersion));
    resize(defaultSize());
    startPollTimer();
    // The service loads last, once the window state it is initialised with is set.
    loadNodeService();
}

void CSetupDlg::createTabPages() {
    // Slot 1 holds the graph, slots 2 to 7 the factory pages and slots 8 to 9 the firmware pages.
    chart_ = new ChartPage;
    pages_[1] = chart_;
    showSelectedValueCaption(); // the Graph names the selected value from the start
    tabs_->addTab(chart_, "Graph");
    if (!factoryMode_) return;
    static const char* const captions[6] = {"Thresholds", "Diagnostics", "Measurment",
                                            "Trimming",   "Offsets",     "Misc"};
    for (int i = 0; i < 6; ++i) {
        // A factory page with no factory behind it becomes a blank page, so all six factory tabs
        // always appear.
        SetupPage* page =
            options_.factoryPages[i] ? options_.factoryPages[i](this, tabs_) : new BlankPage(this, tabs_);
        pages_[2 + i] = page;
        tabs_->addTab(page, captions[i]);
    }
    static const char* const firmwareCaptions[2] = {"Serial Firmware", "USB Firmware"};
    for (int i = 0; i < 2; ++i) {
        // A firmware tab appears only when its page factory is given.
        if (!options_.firmwarePages[i]) continue;
        pages_[8 + i] = options_.firmwarePages[i](this, tabs_);
        tabs_->addTab(pages_[8 + i], firmwareCaptions[i]);
    }
}

void CSetupDlg::enableDataControls(bool on) {
    // Controls are looked up by id, and ids with no control are skipped.
    for (int id : {1005, 1006, 1007, 1008, 1024, 1041, 1026})
        if (auto* control = findControl(this, id)) control->setEnabled(on);
    // Ids 3000 and 3001 are only ever enabled here, and only while process data is on. A call with
    // false leaves them as they are.
    if (on && state_.processData)
        for (int id : {3000, 3001})
            if (auto* control = findControl(this, id)) control->setEnabled(on);
}

void CSetupDlg::enableDataEntryControls(bool on) {
    for (int id : {1055, 1045, 1041, 1059, 1058, 1112, 1053, 1084})
        if (auto* control = findControl(this, id)) control->setEnabled(on);
    // Disabling the tab bar keeps the pages from being switched while entry is off.
    tabs_->tabBar()->setEnabled(on);
}

void CSetupDlg::startPollTimer() {
    // The tick runs every millisecond. If the timer cannot start, the window warns and runs
    // without polling.
    const bool started = pollTimer_.start(std::chrono::milliseconds(1), [this] { pollTick_.run(); });
    if (!started) message("Error starting MM Timer", "Error", PromptIcon::Warning);
}

void CSetupDlg::loadNodeService() {
    const auto locations =
        options_.libraryLocations.empty() ? NodeServiceApi::defaultLocations() : options_.libraryLocations;
    // The library ends the whole process when it cannot have its port: find out first, and run on
    // without it as when it is missing.
    if (!sdoPortAvailable()) return;
    // A failed load leaves initialised_ false and the window open.
    if (!service_.load(locations)) {
        message("Error loading kelvarn_dll.dll");
        return;
    }
    service_.initialise(state_.nodeAddress, this);
    initialised_ = true;
    // Timer 4 calls OnFirstContact after 500 ms, but only when there is an adapter to use.
    if (!state_.noUsableAdapter) SetTimer(4, 500);
}

bool CSetupDlg::sdoPortAvailable() {
    const char* bindAddress = std::getenv("KELVARN_BIND_ADDRESS");
    // An unset KELVARN_BIND_ADDRESS is passed as an empty string.
    const auto check = platform::checkUdpPort(bindAddress ? bindAddress : "", kSdoPort);
    if (!check.inUse) return true;
    const auto holders = platform::udpPortHolders(kSdoPort);
    std::string holderText = "another program";
    // Holders {"a", "b"} give "a, b". With no holder found, the text stays "another program".
    if (!holders.empty()) {
        holderText.clear();
        for (const auto& holder : holders)
            holderText += (holderText.empty() ? "" : ", ") + holder;
    }
    message(format("UDP port %d, which Tarvex talks to the sensor on, is in use by %s.\rClose that program "
                   "(a second Tarvex, say) and start Tarvex again.",
                   kSdoPort, holderText.c_str()),
            "", PromptIcon::Warning);
    return false;
}

bool CSetupDlg::windowTimerActive(int id) const {
    const auto it = windowTimers_.find(id);
    // An id that has never been set counts as inactive.
    return it != windowTimers_.end() && it->second->isActive();
}

void CSetupDlg::SetTimer(int id, int milliseconds) {
    // Timers are made once per id, are single-shot and are parented to the window. Setting the
    // same id again restarts it with the new delay.
    QTimer*& timer = windowTimers_[id];
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    timer->start(milliseconds);
}

void CSetupDlg::KillTimer(int id) {
    // An unknown id creates no timer.
    if (const auto it = windowTimers_.find(id); it != windowTimers_.end()) it->second->stop();
}

// Ids 1, 3, 4 and 5 have handlers. Any other id is ignored.
void CSetupDlg::OnTimer(int id) {
    switch (id) {
    case 1:
        showHint(kHintSelectAdapter);
        break;
    case 3:
        removeRowMarker();
        break;
    case 4:
        OnFirstContact();
        break;
    case 5:
        OnAddressWait();
        break;
    default:
        break;
    }
}

void CSetupDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return; // never closes the window
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return clicks the focused button only when it is the default. Otherwise the key is
        // swallowed, so no other button is pressed.
        auto* button = qobject_cast<QPushButton*>(focusWidget());
        if (button && button->isDefault()) button->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CSetupDlg::eventFilter(QObject* watched, QEvent* event) {
    // The hint follows the adapter list when the window moves or resizes, but only while it is
    // shown.
    if (watched == this && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        hint_->isVisible())
        hint_->followList();
    if (watched == generalStatus_ && event->type() == QEvent::Resize) fitGeneralStatus();
    // Shift is watched for the whole application: the tick shows diagnostics while it is held.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter on a list row does what a click does, for those who work from the keyboard: the
        // parameter list's double-click editing, the process list's choice of the large display.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && event->type() == QEvent::KeyPress &&
            (watched == parameterList_ || watched == processList_)) {
            if (watched == parameterList_)
                OnParameterDoubleClicked();
            else if (processList_->currentItem())
                OnProcessRowClicked(processList_->currentItem());
            // Returning true keeps the list from also handling the Enter key itself.
            return true;
        }
        // Auto-repeats are skipped, so holding Shift counts as one press and one release.
        if (key->key() == Qt::Key_Shift && !key->isAutoRepeat()) {
            state_.shiftHeld = event->type() == QEvent::KeyPress;
            if (!state_.shiftHeld) {
                // The diagnostic shows only while Shift is held.
                state_.idleMarkShown = false;
                counterText_->hide();
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CSetupDlg::closeEvent(QCloseEvent* event) {
    // QDialog::closeEvent calls reject, and the flag is set only around that call.
    closing_ = true;
    QDialog::closeEvent(event);
    closing_ = false;
}

void CSetupDlg::reject() {
    // Only the window's close command ends the dialog; Escape does not.
    if (closing_) QDialog::reject();
}

std::string CSetupDlg::helpDocumentPath() const {
    const std::string folder =
        options_.helpFolder.empty() ? QApplication::applicationDirPath().toStdString() : options_.helpFolder;
    return folder + "/Tarvex Software document.pdf";
}

void CSetupDlg::OnHelp() {
    const std::string path = helpDocumentPath();
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        message(path, "Unable to Find File", PromptIcon::Error);
        return;
    }
    // An injected opener replaces the desktop's default handler.
    const bool opened = options_.openDocument
                            ? options_.openDocument(path)
                            : QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    if (!opened) message("Error loading the Help File", "Error", PromptIcon::Error);
}

} // namespace tarvex
