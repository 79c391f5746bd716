/*
 * Answers GET and HEAD requests on loopback from mapped folders or from a body hook, one request
 * per connection. Start opens the listener and the accept thread, which hands each socket to
 * Serve; Serve reads the head, records the request, copies the test settings and lets SendReply
 * build the answer through Reply and write it. m_lock is held just long enough to copy or change
 * shared settings, so a held or slow reply does not block the setters. The waits on a socket or a
 * pause also watch m_stop, which is how Stop gets the threads to finish before it joins them.
 */
#include "tools/corvant-dealer/web/web_server.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/net/address.h"
#include "platform/net/socket_wait.h"

namespace dealer {

std::string ServerListXml(std::uint16_t port) {
  const std::string p = std::to_string(port);
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ip>\r\n\t<ip2>\r\n\t\t<main>127.0.0.1</main>"
         "\r\n\t\t<res>127.0.0.1</res>\r\n\t</ip2>\r\n\t<port2>\r\n\t\t<main>" + p + "</main>\r\n\t\t<res>" + p +
         "</res>\r\n\t</port2>\r\n</ip>";
}

namespace net = platform::net;
using namespace std::chrono_literals;

namespace {

// Checked before each read, not after it, so a head can reach 65536 + 4096 bytes before it is
// refused, and one that is completed by that last read is still accepted.
constexpr std::size_t kMaxRequestHead = 64 * 1024;
constexpr auto kIdleLimit = 10s;  // a client silent for this long is dropped

bool EqualNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads b for as long as a lasts. The casts are
  // needed since std::tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The result is a view into the caller's text, so that text must outlive it. A '\r' is dropped at
// the end because std::getline splits at '\n' and leaves it there.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decoded path of an origin-form ("/a/b?q") or absolute-form
// ("http://host:port/a/b") target.
std::string TargetPath(std::string_view target) {
  const auto scheme = target.find("://");
  if (scheme != std::string_view::npos && target.find('/') > scheme) {
    const auto slash = target.find('/', scheme + 3);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  // The query is cut off before decoding, so an encoded "%3F" stays part of the file name.
  target = target.substr(0, target.find_first_of("?#"));
  std::string path;
  for (std::size_t i = 0; i < target.size(); ++i) {
    // A '%' without two hex digits after it is kept as it stands. "%41" gives 4 * 16 + 1 = 65,
    // 'A'. Decoding is done once: "%2541" becomes "%41".
    if (target[i] == '%' && i + 2 < target.size() && HexValue(target[i + 1]) >= 0 && HexValue(target[i + 2]) >= 0) {
      path += static_cast<char>(HexValue(target[i + 1]) * 16 + HexValue(target[i + 2]));
      i += 2;
    } else {
      path += target[i];
    }
  }
  return path;
}

// A relative file path that stays inside its folder: plain names only.
bool SafeRelativePath(std::string_view rel) {
  // Expects the decoded path, where "%2e%2e" has already become "..". A backslash is refused
  // because Windows takes it as a separator too.
  if (rel.empty() || rel.find('\0') != std::string_view::npos || rel.find('\\') != std::string_view::npos)
    return false;
  std::size_t start = 0;
  for (;;) {
    const auto end = rel.find('/', start);
    const std::string_view part = rel.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // An empty part covers a leading, doubled or trailing slash. The leading one matters most:
    // joining a folder with an absolute path would discard the folder.
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::string ContentType(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".xml") return "text/xml";
  if (ext == ".zip") return "application/zip";
  if (ext == ".txt") return "text/plain";
  return "application/octet-stream";
}

// `extra` must be whole header lines, each with its own "\r\n", as it is put in just before the
// Connection line.
std::string Head(int status, const char* reason, const std::string& type, std::size_t length,
                 const char* extra = "") {
  std::ostringstream out;
  out << "HTTP/1.1 " << status << ' ' << reason << "\r\nServer: corvant-dealer\r\nContent-Type: " << type
      << "\r\nContent-Length: " << length << "\r\n" << extra << "Connection: close\r\n\r\n";
  return out.str();
}

// An empty file gives an empty string, not nullopt, and is therefore served with status 200 and
// length 0.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

std::string_view NotFoundPage() {
  return "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n"
         "<html><head><title>404 Not Found</title></head>\n"
         "<body><h1>Not Found</h1><p>The requested URL was not found on this server.</p></body></html>\n";
}

std::string WebRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (EqualNoCase(key, name)) return value;
  return {};
}

WebServer::WebServer() = default;

WebServer::~WebServer() { Stop(); }

void WebServer::AddFolder(const std::string& prefix, const std::filesystem::path& folder) {
  std::string key = prefix;
  // "charts" is stored as "/charts/". The closing slash keeps the prefix from matching
  // "/chartsold/x". Adding the same prefix again replaces its folder.
  if (key.empty() || key.front() != '/') key.insert(key.begin(), '/');
  if (key.back() != '/') key += '/';
  std::lock_guard<std::mutex> guard(m_lock);
  m_folders[key] = folder;
}

bool WebServer::Start(std::uint16_t port) {
  // A second Start while the accept thread exists is refused. The port is read back from the
  // listener because the caller may have asked for 0, and it is set before the thread starts.
  if (m_acceptor.joinable() || m_listener.Listen(net::kLoopback, port) != 0) return false;
  m_port = m_listener.Port();
  m_acceptor = std::thread([this] { AcceptLoop(); });
  return true;
}

void WebServer::Stop() {
  // The order matters: the signal wakes the waits, joining the acceptor ends the intake of
  // connections, and after that the listener is closed and the serving threads are reaped. Without
  // the signal, the joins could wait on a held reply.
  m_stop.Signal();
  if (m_acceptor.joinable()) m_acceptor.join();
  m_listener.Close();
  m_serving.Reap(true);
}

std::string WebServer::Url(std::string_view path) const {
  return "http://" + net::AddressText(net::kLoopback) + ":" + std::to_string(m_port) + std::string(path);
}

void WebServer::SetReplyDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_delay = delay;
}

void WebServer::SetStallAfter(std::optional<std::size_t> body_bytes) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_stall_after = body_bytes;
}

void WebServer::SetTrickle(std::size_t piece, std::chrono::milliseconds pause) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_trickle_piece = piece;
  m_trickle_pause = pause;
}

