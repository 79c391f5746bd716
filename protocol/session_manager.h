#pragma once
// SessionManager: the one object through which the program talks to the
// trading server. It holds the server's address and port, the login,
// password and mode number, the session text the server handed out, and up
// to two connections: the trading connection (created first; rates stream,
// orders, quotes and the trading queries) and the data connection (created
// on demand for everything else). Each connection is logged on once before
// it carries anything: the trading connection with login and password, the
// data connection with the session text.
//
// Tasks send asynchronously (Send) and take the response later
// (TakeResponse); dialogs and start-up code call Request, which waits on an
// event with a time-out (session_timeouts.h). Taking never connects: it
// reads the connection that exists or gives nothing.
//
// Locks: the session lock guards the fields and is held through connecting
// and through a whole logon exchange, so connection set-up and logons are
// serialised across threads. Traffic runs on a shared reference to the
// connection taken under the lock and used outside it: no caller waits for
// a reply while holding the session lock, and a connection dropped by one
// thread stays valid for another until that one lets go (the last holder
// stops its thread, which wakes everyone still waiting on it).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/sync/event.h"
#include "protocol/command.h"
#include "protocol/critical_section.h"
#include "protocol/logon_info.h"
#include "protocol/logon_messages.h"
#include "protocol/proxy_settings.h"
#include "protocol/request_failure.h"
#include "protocol/request_commands.h"
#include "protocol/server_connection.h"

// How the caller of a request that may change something on the server (an
// order, a confirmation, a payment) watches it while it waits, so that an
// answer lost without naming its request costs seconds, not the whole
// time-out. Both are called on the waiting thread, outside every lock; they
// may send requests of their own (the waiting request's failure is kept).
struct RequestWatch {
  // Told at once, each time a frame that names no request is lost on the
  // request's connection while it waits: its answer may have been that
  // frame. The request goes on waiting: its own reply, if it still comes,
  // is taken as ever. Never called for a request that can be asked again
  // (that one is woken with kDamaged, as before).
  std::function<void()> maybeLost;
  // Asked right after maybeLost, and every `everyMs` while the request
  // waits (with `everyMs` 0: only after a loss): true when the caller has
  // found out from elsewhere (the trading tables) what the server did.
  // That ends the wait as its time-out would: the request is cancelled (a
  // late reply is dropped) and reads kTimedOut, or kNotSent when it was
  // taken back before any of it went out.
  std::function<bool()> settled;
  int everyMs = 0;
};

class SessionManager {
 public:
  enum Slot { kTradingSlot, kDataSlot };

  // The program's session.
  static SessionManager& Global();

  SessionManager() = default;
  ~SessionManager();  // deletes both connections
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  // --- set-up and session ---
  // Deletes both connections, stores the server and the time-out used for
  // connecting and each logon exchange, and opens the trading connection;
  // true when it connected. The logged-on flag is not changed.
  // `abandoned` (may be null) is the caller's cancel, for a caller that
  // sets it and then calls AbandonSetUp: once it is set, whatever the
  // moment, the connect ends as failed at once (a flag set before the
  // connection could be abandoned is seen when it is registered).
  bool SetServer(std::uint32_t address, std::uint16_t port, int timeoutMs,
                 const std::atomic<bool>* abandoned = nullptr);
  // The same with a dotted address text (anything else fails).
  bool SetServerText(const std::string& dotted, std::uint16_t port, int timeoutMs,
                     const std::atomic<bool>* abandoned = nullptr);
  // Logs the session on. When it is logged on already: true only when the
  // three values equal the stored ones, with no exchange. `info` (may be
  // null) takes the account of the reply.
  // `abandoned`: as for SetServer, for a trading connection made anew here.
  bool Logon(const std::string& login, const std::string& password, std::int32_t mode, LogonInfo* info,
             const std::atomic<bool>* abandoned = nullptr);
  // How the last logon exchange of a connection ended: NoReply for no
  // connection or no sound reply, Refused only for the server's refusal.
  LogonResult LastLogonResult() const { return m_lastLogon.load(); }
  // When logged on: deletes both connections and clears the flag; the
  // session text is kept.
  void Disconnect();
  // The trading connection is alive.
  bool IsConnected();
  // The same without waiting: nothing while another thread holds the
  // session (through a connection attempt or a logon).
  std::optional<bool> IsConnectedNow();
  // Ends the trading connection's set-up at once, from any thread: the
  // connection between its creation and its logon (connecting, connected
  // and not logged on yet, or waiting for the logon's reply) is closed,
  // which wakes the wait of SetServer or Logon at once; that call then
  // fails as a connect that did not succeed or a logon with no reply, and
  // nothing half logged on stays. Takes no session lock, which the set-up
  // holds through its waits. Nothing when no set-up is under way.
  void AbandonSetUp();
  bool IsLoggedOn() const { return m_loggedOn.load(); }
  // How many trading connections were logged on so far (the first logon
  // and every renewal, whoever made it). Any thread; takes no lock.
  std::uint64_t TradingLogons() const { return m_tradingLogons.load(); }
  // The trading connection's logon as no other logon of the process is
  // numbered (0 before the first): what the server said within one logon
  // (its trade numbers among them) is kept under it. Any thread.
  std::uint64_t LogonSerial() const { return m_logonSerial.load(); }

