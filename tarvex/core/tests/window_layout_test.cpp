// The window as a technician sees it at its default size on a 1280x800 screen: everything in
// view, a graph worth looking at, labels whole, and nothing that jumps under the mouse.
// No library is loaded and no adapter is chosen, so nothing is sent anywhere.
#include <QAccessible>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QValueAxis>
#include <gtest/gtest.h>
#include <map>

#include "scripted_prompts.h"
#include "tarvex/chart_page.h"
#include "tarvex/control_id.h"
#include "tarvex/setup_dlg.h"

using namespace tarvex;
using tarvex_test::ScriptedInputs;
using tarvex_test::ScriptedPrompter;

namespace {

// Formats a rectangle as "WxH at X,Y", so a failed comparison of two places prints readable
// geometry.
std::string text(const QRect& r) {
    return QString::asprintf("%dx%d at %d,%d", r.width(), r.height(), r.x(), r.y()).toStdString();
}

// A fresh temporary folder holds each test's profile. The library path points into that folder at
// a file that does not exist. Metric units are written before the dialog is built, so the captions
// read mm/sec. The dialog is initialised, shown and waited for before any test runs.
class WindowLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        SetupOptions options;
        options.profilePath = folder_.filePath("Tarvex.ini").toStdString();
        options.prompter = &prompter_;
        options.inputs = &inputs_;
        options.libraryLocations = {folder_.filePath("none/libkelvarn_dll.so").toStdString()};
        PrivateProfile(options.profilePath).writeString("Settings", "MeasurementDisplayUnits", "Metric");
        dlg_ = std::make_unique<CSetupDlg>(options);
        dlg_->OnInitDialog();
        dlg_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.get()));
    }

    // A missing id records a test failure and returns nullptr to the caller.
    template <class T = QWidget> T* control(int id) const {
        T* found = findControl<T>(dlg_.get(), id);
        EXPECT_NE(found, nullptr) << "no control " << id;
        return found;
    }

    // Where every visible control is, in the window's coordinates.
    std::map<QWidget*, QRect> placesOfVisibleControls() const {
        // Pending events run first, so layout changes from the last step are applied before any
        // position is read.
        QApplication::processEvents();
        std::map<QWidget*, QRect> places;
        // Includes nested widgets, not only direct children. Hidden ones are left out, so a
        // control shown by a change is absent from an earlier map.
        for (QWidget* widget : dlg_->findChildren<QWidget*>())
            if (widget->isVisible())
                places[widget] = QRect(widget->mapTo(dlg_.get(), QPoint(0, 0)), widget->size());
        return places;
    }

    // Feeds the Graph with samples whose labels are long: large values over an hour.
    void fillGraph() {
        const auto start = ChartPage::Clock::now();
        // 3601 samples one second apart rise from -12345.678 by 6.858 each to 12343.122, so both
        // axes carry wide labels.
        for (int i = 0; i <= 3600; ++i)
            dlg_->chartPage()->OnNodeData(-12345.678 + 6.858 * i, 0, false, start + std::chrono::seconds(i));
        dlg_->chartPage()->refreshPlot();
        QApplication::processEvents();
    }

    QChart* chart() const { return dlg_->chartPage()->findChild<QChartView*>()->chart(); }

    // Texts of the chart that the chart had to shorten ("Posit...").
    std::vector<QString> elidedChartTexts() const {
        QApplication::processEvents();
        std::vector<QString> elided;
        for (QGraphicsItem* item : chart()->scene()->items())
            if (auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item))
                if (text->isVisible() && text->toPlainText().contains("..."))
                    elided.push_back(text->toPlainText());
        return elided;
    }

    // Declared before `dlg_`, so it is destroyed after it: the dialog is gone before its profile
    // folder is removed.
    QTemporaryDir folder_;
    ScriptedPrompter prompter_;
    ScriptedInputs inputs_;
    std::unique_ptr<CSetupDlg> dlg_;
};

} // namespace

