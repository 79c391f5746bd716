#pragma once
// Dealer: the local dealing server. It listens on a loopback port and
// speaks the server side of the trading protocol with the terminal's own
// codec: logon of the trading connection with login and password and of the
// data connection with the session text (status 7 for a session text it
// does not know), one reply per request, rates pushed on request id 1 for
// the instruments the user's profile key "SEND_RATE_INSTRUMENT" names once
// the session asked for the rates stream (at the market's pace only those
// whose rates changed), system events pushed on request
// id 2, and trading rights enforced (a view-only session cannot place or
// change orders; account changes need full access).
//
// Tests run it in-process on an ephemeral port and steer it: scripted query
// replies (delays, silence, disconnects), pushes on demand or at a rate,
// a clock they move, dropped connections, expired sessions, and a stop that kills every
// connection at once. It logs what it receives (logons with the login,
// never the password).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/net/tcp_socket.h"
#include "platform/net/wake_up.h"
#include "protocol/command.h"
#include "protocol/command_parts.h"
#include "protocol/response_commands.h"
#include "tools/corvant-dealer/server/dealer_chart.h"
#include "tools/corvant-dealer/server/dealer_data.h"
#include "tools/corvant-dealer/server/dealer_link.h"

namespace dealer {

// Reply statuses of the dealer besides 0 (success) and 7 (session text no
// longer valid).
inline constexpr std::int32_t kStatusLogonRefused = 1;
inline constexpr std::int32_t kStatusLoginTaken = 2;  // a registration for a login that exists
inline constexpr std::int32_t kStatusUnknownInstrument = 3;
inline constexpr std::int32_t kStatusNotAuthorized = 6;
inline constexpr std::int32_t kStatusSessionExpired = 7;
// Also a reply that cannot be sent: above the frame limit, or while the
// client leaves too much unread (dealer_link.h).
inline constexpr std::int32_t kStatusUnsupported = 13;
// The most keys one login's profile holds.
inline constexpr std::size_t kMaxProfileKeys = 256;

const char* LinkKindName(LinkKind kind);

// A request as the dealer received it, for tests to look at.
struct ReceivedRequest {
  int connection = 0;  // the connection's number, from 1
  LinkKind kind = LinkKind::None;
  std::uint32_t commandId = 0;
  std::uint32_t requestId = 0;
  std::uint32_t queryNumber = 0;    // cmdTransparent only
  std::vector<std::string> params;  // cmdTransparent only
  std::string bytes;                // the command as serialised: orders and quotes only
};

// What a numbered query asked, for a handler that computes its reply.
struct QueryContext {
  std::uint32_t number = 0;
  std::vector<std::string> params;
  std::string login;  // of the session; empty before logon
  LinkKind kind = LinkKind::None;
};
// A computed reply; nullopt hands the query to the scripted replies.
using QueryHandler = std::function<std::optional<QueryReply>(const QueryContext&)>;

// An order whose fill the book put off, waiting for its time.
struct LateFill {
  std::weak_ptr<DealerLink> link;  // where its reply goes, if still there
  std::uint32_t requestId = 0;
  std::string login;
  OrderRecord order{};
  std::int32_t orderId = 0;  // given when it came
  DealAnswer deal;
  std::optional<ReplyFault> fault;  // damages its reply
};

class Dealer {
 public:
  explicit Dealer(DealerData data = {});
  ~Dealer();  // Stop()
  Dealer(const Dealer&) = delete;
  Dealer& operator=(const Dealer&) = delete;

  // Listens on 127.0.0.1:port (0: an ephemeral port); false when it cannot.
  bool Start(std::uint16_t port = 0);
  // Closes the listener and every connection at once, as a server that was
  // killed, and joins every thread.
  void Stop();
  std::uint16_t Port() const { return m_port; }

