// The download client against the loopback web folders: chunked reads,
// time-outs that keep what arrived, failures never reported as success,
// direct and proxied requests, and the proxy password kept out of the log.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

#include "foundation/http_fetcher.h"
#include "foundation/http_session.h"
#include "foundation/log.h"
#include "platform/net/address.h"
#include "platform/net/tcp_socket.h"
#include "tests/http/web_fixture.h"

using namespace std::chrono_literals;

namespace {

struct ProgressLog : HttpProgress {
  std::vector<std::string> opened;
  std::vector<std::size_t> chunks;
  std::vector<std::size_t> done;
  void OnOpened(const std::string& url) override { opened.push_back(url); }
  void OnChunk(std::size_t bytes) override { chunks.push_back(bytes); }
  void OnDone(std::size_t total, const std::string&) override { done.push_back(total); }
};

std::string AsString(const KHeapArray<unsigned char>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.get()), bytes.count());
}

std::uint16_t ClosedPort() {
  platform::net::Listener listener;
  EXPECT_EQ(listener.Listen(platform::net::kLoopback), 0);
  return listener.Port();
}

// A web server of one reply: a 200 whose body never ends (or, with a
// length, announces it and then sends without end anyway).
class EndlessServer {
 public:
  explicit EndlessServer(std::optional<std::size_t> announced = std::nullopt) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(m_listen, 4), 0);
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this, announced] {
      const int client = ::accept(m_listen, nullptr, nullptr);
      if (client < 0) return;
      char request[4096];
      (void)::recv(client, request, sizeof request, 0);
      std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\n";
      if (announced) head += "Content-Length: " + std::to_string(*announced) + "\r\n";
      head += "\r\n";
      const std::string block = "PK" + webtest::Pattern(64 * 1024 - 2);
      bool ok = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
      while (ok && !m_stop) {
        sent += block.size();
        ok = ::send(client, block.data(), block.size(), MSG_NOSIGNAL) > 0;
      }
      ::close(client);
    });
  }
  ~EndlessServer() {
    m_stop = true;
    ::shutdown(m_listen, SHUT_RDWR);
    ::close(m_listen);
    m_thread.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/charts/2008_1-EURUSD-1H.txt.zip"; }

  std::atomic<std::uint64_t> sent{0};

 private:
  int m_listen = -1;
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace

using HttpDownload = webtest::WebFolders;

// A body without end stops at the cap as a failure, without growing the
// memory, whether it is kept in chunks or handed on as it comes; a body
// longer than its Content-Length ends there.
TEST_F(HttpDownload, AnEndlessBodyStopsAtTheCapInBoundedMemory) {
  constexpr std::uint64_t kCap = 16u << 20;
  for (const bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "streamed" : "in chunks");
    EndlessServer endless;
    HttpSession session(false, "Corvant Pro");
    session.SetBodyLimit(kCap);
    std::uint64_t handed = 0;
    if (streamed) session.SetBodySink([&](std::string_view bytes) { return (handed += bytes.size()), true; });
    testsupport::RssSampler rss;
    EXPECT_FALSE(session.Get(endless.Url(), 5000, 10240));
    EXPECT_TRUE(session.Failed());
    EXPECT_NE(session.LastError().find("limit of 16777216 bytes"), std::string::npos) << session.LastError();
    EXPECT_LE(handed, kCap);
    EXPECT_LT(rss.PeakUse(), 100u << 20);
  }
  // Every session has the process's cap without being told, and a larger
  // limit of its own does not lift it.
  const std::uint64_t previous = HttpSession::DownloadLimit();
  HttpSession::SetDownloadLimit(kCap);
  for (const std::uint64_t own : {std::uint64_t{0}, kCap * 4}) {
    EndlessServer endless;
    HttpSession session(false, "Corvant Pro");
    if (own) session.SetBodyLimit(own);
    testsupport::RssSampler rss;
    EXPECT_FALSE(session.Get(endless.Url(), 5000, 10240));
    EXPECT_NE(session.LastError().find("limit of 16777216 bytes"), std::string::npos) << session.LastError();
    EXPECT_LE(session.BodyBytes(), kCap + (1u << 20));
    EXPECT_LT(rss.PeakUse(), 100u << 20);
  }
  HttpSession::SetDownloadLimit(previous);
  EXPECT_EQ(HttpSession::DownloadLimit(), 256u << 20);

  EndlessServer overlong(1000);
  HttpSession session(false, "Corvant Pro");
  const auto bytes = session.GetBytes(overlong.Url(), 5000, 10240);
  EXPECT_EQ(bytes.count(), 1000u);
  EXPECT_EQ(session.BodyBytes(), 1000u);
}

