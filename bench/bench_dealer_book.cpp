// The local dealer's account book under a long order stream:
//   DealerOrderOpenClose/N  one market order that opens a trade and one
//                           that closes it, in a book already holding N
//                           open trades (0, 10 000, 80 000): the margin
//                           check and the trade's lookup do not walk the
//                           book, so the time stays level as N grows (only
//                           the close's removal moves the trades after it).
#include <benchmark/benchmark.h>

#include "tools/corvant-dealer/server/dealer_book.h"
#include "tools/corvant-dealer/server/dealer_data.h"

namespace {

dealer::DealerData Data() {
  dealer::DealerData data;
  dealer::Instrument eurusd{};
  eurusd.record.id = 1;
  eurusd.record.imm = 100000;
  eurusd.record.margin = 1;
  eurusd.record.pips = 0.0001;
  eurusd.bid = 1.0850;
  eurusd.ask = 1.0853;
  data.instruments.push_back(eurusd);
  return data;
}

OrderRecord Market(bool buy, std::int32_t close) {
  OrderRecord order{};
  order.instrumentId = 1;
  order.side = buy ? 1 : 0;
  order.lots = 1;
  order.stop = -1;
  order.limit = -1;
  order.orderKind = close ? 1 : 0;
  order.tradeToClose = close;
  order.expiry = 35937.0;
  return order;
}

void DealerOrderOpenClose(benchmark::State& state) {
  const dealer::DealerData data = Data();
  std::map<std::string, dealer::AccountBook> books;
  dealer::AccountBook& seeded = books["1001"];
  seeded.balance = 1e12;
  for (std::int32_t i = 0; i < state.range(0); ++i) {
    dealer::BookTrade trade;
    trade.id = i + 1;
    trade.instrument = 1;
    trade.lots = 1;
    trade.openRate = 1.08;
    dealer::AddTrade(seeded, trade);
  }
  dealer::DealerBooks book(std::move(books), {});
  const double now = 46000.5;
  for (auto _ : state) {
    dealer::BookNews news;
    const dealer::OrderOutcome opened = book.PlaceOrder("1001", Market(true, 0), data, now, news);
    const dealer::AccountBook* account = book.Find("1001");
    const std::int32_t trade = account->trades.back().id;
    book.PlaceOrder("1001", Market(false, trade), data, now, news);
    benchmark::DoNotOptimize(opened);
  }
  if (book.Find("1001")->trades.size() != static_cast<std::size_t>(state.range(0)))
    state.SkipWithError("the book did not come back to its size");
}
BENCHMARK(DealerOrderOpenClose)->Arg(0)->Arg(10000)->Arg(80000)->Unit(benchmark::kMicrosecond);

}  // namespace
