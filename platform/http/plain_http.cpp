#include "platform/http/plain_http.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::http {
namespace {

using Clock = std::chrono::steady_clock;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A proxy named by the environment (the variables libcurl reads for either
// scheme): such requests are libcurl's.
bool EnvironmentNamesAProxy() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

struct Address {
  bool tls = false;  // https://
  std::string host;  // as written (without brackets)
  std::string port = "80";
  std::string target = "/";  // path and query, as sent
  std::string hostHeader;    // host[:port] as written
};

// "http[s]://host[:port][/path]"; nullopt for anything this client leaves
// to libcurl (other schemes, user names, IPv6 literals, odd characters).
std::optional<Address> ParseAddress(const std::string& url) {
  Address address;
  const std::string scheme = Lower(url.substr(0, 8));
  address.tls = scheme == "https://";
  if (!address.tls && scheme.substr(0, 7) != "http://") return std::nullopt;
  if (address.tls) address.port = "443";
  const std::string_view rest = std::string_view(url).substr(address.tls ? 8 : 7);
  const std::size_t end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, end);
  if (authority.empty() || authority.find_first_of("@[] \t\r\n") != std::string_view::npos) return std::nullopt;
  address.hostHeader = std::string(authority);
  const std::size_t colon = authority.find(':');
  address.host = std::string(authority.substr(0, colon));
  if (address.host.empty()) return std::nullopt;
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc() || ptr != port.data() + port.size() || value == 0 || value > 65535)
      return std::nullopt;
    address.port = std::to_string(value);
  }
  if (end != std::string_view::npos) {
    std::string_view target = rest.substr(end);
    if (const std::size_t hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);
    if (target.find_first_of(" \t\r\n") != std::string_view::npos) return std::nullopt;
    address.target = target.empty() || target.front() != '/' ? "/" + std::string(target) : std::string(target);
  }
  return address;
}

// The name's addresses from a thread of its own, so that a slow resolver
// is waited for no longer than the time-out and the cancel check allow.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  int code = 0;
  addrinfo* found = nullptr;
  ~Lookup() {
    if (found) ::freeaddrinfo(found);
  }
};

class Connection {
 public:
  ~Connection() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int fd() const { return m_fd; }
  void Reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd = -1;
};

enum class Wait { Ready, TimedOut, Cancelled, Failed };

struct Header;

// The part of the exchange being read; each has its own wait.
enum class Phase {
  Reply,    // up to the final reply's header: one wait from the start, interim replies included
  Body,     // each wait for body bytes; chunk size lines and line ends do not end a wait
  Trailer,  // after the last chunk: one wait and a byte bound for all its lines
};

// A line of a chunked body (size, extension) or of its trailer.
constexpr std::size_t kMaxLineBytes = 4096;
// All trailer lines together.
constexpr std::size_t kMaxTrailerBytes = 16384;
// One reply header, interim or final.
constexpr std::size_t kMaxHeaderBytes = 100000;

class Transfer {
 public:
  Transfer(const Request& request, const BodySink& sink, const OpenedHook& opened)
      : m_request(request),
        m_sink(sink),
        m_opened(opened),
        m_start(Clock::now()),
        m_waitFrom(m_start),
        m_pollLimit(request.cancelled ? 100 : 1000) {}

  std::optional<Result> Run(const Address& address);
  // Only the name's look-up: its failure as the result, nullopt when the
  // name is known (its addresses then in `resolved`, as libcurl takes them).
  std::optional<Result> Resolve(const Address& address, std::string* resolved);

