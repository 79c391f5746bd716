/*
 * Runs one HTTP download at a time over platform::http::Get and gathers its body. Open or
 * OpenViaProxy stores the user agent and the route; Get refuses to run without an open session,
 * resets the previous outcome, and receives the body through a callback into chunks or into
 * m_body_sink. The byte and text methods join the chunks that Get returns. A body cut short is
 * returned as well, so m_failed has to be consulted before it is taken as whole.
 */
#include "foundation/http_session.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "foundation/base64.h"
#include "foundation/log.h"
#include "platform/http/http_get.h"

namespace http = platform::http;

// Takes only what still fits and returns that number, so the caller can carry the rest to the next
// chunk: with a capacity of 4, ten bytes fill chunks of 4, 4 and 2.
std::size_t HttpChunk::Fill(std::string_view bytes) {
  const std::size_t n = std::min(bytes.size(), m_capacity - m_bytes.size());
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

std::size_t ChunkListTotal(const HttpChunkList& chunks) {
  std::size_t total = 0;
  for (const auto& chunk : chunks) total += chunk.Size();
  return total;
}

std::string ChunkListBytes(const HttpChunkList& chunks) {
  std::string bytes;
  bytes.reserve(ChunkListTotal(chunks));
  for (const auto& chunk : chunks) bytes.append(reinterpret_cast<const char*>(chunk.Data()), chunk.Size());
  return bytes;
}

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Splits "Name: value\r\n..." into the server's and the proxy's lines.
void SplitHeaders(std::string_view text, http::Request& request) {
  // Empty lines are skipped, and a last line without CR LF still counts: find then returns npos,
  // substr takes the whole rest, and the loop ends.
  while (!text.empty()) {
    const auto end = text.find("\r\n");
    const std::string_view line = text.substr(0, end);
    if (!line.empty()) {
      auto& list = StartsWithNoCase(line, "Proxy-") ? request.proxy_headers : request.headers;
      list.emplace_back(line);
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 2);
  }
}

// Basic authorisation joins the two with a colon and the receiver splits at the first one, so the
// login itself must not contain a colon.
std::string ProxyAuthorization(const std::string& login, const std::string& password) {
  return "Proxy-Authorization: Basic " + Base64Encode(login + ":" + password) + "\r\n";
}

KHeapArray<unsigned char> ToBytes(const std::optional<HttpChunkList>& chunks) {
  const std::size_t total = chunks ? ChunkListTotal(*chunks) : 0;
  if (total == 0) return {};
  KHeapArray<unsigned char> bytes(total);
  unsigned char* out = bytes.get();
  for (const auto& chunk : *chunks) {
    // An empty chunk may have a null data pointer, which memcpy must not be given. Get ends a
    // complete download with such a chunk.
    if (chunk.Size()) std::memcpy(out, chunk.Data(), chunk.Size());
    out += chunk.Size();
  }
  return bytes;
}

std::optional<std::string> ToText(const std::optional<HttpChunkList>& chunks) {
  if (!chunks || ChunkListTotal(*chunks) == 0) return std::nullopt;
  return ChunkListBytes(*chunks);
}

}  // namespace

namespace {
// The ceiling for every session in the process, 256 MiB at the start; atomic because sessions on
// several threads may read it while it is being changed.
std::atomic<std::uint64_t> g_downloadLimit{256ull << 20};
}  // namespace

std::uint64_t HttpSession::DownloadLimit() { return g_downloadLimit.load(); }
void HttpSession::SetDownloadLimit(std::uint64_t bytes) { g_downloadLimit = bytes; }

HttpSession::HttpSession(bool async, const std::string& user_agent) { Open(async, user_agent); }

HttpSession::HttpSession(HttpProgress* notify) : m_async(true), m_notify(notify) {}

// Makes no connection. The proxy is cleared so that a session used earlier through one goes direct
// from here on.
bool HttpSession::Open(bool async, const std::string& user_agent) {
  m_async = async;
  m_user_agent = user_agent;
  m_proxy_host.clear();
  m_proxy_port = 0;
  m_open = true;
  return true;
}

bool HttpSession::OpenViaProxy(const std::string& proxy_host, int proxy_port, bool async,
                               const std::string& user_agent) {
  m_async = async;
  m_user_agent = user_agent;
  m_proxy_host = proxy_host;
  m_proxy_port = proxy_port;
  // A proxy that cannot be named cannot carry a request.
  m_open = !proxy_host.empty() && proxy_port > 0 && proxy_port <= 65535;
  return m_open;
}

// Reads m_url for the log line, so Get stores the new address before its first possible failure.
void HttpSession::Fail(const std::string& why) {
  m_failed = true;
  m_error = why;
  Log("HttpSession: " + UrlForLog(m_url) + ": " + why);
}

