// The DDE quote server's fan-out: 100 instruments, 10 clients on the local
// socket with 10 advise links each (100 links in all). One message is one
// advise round after a rates message: the server is woken, takes the rates
// snapshot, writes every link's ADVDATA line, and every client has received
// its lines. Time per message, in microseconds.
#include <benchmark/benchmark.h>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/dde_quote_server.h"
#include "data/instrument_list.h"
#include "export/core/dde_quote_service.h"
#include "platform/dde/dde_server.h"

namespace {

constexpr int kInstruments = 100;
constexpr int kClients = 10;
constexpr int kLinksPerClient = 10;

void DdeFanOut(benchmark::State& state) {
  char folder[] = "/tmp/corvant-bench-dde-XXXXXX";
  if (!::mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path dir = folder;
  InstrumentList instruments;
  std::vector<Npp_Instrument> list;
  for (int i = 0; i < kInstruments; ++i) {
    Npp_Instrument instrument(i + 1);
    instrument.m_currency = "C" + std::to_string(i) + "/USD";
    instrument.m_label = instrument.m_currency;
    instrument.m_pips = 0.0001;
    list.push_back(instrument);
  }
  instruments.Replace(list);
  std::mutex lock;
  double tick = 1.0;
  DdeQuoteService service(instruments, [&](int id, double& bid, double& ask) {
    std::lock_guard guard(lock);
    bid = tick + id * 0.001;
    ask = bid + 0.0003;
    return true;
  });
  std::string error;
  if (!service.Start(dir / "dde", &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<std::unique_ptr<platform::dde::Client>> clients;
  for (int c = 0; c < kClients; ++c) {
    auto client = std::make_unique<platform::dde::Client>();
    client->Connect(dir / "dde");
    for (int l = 0; l < kLinksPerClient; ++l) {
      const int instrument = (c * kLinksPerClient + l) % kInstruments;
      client->Send({"ADVSTART", "C" + std::to_string(instrument) + "/USD", l % 2 ? "ASK" : "BID", "1"});
      client->ReadLine(5000);
    }
    clients.push_back(std::move(client));
  }
  // The wall time of a message, the goal's measure (the server and the
  // clients share the CPUs with each other), beside the CPU time.
  double wallUs = 0;
  const auto cpuStart = std::clock();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      std::lock_guard guard(lock);
      tick += 0.0001;
    }
    DdeQuoteServer::Global().PostAdvise();
    // Each client counts its lines as they arrive (what it then does with
    // them is the client's time, not the server's).
    for (auto& client : clients) {
      int lines = 0;
      while (lines < kLinksPerClient) {
        char buffer[4096];
        const ssize_t n = ::recv(client->Descriptor(), buffer, sizeof buffer, 0);
        if (n <= 0) {
          state.SkipWithError("a client missed an advise line");
          return;
        }
        lines += static_cast<int>(std::count(buffer, buffer + n, '\n'));
      }
    }
    wallUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  }
  const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["wall_us"] = wallUs / iterations;
  state.counters["cpu_us"] = static_cast<double>(std::clock() - cpuStart) * 1e6 / CLOCKS_PER_SEC / iterations;
  state.counters["links"] = kClients * kLinksPerClient;
  service.Stop();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

BENCHMARK(DdeFanOut)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
