/*
 * Serves data to local programs over a Unix socket, as lines of TAB-separated fields in
 * windows-1251, and holds the matching client. Start prepares folder, lock and socket and hands
 * them to one thread. Loop, on that thread, reads, answers, sends and makes the handler calls, so
 * the connections need no lock. Other threads reach it through m_stop and m_advise and a wake-up
 * that ends its poll. Answers and advise data gather in a buffer per client and are sent near the
 * end of a round. Client is the blocking peer.
 */
#include "platform/dde/dde_server.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/net/wake_up.h"
#include "platform/text/text.h"

namespace platform::dde {

namespace {

// Reads errno when called, so it must come before a call that may change it, such as close.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool SameNoCase(const std::string& a, const std::string& b) {
  return platform::text::UpperCase(a) == platform::text::UpperCase(b);
}

// The whole text must be a number: "12" gives 12, while an empty field, "12x", " 12" and a value
// beyond int give nullopt.
std::optional<int> ParseFormat(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// The cast matters where char is signed: the byte 0xC0 would be -64 there and pass as ASCII.
bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Most names and every quote are ASCII, which both encodings share.
std::string FromWire(const std::string& bytes) { return IsAscii(bytes) ? bytes : platform::text::FromCp1251(bytes); }

// One field on the wire, in windows-1251.
void AppendField(std::string& out, std::string_view field) {
  if (IsAscii(field))
    out += field;
  else
    out += platform::text::ToCp1251(field);
}

// One line on the wire: the fields joined by TAB, LF.
void AppendLine(std::string& out, std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) out += '\t';
    first = false;
    AppendField(out, field);
  }
  out += '\n';
}

bool FillAddress(const std::filesystem::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // One byte is left for the end zero, which the memset supplies: with Linux's 108-byte sun_path a
  // path may have 107 bytes. A longer one is refused, as a cut path would name another file.
  if (text.empty() || text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.data(), text.size());
  return true;
}

// The socket's folder: made private when we make it; one that exists must
// be a real folder of ours that nobody else may write to.
bool PrepareFolder(const std::filesystem::path& folder, std::string* error) {
  if (folder.empty()) return true;
  struct stat info {};
  // lstat does not follow a link, so a link in the folder's place fails the directory test below.
  if (::lstat(folder.c_str(), &info) != 0) {
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    // EEXIST is let through because the folder may have appeared since the first lstat; what is
    // there is examined below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      if (error) *error = Errno("cannot make the socket's folder");
      return false;
    }
    if (::lstat(folder.c_str(), &info) != 0) {
      if (error) *error = Errno("socket folder");
      return false;
    }
  }
  // Whoever can write to the folder could replace the socket, so mode 0755 passes and 0775 does
  // not.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH))) {
    if (error) *error = "the socket's folder is not a private folder of this user: " + folder.string();
    return false;
  }
  return true;
}

}  // namespace

std::filesystem::path DefaultSocketPath() {
  if (const char* own = std::getenv("CORVANT_DDE_SOCKET"); own && *own) return own;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::filesystem::path(runtime) / "corvant" / "dde";
  return {};
}

// Empty fields are kept: "A", TAB, TAB, "B" gives three, the middle one empty. An empty line gives
// one empty field, so fields[0] exists whatever came in.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

// --- server ---

struct Server::Impl {
  // One subscription of a client, looked at in each advise round until ADVSTOP or the end of the
  // connection.
  struct Link {
    std::string topic;  // UTF-8, as the client named it
    std::string item;
    int format = kTextFormat;
    // Below zero there is no key, and a round asks Request by topic and item instead.
    std::int64_t key = -1;  // the handler's (Handler::LinkKey)
    std::string head;       // its ADVDATA line up to the text, as sent
  };
  // One connection. The struct does not close fd itself, so the vector can move its clients about;
  // Loop and ~Impl do the closing.
  struct Client {
    int fd = -1;
    std::string in;
    std::string out;
    std::size_t sent = 0;  // bytes of `out` already sent
    std::vector<Link> links;
    bool dead = false;
  };

  std::filesystem::path socketPath;
  int listenFd = -1;
  int lockFd = -1;
  platform::net::WakeUp wake;
  std::vector<Client> clients;
  std::string text;  // an advise link's text, kept for its room

