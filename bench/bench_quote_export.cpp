// The DDE quote server's fan-out: 100 instruments, 10 clients on the local
// socket with 10 advise links each (100 links in all). One message is one
// advise round after a rates message: the server is woken, takes the rates
// snapshot, writes every link's ADVDATA line, and every client has received
// its lines. Time per message, in microseconds.
//
// Beside it the same fan-out done bare (counters anchor_wall_us and ratio):
// a thread woken the same way writes ready lines of the same size to ten
// socket pairs, one write per client, and the clients are read as above.
// It is the floor of the wake-up, the writes, the reads and the thread
// switches between them on this machine, which our server cannot go below.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/dde_quote_server.h"
#include "data/instrument_list.h"
#include "export/core/dde_quote_service.h"
#include "platform/dde/dde_server.h"

namespace {

constexpr int kInstruments = 100;
constexpr int kClients = 10;
constexpr int kLinksPerClient = 10;

// Reads from each client until it has `lines` line ends; false when one closed.
bool ReadEveryClient(const std::vector<int>& fds, int lines) {
  for (int fd : fds) {
    int seen = 0;
    while (seen < lines) {
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      seen += static_cast<int>(std::count(buffer, buffer + n, '\n'));
    }
  }
  return true;
}

// The bare fan-out's wall time per message, in microseconds (median of five
// rounds of `messages` each); `bytes` per client and message.
double BareFanOutMicros(std::size_t bytes, int messages) {
  int wake = ::eventfd(0, EFD_CLOEXEC);
  std::vector<int> serverEnds, clientEnds;
  for (int c = 0; c < kClients; ++c) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    serverEnds.push_back(pair[0]);
    clientEnds.push_back(pair[1]);
  }
  std::string lines;
  while (lines.size() < bytes) lines += std::string(std::min<std::size_t>(bytes - lines.size(), 29), 'x') + '\n';
  lines.back() = '\n';
  const int perMessage = static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
  std::thread server([&] {
    std::vector<pollfd> fds;
    for (;;) {
      fds.clear();
      fds.push_back({wake, POLLIN, 0});
      for (int fd : serverEnds) fds.push_back({fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      std::uint64_t count = 0;
      if (::read(wake, &count, sizeof count) != sizeof count) continue;
      if (count >= (1u << 20)) return;  // the end
      for (int fd : serverEnds) {
        if (::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(lines.size())) return;
      }
    }
  });
  std::vector<double> rounds;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int m = 0; m < messages; ++m) {
      const std::uint64_t one = 1;
      if (::write(wake, &one, sizeof one) != sizeof one || !ReadEveryClient(clientEnds, perMessage)) break;
    }
    rounds.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                     messages);
  }
  const std::uint64_t end = 1u << 20;
  if (::write(wake, &end, sizeof end) != sizeof end) std::abort();
  server.join();
  for (int fd : serverEnds) ::close(fd);
  for (int fd : clientEnds) ::close(fd);
  ::close(wake);
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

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
  std::vector<int> descriptors;
  for (auto& client : clients) descriptors.push_back(client->Descriptor());
  // One message's bytes per client, for the bare fan-out of the same size.
  DdeQuoteServer::Global().PostAdvise();
  std::size_t bytes = 0;
  {
    char buffer[4096];
    int lines = 0;
    while (lines < kLinksPerClient) {
      const ssize_t n = ::recv(descriptors[0], buffer, sizeof buffer, 0);
      if (n <= 0) break;
      bytes += static_cast<std::size_t>(n);
      lines += static_cast<int>(std::count(buffer, buffer + n, '\n'));
    }
  }
  if (!ReadEveryClient({descriptors.begin() + 1, descriptors.end()}, kLinksPerClient)) {
    state.SkipWithError("a client missed an advise line");
    return;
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
    if (!ReadEveryClient(descriptors, kLinksPerClient)) {
      state.SkipWithError("a client missed an advise line");
      return;
    }
    wallUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  }
  const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["wall_us"] = wallUs / iterations;
  state.counters["cpu_us"] = static_cast<double>(std::clock() - cpuStart) * 1e6 / CLOCKS_PER_SEC / iterations;
  state.counters["links"] = kClients * kLinksPerClient;
  const double anchor = BareFanOutMicros(bytes, 2000);
  state.counters["anchor_wall_us"] = anchor;
  state.counters["ratio"] = anchor > 0 ? wallUs / iterations / anchor : 0;
  service.Stop();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

BENCHMARK(DdeFanOut)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
