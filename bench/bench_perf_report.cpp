// The strategy performance report over 10 000 trades (each closed by one
// exit): the HTML file as "Сохранить" writes it from the dialog's copy of
// the rows, and the dialog opening with its first paint, offscreen. Anchor
// of both: one fwrite of the file's bytes (the same run).
#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench/bench_anchor.h"
#include "platform/text/text.h"
#include "strategy/position_book.h"
#include "strategy/strategy_report_html.h"
#include "strategy/ui/dlg_strategy_performance_report.h"
#include "strategy/ui/strategy_report_view.h"

namespace {

constexpr int kTrades = 10000;
constexpr const char* kTitle = "Отчет о доходности торговой стратегии";

// Qt widgets need a QApplication before the first one is made. It keeps references to argc and
// argv for its whole life, so these are static. The platform is chosen before the application is
// constructed, because Qt reads the variable then, and a value already in the environment wins.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "corvant-bench-perf-report";
  static char* argv[] = {name, nullptr};
  if (!qApp) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
}

// Built on the first call and shared after that. Each entry is closed before the next one opens,
// longs on even i and shorts on odd.
const PositionBook& Book() {
  static const std::unique_ptr<PositionBook> book = [] {
    auto b = std::make_unique<PositionBook>(1, MoneyConverter{100000, 10000});
    for (int i = 0; i < kTrades; ++i) {
      // The day stays within 1 to 28, so the date is valid in any month: i = 4321 gives 10 March,
      // 01:01. Times do not rise with i, since the day starts again every 28 trades; the numbers
      // 2i and 2i + 1 do.
      const OleDateTime at(2024, 1 + i / 2000 % 12, 1 + i % 28, i % 24, i % 60, 0);
      const bool isLong = i % 2 == 0;
      // The unequal cycles of 50 and 70 mix gains and losses: the long at i = 60 goes from 1.1010
      // to 1.1060, the one at i = 70 from 1.1020 to 1.1000.
      auto entry = std::make_unique<StrategyEntry>(isLong, "E" + std::to_string(i), "TREND", 2 * i, at, 1.1 + i % 50 * 1e-4, 1);
      auto exit = std::make_unique<StrategyExit>(isLong, "X", "TREND", 2 * i + 1, at, 1.1 + i % 70 * 1e-4, 0, "");
      if (isLong) {
        b->OpenLong(std::move(entry), false, false);
        b->ExitLong(std::move(exit), false, false);
      } else {
        b->OpenShort(std::move(entry), false, false);
        b->ExitShort(std::move(exit), false, false);
      }
    }
    return b;
  }();
  return *book;
}

const StrategyReportTable& Table() {
  static const StrategyReportTable table = [] {
    StrategyReportTable t;
    WriteStrategyReport(Book(), t);
    return t;
  }();
  return table;
}

std::filesystem::path OutPath(const char* name) { return std::filesystem::temp_directory_path() / name; }

// One fwrite of the saved file's bytes.
double FwriteMicros() {
  StrategyReportHtml html(kTitle, "TREND", "http://www.example.com");
  Table().Write(html);
  // The text is rendered and converted before the timing, which covers opening, writing and
  // closing the file.
  const std::string bytes = platform::text::ToCp1251(html.Finish());
  const std::string path = OutPath("corvant-bench-perf-report-anchor.html").string();
  const double micros = bench::AnchorMicros([&] {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  });
  std::filesystem::remove(path);
  return micros;
}

void PerfReportHtml(benchmark::State& state) {
  // Fetched before the clock starts, so filling the table is not counted.
  const StrategyReportTable& table = Table();
  const double anchor = FwriteMicros();
  const auto path = OutPath("corvant-bench-perf-report.html");
  std::string error;
  bench::LoopClock clock;
  for (auto _ : state)
    if (!SaveStrategyReportHtml(table, path, kTitle, "TREND", error)) state.SkipWithError(error.c_str());
  bench::ReportRatio(state, clock.MicrosPerIteration(state), anchor);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}

void PerfReportOpen(benchmark::State& state) {
  EnsureApp();
  const PositionBook& book = Book();
  const double anchor = FwriteMicros();
  bench::LoopClock clock;
  for (auto _ : state) {
    Dlg_Strategy_PerformanceReport dialog("TREND", book);
    dialog.show();
    // show() leaves painting to the event loop, which does not run here; grab() paints the
    // viewport at once. The dialog's destruction also falls inside each iteration.
    dialog.View().viewport()->grab();
    benchmark::DoNotOptimize(dialog.View().DrawnLines().size());
  }
  bench::ReportRatio(state, clock.MicrosPerIteration(state), anchor);
}

}  // namespace

BENCHMARK(PerfReportHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(PerfReportOpen)->Unit(benchmark::kMillisecond);
