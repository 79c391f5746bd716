#pragma once
// The DDE stand-in: a server with one service name, topics and items,
// one-off requests and advise links, reachable by other programs of the same
// user over a local (Unix) socket. The protocol is one line per message,
// fields separated by TAB, windows-1251, ending in LF (docs/dde.md):
//
//   CONNECT  SERVICE TOPIC        -> OK | FAIL
//   WILDCONNECT [SERVICE [TOPIC]] -> PAIR SERVICE TOPIC ... END
//   REQUEST  TOPIC ITEM FORMAT    -> DATA TOPIC ITEM TEXT | NODATA TOPIC ITEM
//   ADVSTART TOPIC ITEM FORMAT    -> OK | FAIL
//   ADVSTOP  TOPIC ITEM FORMAT    -> OK | FAIL
//   anything else                 -> FAIL
//   pushed on every advise round: ADVDATA TOPIC ITEM TEXT
//
// One IO thread ("DDE Quotes") serves every client. The owner's Handler is
// called only on that thread. Advise rounds come from PostAdvise (any thread): the handler
// takes its data anew (Refresh), then every open link with data gets an
// ADVDATA line; requests between two rounds are answered from the data of
// the last round, so a client reads the same value it was last pushed.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::dde {

// The only clipboard format the servers here speak (CF_TEXT).
inline constexpr int kTextFormat = 1;

// What the server asks of its owner. Texts are UTF-8; the server converts
// them at the socket.
class Handler {
 public:
  virtual ~Handler() = default;
  // Takes the data later requests are answered from: once when the server
  // starts and at the start of every advise round.
  virtual void Refresh() = 0;
  // Every topic of the service, in the order WILDCONNECT lists them.
  virtual std::vector<std::string> Topics() = 0;
  // The text of one item in a format; nullopt when there is no data.
  virtual std::optional<std::string> Request(const std::string& topic, const std::string& item, int format) = 0;
  // Whether an advise link in this format may start (or stop).
  virtual bool AcceptsFormat(int format) = 0;

  // An advise link may be resolved once, when it starts, instead of at
  // every round: LinkKey gives the link's key (or -1: Request is asked at
  // every round), and AdviseText then writes into `text` what Request would
  // give for it (false when there is no data). The key must stay good while
  // the server runs.
  virtual std::int64_t LinkKey(const std::string& topic, const std::string& item, int format) { return -1; }
  virtual bool AdviseText(std::int64_t key, std::string& text) { return false; }
};

// CORVANT_DDE_SOCKET when set, else $XDG_RUNTIME_DIR/corvant/dde; empty
// when neither is known (then there is no DDE).
std::filesystem::path DefaultSocketPath();

class Server {
 public:
  // Limits that keep one client from taking the server's memory.
  static constexpr std::size_t kMaxLine = 1024;              // bytes of one incoming line
  static constexpr std::size_t kMaxLinks = 4096;             // advise links per client
  static constexpr std::size_t kMaxPending = 4u << 20;       // unsent bytes per client
  static constexpr std::size_t kMaxClients = 64;

  Server(std::string service, Handler& handler);
  ~Server();  // Stop
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Takes the socket and starts the IO thread. False, with the reason in
  // `error`, when another copy holds the socket, or it cannot be made. The
  // folder of the socket is made (0700) when missing; the socket is 0600
  // and a client of another user is refused.
  bool Start(const std::filesystem::path& socket, std::string* error = nullptr);
  // Ends the IO thread, closes every client and removes the socket.
  void Stop();
  bool IsRunning() const { return m_running.load(); }

  // Any thread: an advise round at the IO thread's next turn. False while
  // the server does not run.
  bool PostAdvise();

  // Counts for tests and the benchmark.
  std::size_t ClientCount() const { return m_clientCount.load(); }
  std::size_t LinkCount() const { return m_linkCount.load(); }
  // Advise rounds served so far.
  std::size_t Rounds() const { return m_rounds.load(); }

 private:
  struct Impl;
  void Loop();

  std::string m_service;
  Handler& m_handler;
  std::unique_ptr<Impl> m_impl;
  std::thread m_thread;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_advise{false};
  std::atomic<std::size_t> m_clientCount{0};
  std::atomic<std::size_t> m_linkCount{0};
  std::atomic<std::size_t> m_rounds{0};
};

// A client of such a server, for the probe and the tests: whole lines in
// and out, converted between UTF-8 and windows-1251, fields joined by TAB.
class Client {
 public:
  Client() = default;
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Connect(const std::filesystem::path& socket);
  bool Send(const std::vector<std::string>& fields);
  // The next line's fields, waiting up to `timeout_ms`; nullopt when none
  // came in time or the server closed.
  std::optional<std::vector<std::string>> ReadLine(int timeout_ms);
  void Close();
  int Descriptor() const { return m_fd; }

 private:
  int m_fd = -1;
  std::string m_in;
};

// Fields of one line (without its LF), split at TAB.
std::vector<std::string> SplitFields(const std::string& line);

}  // namespace platform::dde