  // --- steering (any thread) ---
  void SetQueryReply(QueryReply reply);
  void SetQueryHandler(std::uint32_t number, QueryHandler handler);
  void SetProfileValue(const std::string& login, const std::string& key, const std::string& value);
  // The instrument's price now: its walk is pinned there again.
  void SetInstrumentPrice(std::int32_t id, double bid, double ask);
  // Not 0: the instrument request is refused with this status.
  void SetInstrumentsStatus(std::int32_t status);
  // Every request goes unanswered while set.
  void SetSilent(bool silent);
  // Damages replies on their way as the fault line does (dealer_data.h).
  void AddFault(const ReplyFault& fault);
  // Chart requests: answered by the handler when it gives bars, else with
  // the bars of the instruments' market walks (dealer_walk.h).
  void SetChartHandler(ChartHandler handler);
  // Sets the dealer's clock (an OLE date; 0, the default: the current
  // time): the time of the chart replies and of the rates pushed and asked
  // for, and so the ticks of the walk they carry. While a test holds the
  // clock, the rates stream of `push rates every=` stands still with it and
  // moves only through AdvanceClock.
  void SetChartNow(double oleDate);
  // Moves the clock a test holds on by `ms`, making on the way, one per
  // interval, the pushes of `push rates every=` that fall due, as the
  // stream makes them on the real clock: minutes of the stream in no time.
  // Nothing when the clock is not held. The rates messages it queued (over
  // all connections).
  int AdvanceClock(std::int64_t ms);
  // Pushes `count` rates messages, one after another, to every trading
  // connection that asked for the rates stream; each carries the walk's
  // tick of each subscribed instrument at the dealer's clock, at a time a
  // millisecond at least after the message before, changed or not (the
  // paced stream of `push rates every=` leaves unchanged ones out).
  void PushRates(int count = 1);
  // Pushes one system event to every logged-on trading connection.
  void PushSysEvent(std::int32_t eventType, std::int32_t refId);
  // The same to the trading connections of one login.
  void PushSysEventTo(const std::string& login, std::int32_t eventType, std::int32_t refId);
  // Pushes one rates message with these ticks (instrument, bid, ask), in
  // this order, to every trading connection that asked for the rates
  // stream, whatever the subscriptions: a scripted market. The walk goes on
  // unchanged under it.
  void PushTicks(const std::vector<std::tuple<std::int32_t, double, double>>& ticks);
  // The same with the ticks' time given (an OLE date), e.g. to cross a bar
  // boundary without waiting for it.
  void PushTicksAt(double oleTime, const std::vector<std::tuple<std::int32_t, double, double>>& ticks);
  // Posts a chat message to a room as a user's query 2006 posts it (the
  // next message number, the time now; any text, also one whose bytes no
  // terminal could type) and pushes event 21 for the room to every session,
  // so that its viewers ask for it while they are connected. Its number.
  std::int32_t PostChatMessage(std::int32_t room, const std::string& nick, const std::string& text,
                               std::int32_t kind = 0, const std::string& colour = "000000");
  // Applies one line of the data file's language live: a chat-message line
  // (hex=1 too) is posted as PostChatMessage posts it, a deal line queues
  // its answer behind those queued (QueueDeal); a blank line or a comment
  // does nothing. False with the reason for any other line or a bad
  // one (also logged). The executable's --steer FILE feeds it.
  bool Steer(const std::string& line, std::string& error);
  // Closes every client connection; the dealer goes on listening.
  void DropConnections();
  // Queues the answer to the next orders, quotes and confirmations.
  void QueueDeal(const DealAnswer& deal);
  // A copy of a login's account book (empty when it has none).
  AccountBook Book(const std::string& login) const;
  // Forgets every session text: the next logon with one gets status 7.
  void ExpireSessions();

  // --- what happened ---
  std::vector<std::string> LogLines() const;
  // Waits until a log line contains `fragment`; false on time-out.
  bool WaitForLog(const std::string& fragment, int timeoutMs) const;
  // Every log line also goes here (the executable prints them).
  void SetLogSink(std::function<void(const std::string&)> sink);
  std::vector<ReceivedRequest> Requests() const;
  std::string ProfileValue(const std::string& login, const std::string& key) const;
  int OpenConnections() const;

 private:
  friend class DealerLink;

  struct Session {
    std::string login;
    std::int32_t access = 0;  // effective level of the session
  };