 private:
  Clock::time_point Deadline() const;
  bool Replied() const { return m_phase != Phase::Reply; }
  bool Cancelled() const { return m_request.cancelled && m_request.cancelled(); }
  Wait WaitFor(int fd, short events);
  bool Resolve(const Address& address, std::shared_ptr<Lookup>& lookup, Result& result);
  bool Connect(const addrinfo* candidates, const Address& address, Result& result);
  bool SendRequest(const Address& address, Result& result);
  // Reads more bytes into m_in; false at the end of the stream or a failure
  // (`result` then holds the outcome unless the stream merely ended).
  bool ReadMore(Result& result, bool& ended);
  // The outcome of a wait that brought no bytes; always false.
  bool Stop(Result& result, Wait wait);
  std::string TimeOutText() const;
  bool Deliver(std::string_view bytes, Result& result);
  // Final: `header` is the final reply's; Failed: `result` holds the outcome;
  // NotHttp: what came is no HTTP reply, for libcurl to try.
  enum class HeaderRead { Final, Failed, NotHttp };
  HeaderRead ReadHeader(Result& result, Header& header);
  Result ReadChunked(Result& result);
  Result ReadTrailer(Result& result);
  Result Finish(Result& result, Outcome outcome, const std::string& error);
  // The bytes read and not yet taken.
  std::string_view Pending() const { return std::string_view(m_in).substr(m_pos); }
  void Consume(std::size_t count) { m_pos += count; }

  const Request& m_request;
  const BodySink& m_sink;
  const OpenedHook& m_opened;
  const Clock::time_point m_start;
  // Where the current wait began: the start, then the final reply's header,
  // the last body bytes, the last chunk.
  Clock::time_point m_waitFrom;
  Clock::time_point m_lastRead;
  const int m_pollLimit;
  Phase m_phase = Phase::Reply;
  std::uint64_t m_read = 0;  // bytes read from the server, of any kind
  Connection m_connection;
  // Bytes read; those before m_pos are taken. They are moved down once per
  // read, not once per piece taken, so that a body of tiny chunks costs no
  // more than one of large chunks.
  std::string m_in;
  std::size_t m_pos = 0;
};

Result Transfer::Finish(Result& result, Outcome outcome, const std::string& error) {
  result.outcome = outcome;
  result.error = error;
  return result;
}

Clock::time_point Transfer::Deadline() const {
  const Clock::time_point wait = m_waitFrom + m_request.timeout;
  if (m_request.total_timeout.count() <= 0) return wait;
  return std::min(wait, m_start + m_request.total_timeout);
}

std::string Transfer::TimeOutText() const {
  if (m_request.total_timeout.count() > 0 && Clock::now() >= m_start + m_request.total_timeout)
    return "the exchange took longer than " + std::to_string(m_request.total_timeout.count()) + " ms";
  switch (m_phase) {
    case Phase::Reply: return m_read > 0 ? "no final reply" : "no reply";
    case Phase::Body: return "the server stopped sending";
    case Phase::Trailer: return "the trailer did not end";
  }
  return "timed out";
}

Wait Transfer::WaitFor(int fd, short events) {
  for (;;) {
    if (Cancelled()) return Wait::Cancelled;
    const Clock::time_point now = Clock::now();
    const Clock::time_point deadline = Deadline();
    if (now >= deadline) return Wait::TimedOut;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, m_pollLimit)));
    if (ready < 0 && errno != EINTR) return Wait::Failed;
    if (ready > 0) return Wait::Ready;
  }
}

bool Transfer::Resolve(const Address& address, std::shared_ptr<Lookup>& lookup, Result& result) {
  lookup = std::make_shared<Lookup>();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  in_addr literal{};
  if (::inet_pton(AF_INET, address.host.c_str(), &literal) == 1) {
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    lookup->code = ::getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &lookup->found);
  } else {
    std::thread([lookup, hints, host = address.host, port = address.port] {
      addrinfo* found = nullptr;
      const int code = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
      std::lock_guard guard(lookup->mutex);
      lookup->found = found;
      lookup->code = code;
      lookup->done = true;
      lookup->done_cv.notify_all();
    }).detach();
    std::unique_lock guard(lookup->mutex);
    while (!lookup->done) {
      if (Cancelled()) {
        Finish(result, Outcome::Aborted, "cancelled");
        return false;
      }
      const Clock::time_point now = Clock::now();
      if (now >= Deadline()) {
        Finish(result, Outcome::OpenTimedOut, "no reply");
        return false;
      }
      const auto wait = std::min<Clock::duration>(Deadline() - now, std::chrono::milliseconds(m_pollLimit));
      lookup->done_cv.wait_for(guard, wait);
    }
  }
  if (lookup->code != 0 || !lookup->found) {
    Finish(result, Outcome::OpenFailed,
           "Could not resolve host: " + address.host +
               (lookup->code ? std::string(" (") + ::gai_strerror(lookup->code) + ")" : std::string()));
    return false;
  }
  return true;
}

