// The optimisation report of a 10 x 10 optimisation (100 passes): a click on
// a column header (the rows sorted by that column as doubles, the list
// refilled) and a paint of the dialog offscreen; goal at most 10 ms. The
// anchor sorts the same 100 values with std::sort and draws the same cell
// texts with a bare QPainter on an image of the dialog's size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_anchor.h"
#include "strategy/optimisation.h"
#include "strategy/ui/dlg_strategy_optimization_report.h"

namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "corvant-bench-opt-report";
  static char* argv[] = {name, nullptr};
  if (!qApp) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
}

// Binds whatever it is given; a pass's money and points follow the values.
class BenchTarget : public OptimisationTarget {
 public:
  bool BindInput(const std::string&, const std::string& name, double value, bool) override {
    (name == "A" ? m_a : m_b) = value;
    return true;
  }
  bool BindInputText(const std::string&, const std::string&, const std::string&) override { return true; }
  bool RunPass(ProfitSummary& summary) override {
    summary.money = ((static_cast<int>(m_a) * 37 + static_cast<int>(m_b) * 11) % 23 - 9) * 12.5;
    summary.points = summary.money / 10;
    summary.events = static_cast<std::int32_t>(m_a + m_b);
    return true;
  }

 private:
  double m_a = 0, m_b = 0;
};

// A grid of 100 recorded passes over two inputs of 10 values each.
const OptimizationGrid& HundredPasses() {
  static OptimizationGrid grid;
  static bool built = false;
  if (!built) {
    BenchTarget target;
    grid.Build({{"S", "A", "1..10:1"}, {"S", "B", "1..10:1"}}, target);
    do {
      ProfitSummary summary;
      target.RunPass(summary);
      grid.RecordPass(summary);
    } while (grid.Advance(target));
    built = true;
  }
  return grid;
}

void BM_OptReportSortPaint(benchmark::State& state) {
  EnsureApp();
  const OptimizationGrid& grid = HundredPasses();
  Dlg_Strategy_OptimizationReport dialog("OPT", grid);
  dialog.resize(640, 360);
  dialog.show();
  QApplication::processEvents();
  const int columns = dialog.Report().ColumnCount();
  QImage canvas(dialog.size(), QImage::Format_ARGB32_Premultiplied);
  std::vector<std::vector<std::string>> cells;
  for (int r = 0; r < dialog.Report().RowCount(); ++r) {
    cells.emplace_back();
    for (int c = 0; c < columns; ++c) cells.back().push_back(dialog.Report().Cell(r, c));
  }
  std::vector<double> values;
  for (const PassResult& pass : grid.Results()) values.push_back(pass.summary.money);
  const double anchor = bench::AnchorMicros([&] {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end(), std::greater<double>());
    benchmark::DoNotOptimize(sorted.data());
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    for (std::size_t r = 0; r < cells.size() && r < 20; ++r)
      for (int c = 0; c < columns; ++c)
        painter.drawText(QPoint(3 + c * 100, 16 * static_cast<int>(r + 1)), QString::fromStdString(cells[r][c]));
  });
  int column = 0;
  bench::LoopClock clock;
  for (auto _ : state) {
    dialog.SortBy(column);
    column = (column + 1) % columns;
    dialog.render(&canvas);
    benchmark::DoNotOptimize(canvas.constBits());
  }
  bench::ReportRatio(state, clock.MicrosPerIteration(state), anchor);
  state.counters["rows"] = static_cast<double>(dialog.Report().RowCount());
}

}  // namespace

BENCHMARK(BM_OptReportSortPaint)->Unit(benchmark::kMillisecond);