  void AcceptLoop();
  void PushLoop();
  // The rates pushes the loop makes when they fall due: first the ticks of
  // the walk that the last push left out (the loop was late), then now.
  void PushDueRates();
  // One rates message to every trading connection that asked for the
  // stream, at `at` (milliseconds since the Unix epoch; none: the clock).
  // `changedOnly`: each connection gets only the instruments whose rates
  // differ from those it was sent last, and no message when none does.
  // The messages queued.
  int PushRatesMessage(std::optional<std::int64_t> at, bool changedOnly);
  // Whether the paced stream pushes only changed rates: at the pace of the
  // market's ticks or slower. A faster one could only repeat them; it is a
  // steady stream of every instrument, for load. Under m_lock.
  bool PacedChangesOnly() const;
  void Reap(bool all);
  std::vector<std::shared_ptr<DealerLink>> Links() const;

  // --- called by the links, on their threads ---
  void Log(const std::string& line);
  void Record(const DealerLink& link, const CCommand<>& request);
  // The reply frames for one request (none for silence); `close` is set
  // when the connection must be closed instead; `delayMs` when the reply
  // waits. A reply that cannot be framed (above the frame limit) is
  // refused with status 13 at once.
  // `pauseMs` when the first reply is to stall in its middle (the fault
  // line's pause=).
  std::vector<std::string> Handle(DealerLink& link, CCommand<>& request, bool& close, int& delayMs, int& pauseMs);
  std::vector<std::string> Dispatch(DealerLink& link, CCommand<>& request, bool& close, int& delayMs);
  // Damages the reply frame (or holds it back) when a fault line names the
  // request and has replies left to damage.
  void ApplyFault(const DealerLink& link, const CCommand<>& request, std::string& reply, int& delayMs,
                  int& pauseMs);
  // The fault line that damages the next frame of that command (and query
  // number), counted as used; none when no line has frames left.
  std::optional<ReplyFault> TakeFault(std::uint32_t commandId, std::uint32_t queryNumber);
  // Damages a push of rates or events (`pushed`: cmdRates or cmdSysEvents)
  // as a fault line for it says; the line's fault, if one did.
  std::optional<ReplyFault> DamagePush(const DealerLink& link, std::string& frame, CommandId pushed);
  // Queues a push on the link, damaged (or paused) as a fault line says.
  void QueuePush(DealerLink& link, std::string frame, CommandId pushed);
  // The request's reply with status 13 and no payload: what goes instead of
  // a reply the dealer cannot send.
  static std::string RefusalFrame(const CCommand<>& request);
  std::vector<std::string> HandleLogon(DealerLink& link, CCommand<>& request);
  // Checks a logon and fills the reply; the line to log.
  std::string Logon(DealerLink& link, const LogonRequestRecord& in, CCommand<ctResponse, cmdLogon>& reply);
  std::vector<std::string> HandleQuery(DealerLink& link, CCommand<>& request, bool& close, int& delayMs);
  std::vector<std::string> HandleOrder(DealerLink& link, CCommand<>& request, int& delayMs);
  // A fill the book put off (`deal fill later=`): booked and answered on
  // the desk's thread when due, while the link serves other requests. The
  // fault line that names the order's reply is taken now and damages that
  // reply when it goes.
  void ScheduleLateFill(DealerLink& link, const CCommand<>& request, const std::string& login, const OrderRecord& order,
                        const OrderOutcome& outcome);
  void DeskLoop();
  void DeliverLateFill(LateFill& fill);
  std::vector<std::string> HandleQuote(DealerLink& link, CCommand<>& request, int& delayMs);
  // Logs what the books did and pushes their events: to the trading
  // connections of each login, those for `own` (the link that asked) as
  // frames returned to go after its reply.
  std::vector<std::string> Publish(const DealerLink* own, const BookNews& news);
  // Lets the books follow the market after a push.
  void SettleBooks();
  // Notes the rate a push carries as the instrument's market. Under m_lock.
  void NoteRate(std::int32_t instrument, double bid, double ask);
  std::vector<std::string> HandleProfile(DealerLink& link, CCommand<>& request);
  std::vector<std::string> HandleRates(DealerLink& link, CCommand<>& request);
  std::vector<std::string> HandleInstruments(DealerLink& link, CCommand<>& request);
  std::vector<std::string> HandleChart(DealerLink& link, CCommand<>& request);
  // The dealer's own answer to a numbered query nothing scripted: the
  // login's registration data, the day's highs and lows, else an empty
  // table. Under m_lock.
  QueryReply BuiltInReply(std::uint32_t number, const std::string& login) const;
  // Registrations (1002, 1003), the user's data and password (118) and the
  // access passwords (134): the dealer keeps what they change. nullopt for
  // other numbers. `logLine` gets what to log once m_lock is released.
  // Under m_lock.
  std::optional<QueryReply> AccountReply(std::uint32_t number, const std::vector<std::string>& params,
                                         const std::string& login, std::string& logLine);
  // A line for the log when the query is a client environment report.
  static std::string ReportLine(std::uint32_t number, const std::vector<std::string>& params);
  // The rates a connection was last sent on the stream: instrument ->
  // bid and ask.
  using SentRates = std::map<std::int32_t, std::pair<double, double>>;
  // A rates reply or push of the walks' ticks at `ms` for these
  // instruments, noted as their market. With `sent` (the connection's), the
  // ticks are noted there too, and with `changedOnly` those equal to what
  // it holds are left out. Under m_lock.
  std::unique_ptr<RatesCommand> RatesAt(CommandId id, std::uint32_t requestId, const std::vector<std::int32_t>& ids,
                                        std::int64_t ms, SentRates* sent = nullptr, bool changedOnly = false);
  // The dealer's clock in milliseconds since the Unix epoch. Under m_lock.
  std::int64_t NowMs() const;
  // The time of the next message of the rates stream: `at` (else the
  // clock), but a millisecond at least after the one before. Under m_lock.
  std::int64_t NextTickMs(std::optional<std::int64_t> at = std::nullopt);
  // The instrument's market walk; null for an unknown one. The walks are
  // pinned at their instruments' prices the first time any is used, at
  // the dealer's clock then. Under m_lock.
  MarketWalk* Walk(std::int32_t id);
  std::string SysEventFrame(std::int32_t account, std::int32_t eventType, std::int32_t refId);
  std::vector<std::int32_t> Subscribed(const std::string& login) const;  // under m_lock
  std::string Profile(const std::string& login, const std::string& key, bool* found) const;  // under m_lock

