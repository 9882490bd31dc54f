/*
 * Samples arrive from any thread into a fixed-size ring guarded by a mutex, and a 50 ms timer on
 * the window thread turns them into two line series. OnNodeData writes the ring and raises
 * samplesChanged_. refreshPlot consumes that flag and copies a thinned selection of samples while
 * it holds the lock. It then hands them to the series and rescales the axes unless the user has
 * zoomed. markChanged, restore and zoomTo raise the flag so the plot is rebuilt without new data.
 * Mouse events on the chart's viewport are filtered to show coordinates, drag a hatched band and
 * zoom to it.
 */
#include "tarvex/chart_page.h"

#include "tarvex/control_id.h"

#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace tarvex {
namespace {

// Control ids of the page.
enum : int {
    kClearId = 1090,
    kMaxFieldId = 1091,
    kMinFieldId = 1092,
    kRestoreId = 1093,
    kMinField2Id = 1094,
    kMaxField2Id = 1095,
    kShowBothId = 1096,
    kXLabelId = 1097,
    kXFieldId = 1098,
    kYLabelId = 1099,
    kYFieldId = 1100,
    kMarkersId = 1102,
    kHintId = 1103,
};

const QColor kPositionColour(0x00, 0xFF, 0x7F); // 0x7FFF00 as 0x00BBGGRR
const QColor kVelocityColour(0xFF, 0x69, 0xB4); // 0xB469FF as 0x00BBGGRR
const QColor kZoomBandColour(0xFF, 0x00, 0x00); // 0x0000FF as 0x00BBGGRR
// Any zoom rectangle narrower or lower than this, in data units, is refused; a click without a
// drag gives zero extent.
constexpr double kMinimumZoomExtent = 0.00001;
// A press that moves fewer pixels than this, counted as horizontal plus vertical distance, shows
// no band.
constexpr int kDragThresholdPixels = 5;

// Three decimals, e.g. 2.5 becomes "2.500".
QString coordinateText(double value) {
    return QString::asprintf("%0.3f", value);
}

// The rubber band of a zoom: a frame painted with a red diagonal-cross hatch.
class ZoomBand : public QWidget {
  public:
    static constexpr int kFrameWidth = 4;

    explicit ZoomBand(QWidget* parent) : QWidget(parent) {
        setObjectName("zoomBand");
        // The band lies over the viewport, so without this attribute it would take the mouse moves
        // and the release that the drag needs.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QBrush hatch(kZoomBandColour, Qt::DiagCrossPattern);
        // The frame is at most half the band's width or height, so opposite strips never overlap;
        // a band 6 px tall gets 3 px strips.
        const int w = std::min({kFrameWidth, width() / 2, height() / 2});
        painter.fillRect(QRect(0, 0, width(), w), hatch);
        painter.fillRect(QRect(0, height() - w, width(), w), hatch);
        // The side strips run only between the top and bottom strips, so the corners are not
        // painted twice.
        painter.fillRect(QRect(0, w, w, height() - 2 * w), hatch);
        painter.fillRect(QRect(width() - w, w, w, height() - 2 * w), hatch);
    }
};

} // namespace

ChartPage::ChartPage(QWidget* parent) : QWidget(parent) {
    // The ring has a fixed capacity of kMaxSamples, and the modulo arithmetic in OnNodeData and
    // refreshPlot depends on its size never being zero.
    ring_.resize(kMaxSamples);
    buildControls();
    refreshTimer_ = new QTimer(this);
    connect(refreshTimer_, &QTimer::timeout, this, &ChartPage::refreshPlot);
    refreshTimer_->start(kRefreshIntervalMs);
}

ChartPage::~ChartPage() = default;