std::vector<WebRequest> WebServer::Requests() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_requests;
}

void WebServer::AcceptLoop() {
  AcceptAndServe(m_listener, m_stop, m_serving, [this](net::TcpSocket socket) { Serve(std::move(socket)); });
}

bool WebServer::SendAll(net::TcpSocket& socket, std::string_view bytes) {
  // A send may take just part of the bytes, so the view shrinks by what went out. When the socket
  // has no room, the wait ends the reply on a stop or after kIdleLimit without progress.
  while (!bytes.empty()) {
    const net::IoResult r = socket.Send(bytes.data(), bytes.size());
    if (r.status == net::IoStatus::Ok) {
      bytes.remove_prefix(r.bytes);
      continue;
    }
    if (r.status != net::IoStatus::WouldBlock) return false;
    const unsigned events = net::WaitSocket(socket, true, &m_stop, kIdleLimit);
    if (events == 0 || (events & net::kWoken)) return false;
  }
  return true;
}

bool WebServer::SendBody(net::TcpSocket& socket, std::string_view body, std::size_t piece,
                         std::chrono::milliseconds pause) {
  if (piece == 0) return SendAll(socket, body);
  while (!body.empty()) {
    const std::size_t n = std::min(piece, body.size());
    if (!SendAll(socket, body.substr(0, n))) return false;
    body.remove_prefix(n);
    // Pauses fall between pieces, not after the last: 10 bytes in pieces of 4 go out as 4, 4 and 2
    // with two pauses.
    if (!body.empty() && net::WaitWakeUp(m_stop, pause)) return false;
  }
  return true;
}

std::optional<WebRequest> WebServer::ReadRequest(net::TcpSocket& socket) {
  std::string head;
  char buffer[4096];
  std::size_t end;
  // Reads until the blank line that ends the head. Bytes that arrived after it are ignored, as the
  // methods served need no request body.
  while ((end = head.find("\r\n\r\n")) == std::string::npos) {
    if (head.size() > kMaxRequestHead) {
      SendAll(socket, Head(431, "Request Header Fields Too Large", "text/plain", 0));
      return std::nullopt;
    }
    const net::IoResult r = socket.Receive(buffer, sizeof buffer);
    if (r.status == net::IoStatus::Ok) {
      head.append(buffer, r.bytes);
    } else if (r.status == net::IoStatus::WouldBlock) {
      const unsigned events = net::WaitSocket(socket, false, &m_stop, kIdleLimit);
      if (events == 0 || (events & net::kWoken)) return std::nullopt;
    } else {
      return std::nullopt;  // closed or failed before a whole request came
    }
  }

  // The + 2 keeps the line end of the last header and leaves out the blank line.
  std::istringstream lines(head.substr(0, end + 2));
  std::string line;
  std::getline(lines, line);
  WebRequest request;
  std::istringstream first(line);
  std::string extra;
  first >> request.method >> request.target >> request.version;
  // Words that are missing stay empty, so a short line fails the target or version test. A fourth
  // word is refused as well, and so is "GET /a b HTTP/1.1", whose version would read "b".
  if (request.target.empty() || request.version.rfind("HTTP/1.", 0) != 0 || (first >> extra)) {
    SendAll(socket, Head(400, "Bad Request", "text/plain", 0));
    return std::nullopt;
  }
  if (!request.version.empty() && request.version.back() == '\r') request.version.pop_back();
  while (std::getline(lines, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    request.headers.emplace_back(std::string(Trim(std::string_view(line).substr(0, colon))),
                                 std::string(Trim(std::string_view(line).substr(colon + 1))));
  }
  request.path = TargetPath(request.target);
  return request;
}

void WebServer::SetBodyHook(BodyHook hook) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_hook = std::move(hook);
}

