// Drawing a price chart on the Qt canvas at 1920 × 1080: 560 candles with
// both rulers and the grid (target 5 ms), and 50 000 bars zoomed out to
// fit (16 ms), each against filling that canvas once in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "chart/data_source.h"
#include "chart/price_chart.h"
#include "chart/price_graph.h"
#include "chart/stand_in_chart_host.h"
#include "platform/gdi/memory_canvas.h"
#include "platform/gdi/qt/qt_dc.h"

namespace {

namespace g = platform::gdi;

std::vector<Gpp_Bar> Bars(int n) {
  std::vector<Gpp_Bar> bars(static_cast<std::size_t>(n));
  double price = 1.3;
  for (int i = 0; i < n; ++i) {
    Gpp_Bar& b = bars[static_cast<std::size_t>(i)];
    b.time = 1230768000 + 3600 * i;
    b.open = price;
    b.close = price + 0.0015 * std::sin(i / 7.0) + 0.0004 * std::cos(i * 1.3);
    b.high = std::max(b.open, b.close) + 0.0006;
    b.low = std::min(b.open, b.close) - 0.0005;
    price = b.close;
  }
  return bars;
}

// One paint of the whole graph per iteration: canvas, scales, grid,
// candles, both rulers, then the copy to the window canvas.
void Paint(benchmark::State& state, int bars) {
  g::EnsureGuiApplication();
  const g::QImageDc reference(1, 1);
  g::MemoryCanvas window(reference, 1920, 1080);
  Gpp_VectorBarSeries series(60, Bars(bars));
  Gpp_StandInChartHost host(&series);
  Gpp_PriceGraph graph(&host, &host, 0, 0, 8);
  graph.setSize(1920, 1080);
  for (auto _ : state) graph.paint(window.dc());
  state.counters["bars"] = bars;
}

void BM_Candles560WithRulers(benchmark::State& state) { Paint(state, 560); }
void BM_Bars50000ZoomedOut(benchmark::State& state) { Paint(state, 50000); }

// The floor: one fill of the same canvas.
void BM_FillCanvas(benchmark::State& state) {
  g::EnsureGuiApplication();
  const g::QImageDc reference(1, 1);
  g::MemoryCanvas canvas(reference, 1920, 1080);
  const g::HBRUSH brush = g::CreateSolidBrush(g::RGB(255, 255, 255));
  for (auto _ : state) canvas.fillRect(brush);
}

}  // namespace

BENCHMARK(BM_FillCanvas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Candles560WithRulers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bars50000ZoomedOut)->Unit(benchmark::kMillisecond);
