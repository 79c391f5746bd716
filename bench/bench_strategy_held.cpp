// What a strategy kept with its screen, taken back at start: its "Held"
// element read (the strategy reads up to its bound of records), and the
// records bound again by order entry, against the local dealing server
// holding those trades in its book, the first look at the account's open
// trades included. Both grow with the records in a straight line.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "data/strategy_order_registry.h"
#include "foundation/ole_date_time.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "platform/net/address.h"
#include "protocol/session_manager.h"
#include "strategy/trading_strategy.h"
#include "tools/corvant-dealer/server/dealer.h"
#include "trading/core/strategy_orders.h"

namespace {

constexpr int kFirstTrade = 100000;

std::string HeldElement(int records) {
  std::string element = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><TradingStrategy class=\"12\">"
                        "<name>BENCH</name><Held><account>1</account>";
  element.reserve(element.size() + static_cast<std::size_t>(records) * 160);
  for (int i = 0; i < records; ++i)
    element += "<Trade><number>" + std::to_string(kFirstTrade + i) +
               "</number><instrument>1</instrument><side>buy</side><lots>10</lots><opened>2026-01-05 "
               "10:00:00</opened><quantity>1</quantity></Trade>";
  return element + "</Held></TradingStrategy>";
}

void BM_ReadHeld(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const std::string element = HeldElement(records);
  for (auto _ : state) {
    std::unique_ptr<XML_Parser::Tag> root(XML_Parser::Parser().ParseString(element));
    TradingStrategy strategy;
    strategy.ReadSettings(*root);
    benchmark::DoNotOptimize(strategy.KeptTrades().size());
  }
  state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(records) * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadHeld)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A dealer whose book holds the kept trades, and a session logged on to it.
struct Desk {
  explicit Desk(int trades) {
    std::string text = "account bench bench number=1 access=0\n"
                       "instrument 1 EUR/USD pips=0.0001 bid=1.2345 ask=1.2348 margin=0\n"
                       "balance bench 1000000000\n";
    for (int i = 0; i < trades; ++i)
      text += "trade bench " + std::to_string(kFirstTrade + i) + " 1 buy 10 1.2348 opened=\"2026-01-05 10:00:00\"\n";
    std::string error;
    auto data = dealer::ParseDealerData(text, error);
    if (!data) return;
    server = std::make_unique<dealer::Dealer>(std::move(*data));
    ok = server->Start() && session.SetServer(platform::net::kLoopback, server->Port(), 5000) &&
         session.Logon("bench", "bench", 0, nullptr);
  }
  ~Desk() {
    session.Disconnect();
    if (server) server->Stop();
  }
  std::unique_ptr<dealer::Dealer> server;
  SessionManager session;
  bool ok = false;
};

void BM_BindHeld(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  Desk desk(records);
  if (!desk.ok) {
    state.SkipWithError("the dealer or the logon failed");
    return;
  }
  std::vector<Gpp_HeldOrder> kept;
  for (int i = 0; i < records; ++i) {
    Gpp_HeldOrder record;
    record.proof.trade = kFirstTrade + i;
    record.proof.instrument = 1;
    record.proof.buy = true;
    record.proof.lots = 10;
    record.proof.openTime = OleDateTime(2026, 1, 5, 10, 0, 0).GetDays();
    record.quantity = 1;
    kept.push_back(record);
  }
  int run = 0;
  for (auto _ : state) {
    // A terminal started anew each time: a registry of its own.
    Gpp_StrategyOrderRegistry registry;
    trading::QuickOrderContext context;
    context.session = &desk.session;
    context.registry = &registry;
    context.timeoutMs = 60000;
    trading::StrategyOrderRequest request;
    request.strategyName = "BENCH";
    request.instrument = 1;
    request.chart = "run " + std::to_string(++run);
    const std::vector<int> ids = trading::AdoptHeldTrades(request, kept, context);
    // The first look at the open trades has ended.
    if (!trading::QuickOrderThread::WaitForAll(600000)) state.SkipWithError("the look did not end");
    if (registry.bindings().size() != kept.size()) state.SkipWithError("not every trade was bound");
    benchmark::DoNotOptimize(ids.size());
  }
  state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(records) * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BindHeld)->Arg(1000)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