  // --- traffic ---
  // Queues the command on the connection it routes to, creating and
  // logging that connection on as needed; `event` (may be null) is set
  // when the response arrives. Without `bypassLogon` the session must be
  // logged on. The caller keeps the command and the event.
  bool Send(CCommand<>* command, const EventHandle& event, bool bypassLogon);
  // Send, then waits up to `timeoutMs` (session_timeouts::kNoLimit: without
  // limit) for the response. Null on a failed send, a time-out (the
  // request is cancelled: a late reply is dropped), a connection that
  // ended first or a reply that came damaged; LastRequestFailure says
  // which (kNotSent also for a request whose frame never went out whole).
  // `sent` (may be empty) is called on the calling thread once the frame
  // has gone out whole, before the reply is waited for; it is not called
  // for a request that never went out. The caller owns the response.
  // `watch` (see RequestWatch) hears of possible losses and may end the
  // wait early.
  CCommand<>* Request(CCommand<>* command, int timeoutMs, bool bypassLogon,
                      const std::function<void()>& sent = {}, const RequestWatch& watch = {});
  // Why the calling thread's last Request gave no response (kNone when it
  // gave one). Each thread has its own, as each waits for its own request.
  static RequestFailure LastRequestFailure();
  // The response stored for the event on the connection the request routes
  // to; null when there is none or that connection does not exist.
  CCommand<>* TakeResponse(const CCommand<>* request, const EventHandle& event);
  // Forgets the request on the connection it routes to, when that exists.
  void Cancel(const CCommand<>* request, const EventHandle& event);
  // The trading connection carries cmdRates, cmdOrder, cmdQuote and the
  // trading queries; everything else goes to the data connection.
  static bool IsTradingCommand(const CCommand<>* command);
  static bool IsTradingQuery(std::uint32_t queryNumber);

  // --- the pushed streams, on the trading connection ---
  // Wait for a rates (id 1) or system-event (id 2) message; false at once
  // without a trading connection.
  bool WaitRates(int ms);
  bool WaitSysEvents(int ms);
  // The oldest pushed message not taken yet (the caller owns it), or null.
  CCommand<>* TakeRates();
  CCommand<>* TakeSysEvents();

  // A reply that came but could not be read (the typed requests found its
  // records damaged): the calling thread's LastRequestFailure becomes
  // kDamaged and the reply counts in LostFrames (and in its connection's
  // slot's count).
  void NoteDamagedReply();
  // Frames lost or dropped as damaged on every connection of this session
  // (those replaced or deleted since included), and the replies found
  // damaged: it only grows, so a reader that saw it grow knows an answer or
  // a pushed event may have been lost since. Any thread; takes no lock.
  std::uint64_t LostFrames() const { return m_losses->lost.load(); }
  // The same for the trading connections alone (orders, the trading
  // tables, the pushed rates and events travel there; another user's text
  // never does), and the frames dropped there for doubt
  // (ServerConnection::DoubtfulFrames), which may have been replies or
  // pushes but are no damage of the line.
  std::uint64_t TradingLostFrames() const { return m_tradingLosses->lost.load(); }
  std::uint64_t TradingDoubtfulFrames() const { return m_tradingLosses->doubtful.load(); }
  // The data connections' lost frames (and replies found damaged on them,
  // as far as the calling thread's last request tells), and their replies
  // and pushes handed on whole: a reader that sees the first grow and the
  // second stand knows the data connection delivers only damage. Any
  // thread; takes no lock.
  std::uint64_t DataLostFrames() const { return m_dataLosses->lost.load(); }
  std::uint64_t DataReplies() const { return m_dataLosses->replies.load(); }
  // Closes the data connection, when there is one: its waiters are told at
  // once, and the next request for the data route sets it up anew and logs
  // it on with the session text.
  void CloseDataConnection();

