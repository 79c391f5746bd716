// The connection road end to end on loopback, against the local dealing
// server in the same process: the round trip of a small numbered query
// through SessionManager::Request (median in microseconds), and pushed rates
// messages per second from the server's queue to the client's take.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/net/address.h"
#include "protocol/request_commands.h"
#include "protocol/session_manager.h"
#include "tools/corvant-dealer/server/dealer.h"

namespace {

// A dealer and a logged-on session with the rates stream on.
struct Road {
  Road() {
    std::string error;
    auto data = dealer::ParseDealerData(
        "account bench bench number=1 access=0\n"
        "instrument 1 EUR/USD pips=0.0001 bid=1.2345 ask=1.2348\n"
        "query 133 count=1 hex=0102030405060708\n",
        error);
    server = std::make_unique<dealer::Dealer>(std::move(*data));
    ok = server->Start() && session.SetServer(platform::net::kLoopback, server->Port(), 5000) &&
         session.Logon("bench", "bench", 0, nullptr);
    CCommand<ctRequest, cmdRates> rates;
    ok = ok && session.Send(&rates, nullptr, false) && session.WaitRates(5000);
    delete session.TakeRates();
  }
  ~Road() {
    session.Disconnect();
    server->Stop();
  }

  std::unique_ptr<dealer::Dealer> server;
  SessionManager session;
  bool ok = false;
};

void BM_QueryRoundTrip(benchmark::State& state) {
  Road road;
  if (!road.ok) {
    state.SkipWithError("the dealer or the logon failed");
    return;
  }
  CCommand<ctRequest, cmdTransparent> query;
  query.SetQueryNumber(133);
  delete road.session.Request(&query, 5000, false);  // opens and logs on the data connection
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<CCommand<>> reply(road.session.Request(&query, 5000, false));
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!reply) state.SkipWithError("no reply");
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) state.counters["median_us"] = micros[micros.size() / 2];
}
BENCHMARK(BM_QueryRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_PushThroughput(benchmark::State& state) {
  Road road;
  if (!road.ok) {
    state.SkipWithError("the dealer or the logon failed");
    return;
  }
  const int burst = static_cast<int>(state.range(0));
  for (auto _ : state) {
    road.server->PushRates(burst);
    int received = 0;
    while (received < burst && road.session.WaitRates(5000)) {
      while (std::unique_ptr<CCommand<>> message{road.session.TakeRates()}) ++received;
    }
    if (received != burst) state.SkipWithError("pushed messages went missing");
  }
  state.SetItemsProcessed(state.iterations() * burst);
  state.counters["messages_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * burst),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PushThroughput)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