bool Transfer::Connect(const addrinfo* candidates, const Address& address, Result& result) {
  std::string failure = "no address";
  for (const addrinfo* a = candidates; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      failure = std::strerror(errno);
      continue;
    }
    m_connection.Reset(fd);
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) return true;
    if (errno != EINPROGRESS) {
      failure = std::strerror(errno);
      continue;
    }
    const Wait wait = WaitFor(fd, POLLOUT);
    if (wait == Wait::Cancelled) {
      Finish(result, Outcome::Aborted, "cancelled");
      return false;
    }
    if (wait == Wait::TimedOut) {
      Finish(result, Outcome::OpenTimedOut, "no reply");
      return false;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (wait == Wait::Ready && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) return true;
    failure = std::strerror(error ? error : errno);
  }
  m_connection.Reset(-1);
  Finish(result, Outcome::OpenFailed, "Failed to connect to " + address.host + " port " + address.port + ": " + failure);
  return false;
}

bool HasHeader(const std::vector<std::string>& headers, std::string_view name) {
  const std::string wanted = Lower(name) + ":";
  for (const std::string& line : headers)
    if (Lower(line.substr(0, wanted.size())) == wanted) return true;
  return false;
}

bool Transfer::SendRequest(const Address& address, Result& result) {
  // What libcurl sends for such a request: its three header lines unless the
  // caller gave its own, then the caller's.
  std::string text = "GET " + address.target + " HTTP/1.1\r\n";
  if (!HasHeader(m_request.headers, "Host")) text += "Host: " + address.hostHeader + "\r\n";
  if (!m_request.user_agent.empty() && !HasHeader(m_request.headers, "User-Agent"))
    text += "User-Agent: " + m_request.user_agent + "\r\n";
  if (!HasHeader(m_request.headers, "Accept")) text += "Accept: */*\r\n";
  for (const std::string& line : m_request.headers) {
    if (line.find_first_of("\r\n") != std::string::npos) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || Trim(std::string_view(line).substr(colon + 1)).empty()) continue;
    text += line + "\r\n";
  }
  text += "\r\n";
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(m_connection.fd(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const Wait wait = WaitFor(m_connection.fd(), POLLOUT);
      if (wait == Wait::Ready) continue;
      if (wait == Wait::Cancelled) Finish(result, Outcome::Aborted, "cancelled");
      else if (wait == Wait::TimedOut) Finish(result, Outcome::OpenTimedOut, "no reply");
      else Finish(result, Outcome::OpenFailed, std::string("Send failure: ") + std::strerror(errno));
      return false;
    }
    Finish(result, Outcome::OpenFailed, std::string("Send failure: ") + std::strerror(errno));
    return false;
  }
  return true;
}