  // The status line of the proxy's refusal of the last trading connection
  // attempted through it (printable, at most kRefusalShown characters);
  // empty when that attempt connected or failed otherwise. Takes no session
  // lock.
  std::string LastProxyRefusal() const;
  static constexpr std::size_t kRefusalShown = 60;

  // Status of the last reply turned into a table (the typed requests write
  // it; order entry reads it to word a refusal).
  std::int32_t GetLastStatus() const { return m_lastStatus.load(); }
  void SetLastStatus(std::int32_t status) { m_lastStatus = status; }

  // The logon request for the session's values: login and password while
  // no session text is stored, else the session text alone.
  LogonRequest* BuildLogonRequest() const;

  // --- for diagnostics and tests ---
  std::string GetSessionText() const;
  std::uint32_t GetServerAddress() const;
  std::uint16_t GetServerPort() const;
  // The connection in a slot (null when none); the caller shares it.
  ServerConnection::Ptr GetConnection(Slot slot);

 private:
  ServerConnection::Ptr& SlotRef(Slot slot) { return slot == kTradingSlot ? m_trading : m_data; }
  bool CreateConnection(Slot slot, int priority, int waitTime, int receiveSize);
  bool IsAlive(Slot slot);
  bool CreateTradingConnection();
  bool EnsureTradingConnection();
  bool EnsureDataConnection();
  bool LogonConnection(Slot slot, LogonInfo* info);
  CCommand<>* SendLogon(const ServerConnection::Ptr& connection);
  void DeleteConnections();
  // Request's wait for its event under the caller's watch (`lost`: a loss
  // to tell at once); true when the event brought a reply or a failure,
  // false when the time ran out or the watch settled the request.
  bool WaitWatched(const EventHandle& event, const std::weak_ptr<ServerConnection>& sentOn,
                   const RequestWatch& watch, bool lost, const std::function<int()>& left);
  // The connection a command would use, without creating one.
  ServerConnection::Ptr ExistingConnection(const CCommand<>* command);
  // Send's work: the connection the command was queued on, or null;
  // `block` (may be null) takes its frame's number in the send queue.
  ServerConnection::Ptr SendOn(CCommand<>* command, const EventHandle& event, bool bypassLogon,
                               std::uint64_t* block = nullptr);

  // The proxy a trading connection of this session was logged on through
  // (the last one): its refusal of a later tunnel is a server not there
  // yet, told in the log and by LastProxyRefusal, never in a box that would
  // hold a reconnect's rounds. And the proxy of the trading connection now
  // (none: none, or a direct one). Under the session lock.
  std::optional<ProxySettings> m_provenProxy;
  std::optional<ProxySettings> m_tradingProxy;
  // Records how the trading connection's attempt ended (`refusal`: the
  // proxy's status line, empty otherwise).
  void NoteRefusal(std::string refusal);

  mutable CriticalSection m_lock;
  ServerConnection::Ptr m_trading;
  ServerConnection::Ptr m_data;
  std::uint32_t m_address = 0;
  std::uint16_t m_port = 0;
  std::string m_login;
  std::string m_password;  // never logged
  std::string m_sessionText;
  std::int32_t m_mode = 0;
  int m_timeout = 30000;
  std::atomic<bool> m_loggedOn{false};
  std::atomic<std::int32_t> m_lastStatus{0};
  std::atomic<LogonResult> m_lastLogon{LogonResult::NoReply};
  // The trading connection from its creation until it is logged on, for
  // AbandonSetUp; a lock of its own, as the session lock is held through
  // the set-up's waits.
  std::mutex m_setUpLock;
  std::weak_ptr<ServerConnection> m_settingUp;
  mutable std::mutex m_refusalLock;  // with m_refusal, read by windows that must not wait
  std::string m_refusal;
  // The cancel of the SetServer under way (under the session lock).
  const std::atomic<bool>* m_abandoned = nullptr;
  // Trading connections logged on so far: a reader that saw it change knows
  // the session was set up anew (by anyone) since.
  std::atomic<std::uint64_t> m_tradingLogons{0};
  std::atomic<std::uint64_t> m_logonSerial{0};
  // Shared with every connection this session creates, which count their
  // lost frames into it, and into their slot's.
  using LossCounts = ServerConnection::LossCounts;
  const std::shared_ptr<LossCounts> m_losses = std::make_shared<LossCounts>();
  const std::shared_ptr<LossCounts> m_tradingLosses = std::make_shared<LossCounts>();
  const std::shared_ptr<LossCounts> m_dataLosses = std::make_shared<LossCounts>();
};
