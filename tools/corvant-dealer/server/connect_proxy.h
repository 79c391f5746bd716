#pragma once
// ConnectProxy: a small HTTP CONNECT proxy for the tunnel tests. It records
// each request head it receives, checks Basic proxy credentials when asked
// to, and either refuses with a given status line or answers with its
// success line and relays bytes both ways between the client and its one
// target (the port the request names is not used: the terminal always asks
// for 443, while the test's server listens on an ephemeral port).
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/tcp_socket.h"
#include "platform/net/wake_up.h"
#include "tools/corvant-dealer/web/accept_loop.h"

namespace dealer {

class ConnectProxy {
 public:
  ConnectProxy(std::uint32_t targetAddress, std::uint16_t targetPort);
  ~ConnectProxy();  // Stop()
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  // Listens on 127.0.0.1:port (0: an ephemeral port).
  bool Start(std::uint16_t port = 0);
  void Stop();
  std::uint16_t Port() const { return m_port; }

  // Requests without "Proxy-Authorization: Basic <base64 of login:password>"
  // are answered 407.
  void RequireCredentials(const std::string& login, const std::string& password);
  // Every request is answered with this status line (e.g. "HTTP/1.0 403
  // Forbidden") and the connection closed; nullopt: tunnels are opened.
  void SetRefusal(std::optional<std::string> statusLine);
  // The line that opens a tunnel; "HTTP/1.0 200 Connection established" by
  // default.
  void SetSuccessLine(const std::string& statusLine);

  // The request heads received, each up to and including its blank line.
  std::vector<std::string> Requests() const;

 private:
  void AcceptLoop();
  void Serve(platform::net::TcpSocket client);
  std::optional<std::string> ReadHead(platform::net::TcpSocket& client, std::string& rest);
  bool SendAll(platform::net::TcpSocket& socket, const std::string& bytes);
  void Relay(platform::net::TcpSocket& client, platform::net::TcpSocket& server);

  const std::uint32_t m_targetAddress;
  const std::uint16_t m_targetPort;
  platform::net::WakeUp m_stop;
  platform::net::Listener m_listener;
  std::uint16_t m_port = 0;
  std::thread m_acceptor;
  ServingThreads m_serving;  // one per tunnel

  mutable std::mutex m_lock;  // guards everything below
  std::string m_expectedAuthorization;  // "Basic ..." or empty
  std::optional<std::string> m_refusal;
  std::string m_successLine = "HTTP/1.0 200 Connection established";
  std::vector<std::string> m_requests;
};

}  // namespace dealer
