#include "tarvex/chart_page.h"

#include "tarvex/control_id.h"

#include <QChartView>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using tarvex::ChartPage;

namespace {

QList<QLineSeries*> seriesOf(const ChartPage& page) {
    QList<QLineSeries*> out;
    for (QAbstractSeries* s : page.findChild<QChartView*>()->chart()->series())
        out.append(static_cast<QLineSeries*>(s));
    return out; // positions, velocities
}

QString buttonText(const ChartPage& page, int id) { return tarvex::findControl<QPushButton>(&page, id)->text(); }

} // namespace

TEST(ChartPage, PlotsEverySampleBeyondTheFirstBlock) {
    ChartPage page;
    for (int i = 0; i < 1025; ++i) page.OnNodeData(10.0 + i, 1.0, false);
    page.refreshPlot();
    const auto series = seriesOf(page);
    ASSERT_EQ(series.size(), 2);
    ASSERT_EQ(series[0]->count(), 1025);
    EXPECT_EQ(series[0]->at(1024), QPointF(1024, 1034));
    EXPECT_EQ(page.sampleCount(), 1025);
}

TEST(ChartPage, ClearRestartsTheAxisAtZero) {
    ChartPage page;
    for (int i = 0; i < 5; ++i) page.OnNodeData(i, 0, false);
    page.refreshPlot();
    tarvex::findControl<QPushButton>(&page, 1090)->click();
    EXPECT_EQ(page.sampleCount(), 0);
    EXPECT_EQ(seriesOf(page)[0]->count(), 0);
    page.OnNodeData(42.0, 0, false);
    page.refreshPlot();
    ASSERT_EQ(seriesOf(page)[0]->count(), 1);
    EXPECT_EQ(seriesOf(page)[0]->at(0), QPointF(0, 42.0));
}

TEST(ChartPage, ShowOneKeepsCollectingVelocities) {
    ChartPage page;
    EXPECT_EQ(buttonText(page, 1096), "Show Both");
    page.toggleShowBoth();
    EXPECT_EQ(buttonText(page, 1096), "Show One");
    page.toggleShowBoth();
    EXPECT_FALSE(seriesOf(page)[1]->isVisible());
    for (int i = 0; i < 3; ++i) page.OnNodeData(i, 0.5 * i, false);
    page.refreshPlot();
    tarvex::findControl<QPushButton>(&page, 1096)->click();
    const auto velocities = seriesOf(page)[1];
    EXPECT_TRUE(velocities->isVisible());
    ASSERT_EQ(velocities->count(), 3);
    EXPECT_EQ(velocities->at(2), QPointF(2, 1.0));
}

TEST(ChartPage, MarkersButtonNamesTheOtherChoice) {
    ChartPage page;
    EXPECT_EQ(buttonText(page, 1102), "Show Markers");
    page.toggleMarkers();
    EXPECT_EQ(buttonText(page, 1102), "Hide Markers");
    EXPECT_TRUE(seriesOf(page)[0]->pointsVisible());
    page.toggleMarkers();
    EXPECT_FALSE(seriesOf(page)[0]->pointsVisible());
}

TEST(ChartPage, KeepsOnlyTheNewestSamples) {
    ChartPage page;
    const int extra = 10;
    for (int i = 0; i < ChartPage::kMaxSamples + extra; ++i) page.OnNodeData(i, 0, false);
    page.refreshPlot();
    EXPECT_EQ(page.heldSampleCount(), ChartPage::kMaxSamples);
    EXPECT_EQ(page.sampleCount(), ChartPage::kMaxSamples + extra);
    const auto positions = seriesOf(page)[0];
    ASSERT_GT(positions->count(), 0);
    EXPECT_LE(positions->count(), static_cast<int>(ChartPage::kMaxPlottedPoints));
    EXPECT_EQ(positions->at(0).x(), extra) << "the oldest samples made room";
    EXPECT_EQ(positions->at(positions->count() - 1).x(), ChartPage::kMaxSamples + extra - 1);
}

TEST(ChartPage, ThinnedPlotKeepsPeaksAndZoomShowsEverySample) {
    ChartPage page;
    const int n = 20000;
    for (int i = 0; i < n; ++i) page.OnNodeData(i == 12345 ? 500.0 : 1.0, 0, false);
    page.refreshPlot();
    const auto positions = seriesOf(page)[0];
    EXPECT_LE(positions->count(), static_cast<int>(ChartPage::kMaxPlottedPoints));
    bool peakShown = false;
    for (int i = 0; i < positions->count(); ++i) peakShown |= positions->at(i) == QPointF(12345, 500.0);
    EXPECT_TRUE(peakShown) << "a single spike must survive the thinning";
    ASSERT_TRUE(page.zoomTo({12300, 0}, {12399, 600}));
    const auto zoomed = seriesOf(page)[0];
    EXPECT_GE(zoomed->count(), 100) << "inside a zoom every sample is drawn";
    EXPECT_LE(zoomed->count(), 102);
}

TEST(ChartPage, ZoomNeedsAnExtentInBothDirectionsAndRestoreUndoesIt) {
    ChartPage page;
    for (int i = 0; i < 100; ++i) page.OnNodeData(i, 0, false);
    page.refreshPlot();
    auto* axisX = static_cast<QValueAxis*>(page.findChild<QChartView*>()->chart()->axes(Qt::Horizontal).first());
    EXPECT_FALSE(page.zoomTo({10, 10}, {10.000001, 50}));
    EXPECT_TRUE(page.zoomTo({40, 60}, {20, 30}));
    EXPECT_DOUBLE_EQ(axisX->min(), 20);
    EXPECT_DOUBLE_EQ(axisX->max(), 40);
    page.OnNodeData(100, 0, false);
    page.refreshPlot();
    EXPECT_DOUBLE_EQ(axisX->max(), 40) << "new samples do not undo a zoom";
    tarvex::findControl<QPushButton>(&page, 1093)->click();
    EXPECT_DOUBLE_EQ(axisX->min(), 0);
    EXPECT_DOUBLE_EQ(axisX->max(), 100);
}

TEST(ChartPage, SamplesFromAnotherThreadArriveWhileThePlotRefreshes) {
    ChartPage page;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < 5000; ++i) page.OnNodeData(i, i, false);
        done = true;
    });
    for (int rounds = 0; rounds < 10000 && !done; ++rounds) page.refreshPlot();
    producer.join();
    page.refreshPlot();
    EXPECT_EQ(page.heldSampleCount(), 5000);
    const auto positions = seriesOf(page)[0];
    EXPECT_EQ(positions->at(positions->count() - 1), QPointF(4999, 4999));
}