void ChartPage::buildControls() {
    QFont chartFont("Arial");
    chartFont.setPointSize(8);

    chart_ = new QChart();
    chart_->setFont(chartFont);
    positions_ = new QLineSeries(chart_);
    velocities_ = new QLineSeries(chart_);
    chart_->addSeries(positions_);
    chart_->addSeries(velocities_);
    axisX_ = new QValueAxis(chart_);
    axisY_ = new QValueAxis(chart_);
    axisX_->setTitleText(tr("Time (s)"));
    axisY_->setTitleText(tr("Position"));
    axisX_->setLabelFormat("%g");
    axisY_->setLabelFormat("%g");
    axisX_->setTitleFont(chartFont);
    axisY_->setTitleFont(chartFont);
    axisX_->setLabelsFont(chartFont);
    axisY_->setLabelsFont(chartFont);
    axisX_->setRange(0, 1);
    axisY_->setRange(0, 1);
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    for (QLineSeries* series : {positions_, velocities_}) {
        series->attachAxis(axisX_);
        series->attachAxis(axisY_);
    }
    applySeriesStyle();

    // A plot of another width thins the samples anew.
    connect(chart_, &QChart::plotAreaChanged, this, [this] { markChanged(); });
    view_ = new QChartView(chart_, this);
    view_->setAccessibleName(tr("Graph"));
    view_->viewport()->setAccessibleName(tr("Graph"));
    view_->setRenderHint(QPainter::Antialiasing, false);
    view_->setMouseTracking(true);
    view_->viewport()->setMouseTracking(true);
    // This filter is what routes the viewport's mouse events to eventFilter.
    view_->viewport()->installEventFilter(this);
    // The band is a child of the viewport, so its geometry uses the same coordinates as the mouse
    // positions in eventFilter.
    zoomBand_ = new ZoomBand(view_->viewport());

    auto makeButton = [this](const char* text, int id) {
        auto* button = new QPushButton(tr(text), this);
        setControlId(button, id);
        return button;
    };
    clearButton_ = makeButton("Clear", kClearId);
    restoreButton_ = makeButton("Restore", kRestoreId);
    showBothButton_ = makeButton("Show Both", kShowBothId);
    markersButton_ = makeButton("Show Markers", kMarkersId);
    connect(clearButton_, &QPushButton::clicked, this, &ChartPage::clear);
    connect(restoreButton_, &QPushButton::clicked, this, &ChartPage::restore);
    connect(showBothButton_, &QPushButton::clicked, this, &ChartPage::toggleShowBoth);
    connect(markersButton_, &QPushButton::clicked, this, &ChartPage::toggleMarkers);

    auto makeField = [this](int id, bool visible) {
        auto* field = new QLineEdit(this);
        field->setReadOnly(true);
        field->setVisible(visible);
        setControlId(field, id);
        return field;
    };
    // These read-only fields stay hidden; they exist only so that their control ids can be found.
    for (int hiddenId : {kMaxFieldId, kMinFieldId, kMinField2Id, kMaxField2Id})
        makeField(hiddenId, false);
    xField_ = makeField(kXFieldId, true);
    yField_ = makeField(kYFieldId, true);
    auto* xLabel = new QLabel("X", this);
    auto* yLabel = new QLabel("Y", this);
    setControlId(xLabel, kXLabelId);
    setControlId(yLabel, kYLabelId);
    hint_ = new QLabel(tr("Click and drag the mouse to select a region to zoom"), this);
    setControlId(hint_, kHintId);
    auto* limitNote = new QLabel(tr("The graph keeps the newest %1 samples.").arg(kMaxSamples), this);
    limitNote->setObjectName("sampleLimitNote");

    xLabel->setBuddy(xField_);
    yLabel->setBuddy(yField_);
    xField_->setAccessibleName("X");
    yField_->setAccessibleName("Y");
    // The width fits the widest expected coordinate text plus a small margin.
    const int coordinateWidth = QFontMetrics(xField_->font()).horizontalAdvance("-0000000.000") + 12;
    xField_->setFixedWidth(coordinateWidth);
    yField_->setFixedWidth(coordinateWidth);

    auto* controls = new QHBoxLayout();
    for (QWidget* w : {clearButton_, restoreButton_, showBothButton_, markersButton_})
        controls->addWidget(w);
    controls->addStretch();
    for (QWidget* w : std::initializer_list<QWidget*>{xLabel, xField_, yLabel, yField_})
        controls->addWidget(w);
    auto* notes = new QHBoxLayout();
    notes->addWidget(hint_);
    notes->addStretch();
    notes->addWidget(limitNote);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->addWidget(view_, 1);
    layout->addLayout(controls);
    layout->addLayout(notes);
}

