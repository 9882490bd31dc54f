// Cost of adding one sample to the graph while it shows 100 000: the append itself
// (on the poll thread) and the plot refresh that the window thread runs every 50 ms.
#include "tarvex/chart_page.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

using Clock = tarvex::ChartPage::Clock;
const Clock::time_point kStart = Clock::now();

// A sample every 10 ms from the start.
void add(tarvex::ChartPage& page, int index) {
    page.OnNodeData(index * 0.01, 1.0, false, kStart + std::chrono::milliseconds(10 * index));
}

void fill(tarvex::ChartPage& page, int count) {
    for (int i = 0; i < count; ++i)
        add(page, i);
    page.refreshPlot();
}

void BM_AppendSample(benchmark::State& state) {
    tarvex::ChartPage page;
    fill(page, 100000);
    int index = 100000;
    for (auto _ : state)
        add(page, index++);
}
BENCHMARK(BM_AppendSample);

void BM_AppendAndRefreshWithoutPainting(benchmark::State& state) {
    tarvex::ChartPage page;
    fill(page, 100000);
    int index = 100000;
    for (auto _ : state) {
        add(page, index++);
        page.refreshPlot();
    }
}
BENCHMARK(BM_AppendAndRefreshWithoutPainting)->Unit(benchmark::kMillisecond);

void BM_AppendAndRefresh(benchmark::State& state) {
    tarvex::ChartPage page;
    page.resize(800, 600);
    page.show();
    fill(page, 100000);
    int index = 100000;
    for (auto _ : state) {
        add(page, index++);
        page.refreshPlot();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_AppendAndRefresh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
