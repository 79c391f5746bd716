#pragma once
// One HTTP GET, directly or through an HTTP proxy (plain http:// straight
// over a socket, everything else over libcurl: plain_http.h), with the
// time-outs a terminal needs: a limit for the reply to begin, and then the
// same limit for every wait for more bytes, so a stalled server ends the
// download with what arrived instead of hanging it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::http {

struct Proxy {
  std::string host;  // dotted address or name
  std::uint16_t port = 0;
};

struct Request {
  std::string url;  // http:// or https:// only
  std::string user_agent;
  // "Name: value" lines for the server.
  std::vector<std::string> headers;
  // "Name: value" lines for the proxy only (its authorisation): sent with a
  // proxied request or the CONNECT of a tunnel, never to the server itself.
  std::vector<std::string> proxy_headers;
  // None: direct, except where the environment names a proxy (http_proxy,
  // https_proxy, no_proxy), which stands for the system's proxy setting.
  std::optional<Proxy> proxy;
  // Limit for the final reply's header to arrive (interim replies count
  // toward it, they do not restart it), then for each wait for body bytes:
  // bytes that are not body (chunk size lines, trailers) do not restart it.
  std::chrono::milliseconds timeout{30000};
  // When above 0, the limit of the whole exchange, body included: a server
  // that keeps sending slowly cannot hold the caller longer than this.
  std::chrono::milliseconds total_timeout{0};
  // Bytes read from the server of any kind (headers, interim replies, chunk
  // size lines, trailers, body): a reply longer than this fails.
  std::uint64_t max_read_bytes = kDefaultMaxReadBytes;
  // Asked before every read and about every 100 ms while the transfer waits;
  // true ends it at once (Aborted), so a download whose reader went away
  // does not run on, whatever the server sends.
  std::function<bool()> cancelled;

  static constexpr std::uint64_t kDefaultMaxReadBytes = 1ull << 30;
};

enum class Outcome {
  Complete,      // the whole body arrived (whatever the HTTP status)
  OpenFailed,    // no reply: bad address, refused, proxy refused the tunnel, ...
  OpenTimedOut,  // no final reply within the time-out (or the whole exchange's limit)
  ReadFailed,    // the reply broke off (connection lost, body shorter than announced, too long)
  ReadTimedOut,  // no body bytes for longer than the time-out, or the whole exchange's limit passed
  Aborted,       // the receiver asked to stop, or the request was cancelled
};

struct Result {
  Outcome outcome = Outcome::OpenFailed;
  long status = 0;          // HTTP status of the final reply; 0 when none came
  std::uint64_t bytes = 0;  // body bytes handed to the receiver
  std::string error;        // for the diagnostic log; never holds credentials

  bool Complete() const { return outcome == Outcome::Complete; }
  bool Opened() const { return outcome == Outcome::Complete || outcome == Outcome::ReadFailed ||
                               outcome == Outcome::ReadTimedOut || outcome == Outcome::Aborted; }
  bool TimedOut() const { return outcome == Outcome::OpenTimedOut || outcome == Outcome::ReadTimedOut; }
};

// Receives body bytes as they arrive; false stops the transfer (Aborted).
using BodySink = std::function<bool(std::string_view bytes)>;
// Called once, when the reply's header has arrived.
using OpenedHook = std::function<void(long status)>;

// Fetches the URL on the calling thread. Redirects are followed (http and
// https only); certificates are checked for https. It is a wait for a
// server (platform/ui/server_waits.h): the window's thread never makes one.
Result Get(const Request& request, const BodySink& sink, const OpenedHook& opened = {});

// "Complete", "timed out waiting for the reply", ...: for logs and the probe.
const char* OutcomeText(Outcome outcome);

// The address as it may appear in a log: without a user name or password.
std::string UrlForLog(std::string_view url);

}  // namespace platform::http
