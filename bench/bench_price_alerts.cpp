// The price alerts' check of one rates message: 100 alerts (none
// triggering) against a 100-instrument rates table.
#include <benchmark/benchmark.h>

#include "trading/core/price_alerts.h"

namespace {

void BM_PriceAlertsCheck(benchmark::State& state) {
  trading::PriceAlerts alerts(nullptr, nullptr);
  Npp_Table<QueryResponse::TICK> rates;
  for (int id = 1; id <= 100; ++id) {
    QueryResponse::TICK t;
    t.InstrumentId = id;
    t.Bid = 1.2;
    t.Ask = 1.2003;
    rates.pushBack(t);
    alerts.Add(id, id % 2 == 0, id % 2 == 0 ? "2.0" : "1.0", false);
  }
  for (auto _ : state) benchmark::DoNotOptimize(alerts.Check(rates));
}
BENCHMARK(BM_PriceAlertsCheck);

}  // namespace
