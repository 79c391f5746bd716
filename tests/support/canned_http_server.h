#pragma once
// A loopback web server that answers each path with canned bytes, for the
// replies a real web server never gives: chunked bodies, interim replies,
// and replies that never end (a unit repeated without end, at full speed or
// one every so often). Each connection is served on its own thread. Proxied
// requests ("GET http://host/path") are answered by their path as well.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class CannedHttpServer {
 public:
  struct Reply {
    std::string bytes;  // sent at once
    // After the bytes and the units: the connection held open until the
    // server goes, instead of closed.
    bool keepOpen = false;
    // Then `unit`, `repeat` times (-1: until the client goes), one every
    // `every` (0: back to back), then `tail`.
    std::string unit = {};
    int repeat = 0;
    std::chrono::milliseconds every{0};
    std::string tail = {};
  };

  explicit CannedHttpServer(std::map<std::string, Reply> replies) : m_replies(std::move(replies)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Accept(); });
  }
  ~CannedHttpServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    std::vector<std::thread> served;
    {
      std::lock_guard lock(m_lock);
      served.swap(m_served);
    }
    for (std::thread& t : served) t.join();
    for (int fd : m_held) ::close(fd);
    ::close(m_listen);
  }
  CannedHttpServer(const CannedHttpServer&) = delete;
  CannedHttpServer& operator=(const CannedHttpServer&) = delete;

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  int Port() const { return m_port; }
  std::vector<std::string> Paths() const {
    std::lock_guard lock(m_lock);
    return m_paths;
  }
  // Bytes sent so far, over every connection. A send is counted before it
  // is made, so this is never less than what a client has received.
  std::uint64_t Sent() const { return m_sent.load(); }
  // The same, over the connections that asked for `path`.
  std::uint64_t SentFor(const std::string& path) const {
    std::lock_guard lock(m_lock);
    const auto found = m_sentFor.find(path);
    return found == m_sentFor.end() ? 0 : found->second->load();
  }
  // Ends every connection in progress: a client still reading then finds
  // the end of the stream.
  void CutAll() {
    std::lock_guard lock(m_lock);
    for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);
  }

 private:
  void Accept() {
    while (!m_stop) {
      pollfd entry{m_listen, POLLIN, 0};
      if (::poll(&entry, 1, 20) <= 0) continue;
      const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(m_lock);
      m_open.push_back(fd);
      m_served.emplace_back([this, fd] { Serve(fd); });
    }
  }

  // Sends all of `bytes` unless the client went or the server is stopping.
  bool Send(int fd, std::string_view bytes, std::atomic<std::uint64_t>& sentFor) {
    while (!bytes.empty()) {
      m_sent += bytes.size();
      sentFor += bytes.size();
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      const std::size_t unsent = bytes.size() - static_cast<std::size_t>(std::max<ssize_t>(n, 0));
      m_sent -= unsent;
      sentFor -= unsent;
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
      if (m_stop) return false;
      pollfd entry{fd, POLLOUT, 0};
      ::poll(&entry, 1, 20);
    }
    return !m_stop;
  }

  static std::string PathOf(const std::string& request) {
    const std::size_t start = request.find(' ') + 1;
    std::string target = request.substr(start, request.find(' ', start) - start);
    if (target.rfind("http://", 0) == 0) {
      const std::size_t slash = target.find('/', 7);
      target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    return target;
  }

  void Serve(int fd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && !m_stop) {
      pollfd entry{fd, POLLIN, 0};
      if (::poll(&entry, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string path = PathOf(request);
    std::shared_ptr<std::atomic<std::uint64_t>> sentFor;
    {
      std::lock_guard lock(m_lock);
      m_paths.push_back(path);
      auto& counter = m_sentFor[path];
      if (!counter) counter = std::make_shared<std::atomic<std::uint64_t>>(0);
      sentFor = counter;
    }
    const auto found = m_replies.find(path);
    const Reply reply =
        found == m_replies.end() ? Reply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"} : found->second;
    bool going = Send(fd, reply.bytes, *sentFor);
    if (reply.every.count() == 0 && !reply.unit.empty()) {
      // Back to back: in blocks, so that the client never waits for bytes.
      std::string block;
      while (block.size() < 65536) block += reply.unit;
      const int perBlock = static_cast<int>(block.size() / reply.unit.size());
      for (int left = reply.repeat; going && (reply.repeat < 0 || left > 0); left -= perBlock)
        going = Send(fd,
                     reply.repeat < 0 || left >= perBlock ? std::string_view(block)
                                                          : std::string_view(block).substr(0, left * reply.unit.size()),
                     *sentFor);
    } else {
      for (int left = reply.repeat; going && (reply.repeat < 0 || left > 0); --left) {
        for (auto waited = std::chrono::milliseconds(0); waited < reply.every && !m_stop;
             waited += std::chrono::milliseconds(5))
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        going = Send(fd, reply.unit, *sentFor);
      }
    }
    if (going) going = Send(fd, reply.tail, *sentFor);
    std::lock_guard lock(m_lock);
    std::erase(m_open, fd);
    if (reply.keepOpen && going)
      m_held.push_back(fd);
    else
      ::close(fd);
  }

  std::map<std::string, Reply> m_replies;
  int m_listen = -1;
  int m_port = 0;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<std::uint64_t> m_sent{0};
  std::map<std::string, std::shared_ptr<std::atomic<std::uint64_t>>> m_sentFor;  // under m_lock
  mutable std::mutex m_lock;
  std::vector<std::thread> m_served;
  std::vector<int> m_open;
  std::vector<int> m_held;
  std::vector<std::string> m_paths;
};

}  // namespace testsupport
