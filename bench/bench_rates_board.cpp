// The rates board's fill of one 100-instrument rates message (label, time,
// bid, ask, high and low of each row, marks of the moved prices), and as its
// yardstick the bare snprintf of the 600 texts it writes.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "data/instrument_list.h"
#include "trading/core/rates_board_model.h"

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
void BM_RatesBoardTexts(benchmark::State& state) {
  Market market;
  char text[64];
  for (auto _ : state) {
    for (const QueryResponse::TICK& t : market.ticks[0]) {
      for (double v : {t.Bid, t.Ask, 1.3, 1.1}) benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.4f", v));
      benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%02d:%02d:%02d", 10, 0, 0));
      benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "CUR|%d", t.InstrumentId));
    }
  }
}
BENCHMARK(BM_RatesBoardTexts);

}  // namespace
