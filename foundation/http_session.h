#pragma once
// The download client. An HttpSession fetches one URL at a time, directly or
// through an HTTP proxy, into a list of fixed-size chunks: the reply must
// begin within the time-out, and every later wait for bytes gets the same
// time-out, so a server that stalls ends the download with what arrived and
// the failed flag set. A download is reported whole only when every byte the
// server announced arrived. One thread at a time uses a session.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/heap_array.h"
#include "platform/http/http_get.h"

// One block of a download: up to its capacity of bytes, in reading order.
class HttpChunk {
 public:
  explicit HttpChunk(std::size_t capacity) : m_capacity(capacity) { m_bytes.reserve(capacity); }
  virtual ~HttpChunk() = default;

  const unsigned char* Data() const { return m_bytes.data(); }
  std::size_t Size() const { return m_bytes.size(); }
  std::size_t Capacity() const { return m_capacity; }
  bool Full() const { return m_bytes.size() >= m_capacity; }
  // Takes as many of the bytes as there is room for; returns how many.
  std::size_t Fill(std::string_view bytes);

 private:
  std::vector<unsigned char> m_bytes;
  std::size_t m_capacity;
};

// The chunks of one download in reading order. After a whole download the
// last chunk holds 0 bytes (the read that found the end).
using HttpChunkList = std::vector<HttpChunk>;
std::size_t ChunkListTotal(const HttpChunkList& chunks);
std::string ChunkListBytes(const HttpChunkList& chunks);

// Receives a download's progress (what a notify window was sent). Called on
// the downloading thread.
class HttpProgress {
 public:
  virtual ~HttpProgress() = default;
  virtual void OnOpened(const std::string& url) {}                   // the reply began
  virtual void OnChunk(std::size_t bytes) {}                         // one non-empty chunk read
  virtual void OnDone(std::size_t total, const std::string& url) {}  // the reading ended
};

class HttpSession {
 public:
  // Progress of the current fetch (State()); while chunk n is being read
  // the state is ~n (-1, -2, ...).
  enum State { kStarted = 1, kUrlOpened, kReading, kRead, kReported, kClosing, kClosed };

  // Opens at once, directly, without progress reports.
  HttpSession(bool async, const std::string& user_agent);
  // No session yet: Open or OpenViaProxy first.
  explicit HttpSession(HttpProgress* notify = nullptr);
  virtual ~HttpSession() = default;
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // Direct access (the environment's proxy setting, if any, applies).
  bool Open(bool async, const std::string& user_agent);
  // Every fetch goes through the HTTP proxy at host:port.
  bool OpenViaProxy(const std::string& proxy_host, int proxy_port, bool async, const std::string& user_agent);

  // The chunks of the URL's body, or nullopt when no reply came (the failed
  // flag tells a failure from an empty body). `headers` holds extra request
  // lines, each ending in "\r\n"; "Proxy-" lines go only to the proxy.
  std::optional<HttpChunkList> Get(const std::string& url, int timeout_ms, int chunk_size,
                                   const std::string& headers = {});
  // Get with "Proxy-Authorization: Basic " + base64 of login:password (sent
  // also when both are empty).
  std::optional<HttpChunkList> GetViaProxy(const std::string& url, const std::string& login,
                                           const std::string& password, int timeout_ms, int chunk_size);

  // The bytes received (also those of a download that broke off: see
  // Failed); empty when nothing came.
  KHeapArray<unsigned char> GetBytes(const std::string& url, int timeout_ms, int chunk_size);
  KHeapArray<unsigned char> GetBytesViaProxy(const std::string& url, const std::string& login,
                                             const std::string& password, int timeout_ms, int chunk_size);
  // The body as text; nullopt when nothing came or the body is empty.
  std::optional<std::string> GetText(const std::string& url, int timeout_ms, int chunk_size);
  std::optional<std::string> GetTextViaProxy(const std::string& url, const std::string& login,
                                             const std::string& password, int timeout_ms, int chunk_size);

  // Asked before every read and about every 100 ms while a later fetch
  // waits; true ends the fetch at once as a failure without bytes (the
  // reader has gone away).
  void SetCancelCheck(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }

  // Later fetches hand the body to `sink` as it arrives instead of keeping
  // it in chunks (the chunk list then holds no bytes); false from the sink
  // ends the fetch as a failure. BodyBytes() counts what it was given.
  void SetBodySink(std::function<bool(std::string_view)> sink) { m_body_sink = std::move(sink); }
  // A body longer than this many bytes ends the fetch as a failure, so that
  // a server sending without end cannot fill the memory or the disk. Every
  // session starts with DownloadLimit(); 0 or a larger value means it too.
  void SetBodyLimit(std::uint64_t bytes) { m_body_limit = bytes; }
  // The cap of every download of the process (256 MiB); tests lower it.
  static std::uint64_t DownloadLimit();
  static void SetDownloadLimit(std::uint64_t bytes);
  // Body bytes received by the last fetch.
  std::uint64_t BodyBytes() const { return m_body_bytes; }
  // What a reply may read beyond its body limit (headers, interim replies,
  // chunk size lines, trailers): as many bytes again, and this many more.
  static constexpr std::uint64_t kFramingAllowance = 1u << 20;
  // Later fetches end, timed out, once the whole exchange has lasted this
  // many milliseconds, however the server keeps sending (0: each wait has
  // the fetch's time-out, the whole has no limit).
  void SetExchangeTimeout(int ms) { m_exchange_timeout_ms = ms; }

  // Of the last fetch: it did not deliver the whole body (no session, no
  // reply, a broken or stalled reply); TimedOut when a time-out ended it.
  bool Failed() const { return m_failed; }
  bool TimedOut() const { return m_timed_out; }
  // HTTP status of the last reply (0 when none came). A missing file's page
  // is a complete download: callers look at its bytes.
  long StatusCode() const { return m_status; }
  const std::string& LastError() const { return m_error; }
  int GetState() const { return m_state; }
  const std::string& GetUrl() const { return m_url; }
  bool IsOpen() const { return m_open; }

 private:
  void Fail(const std::string& why);

  bool m_open = false;
  bool m_async = false;  // kept for the callers; every fetch runs on the calling thread
  std::string m_user_agent;
  std::string m_proxy_host;  // empty: direct
  int m_proxy_port = 0;
  HttpProgress* m_notify = nullptr;
  std::function<bool()> m_cancelled;
  std::function<bool(std::string_view)> m_body_sink;
  std::uint64_t m_body_limit = 0;
  std::uint64_t m_body_bytes = 0;
  int m_exchange_timeout_ms = 0;
  std::string m_url;
  int m_state = 0;
  bool m_timed_out = false;
  bool m_failed = false;
  long m_status = 0;
  std::string m_error;
};

using platform::http::UrlForLog;
