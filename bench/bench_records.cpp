// Records read per second: typed tables of ticks (a full rates reply of
// short and long ticks) and of bars (a chart reply of short or long bars),
// and, for comparison, the stream-form open trades of a numbered query.
#include <benchmark/benchmark.h>

#include <random>

#include "data/npp_table.h"
#include "data/query_response.h"
#include "data/record_writer.h"

namespace {

using namespace QueryResponse;

// Times the decoding of server replies into typed tables. Each benchmark fills one reply in memory
// before its loop, through a fill helper or by writing a table out, then builds a fresh table from
// that same reply in every iteration, so the writing stays out of the figure. Taking a field of
// the last row keeps the optimiser from discarding the work. The tick benchmark installs this pip
// size lookup, which differs for odd and even ids, only while it runs.
double Pips(int id) { return id % 2 ? 0.0001 : 0.01; }

// 255 short and 255 long ticks, the most one rates reply carries.
void FillRatesReply(CCommand<ctResponse, cmdRates>& reply) {
  // The fixed seed gives every run the same values to read.
  std::mt19937 rng(7);
  for (int i = 0; i < 255; ++i) {
    // Ids run from 1 to 40 and start again (i = 39 gives 40, i = 40 gives 1), so both pip sizes
    // occur.
    const auto id = static_cast<std::uint8_t>(1 + i % 40);
    reply.ShortTicks().push_back({id, 39818.5 + i / 86400.0, static_cast<std::uint16_t>(10000 + rng() % 5000),
                                  static_cast<std::uint8_t>(2 + rng() % 3)});
    // These values reach 149999, more than the 16-bit field of a short tick can hold.
    reply.LongTicks().push_back({id, 39818.5 + i / 86400.0, static_cast<std::uint32_t>(100000 + rng() % 50000),
                                 static_cast<std::uint16_t>(20 + rng() % 30)});
  }
}

void FillChartReply(bool longBars, int count, CCommand<ctResponse, cmdChart>& reply) {
  std::mt19937 rng(11);
  Npp_Table<BAR> bars;
  for (int i = 0; i < count; ++i) {
    BAR bar;
    // Times count in days, so 1/1440 is one minute: bar 1440 falls at 39819.0.
    bar.Time = OleDateTime(39818.0 + i / 1440.0);
    // Open and close stay within 1.2 to 1.2999, inside the fixed low and high.
    bar.Open = 1.2 + (rng() % 1000) / 10000.0;
    bar.Close = 1.2 + (rng() % 1000) / 10000.0;
    bar.Hi = 1.35;
    bar.Lo = 1.15;
    bar.Vol = static_cast<int>(rng() % 500);
    bars.pushBack(bar);
  }
  WriteChartReply(bars, 10000, longBars, reply);
}

void BM_TickTable(benchmark::State& state) {
  SetPipSizeLookup(&Pips);
  CCommand<ctResponse, cmdRates> reply;
  FillRatesReply(reply);
  for (auto _ : state) {
    Npp_Table<TICK> table(reply);
    benchmark::DoNotOptimize(table.back().Ask);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(reply.TickCount()));
  SetPipSizeLookup(nullptr);
}
BENCHMARK(BM_TickTable)->Unit(benchmark::kMicrosecond);

void BM_BarTable(benchmark::State& state) {
  CCommand<ctResponse, cmdChart> reply;
  FillChartReply(state.range(0) != 0, 10000, reply);
  for (auto _ : state) {
    Npp_Table<BAR> table(reply);
    benchmark::DoNotOptimize(table.back().Close);
  }
  state.SetItemsProcessed(state.iterations() * reply.GetBarCount());
  state.SetLabel(state.range(0) ? "26-byte bars" : "18-byte bars");
}
BENCHMARK(BM_BarTable)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TradesTable(benchmark::State& state) {
  Npp_Table<TRADES> trades;
  for (int i = 0; i < 1000; ++i) {
    TRADES t;
    t.ID = 100000 + i;
    t.ACCOUNT = "D-100234";
    // Every third row, from row 0 on, carries a text and the others an empty one.
    t.REASON = i % 3 ? "" : "Stop";
    t.OPENTIME = OleDateTime(39818.5 + i);
    t.OPENRATE = 1.2345;
    trades.pushBack(t);
  }
  CCommand<ctResponse, cmdTransparent> reply;
  WriteQueryResult(trades, reply);
  for (auto _ : state) {
    Npp_Table<TRADES> table(reply);
    benchmark::DoNotOptimize(table.back().ID);
  }
  state.SetItemsProcessed(state.iterations() * trades.size());
}
BENCHMARK(BM_TradesTable)->Unit(benchmark::kMicrosecond);

}  // namespace