  // The socket file is removed while the lock is still held, so a copy that starts next cannot
  // have its new socket deleted.
  ~Impl() {
    for (Client& client : clients) ::close(client.fd);
    if (listenFd >= 0) {
      ::close(listenFd);
      ::unlink(socketPath.c_str());
    }
    if (lockFd >= 0) ::close(lockFd);
  }

  // Sends what the socket takes without waiting; the rest stays for a later round, with `sent`
  // marking where to go on. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE. A
  // failed client is just marked here, and Loop closes it.
  static void Flush(Client& client) {
    while (!client.dead && client.sent < client.out.size()) {
      const ssize_t n = ::send(client.fd, client.out.data() + client.sent, client.out.size() - client.sent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        client.sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        break;
      } else {
        client.dead = true;
      }
    }
    if (client.sent == client.out.size()) {
      client.out.clear();
      client.sent = 0;
    } else if (client.out.size() - client.sent > kMaxPending) {
      client.dead = true;  // it does not read what it asked for
    }
  }
};

Server::Server(std::string service, Handler& handler) : m_service(std::move(service)), m_handler(handler) {}

// Destroying a std::thread that is still joinable would end the program, so it is joined first.
Server::~Server() { Stop(); }

// While a step can still fail, impl is local and its destructor undoes what was done. The thread
// starts last because Loop uses m_impl and the flags at once. A running server is left as it is,
// even if another path is given.
bool Server::Start(const std::filesystem::path& socket, std::string* error) {
  if (m_running) return true;
  sockaddr_un address{};
  if (!FillAddress(socket, address)) {
    if (error) *error = socket.empty() ? "no socket path" : "socket path too long: " + socket.string();
    return false;
  }
  if (!PrepareFolder(socket.parent_path(), error)) return false;
  auto impl = std::make_unique<Impl>();
  impl->socketPath = socket;
  // The lock beside the socket tells whether another copy serves it.
  const std::string lockPath = socket.string() + ".lock";
  impl->lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (impl->lockFd < 0) {
    if (error) *error = Errno("cannot open the socket's lock");
    return false;
  }
  // The kernel drops the lock when its holder ends, even by a crash, so a leftover lock file does
  // not block a new start.
  if (::flock(impl->lockFd, LOCK_EX | LOCK_NB) != 0) {
    if (error) *error = "another copy serves " + socket.string();
    return false;
  }
  struct stat info {};
  // With the lock in hand, a socket found here is a leftover. It must go because bind fails on an
  // existing path; a file of another kind is reported and kept.
  if (::lstat(socket.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      if (error) *error = "not a socket: " + socket.string();
      return false;
    }
    ::unlink(socket.c_str());  // left behind by a copy that ended
  }
  impl->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (impl->listenFd < 0) {
    if (error) *error = Errno("socket");
    return false;
  }
  // bind then creates the socket with 0777 & ~0177 = 0600, so it does not have wider rights even
  // for a moment. The mask belongs to the whole process and is put back at once.
  const mode_t old = ::umask(0177);
  const int bound = ::bind(impl->listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::umask(old);
  if (bound != 0 || ::chmod(socket.c_str(), 0600) != 0 || ::listen(impl->listenFd, 16) != 0) {
    if (error) *error = Errno("cannot listen on the socket");
    // After a failed bind the path is not ours, and -1 keeps the destructor from removing it.
    // After a failed chmod or listen the destructor removes the file that bind made.
    if (bound != 0) {
      ::close(impl->listenFd);
      impl->listenFd = -1;
    }
    return false;
  }
  m_impl = std::move(impl);
  m_stop = false;
  m_advise = false;
  m_running = true;
  m_thread = std::thread([this] { Loop(); });
  return true;
}

// Must not be called from a handler call, as those run on the thread being joined. Without a
// thread it does nothing, so the destructor may follow an explicit Stop.
void Server::Stop() {
  if (!m_thread.joinable()) return;
  // Set before the signal; otherwise the thread could drain the wake-up, see no stop and go back
  // to poll.
  m_stop = true;
  m_impl->wake.Signal();
  m_thread.join();
  // Loop works in m_impl, so it is freed after the join; this closes the connections and removes
  // the socket.
  m_impl.reset();
  m_advise = false;  // a round left unserved would keep the next start's rounds from waking it
  m_running = false;
  m_clientCount = 0;
  m_linkCount = 0;
}

// True means that a round has been asked for, not that clients have the data.
bool Server::PostAdvise() {
  if (!m_running) return false;
  // A round not yet begun takes the latest data anyway: a burst of
  // messages wakes the thread once.
  if (!m_advise.exchange(true)) m_impl->wake.Signal();
  return true;
}

void Server::Loop() {
  // Named, so that its wake-ups can be told from the program's other
  // threads' (the rates benchmarks count them).
  pthread_setname_np(pthread_self(), "DDE Quotes");
  Impl& impl = *m_impl;
  // Lets requests that come before the first advise round find data.
  m_handler.Refresh();
  std::vector<pollfd> fds;
  while (!m_stop) {
    // Rebuilt in a fixed order, wake-up, listening socket, clients, so client i is fds[i + 2].
    // Clients are removed and added after their events are read, which keeps the numbers matching.
    fds.clear();
    fds.push_back({impl.wake.Descriptor(), POLLIN, 0});
    // At the limit new connections wait in the backlog; asking for POLLIN would make poll return
    // at once, over and over.
    fds.push_back({impl.listenFd, static_cast<short>(impl.clients.size() < kMaxClients ? POLLIN : 0), 0});
    for (const Impl::Client& client : impl.clients)
      fds.push_back({client.fd, static_cast<short>(POLLIN | (client.out.empty() ? 0 : POLLOUT)), 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Drained before m_advise is read: a post in between leaves its signal pending, at worst for
    // one empty round. In the other order the signal could be lost with the flag set, and later
    // posts would not signal.
    if (fds[0].revents) impl.wake.Drain();
    if (m_stop) break;

    // Clients that spoke: their lines are answered first, from the data the
    // last round took.
    for (std::size_t i = 0; i < impl.clients.size(); ++i) {
      Impl::Client& client = impl.clients[i];
      const short events = fds[i + 2].revents;
      if (events & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[4096];
        // One read of up to 4096 bytes per round keeps a busy client from holding up the others;
        // poll reports the rest again.
        const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
          client.in.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          client.dead = true;
        }
      }
      std::size_t start = 0;
      // A read may bring several lines or part of one: `start` moves past each LF, and an
      // unfinished line stays in `in` for the next read.
      for (std::size_t lf; !client.dead && (lf = client.in.find('\n', start)) != std::string::npos; start = lf + 1) {
        if (lf - start > kMaxLine) {
          client.dead = true;  // no client of ours sends such lines
          break;
        }
        std::string line = client.in.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields = SplitFields(FromWire(line));
        const std::string& verb = fields[0];
        std::string& out = client.out;
        // A known verb with a wrong number of fields, or a format that is no number, falls through
        // to the last branch and gets FAIL, so the client is not left waiting.
        if (verb == "CONNECT" && fields.size() == 3) {
          AppendLine(out, {SameNoCase(fields[1], m_service) ? "OK" : "FAIL"});
        } else if (verb == "WILDCONNECT" && fields.size() <= 3) {
          for (const std::string& topic : m_handler.Topics()) AppendLine(out, {"PAIR", m_service, topic});
          // Tells the client that the list is over, as the number of pairs is not announced.
          AppendLine(out, {"END"});
        } else if (verb == "REQUEST" && fields.size() == 4 && ParseFormat(fields[3])) {
          const auto text = m_handler.Request(fields[1], fields[2], *ParseFormat(fields[3]));
          if (text)
            AppendLine(out, {"DATA", fields[1], fields[2], *text});
          else
            AppendLine(out, {"NODATA", fields[1], fields[2]});
        } else if ((verb == "ADVSTART" || verb == "ADVSTOP") && fields.size() == 4 && ParseFormat(fields[3])) {
          const int format = *ParseFormat(fields[3]);
          // Starting a link that exists and stopping one that does not both answer OK and change
          // nothing. FAIL means a format the handler does not accept or, for a start, kMaxLinks
          // reached.
          bool ok = m_handler.AcceptsFormat(format);
          auto& links = client.links;
          auto found = links.end();
          for (auto it = links.begin(); it != links.end(); ++it)
            if (it->format == format && SameNoCase(it->topic, fields[1]) && SameNoCase(it->item, fields[2])) found = it;
          if (ok && verb == "ADVSTART" && found == links.end()) {
            if (links.size() < kMaxLinks) {
              Impl::Link link;
              link.topic = fields[1];
              link.item = fields[2];
              link.format = format;
              link.key = m_handler.LinkKey(link.topic, link.item, format);
              for (std::string_view field :
                   {std::string_view("ADVDATA"), std::string_view(link.topic), std::string_view(link.item)}) {
                AppendField(link.head, field);
                link.head += '\t';
              }
              links.push_back(std::move(link));
            } else
              ok = false;
          } else if (ok && verb == "ADVSTOP" && found != links.end()) {
            links.erase(found);
          }
          AppendLine(out, {ok ? "OK" : "FAIL"});
        } else {
          AppendLine(out, {"FAIL"});
        }
      }
      if (client.dead) continue;
      client.in.erase(0, start);
      if (client.in.size() > kMaxLine) client.dead = true;  // no line end in sight
    }

    // The flag is cleared before Refresh, so data posted during the refresh brings another round
    // instead of being missed.
    if (m_advise.exchange(false)) {
      m_handler.Refresh();
      std::string& text = impl.text;
      for (Impl::Client& client : impl.clients)
        for (const Impl::Link& link : client.links) {
          if (link.key >= 0) {
            if (!m_handler.AdviseText(link.key, text)) continue;
          } else if (auto answer = m_handler.Request(link.topic, link.item, link.format)) {
            text = std::move(*answer);
          } else {
            continue;
          }
          client.out += link.head;
          AppendField(client.out, text);
          client.out += '\n';
        }
      ++m_rounds;
    }

    // Comes before the removal below, so a client that fails while sending is closed in the same
    // round.
    for (Impl::Client& client : impl.clients) Impl::Flush(client);
    std::size_t links = 0;
    for (auto it = impl.clients.begin(); it != impl.clients.end();) {
      if (it->dead) {
        ::close(it->fd);
        it = impl.clients.erase(it);
      } else {
        links += it->links.size();
        ++it;
      }
    }

    // Done last, since a client added earlier would have no entry in fds. What a new one has sent
    // is picked up by the next poll.
    if (fds[1].revents & POLLIN) {
      while (impl.clients.size() < kMaxClients) {
        const int fd = ::accept4(impl.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        ucred peer{};
        socklen_t size = sizeof peer;
        // The kernel supplies the user id, not the peer.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
          ::close(fd);  // another user's program
          continue;
        }
        Impl::Client client;
        client.fd = fd;
        impl.clients.push_back(std::move(client));
      }
    }
    m_clientCount = impl.clients.size();
    m_linkCount = links;
  }
}

// --- client ---

Client::~Client() { Close(); }

// Drops an earlier connection first. On failure m_fd is -1, and Send then returns false.
bool Client::Connect(const std::filesystem::path& socket) {
  Close();
  sockaddr_un address{};
  if (!FillAddress(socket, address)) return false;
  m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return false;
  if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    Close();
    return false;
  }
  return true;
}

// Fields are not escaped, so they must hold no TAB or LF. The socket blocks, so the call may wait
// for the server to read; on false a part of the line may have gone out.
bool Client::Send(const std::vector<std::string>& fields) {
  if (m_fd < 0) return false;
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line += '\t';
    line += platform::text::ToCp1251(fields[i]);
  }
  line += '\n';
  std::size_t sent = 0;
  while (sent < line.size()) {
    const ssize_t n = ::send(m_fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Gives nullopt for a timeout and for a closed connection alike. The limit covers the whole call:
// the time left is worked out anew before each poll, so a line that trickles in does not extend
// it.
std::optional<std::vector<std::string>> Client::ReadLine(int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Looked at first, so lines that arrived together are handed out one per call without touching
    // the socket.
    if (const std::size_t lf = m_in.find('\n'); lf != std::string::npos) {
      std::string line = m_in.substr(0, lf);
      m_in.erase(0, lf + 1);
      return SplitFields(FromWire(line));
    }
    if (m_fd < 0) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() < 0) return std::nullopt;
    pollfd fd{m_fd, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Close();
      continue;  // lines already read are still handed out
    }
    m_in.append(buffer, static_cast<std::size_t>(n));
  }
}

// Leaves m_in alone, which ReadLine relies on after the peer has closed. A second call does
// nothing, as m_fd is -1 by then.
void Client::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

}  // namespace platform::dde