bool Transfer::ReadMore(Result& result, bool& ended) {
  ended = false;
  if (m_pos > 0) {
    m_in.erase(0, m_pos);
    m_pos = 0;
  }
  for (;;) {
    // Before every read, not only before a wait: a server that never pauses
    // must not outlast the time allowed, nor a reader that went away.
    if (Cancelled()) return Stop(result, Wait::Cancelled);
    if (Clock::now() >= Deadline()) return Stop(result, Wait::TimedOut);
    char buffer[16384];
    // One byte past the bound tells a reply of exactly that size from a
    // longer one.
    const std::uint64_t room = m_request.max_read_bytes - std::min(m_read, m_request.max_read_bytes) + 1;
    const ssize_t n =
        ::recv(m_connection.fd(), buffer, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, room)), 0);
    if (n > 0) {
      m_read += static_cast<std::uint64_t>(n);
      if (m_read > m_request.max_read_bytes) {
        Finish(result, Replied() ? Outcome::ReadFailed : Outcome::OpenFailed,
               "the reply is longer than " + std::to_string(m_request.max_read_bytes) + " bytes");
        return false;
      }
      m_lastRead = Clock::now();
      m_in.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0) {
      ended = true;
      return false;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      Finish(result, Replied() ? Outcome::ReadFailed : Outcome::OpenFailed,
             std::string("Recv failure: ") + std::strerror(errno));
      return false;
    }
    const Wait wait = WaitFor(m_connection.fd(), POLLIN);
    if (wait != Wait::Ready) return Stop(result, wait);
  }
}

bool Transfer::Stop(Result& result, Wait wait) {
  switch (wait) {
    case Wait::Cancelled: Finish(result, Outcome::Aborted, "cancelled"); break;
    case Wait::TimedOut:
      Finish(result, Replied() ? Outcome::ReadTimedOut : Outcome::OpenTimedOut, TimeOutText());
      break;
    case Wait::Ready:
    case Wait::Failed:
      Finish(result, Replied() ? Outcome::ReadFailed : Outcome::OpenFailed, std::strerror(errno));
      break;
  }
  return false;
}

bool Transfer::Deliver(std::string_view bytes, Result& result) {
  if (bytes.empty()) return true;
  try {
    if (!m_sink(bytes)) {
      Finish(result, Outcome::Aborted, "stopped by the receiver");
      return false;
    }
  } catch (const std::exception& e) {
    Finish(result, Outcome::Aborted, std::string("receiver failed: ") + e.what());
    return false;
  } catch (...) {
    Finish(result, Outcome::Aborted, "receiver failed: unknown exception");
    return false;
  }
  result.bytes += bytes.size();
  // Body bytes, and only they, end a wait of the body.
  m_waitFrom = std::max(m_waitFrom, m_lastRead);
  return true;
}

struct Header {
  long status = 0;
  std::optional<std::uint64_t> length;
  bool chunked = false;
  bool location = false;
};

// One reply header (the bytes before its blank line); nullopt when it is no
// HTTP reply.
std::optional<Header> ParseHeader(std::string_view text) {
  Header header;
  std::size_t lineEnd = text.find('\n');
  const std::string_view status = Trim(text.substr(0, lineEnd));
  if (status.size() < 12 || status.substr(0, 5) != "HTTP/" || status.find(' ') == std::string_view::npos)
    return std::nullopt;
  const std::string_view code = status.substr(status.find(' ') + 1, 3);
  if (std::from_chars(code.data(), code.data() + code.size(), header.status).ec != std::errc() ||
      header.status < 100 || header.status > 999)
    return std::nullopt;
  while (lineEnd != std::string_view::npos) {
    const std::size_t start = lineEnd + 1;
    lineEnd = text.find('\n', start);
    const std::string_view line = Trim(text.substr(start, lineEnd == std::string_view::npos ? text.npos : lineEnd - start));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = Lower(Trim(line.substr(0, colon)));
    const std::string_view value = Trim(line.substr(colon + 1));
    if (name == "content-length") {
      std::uint64_t length = 0;
      if (std::from_chars(value.data(), value.data() + value.size(), length).ec != std::errc()) return std::nullopt;
      header.length = length;
    } else if (name == "transfer-encoding") {
      const std::string codings = Lower(value);
      header.chunked = codings.size() >= 7 && codings.compare(codings.size() - 7, 7, "chunked") == 0;
      if (!header.chunked) return std::nullopt;  // another coding: libcurl's
    } else if (name == "location") {
      header.location = !value.empty();
    }
  }
  return header;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<Result> Transfer::Resolve(const Address& address, std::string* resolved) {
  Result result;
  std::shared_ptr<Lookup> lookup;
  if (!Resolve(address, lookup, result)) return result;
  if (resolved) {
    std::string list;
    for (const addrinfo* a = lookup->found; a; a = a->ai_next) {
      char text[INET6_ADDRSTRLEN] = {};
      const void* raw = a->ai_family == AF_INET6
                            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr)
                            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr);
      if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || !::inet_ntop(a->ai_family, raw, text, sizeof text))
        continue;
      const std::string entry = a->ai_family == AF_INET6 ? "[" + std::string(text) + "]" : std::string(text);
      if (("," + list + ",").find("," + entry + ",") != std::string::npos) continue;  // once each
      list += (list.empty() ? "" : ",") + entry;
    }
    if (!list.empty()) *resolved = address.host + ":" + address.port + ":" + list;
  }
  return std::nullopt;
}