TEST_F(WindowLayoutTest, OpensAtASizeThatFitsA1280x800ScreenWithEveryControlInside) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(screen.size(), QSize(1280, 800)) << "the test's screen";
    // Compared as text, so a mismatch prints both sizes.
    EXPECT_EQ(text(dlg_->rect()), text(QRect(QPoint(0, 0), CSetupDlg::kDefaultSize)));
    // Room for a title bar, a frame and a desktop panel.
    EXPECT_LE(dlg_->width() + 2 * 8, screen.width());
    // Leaves 16 pixels of width and 88 of height for the frame, title bar and panel.
    EXPECT_LE(dlg_->height() + 40 + 8 + 40, screen.height());
    EXPECT_LE(dlg_->minimumSizeHint().width(), dlg_->width());
    EXPECT_LE(dlg_->minimumSizeHint().height(), dlg_->height());
    const QRect window = dlg_->rect();
    // Every visible control must lie wholly inside the window and have a non-empty size.
    for (const auto& [widget, place] : placesOfVisibleControls()) {
        EXPECT_TRUE(window.contains(place)) << widget->objectName().toStdString();
        EXPECT_FALSE(place.isEmpty()) << widget->objectName().toStdString();
    }
}

TEST_F(WindowLayoutTest, ListsShowAllTheirRowsWithoutAHorizontalScrollBar) {
    auto* parameters = control<QTreeWidget>(1044);
    // Fifteen parameter rows; row 14 is the last, and it must be in view with neither scroll bar
    // shown.
    ASSERT_EQ(parameters->topLevelItemCount(), 15);
    QApplication::processEvents();
    const QRect lastRow = parameters->visualItemRect(parameters->topLevelItem(14));
    EXPECT_TRUE(parameters->viewport()->rect().contains(lastRow)) << "the 15th row is out of view";
    EXPECT_FALSE(parameters->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(parameters->verticalScrollBar()->isVisible());

    control<QCheckBox>(1112)->setChecked(true); // four magnets: eight rows
    auto* process = control<QTreeWidget>(1043);
    ASSERT_EQ(process->topLevelItemCount(), 8);
    QApplication::processEvents();
    EXPECT_TRUE(process->viewport()->rect().contains(process->visualItemRect(process->topLevelItem(7))));
    EXPECT_FALSE(process->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(process->verticalScrollBar()->isVisible());
}

// Tab 1 is the Graph. Emitting itemClicked on process row 7 chooses which value the Graph plots,
// as a mouse click would.
TEST_F(WindowLayoutTest, TheGraphsPlotFillsHalfItsPageAndNoLabelIsCut) {
    control<QTabWidget>(1049)->setCurrentIndex(1);
    // The longest caption the value display can name.
    control<QCheckBox>(1112)->setChecked(true);
    auto* process = control<QTreeWidget>(1043);
    emit process->itemClicked(process->topLevelItem(7), 0);
    fillGraph();
    // Takes the first vertical axis as a QValueAxis.
    auto* axisY = static_cast<QValueAxis*>(chart()->axes(Qt::Vertical).first());
    EXPECT_EQ(axisY->titleText().toStdString(), "Velocity4 (mm/sec)");
    const double pageHeight = dlg_->chartPage()->height();
    EXPECT_GE(chart()->plotArea().height(), pageHeight / 2) << "page " << pageHeight;
    // The streamed message is only evaluated when the expectation fails, so `front` is read only
    // on a non-empty list.
    EXPECT_TRUE(elidedChartTexts().empty()) << elidedChartTexts().front().toStdString();

    // The status displays do not take the graph's room.
    for (int id : {1040, 1042, 1039, 1047, 1057})
        control(id)->show();
    control<QLabel>(1042)->setText("Searching for ethernet adapter...");
    EXPECT_GE(chart()->plotArea().height(), pageHeight / 2);
    EXPECT_TRUE(elidedChartTexts().empty()) << elidedChartTexts().front().toStdString();
}

// The changes are applied one after another and add up. Each is compared with the places after the
// previous change. A control visible only after a change has no earlier place and is skipped.
TEST_F(WindowLayoutTest, NoControlMovesWhenAStatusDisplayShowsHidesOrChangesItsText) {
    auto* searchButton = control<QPushButton>(1053);
    auto* linkError = control<QLabel>(1039);
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"search text",
         [&] {
             control<QLabel>(1040)->setText("Searching for Node ID 239...");
             control(1040)->show();
         }},
        {"no node found", [&] { control<QLabel>(1040)->setText("No Node Found"); }},
        {"general status",
         [&] {
             control<QLabel>(1042)->setText("Searching for ethernet adapter...");
             control(1042)->show();
         }},
        {"general status empty", [&] { control<QLabel>(1042)->clear(); }},
        {"link error", [&] { linkError->show(); }},
        {"re-initializing", [&] { linkError->setText("Re-initializing\nplease wait..."); }},
        {"counter",
         [&] {
             control<QLabel>(1047)->setText("4294967295");
             control(1047)->show();
         }},
        {"clear error button", [&] { control(1057)->show(); }},
        {"reset button", [&] { control(1054)->show(); }},
        {"stop searching", [&] { searchButton->setText("Stop Searching"); }},
        {"clear message", [&] { searchButton->setText("Clear Message >"); }},
        {"all hidden again",
         [&] {
             for (int id : {1040, 1042, 1039, 1047, 1057, 1054})
                 control(id)->hide();
         }},
    };
    auto before = placesOfVisibleControls();
    for (const auto& change : changes) {
        change.change();
        const auto after = placesOfVisibleControls();
        for (const auto& [widget, place] : after) {
            const auto old = before.find(widget);
            if (old == before.end()) continue;
            EXPECT_EQ(text(old->second), text(place))
                << widget->objectName().toStdString() << " moved on " << change.what;
        }
        // The places after this change become the baseline for the next one.
        before = after;
    }
}

