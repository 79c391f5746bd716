// A dealer under careless clients: clients that log on, ask for rates and
// never read are dropped once their send queue is full, so the server's
// memory stays bounded; with nobody connected the push timer sleeps.
// CORVANT_DEALER_STRESS_SECONDS sets how long the clients push (5 s here,
// longer until twenty clients were dropped).
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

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

std::string Framed(CCommand<>& command) {
  FrameCodec codec;
  CIOBufferHolder frame(codec.Encode(command.Serialize()));
  return frame ? std::string(reinterpret_cast<const char*>(frame->GetBuffer()), frame->GetUsed()) : std::string();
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

double CpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int StressSeconds() {
  const char* text = std::getenv("CORVANT_DEALER_STRESS_SECONDS");
  const int seconds = text ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 5;
}

}  // namespace

TEST(DealerBackPressure, ClientsThatNeverReadAreDroppedAndMemoryStaysBounded) {
  constexpr int kClients = 20;
  dealer::Dealer server(FloodData());
  ASSERT_TRUE(server.Start());
  {
    testsupport::RssSampler rss;
    std::vector<std::unique_ptr<DeafClient>> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<DeafClient>(server.Port()));
    // The stress time at least, and until the first twenty were dropped
    // (the sockets' own buffers fill first: seconds on a busy machine).
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::seconds(StressSeconds());
    const auto latest = until + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < latest &&
           (std::chrono::steady_clock::now() < until || LogCount(server, "the client does not read") < kClients)) {
      std::this_thread::sleep_for(50ms);
      // New deaf clients keep coming in place of the dropped ones.
      if (server.OpenConnections() < kClients && clients.size() < 400) clients.push_back(std::make_unique<DeafClient>(server.Port()));
    }
    const int dropped = LogCount(server, "the client does not read");
    EXPECT_GE(dropped, kClients) << "every deaf client was dropped";
    EXPECT_LT(rss.PeakUse(), 100u << 20);
    std::printf("%d s: %zu clients, %d dropped, peak resident memory %zu MB\n", StressSeconds(), clients.size(),
                dropped, rss.PeakBytes() >> 20);
  }
  // The clients are gone: once the server has reaped them, its push timer
  // takes no CPU, though it pushes every millisecond while anyone listens.
  for (int i = 0; i < 300 && server.OpenConnections() > 0; ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(1500ms);  // the accept loop reaps closed links once a second
  const double before = CpuSeconds();
  std::this_thread::sleep_for(1s);
  EXPECT_LT(CpuSeconds() - before, 0.2) << "an idle dealer does not spin";
}
