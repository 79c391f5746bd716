#pragma once
// A local dealing server on an ephemeral loopback port and a session of the
// terminal's own SessionManager pointed at it: the set-up of every
// integration test of the connection road.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/address.h"
#include "protocol/frame_codec.h"
#include "protocol/request_commands.h"
#include "protocol/response_factory.h"
#include "protocol/response_commands.h"
#include "protocol/session_manager.h"
#include "protocol/session_timeouts.h"
#include "tools/corvant-dealer/server/dealer.h"

namespace dealertest {

constexpr int kSessionTimeout = 5000;

// Accounts: "1001" full access, "trader" trading only, "viewer" view only;
// instruments 1 EUR/USD, 2 USD/JPY, 3 GBP/USD.
inline const char* kDemoData = R"(
account 1001 secret number=123456 kind=10 access=0
account trader t0p number=200 kind=2 access=1
account viewer look number=300 kind=2 access=2
instrument 1 EUR/USD pips=0.0001 bid=1.2345 ask=1.2348
instrument 2 USD/JPY pips=0.01 bid=110.25 ask=110.28
instrument 3 GBP/USD pips=0.0001 bid=1.5001 ask=1.5005
query 133 count=2 hex="01000000 02000000"
)";

// The demo data, and lines after it.
inline dealer::DealerData DemoData(const std::string& extra = {}) {
  std::string error;
  auto data = dealer::ParseDealerData(kDemoData + extra, error);
  EXPECT_TRUE(data) << error;
  return data ? std::move(*data) : dealer::DealerData{};
}

inline std::unique_ptr<CCommand<ctRequest, cmdTransparent>> Query(std::uint32_t number) {
  auto query = std::make_unique<CCommand<ctRequest, cmdTransparent>>();
  query->SetQueryNumber(number);
  return query;
}

// A scripted reply to a numbered query, its fields set by `set`.
template <typename Set>
dealer::QueryReply Reply(std::uint32_t number, Set set) {
  dealer::QueryReply reply;
  reply.number = number;
  set(reply);
  return reply;
}

// Counts dealer log lines holding a text.
inline int LogCount(const dealer::Dealer& server, const std::string& fragment) {
  int n = 0;
  for (const std::string& line : server.LogLines()) n += line.find(fragment) != std::string::npos ? 1 : 0;
  return n;
}

template <typename Fn>
std::chrono::milliseconds Elapsed(Fn fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// A command as it goes on the wire.
inline std::string Framed(CCommand<>& command) {
  FrameCodec codec;
  CIOBufferHolder frame(codec.Encode(command.Serialize()));
  return frame ? std::string(reinterpret_cast<const char*>(frame->GetBuffer()), frame->GetUsed()) : std::string();
}

// A numbered query with its request id, as it goes on the wire.
inline std::string FramedQuery(std::uint32_t id, std::uint32_t number, std::vector<std::string> params) {
  CCommand<ctRequest, cmdTransparent> query;
  query.SetRequestId(id);
  query.SetQueryNumber(number);
  for (std::string& param : params) query.AddParam(std::move(param));
  return Framed(query);
}

// A client on a bare socket: it sends what it is given in one write, so
// that the dealer reads those requests together, and reads only when told.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    EXPECT_EQ(::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~RawClient() { ::close(m_fd); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Send(const std::string& bytes) {
    return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // The next bytes that come before `end`; empty once the time ran out or
  // the connection closed.
  std::string NextBytes(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd fd{m_fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return {};
    char buffer[65536];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    return n <= 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
  }
  // The bytes as they come, until `enough` is true of all of them so far or
  // the time ran out: for the wire form itself. Not mixed with Replies.
  std::string Bytes(const std::function<bool(const std::string&)>& enough, int timeoutMs) {
    std::string bytes;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!enough(bytes)) {
      const std::string more = NextBytes(end);
      if (more.empty()) break;
      bytes += more;
    }
    return bytes;
  }
  // Reads until a reply to each of the request ids came (the pushed
  // streams' messages are passed over); those replies by request id, fewer
  // when the connection closed or the time ran out.
  std::map<std::uint32_t, std::unique_ptr<CCommand<>>> Replies(std::set<std::uint32_t> ids, int timeoutMs) {
    std::map<std::uint32_t, std::unique_ptr<CCommand<>>> replies;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (replies.size() < ids.size()) {
      while (CIOBuffer* payload = m_codec.Decode(m_received.get())) {
        std::unique_ptr<CCommand<>> reply(ResponseFactory(payload));
        payload->Release();
        if (reply && ids.count(reply->GetRequestId())) replies[reply->GetRequestId()] = std::move(reply);
      }
      if (replies.size() == ids.size()) break;
      const std::string more = NextBytes(end);
      if (more.empty()) break;
      m_received->AddData(more.data(), static_cast<std::uint32_t>(more.size()));
    }
    return replies;
  }

 private:
  int m_fd;
  FrameCodec m_codec;
  CIOBufferHolder m_received{new CIOBuffer};
};

class DealerSession : public ::testing::Test {
 protected:
  explicit DealerSession(dealer::DealerData data = DemoData()) : server(std::move(data)) {}
  void SetUp() override { ASSERT_TRUE(server.Start()); }

  bool Connect() { return session.SetServer(platform::net::kLoopback, server.Port(), kSessionTimeout); }
  bool LogOn(const std::string& login = "1001", const std::string& password = "secret", int mode = 0) {
    return Connect() && session.Logon(login, password, mode, &info);
  }
  // A synchronous request whose reply the test owns.
  std::unique_ptr<CCommand<>> Ask(CCommand<>& request, int timeoutMs = kSessionTimeout) {
    return std::unique_ptr<CCommand<>>(session.Request(&request, timeoutMs, false));
  }

  dealer::Dealer server;
  SessionManager session;  // after the server: stopped first
  LogonInfo info;
};

}  // namespace dealertest