TEST_F(HttpDownload, ReadsFixedSizeChunksInOrderUntilAnEmptyOne) {
  ProgressLog progress;
  HttpSession session(&progress);
  ASSERT_TRUE(session.Open(false, "Corvant Pro"));
  const std::string url = server.Url("/update/big.bin");
  const auto chunks = session.Get(url, 5000, 10240);
  ASSERT_TRUE(chunks);
  std::vector<std::size_t> sizes;
  for (const auto& c : *chunks) sizes.push_back(c.Size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{10240, 10240, 4520, 0}));
  EXPECT_TRUE(ChunkListBytes(*chunks) == webtest::Pattern(25000));
  EXPECT_FALSE(session.Failed());
  EXPECT_EQ(session.StatusCode(), 200);
  EXPECT_EQ(session.GetState(), HttpSession::kClosed);
  // One report per non-empty chunk, one when the reading ended.
  EXPECT_EQ(progress.opened, std::vector<std::string>{url});
  EXPECT_EQ(progress.chunks, (std::vector<std::size_t>{10240, 10240, 4520}));
  EXPECT_EQ(progress.done, std::vector<std::size_t>{25000});
}

TEST_F(HttpDownload, StalledServerEndsInATimeOutWithWhatArrived) {
  // The time-out also bounds the reply's header, which a loaded machine can
  // take a second to deliver: it is far longer than that, and still ends a
  // stall that would last for ever.
  server.SetStallAfter(5000);
  HttpSession session;
  session.Open(false, "Corvant Pro");
  const auto bytes = session.GetBytes(server.Url("/update/big.bin"), 2000, 10240);
  EXPECT_TRUE(AsString(bytes) == webtest::Pattern(5000));
  EXPECT_TRUE(session.Failed());
  EXPECT_TRUE(session.TimedOut());
}

TEST_F(HttpDownload, SlowButLiveServerIsNotTimedOut) {
  // Each pause is a twentieth of the time-out (so a loaded machine's late
  // piece or header is not taken for a stall), the whole download longer
  // than the time-out: 25 pieces, 24 pauses of 100 ms.
  server.SetTrickle(1000, 100ms);
  HttpSession session(false, "Corvant Pro");
  const auto bytes = session.GetBytes(server.Url("/update/big.bin"), 2000, 10240);
  EXPECT_TRUE(AsString(bytes) == webtest::Pattern(25000));
  EXPECT_FALSE(session.Failed());
}

TEST_F(HttpDownload, ACancelledFetchEndsAtOnceWithoutBytes) {
  // Before the reply, and in the middle of a stalled body: both waits are far
  // longer than the test.
  for (const bool stalled : {false, true}) {
    if (stalled) {
      server.SetReplyDelay(0ms);
      server.SetStallAfter(5000);
    } else {
      server.SetReplyDelay(30000ms);
    }
    std::atomic<bool> cancel{false};
    HttpSession session(false, "Corvant Pro");
    session.SetCancelCheck([&] { return cancel.load(); });
    KHeapArray<unsigned char> bytes;
    std::thread fetch([&] { bytes = session.GetBytes(server.Url("/update/big.bin"), 60000, 10240); });
    while (server.InFlight() == 0) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(50ms);
    const auto cancelledAt = std::chrono::steady_clock::now();
    cancel = true;
    fetch.join();
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, 10s) << "ends within a wait of the check";
    EXPECT_EQ(bytes.count(), 0u) << (stalled ? "stalled" : "before the reply");
    EXPECT_TRUE(session.Failed());
    EXPECT_FALSE(session.TimedOut());
    EXPECT_NE(session.LastError().find("cancelled"), std::string::npos) << session.LastError();
  }
}