TEST_F(WindowLayoutTest, ExtraRoomGoesToTheListsAndTheGraph) {
    auto* parameters = control<QTreeWidget>(1044);
    auto* process = control<QTreeWidget>(1043);
    auto* processData = control(1026);
    const QSize list = parameters->size();
    const QSize processList = process->size();
    const QPoint processDataAt = processData->mapTo(dlg_.get(), QPoint(0, 0));
    // Growing the window by 100 each way must go entirely to the parameter list's width and
    // height, and to the process list's height. The process-data control must stay where it was.
    dlg_->resize(dlg_->size() + QSize(100, 100));
    QApplication::processEvents();
    EXPECT_EQ(parameters->width(), list.width() + 100);
    EXPECT_EQ(parameters->height(), list.height() + 100);
    EXPECT_EQ(process->height(), processList.height() + 100);
    EXPECT_EQ(processData->mapTo(dlg_.get(), QPoint(0, 0)), processDataAt);
    control<QTabWidget>(1049)->setCurrentIndex(1);
    QApplication::processEvents();
    const double plot = chart()->plotArea().height();
    // Extra height on the Graph page goes to the plot, within two pixels.
    dlg_->resize(dlg_->size() + QSize(0, 100));
    QApplication::processEvents();
    EXPECT_NEAR(chart()->plotArea().height(), plot + 100, 2);
}

TEST_F(WindowLayoutTest, EveryControlHasANameAndTheListsAnswerTheEnterKey) {
    // Each tab is visited because controls on the hidden tab are not visible. Ending on tab 0
    // leaves the main page current for the key checks below.
    for (int tab : {1, 0}) {
        control<QTabWidget>(1049)->setCurrentIndex(tab);
        for (QWidget* widget : dlg_->findChildren<QWidget*>()) {
            // Only visible widgets that can take focus need an accessible name.
            if (!widget->isVisible() || widget->focusPolicy() == Qt::NoFocus) continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
                << widget->metaObject()->className() << " " << widget->objectName().toStdString() << " in "
                << widget->parentWidget()->metaObject()->className();
        }
    }

    auto* parameters = control<QTreeWidget>(1044);
    parameters->setFocus();
    // Row 12 is the Velocity Window parameter. Return asks for its new value through the text
    // input, and the rfind at position 0 checks the prompt prefix.
    parameters->setCurrentItem(parameters->topLevelItem(12));
    QTest::keyClick(parameters, Qt::Key_Return);
    ASSERT_EQ(inputs_.asked.size(), 1u);
    EXPECT_EQ(inputs_.asked[0].rfind("text:Velocity Window=", 0), 0u) << inputs_.asked[0];

    auto* process = control<QTreeWidget>(1043);
    process->setCurrentItem(process->topLevelItem(1));
    // Enter on process row 1 puts that row's caption into the large value display.
    QTest::keyClick(process, Qt::Key_Enter);
    EXPECT_EQ(control<QLabel>(1074)->text(), "Velocity1 (mm/sec)");
}