// Where the header in `text` ends (the first line end of its blank line),
// searching line ends from `from`; npos while it has not all come. `skip`:
// the bytes of the two line ends.
std::size_t HeaderEnd(std::string_view text, std::size_t from, std::size_t& skip) {
  for (std::size_t lf = text.find('\n', from); lf != std::string_view::npos; lf = text.find('\n', lf + 1)) {
    if (lf + 1 < text.size() && text[lf + 1] == '\n') {
      skip = 2;
      return lf;
    }
    if (lf > 0 && text[lf - 1] == '\r' && text.substr(lf + 1, 2) == "\r\n") {
      skip = 4;
      return lf - 1;
    }
  }
  return std::string_view::npos;
}

// The headers up to the final reply's: interim replies (1xx) are skipped.
Transfer::HeaderRead Transfer::ReadHeader(Result& result, Header& header) {
  for (;;) {
    std::size_t end = std::string_view::npos, skip = 0, from = 0;
    while ((end = HeaderEnd(Pending(), from, skip)) == std::string_view::npos) {
      if (Pending().size() > kMaxHeaderBytes) {
        Finish(result, Outcome::OpenFailed, "reply header too long");
        return HeaderRead::Failed;
      }
      // A line end among the last three bytes may still begin the blank line.
      from = Pending().size() > 3 ? Pending().size() - 3 : 0;
      bool ended = false;
      if (!ReadMore(result, ended)) {
        if (ended) Finish(result, Outcome::OpenFailed, "Empty reply from server");
        return HeaderRead::Failed;
      }
    }
    const std::optional<Header> parsed = ParseHeader(Pending().substr(0, end));
    if (!parsed) return HeaderRead::NotHttp;  // nothing handed on yet
    header = *parsed;
    Consume(end + skip);
    if (header.status >= 200 || header.status == 101) return HeaderRead::Final;
  }
}

Result Transfer::ReadChunked(Result& result) {
  const auto brokenOff = [&](bool ended) {
    return ended ? Finish(result, Outcome::ReadFailed, "transfer closed with outstanding read data remaining") : result;
  };
  bool ended = false;
  for (;;) {
    // The size line.
    std::size_t lf;
    while ((lf = Pending().find('\n')) == std::string_view::npos) {
      if (Pending().size() > kMaxLineBytes) return Finish(result, Outcome::ReadFailed, "bad chunk size line");
      if (!ReadMore(result, ended)) return brokenOff(ended);
    }
    const std::string_view line = Trim(Pending().substr(0, lf));
    const std::string_view digits = line.substr(0, line.find(';'));
    std::uint64_t size = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size())
      return Finish(result, Outcome::ReadFailed, "bad chunk size");
    Consume(lf + 1);
    if (size == 0) return ReadTrailer(result);
    while (size > 0) {
      if (Pending().empty() && !ReadMore(result, ended)) return brokenOff(ended);
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size, Pending().size()));
      if (!Deliver(Pending().substr(0, take), result)) return result;
      Consume(take);
      size -= take;
    }
    // The line end after the data.
    while (Pending().size() < 2 && Pending().find('\n') == std::string_view::npos)
      if (!ReadMore(result, ended)) return brokenOff(ended);
    if (Pending().substr(0, 2) == "\r\n") Consume(2);
    else if (Pending().front() == '\n') Consume(1);
    else return Finish(result, Outcome::ReadFailed, "bad chunk end");
  }
}

