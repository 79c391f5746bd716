// Drawing a price chart on the Qt canvas at 1920 × 1080: 560 candles with
// both rulers and the grid (target 5 ms), 50 000 bars zoomed out to fit
// (16 ms), and one drag step over 560 candles with 20 drawing objects, one
// of them selected and dragged (16 ms a frame), each against filling that
// canvas once in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <span>
#include <vector>

#include "chart/custom_line.h"
#include "chart/data_source.h"
#include "chart/fibo_objects.h"
#include "chart/price_chart.h"
#include "chart/price_graph.h"
#include "chart/price_ruler.h"
#include "chart/stand_in_chart_host.h"
#include "chart/straight_lines.h"
#include "chart/text_label.h"
#include "chart/time_ruler.h"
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

// One drag step: the selected horizontal line follows the mouse, then the
// whole graph is painted again, 20 objects of the four line kinds on it (with
// `fibonacci`, the five trend lines are Fibonacci objects of the three kinds).
void DragStep(benchmark::State& state, bool fibonacci) {
  g::EnsureGuiApplication();
  const g::QImageDc reference(1, 1);
  g::MemoryCanvas window(reference, 1920, 1080);
  Gpp_VectorBarSeries series(60, Bars(560));
  Gpp_StandInChartHost host(&series);
  Gpp_PriceGraph graph(&host, &host, 0, 0, 8);
  graph.setSize(1920, 1080);
  graph.paint(window.dc());
  PriceRuler* pane = graph.panes().front().get();
  const double mid = pane->scope().mid(), span = pane->scope().length();
  for (int i = 0; i < 5; ++i) {
    const double bar = 40 + 100 * i, value = mid + span * (i - 2) / 8;
    graph.attachObject(nullptr, std::make_unique<VerticalLine>(&graph, Gpp_Pen(0, 1, 255), series.time(bar), &host));
    graph.attachObject(pane, std::make_unique<HorizontalLine>(&graph, Gpp_Pen(2, 1, 0xff0000), value));
    std::unique_ptr<CustomLine> line;
    if (!fibonacci)
      line = std::make_unique<CustomLine>(&graph, Gpp_Pen(0, 2, 0x8000), series.time(bar), value,
                                          series.time(bar + 60), value + span / 10, &host);
    else if (i % 3 == 0)
      line = std::make_unique<FibonacciRetracement>(&graph, bar, value, &host, 1);
    else if (i % 3 == 1)
      line = std::make_unique<FibonacciArcs>(&graph, bar, value, &host, 1);
    else
      line = std::make_unique<FibonacciFan>(&graph, bar, value, &host, 1);
    line->setPoints(series.time(bar), value, series.time(bar + 60), value + span / 10);
    line->endDrag(nullptr, {});
    line->setProlong(false, !fibonacci && i % 2 == 1);
    graph.attachObject(pane, std::move(line));
    auto label = std::make_unique<TextLabel>(&graph, bar + 20, value, &host, 1, 14, "Label");
    label->endDrag(nullptr, {});
    graph.attachObject(pane, std::move(label));
  }
  graph.paint(window.dc());
  // Press on the horizontal line in the middle of the pane.
  const int x = graph.timeRulers().front()->strip().left + 700;
  int y = static_cast<int>(pane->map(mid));
  graph.mouseDown(x, y, false);
  int step = 1;
  std::string tooltip;
  for (auto _ : state) {
    y += step;
    if (y > pane->strip().bottom() - 20 || y < pane->strip().top + 20) step = -step;
    graph.mouseMove(x, y, tooltip, false);
    graph.paint(window.dc());
  }
  graph.mouseUp(x, y);
  state.counters["objects"] = static_cast<double>(graph.objects().size() - 1);
}

void BM_DragStep20Objects(benchmark::State& state) { DragStep(state, false); }
void BM_DragStep20ObjectsFibonacci(benchmark::State& state) { DragStep(state, true); }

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
BENCHMARK(BM_DragStep20Objects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragStep20ObjectsFibonacci)->Unit(benchmark::kMillisecond);
