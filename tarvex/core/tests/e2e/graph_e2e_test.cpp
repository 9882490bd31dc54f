// The Graph against the simulated sensor: what it plots, against what, and that the tabs can be
// changed while process data runs.
#include <QChartView>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QValueAxis>

#include "tarvex/chart_page.h"
#include "window_fixture.h"

using namespace tarvex_test;

namespace {

QLineSeries* plotted(tarvex::ChartPage* page) {
    page->refreshPlot();
    return static_cast<QLineSeries*>(page->findChild<QChartView*>()->chart()->series().first());
}

} // namespace

TEST_F(WindowTest, GraphPlotsOnePointPerRoundOfReadsAgainstSecondsAndTheTabsStayUsable) {
    TARVEX_RUN_IN_OWN_NETWORK(5);
    profile_->writeString("Settings", "NodeAddress", "5");
    startSensor(5);
    openWindow();
    ASSERT_TRUE(waitForParameterList());
    auto* tabs = control<QTabWidget>(1049);
    control<QLineEdit>(1024)->setText("20");
    control<QCheckBox>(1026)->setChecked(true);
    ASSERT_TRUE(tabs->tabBar()->isEnabled()) << "the Graph can be chosen while process data runs";

    // The plotted row is the one chosen in the process-data list.
    auto* process = control<QTreeWidget>(1043);
    emit process->itemClicked(process->topLevelItem(1), 0);
    tabs->setCurrentIndex(1);
    tarvex::ChartPage* chart = dlg_->chartPage();
    auto* axisY =
        static_cast<QValueAxis*>(chart->findChild<QChartView*>()->chart()->axes(Qt::Vertical).first());
    EXPECT_EQ(axisY->titleText().toStdString(), "Velocity1 (mm/sec)");

    QElapsedTimer clock;
    clock.start();
    const auto readsBefore = sim_.counters(0).reads;
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart->sampleCount() >= 25; }, 10000)) << chart->sampleCount();
    // One magnet: a round is a position and a velocity read, and gives one point. The reads go on
    // while the window handles the answers before them: it may be a few behind, and catches up.
    const auto reads = sim_.counters(0).reads - readsBefore;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return chart->sampleCount() >= static_cast<int>(reads / 2) - 2; }, 3000))
        << chart->sampleCount() << " points for " << reads << " reads";
    const int samples = chart->sampleCount();
    const double elapsed = clock.elapsed() / 1000.0;
    EXPECT_LE(samples, static_cast<int>((sim_.counters(0).reads - readsBefore) / 2) + 1) << reads << " reads";

    QLineSeries* series = plotted(chart);
    ASSERT_GE(series->count(), 25);
    EXPECT_EQ(series->at(0).x(), 0.0);
    const double last = series->at(series->count() - 1).x();
    EXPECT_GT(last, 0.0);
    EXPECT_LE(last, elapsed + 0.1) << "seconds since the first point, not the point's number";
    for (int i = 1; i < series->count(); ++i)
        ASSERT_GT(series->at(i).x(), series->at(i - 1).x()) << i;

    // Away to the parameters and back: the cycle runs on, and the Graph collects again.
    tabs->setCurrentIndex(0);
    const auto readsAway = sim_.counters(0).reads;
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim_.counters(0).reads > readsAway + 10; }, 5000));
    EXPECT_TRUE(dlg_->state().processData);
    const int collected = chart->sampleCount();
    tabs->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart->sampleCount() > collected + 5; }, 5000));
    control<QCheckBox>(1026)->setChecked(false);
    EXPECT_TRUE(tabs->tabBar()->isEnabled());
}
