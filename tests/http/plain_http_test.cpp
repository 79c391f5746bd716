// Replies the loopback web folders never give (chunked bodies, interim
// replies, a connection kept open after the body, redirects), each canned
// byte for byte, through platform::http::Get: what the receiver gets, the
// outcome and the status.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/http_get.h"

namespace {

using platform::http::Outcome;

// A server that answers each path with its canned bytes, then closes the
// connection or, for a reply marked `keepOpen`, holds it until the end.
class CannedServer {
 public:
  struct Reply {
    std::string bytes;
    bool keepOpen = false;
  };

  explicit CannedServer(std::map<std::string, Reply> replies) : m_replies(std::move(replies)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listen, 8) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~CannedServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    for (int fd : m_held) ::close(fd);
    ::close(m_listen);
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  int Port() const { return m_port; }
  std::vector<std::string> Paths() const {
    std::lock_guard lock(m_lock);
    return m_paths;
  }

 private:
  void Serve() {
    while (!m_stop) {
      pollfd entry{m_listen, POLLIN, 0};
      if (::poll(&entry, 1, 20) <= 0) continue;
      const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      const std::size_t start = request.find(' ') + 1;
      const std::string path = request.substr(start, request.find(' ', start) - start);
      {
        std::lock_guard lock(m_lock);
        m_paths.push_back(path);
      }
      const auto found = m_replies.find(path);
      const Reply reply = found == m_replies.end() ? Reply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}
                                                   : found->second;
      for (std::size_t sent = 0; sent < reply.bytes.size();) {
        const ssize_t n = ::send(fd, reply.bytes.data() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      if (reply.keepOpen)
        m_held.push_back(fd);
      else
        ::close(fd);
    }
  }

  std::map<std::string, Reply> m_replies;
  int m_listen = -1;
  int m_port = 0;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::vector<int> m_held;
  mutable std::mutex m_lock;
  std::vector<std::string> m_paths;
};

TEST(PlainHttp, CannedRepliesGiveTheirBodyOutcomeAndStatus) {
  struct Case {
    const char* what;
    std::string path;
    CannedServer::Reply reply;
    Outcome outcome;
    long status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"chunked, with an extension and a trailer", "/chunked",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n7\r\n, world\r\n0\r\nX-Sum: 1\r\n\r\n",
        true},
       Outcome::Complete, 200, "hello, world"},
      {"chunked, a trailer line that never ends", "/endless-trailer",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n" + std::string(70000, 'X'), true},
       Outcome::ReadFailed, 200, "ok"},
      {"chunked, broken off in a chunk", "/chunked-cut",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n10\r\nabc"}, Outcome::ReadFailed, 200,
       "helloabc"},
      {"interim reply, then a length on a connection kept open", "/continue",
       {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody", true}, Outcome::Complete,
       200, "body"},
      {"no length: up to the close", "/close", {"HTTP/1.0 200 OK\r\n\r\nto the end"}, Outcome::Complete, 200,
       "to the end"},
      {"shorter than its length", "/short", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nfive!"},
       Outcome::ReadFailed, 200, "five!"},
      {"no content", "/none", {"HTTP/1.1 204 No Content\r\n\r\n", true}, Outcome::Complete, 204, ""},
      {"an error page is a body like any", "/missing",
       {"HTTP/1.1 404 Not Found\r\nContent-Length: 8\r\n\r\n<!-- 404"}, Outcome::Complete, 404, "<!-- 404"},
      {"redirect, followed", "/moved", {"HTTP/1.1 302 Found\r\nLocation: /chunked\r\nContent-Length: 3\r\n\r\nxyz"},
       Outcome::Complete, 200, "hello, world"},
      {"no reply at all", "/silent", {""}, Outcome::OpenFailed, 0, ""},
  };
  std::map<std::string, CannedServer::Reply> replies;
  for (const Case& c : cases) replies[c.path] = c.reply;
  CannedServer server(replies);
  ASSERT_GT(server.Port(), 0);
  for (const Case& c : cases) {
    platform::http::Request request;
    request.url = server.Url(c.path);
    request.timeout = std::chrono::milliseconds(5000);
    std::string body;
    long opened = -1;
    const platform::http::Result result = platform::http::Get(
        request,
        [&body](std::string_view bytes) {
          body += bytes;
          return true;
        },
        [&opened](long status) { opened = status; });
    EXPECT_EQ(result.outcome, c.outcome) << c.what << ": " << result.error;
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(body, c.body) << c.what;
    EXPECT_EQ(result.bytes, c.body.size()) << c.what;
    if (c.outcome != Outcome::OpenFailed) {
      EXPECT_EQ(opened, c.status) << c.what;
    }
  }
}

TEST(PlainHttp, TheServerIsAskedForThePathAndQueryWithoutTheFragment) {
  std::map<std::string, CannedServer::Reply> replies;
  replies["/update/ip.xml?v=2"] = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
  CannedServer server(replies);
  platform::http::Request request;
  request.url = server.Url("/update/ip.xml?v=2#top");
  request.user_agent = "Corvant Pro";
  std::string body;
  const auto result = platform::http::Get(request, [&body](std::string_view bytes) {
    body += bytes;
    return true;
  });
  EXPECT_EQ(result.outcome, Outcome::Complete) << result.error;
  EXPECT_EQ(body, "ok");
  EXPECT_EQ(server.Paths(), std::vector<std::string>{"/update/ip.xml?v=2"});
}

}  // namespace