TEST_F(HttpDownload, ReplyShorterThanAnnouncedIsAFailure) {
  server.SetStallAfter(5000);
  HttpSession session;
  session.Open(false, "Corvant Pro");
  KHeapArray<unsigned char> bytes;
  std::thread fetch([&] { bytes = session.GetBytes(server.Url("/update/big.bin"), 30000, 10240); });
  while (server.InFlight() == 0) std::this_thread::sleep_for(5ms);
  server.Stop();  // closes the connection after 5000 of the 25000 bytes
  fetch.join();
  EXPECT_TRUE(AsString(bytes) == webtest::Pattern(5000));
  EXPECT_TRUE(session.Failed());
  EXPECT_FALSE(session.TimedOut());
}

TEST_F(HttpDownload, NoReplyGivesNothingAndTheFailedFlag) {
  server.SetReplyDelay(5000ms);
  struct Case {
    const char* what;
    std::string url;
    bool timed_out;
  } cases[] = {
      {"closed port", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/update/ip.xml", false},
      {"server never answers", server.Url("/update/ip.xml"), true},
      {"not a web address", "ftp://127.0.0.1/update/ip.xml", false},
  };
  for (const auto& c : cases) {
    HttpSession session;
    session.Open(true, "Corvant Pro");
    EXPECT_FALSE(session.Get(c.url, 300, 1024)) << c.what;
    EXPECT_TRUE(session.Failed()) << c.what;
    EXPECT_EQ(session.TimedOut(), c.timed_out) << c.what;
    EXPECT_FALSE(session.GetText(c.url, 300, 1024)) << c.what;
  }
  HttpSession unopened;
  EXPECT_FALSE(unopened.Get(server.Url("/update/ip.xml"), 300, 1024));
  EXPECT_TRUE(unopened.Failed());
}

TEST_F(HttpDownload, MissingFilePageAndEmptyFileAreCompleteDownloads) {
  HttpSession session(false, "Corvant Pro");
  const auto page = session.GetBytes(server.Url("/charts/2005_1-EURUSD-1H.txt.zip"), 5000, 10240);
  EXPECT_EQ(AsString(page).substr(0, 2), "<!");
  EXPECT_FALSE(session.Failed());
  EXPECT_EQ(session.StatusCode(), 404);

  EXPECT_FALSE(session.GetText(server.Url("/update/empty.txt"), 5000, 128));
  EXPECT_FALSE(session.Failed());  // empty, not failed
  EXPECT_EQ(session.GetBytes(server.Url("/update/empty.txt"), 5000, 128).count(), 0u);
  EXPECT_EQ(session.GetText(server.Url("/update/ip.xml"), 5000, 16), webtest::kIpXml);
}

TEST_F(HttpDownload, ExceptionWhileReceivingGivesNoResult) {
  struct Throwing : HttpProgress {
    void OnChunk(std::size_t) override { throw std::runtime_error("window gone"); }
  } progress;
  HttpSession session(&progress);
  session.Open(false, "Corvant Pro");
  EXPECT_FALSE(session.Get(server.Url("/update/big.bin"), 5000, 10240));
  EXPECT_TRUE(session.Failed());
}

TEST_F(HttpDownload, FetcherGoesDirectOrThroughTheProxyWithBasicCredentials) {
  const std::uint32_t loopback = platform::net::kLoopback;
  struct Case {
    const char* what;
    HttpProxy proxy;
    std::string url;
    std::string target;         // as the server (or the proxy) saw it
    std::string authorization;  // the Proxy-Authorization it got
  } cases[] = {
      {"direct", {}, server.Url("/update/ip.xml"), "/update/ip.xml", ""},
      {"proxy with credentials", {true, loopback, server.Port(), "user", "pass"},
       "http://files.invalid/update/ip.xml", "http://files.invalid/update/ip.xml", "Basic dXNlcjpwYXNz"},
      {"proxy without credentials", {true, loopback, server.Port(), "", ""},
       "http://files.invalid/update/ip.xml", "http://files.invalid/update/ip.xml", "Basic Og=="},
      {"proxy off, settings kept", {false, loopback, 1, "user", "pass"}, server.Url("/update/ip.xml"),
       "/update/ip.xml", ""},
  };
  std::size_t seen = 0;
  for (const auto& c : cases) {
    HttpFetcher fetcher(c.proxy);
    EXPECT_EQ(fetcher.GetText(c.url, 5000, 256, true), webtest::kIpXml) << c.what;
    EXPECT_FALSE(fetcher.Failed()) << c.what;
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), ++seen) << c.what;
    EXPECT_EQ(requests.back().target, c.target) << c.what;
    EXPECT_EQ(requests.back().Header("Proxy-Authorization"), c.authorization) << c.what;
    EXPECT_EQ(requests.back().Header("User-Agent"), "Corvant Pro") << c.what;
  }

  KHeapArray<unsigned char> bytes;
  HttpFetcher bytes_fetcher(HttpProxy{true, loopback, server.Port(), "u", "p"});
  EXPECT_EQ(bytes_fetcher.GetBytes("http://files.invalid/update/big.bin", 5000, 10240, false, bytes), 25000u);
  EXPECT_TRUE(AsString(bytes) == webtest::Pattern(25000));

  // https goes through a CONNECT tunnel that carries the credentials; this
  // proxy refuses tunnels, which is a failure with the proxy's answer.
  HttpFetcher tunnel(HttpProxy{true, loopback, server.Port(), "user", "pass"});
  EXPECT_FALSE(tunnel.GetText("https://files.invalid/update/ip.xml", 5000, 256, false));
  EXPECT_TRUE(tunnel.Failed());
  EXPECT_NE(tunnel.LastError().find("405"), std::string::npos) << tunnel.LastError();
  EXPECT_EQ(server.Requests().back().method, "CONNECT");
  EXPECT_EQ(server.Requests().back().target, "files.invalid:443");
  EXPECT_EQ(server.Requests().back().Header("Proxy-Authorization"), "Basic dXNlcjpwYXNz");

  HttpFetcher unreachable(HttpProxy{true, loopback, ClosedPort(), "u", "p"});
  EXPECT_EQ(unreachable.GetBytes("http://files.invalid/update/ip.xml", 2000, 256, false, bytes), 0u);
  EXPECT_TRUE(unreachable.Failed());
}