void ChartPage::applySeriesStyle() {
    QPen positionPen(kPositionColour);
    positionPen.setWidth(2);
    positions_->setPen(positionPen);
    QPen velocityPen(kVelocityColour);
    velocityPen.setWidth(2);
    velocities_->setPen(velocityPen);
    positions_->setPointsVisible(markers_);
    velocities_->setPointsVisible(markers_);
    velocities_->setVisible(twoSets_);
    // With two curves on one axis, the legend tells which is which.
    chart_->legend()->setVisible(twoSets_);
}

// The error flag is ignored, so a sample marked as an error is stored like any other.
void ChartPage::OnNodeData(double value, double velocity, bool /*error*/, Clock::time_point arrival) {
    std::lock_guard<std::mutex> lock(samplesMutex_);
    // The first arrival since construction or clear() becomes time 0; every later sample is timed
    // from it.
    if (!firstArrival_) firstArrival_ = arrival;
    const double seconds = std::chrono::duration<double>(arrival - *firstArrival_).count();
    // Writes after the newest sample. When the ring is full (start 0, size 100000), the slot is 0,
    // so the oldest sample is overwritten and the start then moves to 1.
    const std::size_t slot = (ringStart_ + ringSize_) % ring_.size();
    ring_[slot] = Sample{seconds, value, velocity};
    if (ringSize_ < ring_.size())
        ++ringSize_;
    else
        ringStart_ = (ringStart_ + 1) % ring_.size(); // full: the oldest sample makes room
    ++sampleCount_;
    samplesChanged_ = true;
}

int ChartPage::sampleCount() const {
    std::lock_guard<std::mutex> lock(samplesMutex_);
    // Counts above the largest 32-bit int are reported as that maximum.
    return static_cast<int>(std::min<long long>(sampleCount_, INT32_MAX));
}

int ChartPage::heldSampleCount() const {
    std::lock_guard<std::mutex> lock(samplesMutex_);
    return static_cast<int>(ringSize_);
}

void ChartPage::setCaptions(const QString& value, const QString& velocity) {
    axisY_->setTitleText(value);
    positions_->setName(value);
    velocities_->setName(velocity);
}

