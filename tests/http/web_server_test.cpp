// The loopback web folders seen from a raw socket: exact replies, the
// missing-file page, paths that try to leave the folders, and the test
// controls (delay, stall, requests in flight, recorded requests).
#include <gtest/gtest.h>

#include <thread>

#include "platform/net/address.h"
#include "platform/net/socket_wait.h"
#include "platform/net/tcp_socket.h"
#include "tests/http/web_fixture.h"

namespace net = platform::net;
using namespace std::chrono_literals;

namespace {

// Sends the raw request and reads until the server closes (or `limit`
// passes without bytes).
std::string Exchange(std::uint16_t port, const std::string& request, std::chrono::milliseconds limit = 5s) {
  net::TcpSocket socket;
  EXPECT_EQ(socket.Connect(net::kLoopback, port, 5s), 0);
  EXPECT_EQ(socket.Send(request.data(), request.size()).bytes, request.size());
  std::string reply;
  char buffer[8192];
  for (;;) {
    const net::IoResult r = socket.Receive(buffer, sizeof buffer);
    if (r.status == net::IoStatus::Ok) {
      reply.append(buffer, r.bytes);
    } else if (r.status == net::IoStatus::WouldBlock) {
      if (!net::WaitSocket(socket, false, nullptr, limit)) break;
    } else {
      break;
    }
  }
  return reply;
}

std::string Body(const std::string& reply) {
  const auto end = reply.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

}  // namespace

using WebServer = webtest::WebFolders;

TEST_F(WebServer, ServesAWholeFileWithItsLengthThenCloses) {
  const std::string reply = Exchange(server.Port(), "GET /update/ip.xml HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
  EXPECT_NE(reply.find("\r\nContent-Length: " + std::to_string(webtest::kIpXml.size()) + "\r\n"), std::string::npos);
  EXPECT_NE(reply.find("\r\nConnection: close\r\n"), std::string::npos);
  EXPECT_EQ(Body(reply), webtest::kIpXml);  // and the server closed after it

  const std::string big = Exchange(server.Port(), "GET /update/big.bin HTTP/1.0\r\n\r\n");
  EXPECT_TRUE(Body(big) == webtest::Pattern(25000));
}

TEST_F(WebServer, AnswersMissingFilesBadPathsAndBadRequests) {
  std::filesystem::create_symlink(root() / "secret.txt", root() / "update" / "link.txt");
  struct Case {
    const char* request_line;
    const char* status;
  } cases[] = {
      {"GET /charts/2005_1-EURUSD-1H.txt.zip HTTP/1.1", "404"},  // missing archive
      {"GET /update/../secret.txt HTTP/1.1", "404"},             // leaves the folder
      {"GET /update/%2e%2e/secret.txt HTTP/1.1", "404"},         // the same, encoded
      {"GET /update/link.txt HTTP/1.1", "404"},                  // a link out of the folder
      {"GET /update/ HTTP/1.1", "404"},                          // the folder itself
      {"GET /nowhere/ip.xml HTTP/1.1", "404"},                   // no such folder
      {"GET /update//ip.xml HTTP/1.1", "404"},
      {"POST /update/ip.xml HTTP/1.1", "405"},
      {"GET /update/ip.xml HTTP/2", "400"},
      {"nonsense", "400"},
      {"GET /update/%69p.xml?v=2 HTTP/1.1", "200"},  // decoded, query ignored
  };
  for (const auto& c : cases) {
    const std::string reply = Exchange(server.Port(), std::string(c.request_line) + "\r\n\r\n");
    EXPECT_EQ(reply.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.request_line;
    if (std::string(c.status) == "404") {
      // What the terminal looks for in place of a missing file.
      EXPECT_EQ(Body(reply).substr(0, 2), "<!") << c.request_line;
      EXPECT_EQ(reply.find("outside the folders"), std::string::npos);
    }
  }
}

TEST_F(WebServer, RecordsRequestsAndServesAbsoluteTargetsByTheirPath) {
  const std::string reply = Exchange(
      server.Port(),
      "GET http://files.invalid/update/ip.xml HTTP/1.1\r\nHost: files.invalid\r\n"
      "Proxy-Authorization: Basic dXNlcjpwYXNz\r\nUser-Agent:  Corvant Pro \r\n\r\n");
  EXPECT_EQ(Body(reply), webtest::kIpXml);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "http://files.invalid/update/ip.xml");
  EXPECT_EQ(requests[0].path, "/update/ip.xml");
  EXPECT_EQ(requests[0].version, "HTTP/1.1");
  EXPECT_EQ(requests[0].Header("proxy-authorization"), "Basic dXNlcjpwYXNz");
  EXPECT_EQ(requests[0].Header("User-Agent"), "Corvant Pro");
  EXPECT_EQ(requests[0].Header("Cookie"), "");
}

TEST_F(WebServer, HeldRepliesCountAsInFlight) {
  server.SetReplyDelay(300ms);
  std::string a, b;
  std::thread first([&] { a = Exchange(server.Port(), "GET /update/ip.xml HTTP/1.1\r\n\r\n"); });
  std::thread second([&] { b = Exchange(server.Port(), "GET /update/big.bin HTTP/1.1\r\n\r\n"); });
  first.join();
  second.join();
  EXPECT_EQ(Body(a), webtest::kIpXml);
  EXPECT_EQ(Body(b).size(), 25000u);
  EXPECT_EQ(server.MaxInFlight(), 2);
  // The server thread leaves the count just after its last byte went out.
  for (int i = 0; i < 200 && server.InFlight() != 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server.InFlight(), 0);
}

TEST_F(WebServer, StalledReplyHoldsTheConnectionUntilStop) {
  server.SetStallAfter(100);
  net::TcpSocket socket;
  ASSERT_EQ(socket.Connect(net::kLoopback, server.Port(), 5s), 0);
  const std::string request = "GET /update/big.bin HTTP/1.1\r\n\r\n";
  socket.Send(request.data(), request.size());

  std::string reply;
  char buffer[65536];
  while (reply.find("\r\n\r\n") == std::string::npos || Body(reply).size() < 100) {
    ASSERT_NE(net::WaitSocket(socket, false, nullptr, 5s), 0u);
    const net::IoResult r = socket.Receive(buffer, sizeof buffer);
    ASSERT_EQ(r.status, net::IoStatus::Ok);
    reply.append(buffer, r.bytes);
  }
  EXPECT_NE(reply.find("Content-Length: 25000"), std::string::npos);
  EXPECT_EQ(Body(reply), webtest::Pattern(100));
  // Nothing more comes, and the connection stays open.
  EXPECT_EQ(net::WaitSocket(socket, false, nullptr, 200ms), 0u);
  EXPECT_EQ(server.InFlight(), 1);

  server.Stop();
  ASSERT_NE(net::WaitSocket(socket, false, nullptr, 5s), 0u);
  EXPECT_EQ(socket.Receive(buffer, sizeof buffer).status, net::IoStatus::Closed);
  EXPECT_EQ(server.InFlight(), 0);
}
