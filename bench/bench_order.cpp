// A market order's round trip on loopback against the local dealing server
// in the same process: the order request built as the order dialog builds
// it, sent through SessionManager, filled by the dealer's account book, the
// reply read as a table (median in microseconds). Each iteration opens a
// trade and closes it again, so the book stays the same size.
//
// Every round trip pays the spread (0.0003 on 100 000 units: 30), and the
// dealer refuses an order whose margin the equity no longer covers: with a
// balance of 1 000 000 a run past ~33 000 iterations (a fast machine fills
// its two seconds with that many) ran out of money and its orders were
// refused. The account holds the most the dealer books (kMostMoney), enough
// for three billion round trips.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/typed_requests.h"
#include "platform/net/address.h"
#include "protocol/session_manager.h"
#include "tools/corvant-dealer/server/dealer.h"
#include "trading/core/order_requests.h"
#include "trading/core/trading_queries.h"

namespace {

using namespace trading;

struct Road {
  Road() {
    auto data = dealer::ParseDealerData(
        "account bench bench number=1 access=0\n"
        "instrument 1 EUR/USD pips=0.0001 bid=1.2345 ask=1.2348 margin=1000\n"
        "balance bench 100000000000\n",
        error);
    // Data the dealer refuses is no road: the bench says why instead.
    if (!data) {
      error = "the dealer refused the bench's data: " + error;
      return;
    }
    server = std::make_unique<dealer::Dealer>(std::move(*data));
    if (!server->Start() || !session.SetServer(platform::net::kLoopback, server->Port(), 5000) ||
        !session.Logon("bench", "bench", 0, nullptr))
      error = "the dealer or the logon failed";
  }
  ~Road() {
    session.Disconnect();
    if (server) server->Stop();
  }

  // One market order; its time in microseconds, or a negative value when
  // it was not filled (with `status` the dealer's status, or 0 when no
  // answer came).
  double Order(int side, int kind, int close, int* orderId, int* status) {
    const auto start = std::chrono::steady_clock::now();
    OrderRequest order = OrderRequest::FromTexts(1, side, "1.2348", 1, "-1", "-1", kind, close, NoExpiryDate(), 0,
                                                 "0", true, "0");
    const auto table = RequestTable<QueryResponse::ORDER_STATUS>(session, order, 5000);
    const double micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    *status = table.hasRecords() ? (*table.Get())[0].Status : 0;
    if (!table.hasRecords() || *status != order_status::kDone) return -1;
    if (orderId) *orderId = (*table.Get())[0].OrderId;
    return micros;
  }

  std::unique_ptr<dealer::Dealer> server;
  SessionManager session;
  std::string error;  // why there is no road; empty: logged on
};

void BM_MarketOrderRoundTrip(benchmark::State& state) {
  Road road;
  if (!road.error.empty()) {
    state.SkipWithError(road.error.c_str());
    return;
  }
  std::vector<double> micros;
  for (auto _ : state) {
    int orderId = 0, openStatus = 0, closeStatus = 0;
    const double open = road.Order(kBuy, kMarketOpen, 0, &orderId, &openStatus);
    const auto trade = open < 0 ? std::nullopt
                                : TradeIdOf(RequestTable<QueryResponse::TRADEID4ORDERID>(
                                      road.session, *MakeTradeIdForOrder(orderId), 5000));
    const double close = trade ? road.Order(kSell, kMarketClose, *trade, nullptr, &closeStatus) : -1;
    if (open < 0 || close < 0) {
      const std::string why = open < 0    ? "the open got status " + std::to_string(openStatus)
                              : !trade    ? "no trade for order " + std::to_string(orderId)
                                          : "the close got status " + std::to_string(closeStatus);
      state.SkipWithError(("an order was not filled after " + std::to_string(micros.size() / 2) +
                           " round trips: " + why)
                              .c_str());
      break;
    }
    micros.push_back(open);
    micros.push_back(close);
    while (std::unique_ptr<CCommand<>> events{road.session.TakeSysEvents()}) {
    }
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) state.counters["median_us"] = micros[micros.size() / 2];
}
BENCHMARK(BM_MarketOrderRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