TEST_F(HttpDownload, ProxyPasswordNeverReachesTheLog) {
  testsupport::TempDir logs;
  SetLogPath(logs.path() / "Brimla.log");
  const std::string password = "Pa55-w0rd-never-logged";
  const std::string login = "trader";
  const std::string credentials = "Basic dHJhZGVyOlBhNTUtdzByZC1uZXZlci1sb2dnZWQ=";  // login:password
  server.SetStallAfter(10);
  for (const std::uint16_t port : {server.Port(), ClosedPort()}) {
    HttpFetcher fetcher(HttpProxy{true, platform::net::kLoopback, port, login, password});
    fetcher.GetText("http://" + login + ":" + password + "@files.invalid/update/big.bin", 300, 256, false);
    EXPECT_TRUE(fetcher.Failed());
    EXPECT_EQ(fetcher.LastError().find(password), std::string::npos);
  }
  ASSERT_EQ(server.Requests().back().Header("Proxy-Authorization"), credentials);
  const std::string log = testsupport::ReadFile(logs.path() / "Brimla.log");
  SetLogPath({});
  EXPECT_NE(log.find("HttpSession: http://files.invalid/update/big.bin"), std::string::npos) << log;
  EXPECT_EQ(log.find(password), std::string::npos) << log;
  EXPECT_EQ(log.find(credentials.substr(6)), std::string::npos) << log;
}

TEST(UrlForLog, DropsTheUserAndPassword) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://u:p@host/x", "http://host/x"},
      {"https://user@host:8080/a?b", "https://host:8080/a?b"},
      {"http://host/a@b", "http://host/a@b"},
      {"http://host", "http://host"},
      {"not a url", "not a url"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlForLog(c.in), c.out) << c.in;
}
