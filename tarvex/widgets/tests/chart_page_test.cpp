/*
 * Checks ChartPage through its public calls and its child widgets: samples given to OnNodeData
 * become points in the chart only after refreshPlot. The x axis is seconds since the first
 * sample's arrival time. Other tests cover how many samples are kept and plotted, the buttons
 * found by control id, zooming by call and by mouse drag, and samples arriving from another
 * thread. The helpers reach into the page's QChartView, so they depend on the page having exactly
 * one chart view.
 */
#include "tarvex/chart_page.h"

#include "tarvex/control_id.h"

#include <QChartView>
#include <QLineSeries>
#include <QPushButton>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using tarvex::ChartPage;

namespace {

// The cast assumes every series in the chart is a QLineSeries.
QList<QLineSeries*> seriesOf(const ChartPage& page) {
    QList<QLineSeries*> out;
    for (QAbstractSeries* s : page.findChild<QChartView*>()->chart()->series())
        out.append(static_cast<QLineSeries*>(s));
    return out; // values, velocities
}

QValueAxis* axis(const ChartPage& page, Qt::Orientation orientation) {
    // Takes the first axis of that orientation; the tests expect one per direction.
    return static_cast<QValueAxis*>(page.findChild<QChartView*>()->chart()->axes(orientation).first());
}

QString buttonText(const ChartPage& page, int id) {
    return tarvex::findControl<QPushButton>(&page, id)->text();
}

// Set once at static initialisation, so every test measures arrival times from the same instant.
const ChartPage::Clock::time_point kStart = ChartPage::Clock::now();

// Arrival `seconds` after the test's start.
ChartPage::Clock::time_point at(double seconds) {
    // The cast turns fractional seconds into clock ticks, e.g. at(0.25) is a quarter second after
    // kStart.
    return kStart +
           std::chrono::duration_cast<ChartPage::Clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

// The arrivals 5.0, 5.25, 6.5 and 6.6 must plot at x = 0, 0.25, 1.5 and 1.6, with y = 50, 52.5, 65
// and 66.
TEST(ChartPage, TimeAxisIsSecondsSinceTheFirstSamplesArrival) {
    ChartPage page;
    page.setCaptions("Velocity1 (mm/sec)", "Velocity1 (mm/sec)");
    // Answers arrive irregularly; the plot follows their arrival, not their count.
    const double arrivals[] = {5.0, 5.25, 6.5, 6.6};
    for (double seconds : arrivals)
        page.OnNodeData(seconds * 10, 0, false, at(seconds));
    page.refreshPlot();
    const auto values = seriesOf(page)[0];
    ASSERT_EQ(values->count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(values->at(i).x(), arrivals[i] - 5.0, 1e-9) << i;
        EXPECT_DOUBLE_EQ(values->at(i).y(), arrivals[i] * 10) << i;
    }
    EXPECT_EQ(axis(page, Qt::Horizontal)->titleText(), "Time (s)");
    EXPECT_EQ(axis(page, Qt::Vertical)->titleText(), "Velocity1 (mm/sec)");
    // The axis range must cover the plotted span 0 to 1.6.
    EXPECT_LE(axis(page, Qt::Horizontal)->min(), 0.0);
    EXPECT_GE(axis(page, Qt::Horizontal)->max(), 1.6);
}

// 1025 samples, one past 1024, must all be plotted and counted.
TEST(ChartPage, PlotsEverySampleBeyondTheFirstBlock) {
    ChartPage page;
    for (int i = 0; i < 1025; ++i)
        page.OnNodeData(10.0 + i, 1.0, false, at(i * 0.1));
    page.refreshPlot();
    const auto series = seriesOf(page);
    ASSERT_EQ(series.size(), 2);
    ASSERT_EQ(series[0]->count(), 1025);
    // Sample 1024 arrives at 1024 × 0.1 = 102.4 s with value 10 + 1024 = 1034.
    EXPECT_NEAR(series[0]->at(1024).x(), 102.4, 1e-9);
    EXPECT_EQ(series[0]->at(1024).y(), 1034);
    EXPECT_EQ(page.sampleCount(), 1025);
}

// Clicking the button with id 1090 empties the page, and the next sample becomes the new zero of
// the time axis.
TEST(ChartPage, ClearRestartsTheTimeAxisAtZero) {
    ChartPage page;
    for (int i = 0; i < 5; ++i)
        page.OnNodeData(i, 0, false, at(i));
    page.refreshPlot();
    tarvex::findControl<QPushButton>(&page, 1090)->click();
    EXPECT_EQ(page.sampleCount(), 0);
    EXPECT_EQ(seriesOf(page)[0]->count(), 0);
    page.OnNodeData(42.0, 0, false, at(30));
    page.refreshPlot();
    ASSERT_EQ(seriesOf(page)[0]->count(), 1);
    // Arriving at 30 s, the first sample after the clear still plots at x = 0.
    EXPECT_EQ(seriesOf(page)[0]->at(0), QPointF(0, 42.0));
}

// The velocity series (index 1) is hidden by default, but samples keep their second OnNodeData
// argument while it is hidden.
TEST(ChartPage, ShowOneKeepsCollectingVelocities) {
    ChartPage page;
    EXPECT_EQ(buttonText(page, 1096), "Show Both");
    // The button names the state it switches to, and a second toggle restores both the label and
    // the hidden series.
    page.toggleShowBoth();
    EXPECT_EQ(buttonText(page, 1096), "Show One");
    page.toggleShowBoth();
    EXPECT_FALSE(seriesOf(page)[1]->isVisible());
    for (int i = 0; i < 3; ++i)
        page.OnNodeData(i, 0.5 * i, false, at(i));
    page.refreshPlot();
    tarvex::findControl<QPushButton>(&page, 1096)->click();
    const auto velocities = seriesOf(page)[1];
    EXPECT_TRUE(velocities->isVisible());
    ASSERT_EQ(velocities->count(), 3);
    // The third sample, at 2 s, carries 0.5 × 2 = 1.0 as its velocity.
    EXPECT_EQ(velocities->at(2), QPointF(2, 1.0));
}

// The label names what a click will do, so it reads the opposite of the current marker state.
TEST(ChartPage, MarkersButtonNamesTheOtherChoice) {
    ChartPage page;
    EXPECT_EQ(buttonText(page, 1102), "Show Markers");
    page.toggleMarkers();
    EXPECT_EQ(buttonText(page, 1102), "Hide Markers");
    EXPECT_TRUE(seriesOf(page)[0]->pointsVisible());
    page.toggleMarkers();
    EXPECT_FALSE(seriesOf(page)[0]->pointsVisible());
}

// Pushes kMaxSamples + 10 samples, one per second; the count of all samples grows, but the held
// samples stop at the cap.
TEST(ChartPage, KeepsOnlyTheNewestSamples) {
    ChartPage page;
    const int extra = 10;
    for (int i = 0; i < ChartPage::kMaxSamples + extra; ++i)
        page.OnNodeData(i, 0, false, at(i));
    page.refreshPlot();
    EXPECT_EQ(page.heldSampleCount(), ChartPage::kMaxSamples);
    EXPECT_EQ(page.sampleCount(), ChartPage::kMaxSamples + extra);
    const auto positions = seriesOf(page)[0];
    ASSERT_GT(positions->count(), 0);
    EXPECT_LE(positions->count(), static_cast<int>(ChartPage::kMaxPlottedPoints));
    // The ten oldest samples were dropped, but the time origin stays at the very first arrival, so
    // the oldest kept point lies at x = 10.
    EXPECT_NEAR(positions->at(0).x(), extra, 1e-6) << "the oldest samples made room";
    EXPECT_NEAR(positions->at(positions->count() - 1).x(), ChartPage::kMaxSamples + extra - 1, 1e-6);
}

// A shown 800 × 600 page gives a real plot width, which limits the number of plotted points.
TEST(ChartPage, PlottedPointsFollowThePlotsWidth) {
    ChartPage page;
    page.resize(800, 600);
    page.show();
    QApplication::processEvents();
    // Alternating +1 and −1 makes every pixel column hold both a minimum and a maximum to keep.
    for (int i = 0; i < 20000; ++i)
        page.OnNodeData(i % 2 ? 1.0 : -1.0, 0, false, at(i));
    page.refreshPlot();
    const QRectF plot = page.findChild<QChartView*>()->chart()->plotArea();
    ASSERT_GT(plot.width(), 200.0);
    const int count = seriesOf(page)[0]->count();
    EXPECT_LE(count, 2 * static_cast<int>(plot.width())) << "two points per pixel column at most";
    EXPECT_GE(count, static_cast<int>(plot.width())) << "every column still drawn";
}

// A single 500 among 20000 ones must survive thinning, and a zoom over 100 seconds must plot its
// samples unthinned.
TEST(ChartPage, ThinnedPlotKeepsPeaksAndZoomShowsEverySample) {
    ChartPage page;
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        page.OnNodeData(i == 12345 ? 500.0 : 1.0, 0, false, at(i));
    page.refreshPlot();
    const auto positions = seriesOf(page)[0];
    EXPECT_LE(positions->count(), static_cast<int>(ChartPage::kMaxPlottedPoints));
    bool peakShown = false;
    for (int i = 0; i < positions->count(); ++i)
        peakShown |= std::abs(positions->at(i).x() - 12345) < 1e-6 && positions->at(i).y() == 500.0;
    EXPECT_TRUE(peakShown) << "a single spike must survive the thinning";
    // Samples at 12300 through 12399 lie in the zoom, so 100 points are expected, with room for
    // two more.
    ASSERT_TRUE(page.zoomTo({12300, 0}, {12399, 600}));
    const auto zoomed = seriesOf(page)[0];
    EXPECT_GE(zoomed->count(), 100) << "inside a zoom every sample is drawn";
    EXPECT_LE(zoomed->count(), 102);
}

// A zoom whose width is only 0.000001 is refused; corners given in reverse order are accepted and
// sorted into min 20 and max 40.
TEST(ChartPage, ZoomNeedsAnExtentInBothDirectionsAndRestoreUndoesIt) {
    ChartPage page;
    for (int i = 0; i < 100; ++i)
        page.OnNodeData(i, 0, false, at(i));
    page.refreshPlot();
    auto* axisX = axis(page, Qt::Horizontal);
    EXPECT_FALSE(page.zoomTo({10, 10}, {10.000001, 50}));
    EXPECT_TRUE(page.zoomTo({40, 60}, {20, 30}));
    EXPECT_DOUBLE_EQ(axisX->min(), 20);
    EXPECT_DOUBLE_EQ(axisX->max(), 40);
    page.OnNodeData(100, 0, false, at(100));
    page.refreshPlot();
    EXPECT_DOUBLE_EQ(axisX->max(), 40) << "new samples do not undo a zoom";
    // The button with id 1093 restores the full range 0 to 100 that the samples span, including
    // the one added during the zoom.
    tarvex::findControl<QPushButton>(&page, 1093)->click();
    EXPECT_DOUBLE_EQ(axisX->min(), 0);
    EXPECT_DOUBLE_EQ(axisX->max(), 100);
}

// Drives a real mouse drag over the plot's viewport and checks the "zoomBand" child widget during
// and after the drag.
TEST(ChartPage, DraggingInThePlotShowsTheRedHatchedBandAndZooms) {
    ChartPage page;
    page.resize(700, 450);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    for (int i = 0; i <= 100; ++i)
        page.OnNodeData(i, 0, false, at(i));
    page.refreshPlot();
    auto* view = page.findChild<QChartView*>();
    auto* band = view->viewport()->findChild<QWidget*>("zoomBand");
    ASSERT_NE(band, nullptr);
    const QRect plot = view->mapFromScene(view->chart()->plotArea()).boundingRect();
    const QPoint from = plot.center() - QPoint(80, 50);
    const QPoint to = plot.center() + QPoint(80, 50);

    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    // A move of (2, 1) stays under the drag threshold, so no band may show yet.
    QTest::mouseMove(view->viewport(), from + QPoint(2, 1));
    EXPECT_FALSE(band->isVisible()) << "a band appears only after 5 pixels";
    QTest::mouseMove(view->viewport(), to);
    ASSERT_TRUE(band->isVisible());
    // The band covers exactly the rectangle between press and current position.
    EXPECT_EQ(band->geometry(), QRect(from, to).normalized());
    const QImage look = band->grab().toImage();
    // Row 1 of the grabbed band must be red in some pixels but not in all of them: more than an
    // eighth of its width and less than the whole.
    EXPECT_EQ(look.pixelColor(0, 0), QColor(Qt::red)) << "the hatch starts at the corner";
    int red = 0;
    for (int x = 0; x < look.width(); ++x)
        red += look.pixelColor(x, 1) == QColor(Qt::red);
    EXPECT_GT(red, look.width() / 8) << "the frame is hatched red";
    EXPECT_LT(red, look.width()) << "hatched, not solid";

    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    EXPECT_FALSE(band->isVisible());
    auto* axisX = axis(page, Qt::Horizontal);
    // The drag spans 160 pixels around the plot's centre, so the new range lies well inside 0 to
    // 100.
    EXPECT_GT(axisX->min(), 1);
    EXPECT_LT(axisX->max(), 99);
    EXPECT_LT(axisX->min(), axisX->max());
}

// The producer thread calls OnNodeData while the test thread keeps calling refreshPlot; at most
// 10000 refreshes run before the producer finishes.
TEST(ChartPage, SamplesFromAnotherThreadArriveWhileThePlotRefreshes) {
    ChartPage page;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < 5000; ++i)
            page.OnNodeData(i, i, false, at(i));
        done = true;
    });
    for (int rounds = 0; rounds < 10000 && !done; ++rounds)
        page.refreshPlot();
    producer.join();
    // A last refresh after join makes sure the final samples are plotted before the check.
    page.refreshPlot();
    EXPECT_EQ(page.heldSampleCount(), 5000);
    const auto positions = seriesOf(page)[0];
    EXPECT_NEAR(positions->at(positions->count() - 1).x(), 4999, 1e-6);
    EXPECT_EQ(positions->at(positions->count() - 1).y(), 4999);
}
