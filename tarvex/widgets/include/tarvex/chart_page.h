#pragma once
// The "Graph" tab: plots each completed sample of the selected value (and optionally the
// velocity) against the seconds since the first sample, with rubber-band zoom and a readout of
// the data under the mouse.
#include <QPointF>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

class QChart;
class QChartView;
class QLineEdit;
class QLabel;
class QLineSeries;
class QPushButton;
class QTimer;
class QValueAxis;

namespace tarvex {

class ChartPage : public QWidget {
    Q_OBJECT
  public:
    using Clock = std::chrono::steady_clock;

    // The newest samples kept and shown; older ones are dropped.
    static constexpr int kMaxSamples = 100000;
    // How often collected samples reach the plot.
    static constexpr int kRefreshIntervalMs = 50;
    // Beyond two points per pixel column of the plot (its lowest and highest value), samples are
    // thinned out for drawing, within these bounds; the samples themselves are all kept.
    static constexpr std::size_t kMinPlottedPoints = 400;
    static constexpr std::size_t kMaxPlottedPoints = 4000;

    explicit ChartPage(QWidget* parent = nullptr);
    ~ChartPage() override;

    // Appends one sample whose answer arrived at `arrival`; callable from any thread. Both values
    // are in the display unit. The first sample (since Clear) is at 0 seconds.
    void OnNodeData(double value, double velocity, bool error, Clock::time_point arrival);

    // Samples appended since the last Clear (also those dropped for the limit).
    int sampleCount() const;
    // Samples currently held (at most kMaxSamples).
    int heldSampleCount() const;
    // What the curves show, with their units: "Position1 (mm)", "Velocity1 (mm/sec)". The first
    // names the vertical axis.
    void setCaptions(const QString& value, const QString& velocity);

    // Button actions, also reachable through the buttons.
    void clear();
    void restore();
    void toggleShowBoth();
    void toggleMarkers();
    bool showsBoth() const { return twoSets_; }
    bool showsMarkers() const { return markers_; }

    // Moves the plot to the samples collected so far; the refresh timer calls it.
    void refreshPlot();

    // Zooms to the data rectangle between two points given in data coordinates, when it
    // has an extent in both directions; returns whether it zoomed.
    bool zoomTo(QPointF fromData, QPointF toData);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Sample {
        double seconds; // since the first sample
        double position;
        double velocity;
    };

    void markChanged();
    void buildControls();
    void applySeriesStyle();
    void showCoordinates(QPointF data);
    QPointF toData(QPoint viewPosition) const;
    bool inPlotArea(QPoint viewPosition) const;

    mutable std::mutex samplesMutex_;
    std::vector<Sample> ring_; // circular, capacity kMaxSamples
    std::size_t ringStart_ = 0;
    std::size_t ringSize_ = 0;
    long long sampleCount_ = 0;
    std::optional<Clock::time_point> firstArrival_;
    bool samplesChanged_ = false;

    bool twoSets_ = false;
    bool markers_ = false;
    bool zoomed_ = false;

    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QLineSeries* positions_ = nullptr;
    QLineSeries* velocities_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* restoreButton_ = nullptr;
    QPushButton* showBothButton_ = nullptr;
    QPushButton* markersButton_ = nullptr;
    QLineEdit* xField_ = nullptr;
    QLineEdit* yField_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* zoomBand_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
    bool dragging_ = false;
    QPoint dragStart_;
    QPointF dragStartData_;
};

} // namespace tarvex
