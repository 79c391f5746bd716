#pragma once
// The dealing centre's web folders on loopback: plain HTTP/1.x GET of the
// files of named folders ("/update/" -> a folder with "ip.xml" and friends,
// "/charts/" -> the rate archives). A file the server does not have is
// answered 404 with a page whose first two bytes are "<!", which is what the
// terminal looks for. One connection per request (Connection: close).
//
// For tests it can hold every reply for a while, stop a reply after part of
// its body (a stalled server), count the requests in flight and record what
// it was asked. Requests in absolute form ("GET http://host/path") are served
// by their path, so the server also stands in for a plain HTTP proxy in front
// of itself and records the proxy's headers.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/net/tcp_socket.h"
#include "platform/net/wake_up.h"
#include "tools/corvant-dealer/web/accept_loop.h"

namespace dealer {

// The "ip.xml" of a dealer on 127.0.0.1:port, as main and reserve server.
std::string ServerListXml(std::uint16_t port);

struct WebRequest {
  std::string method;
  std::string target;  // as it stood in the request line
  std::string path;    // the decoded path the target names
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of that name (any case); empty when there is none.
  std::string Header(std::string_view name) const;
};

class WebServer {
 public:
  WebServer();
  ~WebServer();  // Stop()
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Serves the files of `folder` under the URL path `prefix` ("/charts/").
  void AddFolder(const std::string& prefix, const std::filesystem::path& folder);

  // Listens on 127.0.0.1:port (0: an ephemeral port). False when it cannot.
  bool Start(std::uint16_t port = 0);
  // Ends every reply (held and stalled ones too) and joins every thread.
  void Stop();

  std::uint16_t Port() const { return m_port; }
  // "http://127.0.0.1:<port>" + path.
  std::string Url(std::string_view path) const;

  // Test controls, effective for the replies that start afterwards.
  void SetReplyDelay(std::chrono::milliseconds delay);
  // Sends the reply's header and at most this many body bytes, then keeps
  // the connection open without sending more until Stop. nullopt: whole
  // replies.
  void SetStallAfter(std::optional<std::size_t> body_bytes);
  // Sends the body in pieces of `piece` bytes with `pause` between them (a
  // slow but live server); piece 0: all at once.
  void SetTrickle(std::size_t piece, std::chrono::milliseconds pause);

  // A body computed for a request, served with status 200 in place of the
  // folders' files; nullopt serves the files. Called on the connection's
  // thread.
  using BodyHook = std::function<std::optional<std::string>(const WebRequest&)>;
  void SetBodyHook(BodyHook hook);

  int InFlight() const { return m_in_flight.load(); }
  int MaxInFlight() const { return m_max_in_flight.load(); }
  std::vector<WebRequest> Requests() const;

 private:
  void AcceptLoop();
  void Serve(platform::net::TcpSocket socket);
  // Sends the reply after the configured delay; false when the connection
  // should be dropped without the graceful close (stop, stall, send error).
  bool SendReply(platform::net::TcpSocket& socket, const WebRequest& request, std::chrono::milliseconds delay,
                 std::optional<std::size_t> stall, std::size_t piece, std::chrono::milliseconds pause);
  std::optional<WebRequest> ReadRequest(platform::net::TcpSocket& socket);
  std::string Reply(const WebRequest& request, std::string& body) const;
  bool SendAll(platform::net::TcpSocket& socket, std::string_view bytes);
  bool SendBody(platform::net::TcpSocket& socket, std::string_view body, std::size_t piece,
                std::chrono::milliseconds pause);

  platform::net::WakeUp m_stop;  // signalled once at Stop and never drained
  platform::net::Listener m_listener;
  std::uint16_t m_port = 0;
  std::thread m_acceptor;
  ServingThreads m_serving;  // one per connection

  mutable std::mutex m_lock;  // guards everything below
  std::map<std::string, std::filesystem::path> m_folders;
  std::chrono::milliseconds m_delay{0};
  std::optional<std::size_t> m_stall_after;
  std::size_t m_trickle_piece = 0;
  std::chrono::milliseconds m_trickle_pause{0};
  std::vector<WebRequest> m_requests;
  BodyHook m_hook;

  std::atomic<int> m_in_flight{0};
  std::atomic<int> m_max_in_flight{0};
};

// The page sent for a missing file.
std::string_view NotFoundPage();

}  // namespace dealer
