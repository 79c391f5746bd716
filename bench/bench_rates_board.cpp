// The rates board's fill of one 100-instrument rates message (label, time,
// bid, ask, high and low of each row, marks of the moved prices), and as its
// yardstick the bare snprintf of the 600 texts it writes; with the GUI
// libraries also the whole message in the board's view: fill, the changed
// cells into the grid and the offscreen repaint they ask for, with the
// snprintf yardstick measured in the same run (counter "ratio").
#include <benchmark/benchmark.h>

#include <cstdio>

#include "data/instrument_list.h"
#ifdef CORVANT_BENCH_RATES_VIEW
#include <QApplication>
#include <QImage>

#include "platform/gdi/qt/qt_dc.h"

#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/tasks/view_messages.h"
#include "shell/ui/marlo_grid_ctrl.h"
#include "trading/ui/table_views.h"
#endif
#include "trading/core/rates_board_model.h"
#include "bench/bench_anchor.h"

namespace {

constexpr int kInstruments = 100;

struct Market {
  InstrumentList instruments;
  Npp_Table<QueryResponse::TICK> ticks[2];

  Market() {
    std::vector<Npp_Instrument> list;
    for (int id = 1; id <= kInstruments; ++id) {
      Npp_Instrument i(id);
      i.m_label = "CUR|" + std::to_string(id);
      i.m_imm = 100000;
      list.push_back(i);
    }
    instruments.Replace(std::move(list));
    // Two messages in turn, so that every other price moves.
    for (int m = 0; m < 2; ++m)
      for (int id = 1; id <= kInstruments; ++id) {
        QueryResponse::TICK t;
        t.InstrumentId = id;
        t.Time = OleDateTime(2026, 12, 14, 10, 0, m);
        t.Bid = (id % 3 == 0 ? 120.0 : 1.2) + (id % 2) * m * 0.0001;
        t.Ask = t.Bid + 0.0003;
        ticks[m].pushBack(t);
      }
  }
};

void BM_RatesBoardFill(benchmark::State& state) {
  Market market;
  trading::RatesBoardModel board;
  const auto all = [](int) { return true; };
  const auto highLow = [](int, double& high, double& low) {
    high = 1.3;
    low = 1.1;
    return true;
  };
  int m = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(board.Fill(market.ticks[m], market.instruments, all, highLow));
    m ^= 1;
  }
}
BENCHMARK(BM_RatesBoardFill);

// The 600 texts alone: six per row, as snprintf writes them.
void SixHundredTexts(const Market& market) {
  char text[64];
  for (const QueryResponse::TICK& t : market.ticks[0]) {
    for (double v : {t.Bid, t.Ask, 1.3, 1.1}) benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.4f", v));
    benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%02d:%02d:%02d", 10, 0, 0));
    benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "CUR|%d", t.InstrumentId));
  }
}

void BM_RatesBoardTexts(benchmark::State& state) {
  Market market;
  for (auto _ : state) SixHundredTexts(market);
}
BENCHMARK(BM_RatesBoardTexts);

#ifdef CORVANT_BENCH_RATES_VIEW
void BM_RatesBoardMessage(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "corvant-bench-rates-board";
  static char* argv[] = {name, nullptr};
  if (!qApp) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
  Market market;
  std::vector<Npp_Instrument> list;
  for (int id = 1; id <= kInstruments; ++id) list.push_back(*market.instruments.GetById(id));
  ClientData::instance().Instruments().Replace(std::move(list));
  const trading_views::RatesBoardServices services{
      [] {
        std::vector<int> ids;
        for (int id = 1; id <= kInstruments; ++id) ids.push_back(id);
        return ids;
      },
      [](std::span<const int>, std::span<const int>, bool) {},
      [](int, double& high, double& low) {
        high = 1.3;
        low = 1.1;
        return true;
      },
      [] {},
      {},  // no fill fails
  };
  trading_views::SetRatesBoardServices(&services);
  DataManager manager;
  CVelmoraView::SetDataManager(&manager);
  {
    trading_views::CRatesView board;
    board.resize(600, 400);
    board.OnInitialUpdate();
    board.show();
    QApplication::processEvents();
    const double anchor = bench::AnchorMicros([&market] { SixHundredTexts(market); });
    int m = 0;
    const bench::LoopClock clock;
    for (auto _ : state) {
      board.WindowProc(view_msg::kTable, 0, view_msg::Envelope(market.ticks[m]).lparam());
      QApplication::processEvents();  // the repaint the message asked for
      m ^= 1;
    }
    bench::ReportRatio(state, clock.MicrosPerIteration(state), anchor);
    if (std::getenv("CORVANT_BENCH_PNG")) board.Grid()->RenderImage().save(std::getenv("CORVANT_BENCH_PNG"));
  }
  manager.Run();
  CVelmoraView::SetDataManager(nullptr);
  trading_views::SetRatesBoardServices(nullptr);
}
BENCHMARK(BM_RatesBoardMessage)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