std::string WebServer::Reply(const WebRequest& request, std::string& body) const {
  if (request.method != "GET" && request.method != "HEAD") {
    body = "only GET and HEAD are served\n";
    return Head(405, "Method Not Allowed", "text/plain", body.size(), "Allow: GET, HEAD\r\n");
  }
  std::map<std::string, std::filesystem::path> folders;
  BodyHook hook;
  {
    // Working on copies lets the hook run and files be read without the lock. The hook can
    // therefore call Requests() or the setters without a deadlock.
    std::lock_guard<std::mutex> guard(m_lock);
    folders = m_folders;
    hook = m_hook;
  }
  if (hook) {
    if (auto computed = hook(request)) {
      body = std::move(*computed);
      return Head(200, "OK", "application/octet-stream", body.size());
    }
  }
  // The longest prefix that matches names the folder.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    // The map is sorted, so "/charts/old/" comes after "/charts/" and the reverse walk meets it
    // first. From the first match on, each failure breaks out to the 404 and does not fall back to
    // a shorter prefix.
    const auto& [prefix, folder] = *it;
    if (request.path.rfind(prefix, 0) != 0) continue;
    const std::string rel = request.path.substr(prefix.size());
    if (!SafeRelativePath(rel)) break;
    std::error_code ec;
    // Both paths are resolved through their links, so that the comparison below sees like with
    // like.
    const auto file = std::filesystem::weakly_canonical(folder / rel, ec);
    const auto root = std::filesystem::weakly_canonical(folder, ec);
    if (ec || !std::filesystem::is_regular_file(file, ec)) break;
    // A link inside the folder must not lead out of it.
    const auto [root_end, file_it] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    // The comparison goes by path component, not by character: under root "/srv/web", the file
    // "/srv/web2/a" stops at "web" and is refused.
    if (root_end != root.end()) break;
    (void)file_it;
    auto bytes = ReadWholeFile(file);
    if (!bytes) break;
    body = std::move(*bytes);
    return Head(200, "OK", ContentType(file), body.size());
  }
  body = std::string(NotFoundPage());
  return Head(404, "Not Found", "text/html", body.size());
}

bool WebServer::SendReply(net::TcpSocket& socket, const WebRequest& request, std::chrono::milliseconds delay,
                          std::optional<std::size_t> stall, std::size_t piece, std::chrono::milliseconds pause) {
  const int now = ++m_in_flight;
  int peak = m_max_in_flight.load();
  // Raises the peak without a lock. A failed exchange reloads `peak`, so the loop ends once this
  // thread has stored its count or another has stored one at least as high.
  while (now > peak && !m_max_in_flight.compare_exchange_weak(peak, now)) {
  }
  // Lowers the count on each way out of the function, early returns included.
  struct Leave {
    std::atomic<int>& count;
    ~Leave() { --count; }
  } leave{m_in_flight};

  // The delay comes before Reply, so the hook and folders used are those set when it ends, while
  // the delay and the other settings were fixed in Serve.
  if (delay.count() > 0 && net::WaitWakeUp(m_stop, delay)) return false;
  std::string body;
  const std::string head = Reply(request, body);
  // The head is already built, so a HEAD reply still gives the length that a GET would have.
  if (request.method == "HEAD") body.clear();
  // With a stall at 100, a body of 40 is sent whole and the connection is held all the same. The
  // head still announces the full length.
  const std::size_t sent = stall ? std::min(*stall, body.size()) : body.size();
  if (!SendAll(socket, head) || !SendBody(socket, std::string_view(body).substr(0, sent), piece, pause)) return false;
  if (stall) {
    net::WaitWakeUp(m_stop, std::chrono::hours(24));
    return false;
  }
  return true;
}

void WebServer::Serve(net::TcpSocket socket) {
  const auto request = ReadRequest(socket);
  if (!request) return;
  std::chrono::milliseconds delay, pause;
  std::optional<std::size_t> stall;
  std::size_t piece;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Recorded before the delay, so Requests() shows a request while its reply is held. Requests
    // that ReadRequest refused are not recorded.
    m_requests.push_back(*request);
    delay = m_delay;
    stall = m_stall_after;
    piece = m_trickle_piece;
    pause = m_trickle_pause;
  }
  // A request counts as in flight until its reply is sent (or held).
  if (!SendReply(socket, *request, delay, stall, piece, pause)) return;
  // Close gracefully: let the client read everything and close first, so
  // that no unread byte turns the close into a reset that could cut the reply.
  socket.ShutdownSend();
  char sink[1024];
  for (;;) {
    const net::IoResult r = socket.Receive(sink, sizeof sink);
    if (r.status == net::IoStatus::Ok) continue;
    if (r.status != net::IoStatus::WouldBlock) break;
    // The 2 seconds start again after each read; a client that neither sends nor closes for that
    // long ends the wait.
    const unsigned events = net::WaitSocket(socket, false, &m_stop, 2s);
    if (events == 0 || (events & net::kWoken)) break;
  }
}

}  // namespace dealer
