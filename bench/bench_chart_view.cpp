// The chart view's bar delivery (WM_USER+100, without scripts, paint not
// counted) beside an empty blocking send: a live chart of 560 bars, and a
// box chart type (Renko) over 100 000 bars, whose series follows each
// delivery.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <vector>

#include "chart/bars/live_bar_series.h"
#include "chart/ui/chart_view.h"
#include "data/data_manager.h"
#include "data/tasks/chart_task.h"
#include "platform/ui/window_messages.h"

namespace {

void EnsureApp() {
  // QApplication keeps references to argc and argv for its whole life, so these are static.
  static int argc = 1;
  static char name[] = "corvant-bench-chart-view";
  static char* argv[] = {name, nullptr};
  if (!qApp) {
    // The platform is chosen when the application is constructed, so the default must be set
    // before that; a value already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
}

std::vector<Gpp_Bar> Bars(int count, int periodSeconds) {
  std::vector<Gpp_Bar> bars(static_cast<std::size_t>(count));
  double price = 1.3;
  for (int i = 0; i < count; ++i) {
    Gpp_Bar& bar = bars[static_cast<std::size_t>(i)];
    bar.time = 1'231'977'600 + i * periodSeconds;
    bar.open = price;
    // The remainder runs through 0 to 12 once in every 13 bars, so the steps of -6 to 6 cancel out
    // and the price does not drift: bar 0 closes at 1.2982, bar 13 opens at 1.3 again. The product
    // fits an int up to about 271 000 bars.
    price += (i * 7919 % 13 - 6) * 0.0003;
    bar.close = price;
    bar.high = std::max(bar.open, bar.close) + 0.0004;
    bar.low = std::min(bar.open, bar.close) - 0.0004;
    bar.volume = 10;
  }
  return bars;
}

// A chart view with its first bars, attached to a data manager that never runs.
struct Chart {
  DataManager manager;
  Gpp_ChartViewServices services;
  std::unique_ptr<Gpp_ChartView> view;
  std::shared_ptr<Gpp_LiveBarSeries> series = std::make_shared<Gpp_LiveBarSeries>();

  explicit Chart(int bars) {
    EnsureApp();
    // This and the services below are shared registrations pointing into this object, and the
    // destructor clears them, so only one Chart may exist at a time.
    CVelmoraView::SetDataManager(&manager);
    services.rates = [](int, int) {};
    services.initSheet = [](QWidget*, Npp_ChartParams& params, int&) {
      // Fills in the parameters without asking anyone; period 5 agrees with the 300-second bars
      // assigned below.
      params.m_instrument = 1;
      params.m_period = 5;
      return true;
    };
    SetChartViewServices(&services);
    view = std::make_unique<Gpp_ChartView>();
    view->resize(800, 500);
    view->OnInitialUpdate();
    series->assignBars(Bars(bars, 300), 5);
    // The first delivery happens here, so the timed loops measure only repeat deliveries.
    SendChartBars(view->Handle(), 0, series);
  }
  ~Chart() {
    // The view goes first, while the manager and services it was set up with are still registered.
    view.reset();
    SetChartViewServices(nullptr);
    manager.Run();
    CVelmoraView::SetDataManager(nullptr);
  }
};

void BM_BarsUpdate560(benchmark::State& state) {
  Chart chart(560);
  const ChartBarsPtr shared = chart.series;
  // The same unchanged series is sent each time, so no new bars are involved.
  for (auto _ : state) SendChartBars(chart.view->Handle(), 0, shared);
}
BENCHMARK(BM_BarsUpdate560)->Unit(benchmark::kMicrosecond);

void BM_EmptySend(benchmark::State& state) {
  Chart chart(1);
  const platform::ui::WindowHandle window = chart.view->Handle();
  for (auto _ : state) benchmark::DoNotOptimize(platform::ui::SendMessage(window, platform::ui::WM_USER, 0, 0));
}
BENCHMARK(BM_EmptySend)->Unit(benchmark::kMicrosecond);

void BM_BarsUpdateRenko100000(benchmark::State& state) {
  Chart chart(100000);
  Gpp_ChartTypeSettings settings;
  settings.brickSize = 10;
  chart.view->setChartType(2, nullptr);
  // Type 4 is Renko. Switching before the loop keeps the change of type out of the timing.
  chart.view->setChartType(4, &settings);
  const ChartBarsPtr shared = chart.series;
  for (auto _ : state) SendChartBars(chart.view->Handle(), 0, shared);
}
BENCHMARK(BM_BarsUpdateRenko100000)->Unit(benchmark::kMicrosecond);

}  // namespace