  mutable std::mutex m_lock;  // guards the data, sessions, log and records
  DealerData m_data;
  DealerBooks m_books;
  std::map<std::uint32_t, QueryHandler> m_handlers;
  ChartHandler m_chartHandler;
  double m_chartNow = 0;  // 0: the current time
  std::map<std::string, Session> m_sessions;  // session text -> session
  std::map<std::string, std::map<std::string, std::string>> m_profileValues;  // login -> key -> value
  std::vector<std::string> m_log;
  mutable std::condition_variable m_logged;
  std::function<void(const std::string&)> m_sink;
  std::vector<ReceivedRequest> m_requests;
  std::int32_t m_eventCounter = 0;
  std::map<std::int32_t, MarketWalk> m_walks;  // instrument id -> its market
  bool m_walksPinned = false;
  int m_tickMs = 250;  // the walks' tick step
  std::int64_t m_lastTickMs = std::numeric_limits<std::int64_t>::min();  // of the last message of the rates stream
  std::map<int, SentRates> m_sentRates;  // connection number -> what it was last sent on the stream
  double m_lastPushedTime = 0;  // of the last tick pushed on the rates stream (logged at the stop); 0: none
  bool m_lastPushLogged = false;
  bool m_silent = false;

  // Fills put off until their time, by when they are due (DeskLoop).
  std::mutex m_deskLock;
  std::condition_variable m_deskWake;
  std::multimap<std::chrono::steady_clock::time_point, LateFill> m_lateFills;
  bool m_deskStopped = false;
  std::thread m_desk;

  platform::net::WakeUp m_stop;  // signalled once at Stop
  platform::net::WakeUp m_linkAdded;  // a client connected (wakes the pusher)
  platform::net::Listener m_listener;
  std::uint16_t m_port = 0;
  std::thread m_acceptor;
  std::thread m_pusher;
  std::atomic<int> m_linkCounter{0};
  mutable std::mutex m_linksLock;
  std::list<std::shared_ptr<DealerLink>> m_links;
};

}  // namespace dealer