void ChartPage::refreshPlot() {
    QList<QPointF> positions;
    QList<QPointF> velocities;
    double low = 0, high = 0, firstX = 0, lastX = 0;
    {
        std::lock_guard<std::mutex> lock(samplesMutex_);
        // The flag is consumed under the lock, so a sample appended after this point raises it
        // again for the next tick.
        if (!samplesChanged_) return;
        samplesChanged_ = false;
        // An empty ring leaves the series as they are.
        if (ringSize_ == 0) return;
        const std::size_t capacity = ring_.size();
        // Index i counts from the oldest sample. Since ringStart_ + i is below twice the capacity,
        // a single subtraction replaces a modulo.
        auto at = [this, capacity](std::size_t i) -> const Sample& {
            const std::size_t slot = ringStart_ + i;
            return ring_[slot < capacity ? slot : slot - capacity];
        };

        // The samples inside the visible x range (all of them unless zoomed); x grows with the index.
        std::size_t begin = 0, end = ringSize_;
        // While zoomed, the axis ranges are the user's, and only the samples inside them are
        // thinned and drawn.
        if (zoomed_) {
            const double minX = axisX_->min(), maxX = axisX_->max();
            while (begin < end && at(begin).seconds < minX)
                ++begin;
            while (end > begin && at(end - 1).seconds > maxX)
                --end;
            if (begin > 0) --begin; // one neighbour each side keeps the line running to the edges
            if (end < ringSize_) ++end;
        }
        // The overall first and last times are used only when not zoomed, to set the x axis.
        firstX = at(0).seconds;
        lastX = at(ringSize_ - 1).seconds;
        low = high = at(0).position;

        // A line cannot show more than the plot has pixel columns: beyond two points per column
        // every bucket of samples is drawn by its lowest and highest value, which keeps the shape
        // and the peaks, and the chart does not trace thousands of points that fall on one pixel.
        const std::size_t count = end - begin;
        // The plot area's width in pixels; it is below 1 until the chart is laid out.
        const double columns = chart_->plotArea().width(); // none before the chart is laid out
        // For example, 500 columns give a limit of 1000 points, 150 columns give 300, raised to
        // 400, and 3000 columns give 6000, cut to 4000.
        const std::size_t limit =
            columns >= 1.0 ? std::clamp(2 * static_cast<std::size_t>(columns), kMinPlottedPoints, kMaxPlottedPoints)
                           : kMaxPlottedPoints;
        // With 100000 samples and a limit of 1000, there are 500 buckets of 200 samples each, and
        // each bucket yields at most two points.
        const std::size_t buckets = count <= limit ? count : limit / 2;
        positions.reserve(static_cast<qsizetype>(std::min(count, limit)));
        velocities.reserve(positions.capacity());
        // The bucket's lowest and highest samples are appended in time order so the line never
        // runs backwards; if both are the same sample, only one point is appended. Only curves
        // passed as inRange widen the y range.
        auto emitBucket = [&](std::size_t from, std::size_t to, double Sample::*value, QList<QPointF>& out,
                              bool inRange) {
            std::size_t lowest = from, highest = from;
            for (std::size_t i = from; i < to; ++i) {
                const double v = at(i).*value;
                if (v < at(lowest).*value) lowest = i;
                if (v > at(highest).*value) highest = i;
            }
            const std::size_t first = std::min(lowest, highest), second = std::max(lowest, highest);
            out.append(QPointF(at(first).seconds, at(first).*value));
            if (second != first) out.append(QPointF(at(second).seconds, at(second).*value));
            if (inRange) {
                low = std::min(low, at(lowest).*value);
                high = std::max(high, at(highest).*value);
            }
        };
        for (std::size_t b = 0; b < buckets; ++b) {
            // Integer division spreads the remainder over the buckets; 1001 samples in 500 buckets
            // give one bucket of three and the rest of two.
            const std::size_t from = begin + count * b / buckets;
            const std::size_t to = begin + count * (b + 1) / buckets;
            emitBucket(from, to, &Sample::position, positions, true);
            // Velocities widen the y range only while both curves are shown.
            emitBucket(from, to, &Sample::velocity, velocities, twoSets_);
        }
    }
    // Velocities are collected while only positions are shown, so that "Show Both" shows them at once.
    positions_->replace(positions);
    velocities_->replace(velocities);
    // A zoomed view keeps the ranges the user chose.
    if (zoomed_) return;
    // Adds 5% of the span on each side: data from 10 to 30 gets an axis from 9 to 31. Flat data
    // gets a margin of 1 instead.
    const double margin = high > low ? (high - low) * 0.05 : 1.0;
    // A single sample, or samples that all share one time, would give an empty x range, so the
    // axis then spans one second.
    axisX_->setRange(firstX, lastX > firstX ? lastX : firstX + 1);
    axisY_->setRange(low - margin, high + margin);
    // Round tick values read at a glance and keep the labels short.
    axisX_->applyNiceNumbers();
    axisY_->applyNiceNumbers();
}

// This forces the next refreshPlot to rebuild the series even when no sample has arrived.
void ChartPage::markChanged() {
    std::lock_guard<std::mutex> lock(samplesMutex_);
    samplesChanged_ = true;
}

