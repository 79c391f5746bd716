// The local dealer's account book under a long order stream:
//   DealerOrderOpenClose/N  one market order that opens a trade and one
//                           that closes the oldest open trade, in a book
//                           already holding N open trades (0, 1 000,
//                           10 000, 77 000): the margin check, the trade's
//                           lookup, its addition and its removal do not
//                           walk the book, so the orders per second stay
//                           level as N grows.
#include <benchmark/benchmark.h>

#include <deque>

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
  std::deque<std::int32_t> open;  // the ids in the order opened
  for (std::int32_t i = 0; i < state.range(0); ++i) {
    dealer::BookTrade trade;
    trade.id = i + 1;
    trade.instrument = 1;
    trade.lots = 1;
    trade.openRate = 1.08;
    dealer::AddTrade(seeded, trade);
    open.push_back(trade.id);
  }
  dealer::DealerBooks book(std::move(books), {});
  const double now = 46000.5;
  for (auto _ : state) {
    dealer::BookNews news;
    const dealer::OrderOutcome opened = book.PlaceOrder("1001", Market(true, 0), data, now, news);
    open.push_back(book.Find("1001")->trades.back().id);
    const std::int32_t oldest = open.front();
    open.pop_front();
    book.PlaceOrder("1001", Market(false, oldest), data, now, news);
    benchmark::DoNotOptimize(opened);
  }
  const dealer::AccountBook& account = *book.Find("1001");
  if (account.trades.size() != static_cast<std::size_t>(state.range(0)) ||
      account.settled.size() != static_cast<std::size_t>(state.iterations()))
    state.SkipWithError("the book did not come back to its size");
  state.SetItemsProcessed(2 * static_cast<std::int64_t>(state.iterations()));  // orders
  state.counters["orders_per_s"] =
      benchmark::Counter(2 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DealerOrderOpenClose)->Arg(0)->Arg(1000)->Arg(10000)->Arg(77000)->Unit(benchmark::kMicrosecond);

}  // namespace