// Trailer lines up to the blank one, within one wait counted from the last
// chunk and a byte bound of their own: lines that keep coming, however
// slowly, do not hold the download open.
Result Transfer::ReadTrailer(Result& result) {
  m_phase = Phase::Trailer;
  m_waitFrom = std::max(m_waitFrom, m_lastRead);
  std::size_t taken = 0;
  for (;;) {
    std::size_t lf;
    while ((lf = Pending().find('\n')) == std::string_view::npos) {
      if (taken + Pending().size() > kMaxTrailerBytes) return Finish(result, Outcome::ReadFailed, "trailer too long");
      bool ended = false;
      if (!ReadMore(result, ended)) return ended ? Finish(result, Outcome::Complete, "") : result;
    }
    taken += lf + 1;
    if (taken > kMaxTrailerBytes) return Finish(result, Outcome::ReadFailed, "trailer too long");
    const bool blank = Trim(Pending().substr(0, lf)).empty();
    Consume(lf + 1);
    if (blank) return Finish(result, Outcome::Complete, "");
  }
}

std::optional<Result> Transfer::Run(const Address& address) {
  Result result;
  std::shared_ptr<Lookup> lookup;
  if (!Resolve(address, lookup, result)) return result;
  if (!Connect(lookup->found, address, result)) return result;
  if (!SendRequest(address, result)) return result;

  Header header;
  switch (ReadHeader(result, header)) {
    case HeaderRead::Final: break;
    case HeaderRead::Failed: return result;
    case HeaderRead::NotHttp: return std::nullopt;
  }
  result.status = header.status;
  if (header.status == 101 || (IsRedirect(header.status) && header.location)) return std::nullopt;

  m_phase = Phase::Body;
  m_waitFrom = Clock::now();
  if (m_opened) {
    try {
      m_opened(header.status);
    } catch (const std::exception& e) {
      return Finish(result, Outcome::Aborted, std::string("receiver failed: ") + e.what());
    } catch (...) {
      return Finish(result, Outcome::Aborted, "receiver failed: unknown exception");
    }
  }
  if (header.status == 204 || header.status == 304) return Finish(result, Outcome::Complete, "");
  if (header.chunked) return ReadChunked(result);

  bool ended = false;
  if (header.length) {
    std::uint64_t left = *header.length;
    for (;;) {
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, Pending().size()));
      if (!Deliver(Pending().substr(0, take), result)) return result;
      Consume(take);
      left -= take;
      if (left == 0) return Finish(result, Outcome::Complete, "");
      if (!ReadMore(result, ended))
        return ended ? Finish(result, Outcome::ReadFailed,
                              "transfer closed with " + std::to_string(left) + " bytes remaining to read")
                     : result;
    }
  }
  // Up to the end of the stream.
  for (;;) {
    if (!Deliver(Pending(), result)) return result;
    Consume(Pending().size());
    if (!ReadMore(result, ended)) return ended ? Finish(result, Outcome::Complete, "") : result;
  }
}

}  // namespace

std::optional<Result> GetPlain(const Request& request, const BodySink& sink, const OpenedHook& opened,
                               std::string* resolved) {
  if (request.proxy || EnvironmentNamesAProxy()) return std::nullopt;
  const std::optional<Address> address = ParseAddress(request.url);
  if (!address) return std::nullopt;
  Transfer transfer(request, sink, opened);
  // An https address is libcurl's, once its name is known: a name that
  // cannot be looked up (no network) fails here, without loading it.
  if (address->tls) return transfer.Resolve(*address, resolved);
  return transfer.Run(*address);
}

}  // namespace platform::http