void ChartPage::clear() {
    {
        std::lock_guard<std::mutex> lock(samplesMutex_);
        ringStart_ = 0;
        ringSize_ = 0;
        sampleCount_ = 0;
        firstArrival_.reset();
        // The flag is cleared because the series are emptied directly below; the old ring contents
        // stay in memory but fall outside ringSize_.
        samplesChanged_ = false;
    }
    positions_->clear();
    velocities_->clear();
    // Resets the axes to their initial 0-to-1 range.
    zoomed_ = false;
    axisX_->setRange(0, 1);
    axisY_->setRange(0, 1);
}

void ChartPage::restore() {
    zoomed_ = false;
    // Without raising the flag, refreshPlot would return at once and the axes would stay at the
    // zoomed range.
    markChanged();
    refreshPlot();
}

void ChartPage::toggleShowBoth() {
    twoSets_ = !twoSets_;
    showBothButton_->setText(twoSets_ ? tr("Show One") : tr("Show Both"));
    applySeriesStyle();
    // Unzooms and rebuilds the plot, so the y range now includes or leaves out the velocities.
    restore();
}

void ChartPage::toggleMarkers() {
    markers_ = !markers_;
    markersButton_->setText(markers_ ? tr("Hide Markers") : tr("Show Markers"));
    // Markers change only the drawing of the existing points, so no rebuild is needed.
    applySeriesStyle();
}

bool ChartPage::zoomTo(QPointF from, QPointF to) {
    if (std::fabs(to.x() - from.x()) <= kMinimumZoomExtent ||
        std::fabs(to.y() - from.y()) <= kMinimumZoomExtent)
        return false;
    // The two corners may be given in any order; min and max sort them.
    axisX_->setRange(std::min(from.x(), to.x()), std::max(from.x(), to.x()));
    axisY_->setRange(std::min(from.y(), to.y()), std::max(from.y(), to.y()));
    zoomed_ = true;
    markChanged(); // the visible range gets the detail that the whole range had to thin out
    refreshPlot();
    return true;
}

QPointF ChartPage::toData(QPoint viewPosition) const {
    // Maps through the scene using the axes of the position series, to which both series are
    // attached.
    return chart_->mapToValue(view_->mapToScene(viewPosition), positions_);
}

bool ChartPage::inPlotArea(QPoint viewPosition) const {
    return chart_->plotArea().contains(view_->mapToScene(viewPosition));
}

void ChartPage::showCoordinates(QPointF data) {
    xField_->setText(coordinateText(data.x()));
    yField_->setText(coordinateText(data.y()));
}

bool ChartPage::eventFilter(QObject* watched, QEvent* event) {
    // Only the viewport's events are handled here; events of other watched objects go to the base
    // class.
    if (watched != view_->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        showCoordinates(toData(at));
        // While the page itself has focus, the mouse moving over the graph passes focus to the
        // chart view.
        if (hasFocus()) view_->setFocus();
        if (dragging_) {
            const QRect band = QRect(dragStart_, at).normalized();
            const bool movedEnough = (at - dragStart_).manhattanLength() >= kDragThresholdPixels;
            zoomBand_->setGeometry(band);
            // The band shows only after the minimum drag distance, and is hidden whenever it would
            // reach past the viewport's left or top edge.
            zoomBand_->setVisible(movedEnough && band.left() >= 0 && band.top() >= 0);
        }
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        // A drag starts only with the left button and inside the plot area, where positions map to
        // data.
        if (mouse->button() == Qt::LeftButton && inPlotArea(at)) {
            dragging_ = true;
            dragStart_ = at;
            dragStartData_ = toData(at);
        }
        // Returning true keeps the chart view from handling these mouse events itself.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (dragging_ && mouse->button() == Qt::LeftButton) {
            zoomBand_->hide();
            const QPoint at = mouse->position().toPoint();
            // A release outside the plot area ends the drag without zooming.
            if (inPlotArea(at)) zoomTo(dragStartData_, toData(at));
            dragging_ = false;
        }
        return true;
    }
    // A double click undoes any zoom.
    case QEvent::MouseButtonDblClick:
        restore();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace tarvex