std::optional<HttpChunkList> HttpSession::Get(const std::string& url, int timeout_ms, int chunk_size,
                                              const std::string& headers) {
  m_timed_out = false;
  m_failed = false;
  m_status = 0;
  m_error.clear();
  m_state = kStarted;
  m_url = url;
  if (!m_open) {
    Fail("no session");
    return std::nullopt;
  }

  http::Request request;
  request.url = url;
  request.user_agent = m_user_agent;
  request.timeout = std::chrono::milliseconds(std::max(timeout_ms, 0));
  request.total_timeout = std::chrono::milliseconds(std::max(m_exchange_timeout_ms, 0));
  request.cancelled = m_cancelled;
  if (!m_proxy_host.empty()) request.proxy = http::Proxy{m_proxy_host, static_cast<std::uint16_t>(m_proxy_port)};
  SplitHeaders(headers, request);

  // A chunk must hold at least one byte, or the loop that empties the received piece would make no
  // progress.
  const std::size_t capacity = chunk_size > 0 ? static_cast<std::size_t>(chunk_size) : 1;
  HttpChunkList chunks;
  m_body_bytes = 0;
  // A session limit of zero means the process-wide one, and a larger limit is cut down to it.
  const std::uint64_t limit =
      m_body_limit == 0 || m_body_limit > DownloadLimit() ? DownloadLimit() : m_body_limit;
  // The bytes of any kind a reply may take, so that a server sending
  // anything but body (endless interim replies or trailers, padded chunk
  // size lines) is bounded as one sending body is.
  request.max_read_bytes = limit > (UINT64_MAX - kFramingAllowance) / 2 ? UINT64_MAX : 2 * limit + kFramingAllowance;
  // Why our side stopped the transfer; it takes the place of the result's own error text in the
  // failure message.
  std::string refusal;
  // The piece is counted before it is stored, so one that crosses the limit is dropped whole: with
  // a limit of 100, pieces of 60 and 50 make 110, and the second is refused.
  const auto sink = [&](std::string_view bytes) {
    m_body_bytes += bytes.size();
    if (m_body_bytes > limit) {
      refusal = "the body is longer than the limit of " + std::to_string(limit) + " bytes";
      return false;
    }
    if (m_body_sink) {
      if (!m_body_sink(bytes)) refusal = "the body could not be stored";
      if (m_notify) m_notify->OnChunk(bytes.size());
      return refusal.empty();
    }
    while (!bytes.empty()) {
      if (chunks.empty() || chunks.back().Full()) {
        chunks.emplace_back(capacity);
        // The complement turns chunk index 0 into -1, 1 into -2 and so on; applying it again gives
        // the index back.
        m_state = ~static_cast<int>(chunks.size() - 1);
      }
      bytes.remove_prefix(chunks.back().Fill(bytes));
      if (chunks.back().Full() && m_notify) m_notify->OnChunk(chunks.back().Size());
    }
    return true;
  };
  const auto opened = [&](long) {
    m_state = kUrlOpened;
    if (m_notify) m_notify->OnOpened(url);
    m_state = kReading;
  };

  // Both callbacks hold references to locals of this method, so they must not be called after this
  // returns.
  const http::Result result = http::Get(request, sink, opened);
  m_status = result.status;
  m_timed_out = result.TimedOut();
  // A failure inside our own receiving (out of memory, a progress receiver
  // that threw) leaves nothing trustworthy: no result.
  if (!result.Opened() || result.outcome == http::Outcome::Aborted) {
    Fail(std::string(http::OutcomeText(result.outcome)) + " (" + (refusal.empty() ? result.error : refusal) + ")");
    m_state = kClosed;
    return std::nullopt;
  }
  try {
    // Full chunks were reported as they filled; this reports the partial last one. With a capacity
    // of 1000, a body of 2500 bytes reports 1000 and 1000 above and 500 here, while one of 2000
    // reports nothing here.
    if (!chunks.empty() && !chunks.back().Full() && chunks.back().Size() && m_notify)
      m_notify->OnChunk(chunks.back().Size());
    if (result.Complete()) {
      // Its size is zero, so totals stay the same, but even a complete empty body yields a list
      // with one chunk.
      chunks.emplace_back(capacity);  // the read that found the end
    } else {
      Fail(std::string(http::OutcomeText(result.outcome)) + " after " + std::to_string(result.bytes) + " bytes (" +
           result.error + ")");
    }
    m_state = kRead;
    // The bytes read, also when a sink took them instead of the chunks.
    if (m_notify) m_notify->OnDone(m_body_sink ? static_cast<std::size_t>(m_body_bytes) : ChunkListTotal(chunks), url);
  } catch (const std::exception& e) {
    // Covers exceptions derived from std::exception; others leave this method with m_state not yet
    // closed.
    Fail(std::string("failed while reporting progress: ") + e.what());
    m_state = kClosed;
    return std::nullopt;
  }
  m_state = kReported;
  m_state = kClosing;
  m_state = kClosed;
  // When m_body_sink took the body, no chunk holds any of it, so the byte and text methods return
  // nothing even after a success.
  return chunks;
}

std::optional<HttpChunkList> HttpSession::GetViaProxy(const std::string& url, const std::string& login,
                                                      const std::string& password, int timeout_ms,
                                                      int chunk_size) {
  // The authorisation line travels in the ordinary header text, and SplitHeaders moves it to the
  // proxy's list by its prefix. The proxy itself must have been set by OpenViaProxy beforehand.
  return Get(url, timeout_ms, chunk_size, ProxyAuthorization(login, password));
}

KHeapArray<unsigned char> HttpSession::GetBytes(const std::string& url, int timeout_ms, int chunk_size) {
  // A failed download with no result and a complete empty body both become an empty array;
  // m_failed tells them apart.
  return ToBytes(Get(url, timeout_ms, chunk_size));
}

KHeapArray<unsigned char> HttpSession::GetBytesViaProxy(const std::string& url, const std::string& login,
                                                        const std::string& password, int timeout_ms,
                                                        int chunk_size) {
  return ToBytes(GetViaProxy(url, login, password, timeout_ms, chunk_size));
}

std::optional<std::string> HttpSession::GetText(const std::string& url, int timeout_ms, int chunk_size) {
  // The text is the received bytes as they came, with no conversion of the character set.
  return ToText(Get(url, timeout_ms, chunk_size));
}

std::optional<std::string> HttpSession::GetTextViaProxy(const std::string& url, const std::string& login,
                                                        const std::string& password, int timeout_ms,
                                                        int chunk_size) {
  return ToText(GetViaProxy(url, login, password, timeout_ms, chunk_size));
}
