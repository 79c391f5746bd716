// A dealer under careless clients: clients that log on, ask for rates and
// never read are dropped once their send queue is full, so the server's
// memory stays bounded; with nobody connected the push timer sleeps.
// CORVANT_DEALER_STRESS_SECONDS keeps waves of such clients coming for that
// long (two waves here).
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>

#include "protocol/logon_messages.h"
#include "tests/dealer/dealer_fixture.h"
#include "tests/support/test_support.h"

using namespace dealertest;
using namespace std::chrono_literals;

namespace {

// The demo account with 255 instruments pushed every millisecond: a rates
// message of a few kilobytes each time.
dealer::DealerData FloodData() {
  std::string text = "account 1001 secret number=123456 kind=10 access=0\npush rates every=1\n";
  for (int id = 1; id <= 255; ++id)
    text += "instrument " + std::to_string(id) + " I" + std::to_string(id) + " pips=0.0001 bid=1.2345 ask=1.2348\n";
  std::string error;
  auto data = dealer::ParseDealerData(text, error);
  EXPECT_TRUE(data) << error;
  return data ? std::move(*data) : dealer::DealerData{};
}

// A client that logs on, asks for the rates stream and then reads nothing.
class DeafClient {
 public:
  explicit DeafClient(std::uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int small = 4096;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    EXPECT_EQ(::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::unique_ptr<LogonRequest> logon(BuildLogonRequest("1001", "secret", "", 0));
    logon->SetRequestId(11);
    CCommand<ctRequest, cmdRates> rates;
    rates.SetRequestId(kRatesStreamId);
    const std::string bytes = Framed(*logon) + Framed(rates);
    EXPECT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  ~DeafClient() { ::close(m_fd); }
  DeafClient(const DeafClient&) = delete;
  DeafClient& operator=(const DeafClient&) = delete;

 private:
  int m_fd;
};

// Counts the dealer's log lines that hold given texts as they come (its own
// log keeps only the latest lines, and a long run outlives them). Made
// before the dealer, so that it outlives the dealer's threads.
class LineCounter {
 public:
  enum Kind { kAskedForRates, kDropped, kClosed, kKinds };

  std::function<void(const std::string&)> Sink() {
    return [this](const std::string& line) {
      static const char* const kTexts[kKinds] = {"rates stream asked for", "the client does not read", ": closed"};
      std::lock_guard<std::mutex> guard(m_lock);
      for (int kind = 0; kind < kKinds; ++kind) m_counts[kind] += line.find(kTexts[kind]) != std::string::npos ? 1 : 0;
      m_changed.notify_all();
    };
  }
  // Waits until `count` lines of a kind came; false after a minute.
  bool Wait(Kind kind, int count) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::minutes(1), [&] { return m_counts[kind] >= count; });
  }
  int Count(Kind kind) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_counts[kind];
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  int m_counts[kKinds] = {};
};

double CpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int StressSeconds() {
  const char* text = std::getenv("CORVANT_DEALER_STRESS_SECONDS");
  return text ? std::max(std::atoi(text), 0) : 0;
}

// The most a connection's unread bytes the kernel may hold: the server's
// send buffer grows up to the TCP write memory limit, and the deaf client's
// receive buffer is small.
std::size_t KernelBufferLimit() {
  std::size_t limit = 16u << 20;  // more than Linux allows by default
  std::ifstream file("/proc/sys/net/ipv4/tcp_wmem");
  std::size_t least = 0, initial = 0, most = 0;
  if (file >> least >> initial >> most) limit = most;
  return limit + (64u << 10);
}

}  // namespace

TEST(DealerBackPressure, ClientsThatNeverReadAreDroppedAndMemoryStaysBounded) {
  constexpr int kWave = 10;  // deaf clients at a time
  constexpr std::size_t kMemoryBound = 100u << 20;
  constexpr int kFramesPerRound = 8;
  // A rates message of 255 ticks takes some 3 KB; 1 KB is a floor. Past this
  // many messages a deaf client has been sent twice what the kernel and its
  // queue can hold, so it must have been dropped.
  const std::size_t maxFramesPerClient = 2 * (KernelBufferLimit() + dealer::DealerLink::kMaxQueuedBytes) / 1024;
  LineCounter lines;
  dealer::Dealer server(FloodData());
  server.SetLogSink(lines.Sink());
  ASSERT_TRUE(server.Start());
  int clients = 0;
  {
    testsupport::RssSampler rss;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(StressSeconds());
    // Two waves at least: the second comes in place of the dropped first.
    for (int wave = 1; wave <= 2 || std::chrono::steady_clock::now() < until; ++wave) {
      std::vector<std::unique_ptr<DeafClient>> deaf;
      for (int i = 0; i < kWave; ++i) deaf.push_back(std::make_unique<DeafClient>(server.Port()));
      clients += kWave;
      // From here every message pushed goes to each of them.
      ASSERT_TRUE(lines.Wait(LineCounter::kAskedForRates, clients)) << "wave " << wave << " logged on";
      // The push timer sends what the machine's speed allows; the test sends
      // a known volume on top, so that the drop cannot wait on speed.
      for (std::size_t sent = 0;
           sent < maxFramesPerClient && lines.Count(LineCounter::kDropped) < clients && rss.PeakUse() < kMemoryBound;
           sent += kFramesPerRound)
        server.PushRates(kFramesPerRound);
      ASSERT_EQ(lines.Count(LineCounter::kDropped), clients)
          << "every deaf client of wave " << wave << " was dropped (memory in use " << (rss.PeakUse() >> 20) << " MB)";
    }
    EXPECT_LT(rss.PeakUse(), kMemoryBound);
    std::printf("%d clients, all dropped, peak resident memory %zu MB\n", clients, rss.PeakBytes() >> 20);
  }
  // The clients are gone: once the server has reaped them, its push timer
  // takes no CPU, though it pushes every millisecond while anyone listens.
  ASSERT_TRUE(lines.Wait(LineCounter::kClosed, clients)) << "the dropped links were reaped";
  ASSERT_EQ(server.OpenConnections(), 0);
  const double before = CpuSeconds();
  std::this_thread::sleep_for(1s);
  EXPECT_LT(CpuSeconds() - before, 0.2) << "an idle dealer does not spin";
}
