/*
 * Runs the dealing server's threads and holds the state its connections share. The acceptor makes
 * a DealerLink for each socket, the pusher sends rates and events while links exist, and the desk
 * thread deals with fills that were put off. m_lock guards the data, books, profile values and
 * log, while m_linksLock guards only the list of links. Log takes m_lock itself, so it must never
 * be called with that lock held. Helpers such as NowMs, Walk, NoteRate and Profile take no lock
 * and rely on the caller holding m_lock.
 */
#include "tools/corvant-dealer/server/dealer.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string_view>

#include "foundation/time_text.h"
#include "platform/net/address.h"
#include "platform/net/socket_wait.h"
#include "tools/corvant-dealer/server/dealer_chat.h"
#include "tools/corvant-dealer/web/accept_loop.h"

namespace dealer {

namespace net = platform::net;
using Clock = std::chrono::steady_clock;

namespace {
constexpr std::size_t kMaxLogLines = 100000;
constexpr std::size_t kMaxRecordedRequests = 100000;
}  // namespace

const char* LinkKindName(LinkKind kind) {
  switch (kind) {
    case LinkKind::Trading:
      return "trading";
    case LinkKind::Data:
      return "data";
    case LinkKind::None:
      break;
  }
  return "not logged on";
}

Dealer::Dealer(DealerData data) : m_data(std::move(data)) {
  m_data.IndexInstruments();
  // Comes before the walks are made, since each is built with this step.
  m_tickMs = TickStepFor(m_data.pushes.ratesEveryMs);
  for (const Instrument& instrument : m_data.instruments)
    m_walks.try_emplace(instrument.record.id, instrument.record.id, instrument.record.pips, m_tickMs);
  // The books and deals are moved out of m_data here; from now on m_books is where they live.
  m_books = DealerBooks(std::move(m_data.books), std::move(m_data.deals));
  // A working copy that SetProfileValue writes to. A key listed twice for a login keeps its last
  // value.
  for (const auto& [login, values] : m_data.profiles)
    for (const auto& [key, value] : values) m_profileValues[login][key] = value;
}

Dealer::~Dealer() { Stop(); }

bool Dealer::Start(std::uint16_t port) {
  // A running dealer refuses a second Start without touching its listener, and a failed Listen
  // leaves no thread behind.
  if (m_acceptor.joinable() || m_listener.Listen(net::kLoopback, port) != 0) return false;
  m_port = m_listener.Port();
  m_acceptor = std::thread([this] { AcceptLoop(); });
  m_pusher = std::thread([this] { PushLoop(); });
  m_desk = std::thread([this] { DeskLoop(); });
  Log("listening on " + net::AddressText(net::kLoopback) + ":" + std::to_string(m_port));
  return true;
}

// Producers go first: the acceptor is joined before the links are reaped, so no link can appear
// after the list was emptied. Calling it again is harmless to the joins, which test joinable, and
// the last-push line is logged only once; the destructor relies on this after an explicit Stop.
void Dealer::Stop() {
  m_stop.Signal();
  if (m_acceptor.joinable()) m_acceptor.join();
  if (m_pusher.joinable()) m_pusher.join();
  // Fills still put off die with the server.
  {
    std::lock_guard<std::mutex> guard(m_deskLock);
    // Set under m_deskLock, so that a thread which tests the flag under this lock before waiting
    // on m_deskWake cannot miss the notify.
    m_deskStopped = true;
    m_lateFills.clear();
  }
  m_deskWake.notify_all();
  if (m_desk.joinable()) m_desk.join();
  // So that a client's view of the stream can be compared with it.
  std::string lastPush;
  {
    // The text is only built under the lock and logged after it, because Log locks m_lock again
    // and a std::mutex cannot be taken twice by one thread.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_lastPushedTime > 0 && !m_lastPushLogged)
      lastPush = "last pushed rates at " + TimeWithMilliseconds(OleDateTime(m_lastPushedTime));
    m_lastPushLogged = true;
  }
  if (!lastPush.empty()) Log(lastPush);
  m_listener.Close();
  DropConnections();
  Reap(true);
}

void Dealer::AcceptLoop() {
  AcceptUntilStopped(
      m_listener, m_stop,
      [this](net::TcpSocket socket) {
        const int number = ++m_linkCounter;
        auto link = std::make_shared<DealerLink>(*this, number, std::move(socket));
        {
          std::lock_guard<std::mutex> guard(m_linksLock);
          // The link is listed before it starts, so Links() and Reap already know it when its
          // thread begins to work.
          m_links.push_back(link);
        }
        Log("connection " + std::to_string(number) + ": accepted");
        link->Start();
        // Wakes a pusher that sleeps for want of clients. It follows the insertion, so the woken
        // thread finds the link in the list.
        m_linkAdded.Signal();
      },
      [this] { Reap(false); });
}

void Dealer::PushLoop() {
  PushPlan plan;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Copied once: the push plan stays as it was when the thread began.
    plan = m_data.pushes;
  }
  // With neither interval positive the thread ends at once. Past this point at least one push is
  // planned, so `due` below always gets a real time.
  if (plan.ratesEveryMs <= 0 && plan.eventsEveryMs <= 0) return;
  // Rates pushed at the pace of the walk's ticks go out just after each
  // tick's time, so that each push carries the next tick; faster ones keep
  // their own pace.
  int tickMs;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    tickMs = m_tickMs;
  }
  const bool onTicks = plan.ratesEveryMs == tickMs;
  const auto firstRates = [&] {
    if (!onTicks) return Clock::now() + std::chrono::milliseconds(plan.ratesEveryMs);
    std::int64_t now;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      now = NowMs();
    }
    // Aims 1 ms past the next tick. With a step of 500 and `now` 120 past a tick the wait is 500 -
    // 120 + 1 = 381 ms. Adding tickMs before the second remainder keeps it right for times before
    // 1970: -120 becomes 380, and the wait 121 ms.
    return Clock::now() + std::chrono::milliseconds(tickMs - (now % tickMs + tickMs) % tickMs + 1);
  };
  auto nextRates = firstRates();
  auto nextEvent = Clock::now() + std::chrono::milliseconds(plan.eventsEveryMs);
  for (;;) {
    if (Links().empty()) {
      // Nobody to push to: sleep until a client comes (or the stop) rather
      // than tick for nothing, and start the plan afresh then.
      pollfd fds[2] = {{m_stop.Descriptor(), POLLIN, 0}, {m_linkAdded.Descriptor(), POLLIN, 0}};
      // No wake-up is lost between the check above and this poll, since the signal stays readable
      // until it is drained. One left over from an earlier link costs a single extra round.
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[0].revents & POLLIN) return;
      m_linkAdded.Drain();
      // Due times from before the sleep have passed by now and would cause an immediate push.
      nextRates = firstRates();
      nextEvent = Clock::now() + std::chrono::milliseconds(plan.eventsEveryMs);
      continue;
    }
    auto due = Clock::time_point::max();
    if (plan.ratesEveryMs > 0) due = std::min(due, nextRates);
    if (plan.eventsEveryMs > 0) due = std::min(due, nextEvent);
    // Rounded up: a wait of less than a millisecond rounded down to 0 would
    // spin until the push is due.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
    // A push already overdue gives a negative wait, which is raised to 0 so that the stop is still
    // checked. A wake-up ends the thread.
    if (net::WaitWakeUp(m_stop, std::max(wait, std::chrono::milliseconds(0)))) return;
    const auto now = Clock::now();
    if (plan.ratesEveryMs > 0 && now >= nextRates) {
      PushDueRates();
      if (onTicks) {
        nextRates = firstRates();
      } else {
        nextRates += std::chrono::milliseconds(plan.ratesEveryMs);
        // Counting from the previous due time keeps the pace steady, but missed pushes are not
        // made up in a burst. At every 200 ms with a push due at 1000, running at 1050 gives 1200
        // next; running at 1450 gives 1650.
        if (nextRates < now) nextRates = now + std::chrono::milliseconds(plan.ratesEveryMs);
      }
    }
    if (plan.eventsEveryMs > 0 && now >= nextEvent) {
      PushSysEvent(plan.eventType, plan.eventRef);
      nextEvent += std::chrono::milliseconds(plan.eventsEveryMs);
      if (nextEvent < now) nextEvent = now + std::chrono::milliseconds(plan.eventsEveryMs);
    }
  }
}

// Takes out the finished links, or every link when `all` is set, and waits for their threads. They
// are moved to a local list first so that Close and Join run without m_linksLock; otherwise
// Links() would block for as long as a thread takes to end.
void Dealer::Reap(bool all) {
  std::list<std::shared_ptr<DealerLink>> finished;
  {
    std::lock_guard<std::mutex> guard(m_linksLock);
    for (auto it = m_links.begin(); it != m_links.end();) {
      if (all || (*it)->Done()) {
        finished.push_back(std::move(*it));
        it = m_links.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (!finished.empty()) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Link numbers count up, so an entry left here would never be used again and the map would
    // grow with each connection.
    for (const auto& link : finished) m_sentRates.erase(link->Number());
  }
  for (auto& link : finished) {
    link->Close();
    link->Join();
    Log("connection " + std::to_string(link->Number()) + ": closed");
  }
}

// A snapshot: callers walk it without the lock, and the shared pointers keep a link alive even if
// Reap drops it meanwhile.
std::vector<std::shared_ptr<DealerLink>> Dealer::Links() const {
  std::lock_guard<std::mutex> guard(m_linksLock);
  return {m_links.begin(), m_links.end()};
}

// --- steering ---

void Dealer::SetQueryReply(QueryReply reply) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_data.SetQuery(std::move(reply));
}

void Dealer::SetQueryHandler(std::uint32_t number, QueryHandler handler) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_handlers[number] = std::move(handler);
}

void Dealer::SetProfileValue(const std::string& login, const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_profileValues[login][key] = value;
}

void Dealer::SetInstrumentsStatus(std::int32_t status) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_data.instrumentsStatus = status;
}

// Goes through the whole list because several instruments may carry the same id. The walk is then
// pinned to the new bid and spread, so that it goes on from this price: 1.1000 and 1.1002 pin a
// spread of 0.0002.
void Dealer::SetInstrumentPrice(std::int32_t id, double bid, double ask) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (Instrument& instrument : m_data.instruments)
    if (instrument.record.id == id) {
      instrument.bid = instrument.lastBid = bid;
      instrument.ask = instrument.lastAsk = ask;
    }
  if (MarketWalk* walk = Walk(id)) walk->Pin(bid, ask - bid, NowMs());
}

// A nonzero m_chartNow replaces the system clock, so everything timed through here follows the
// chart's time.
std::int64_t Dealer::NowMs() const {
  if (m_chartNow != 0) return OleToUnixMs(m_chartNow);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Hands out strictly rising times. After 1000, a wish for 1000 or 990 gives 1001, while 1500 is
// given as it is. The lowest int64 marks that none was given yet.
std::int64_t Dealer::NextTickMs(std::optional<std::int64_t> at) {
  const std::int64_t wanted = at ? *at : NowMs();
  m_lastTickMs = m_lastTickMs == std::numeric_limits<std::int64_t>::min() ? wanted : std::max(wanted, m_lastTickMs + 1);
  return m_lastTickMs;
}

// The first call pins all walks to their instruments' prices at one common time, so they start
// together; later calls only look up. Returns null for an unknown id.
MarketWalk* Dealer::Walk(std::int32_t id) {
  if (!m_walksPinned) {
    const std::int64_t now = NowMs();
    for (auto& [instrumentId, walk] : m_walks)
      if (const Instrument* instrument = m_data.FindInstrument(instrumentId))
        walk.Pin(instrument->bid, instrument->ask - instrument->bid, now);
    m_walksPinned = true;
  }
  const auto it = m_walks.find(id);
  return it == m_walks.end() ? nullptr : &it->second;
}

void Dealer::QueueDeal(const DealAnswer& deal) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_books.QueueDeal(deal);
}

// Returns a copy, so the caller can read it without the lock; an unknown login gives an empty
// book.
AccountBook Dealer::Book(const std::string& login) const {
  std::lock_guard<std::mutex> guard(m_lock);
  const AccountBook* book = m_books.Find(login);
  return book ? *book : AccountBook{};
}

// Changes only the last seen prices and leaves bid and ask alone, unlike SetInstrumentPrice. With
// unique ids one lookup is enough; otherwise every instrument with this id has to be updated.
void Dealer::NoteRate(std::int32_t id, double bid, double ask) {
  if (m_data.InstrumentIdsUnique()) {
    if (Instrument* instrument = m_data.FindInstrument(id)) {
      instrument->lastBid = bid;
      instrument->lastAsk = ask;
    }
    return;
  }
  for (Instrument& instrument : m_data.instruments)
    if (instrument.record.id == id) {
      instrument.lastBid = bid;
      instrument.lastAsk = ask;
    }
}

// Logs the news and sends its events to the trading links of the login concerned. Frames for `own`
// are not queued but returned in order, so the caller decides when they go out; with a null `own`
// all are queued. Must be called without m_lock, because Log takes it.
std::vector<std::string> Dealer::Publish(const DealerLink* own, const BookNews& news) {
  for (const std::string& line : news.lines) Log(line);
  std::vector<std::string> ownFrames;
  if (news.events.empty()) return ownFrames;
  const auto links = Links();
  for (const BookEvent& event : news.events) {
    Log("event " + std::to_string(event.type) + " (ref " + std::to_string(event.ref) + ") to '" + event.login + "'");
    for (const auto& link : links) {
      const LinkSession session = link->Session();
      if (session.kind != LinkKind::Trading || session.login != event.login) continue;
      std::string frame = SysEventFrame(session.account, event.type, event.ref);
      if (link.get() == own) {
        DamagePush(*link, frame, cmdSysEvents);
        ownFrames.push_back(std::move(frame));
      } else {
        QueuePush(*link, std::move(frame), cmdSysEvents);
      }
    }
  }
  return ownFrames;
}

void Dealer::AddFault(const ReplyFault& fault) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_data.faults.push_back(fault);
}

void Dealer::SetSilent(bool silent) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_silent = silent;
}

// Reaches every trading link whatever its login; data links and those not logged on are passed
// over.
void Dealer::PushSysEvent(std::int32_t eventType, std::int32_t refId) {
  for (const auto& link : Links()) {
    const LinkSession session = link->Session();
    if (session.kind == LinkKind::Trading)
      QueuePush(*link, SysEventFrame(session.account, eventType, refId), cmdSysEvents);
  }
}

void Dealer::PushSysEventTo(const std::string& login, std::int32_t eventType, std::int32_t refId) {
  for (const auto& link : Links()) {
    const LinkSession session = link->Session();
    if (session.kind == LinkKind::Trading && session.login == login)
      QueuePush(*link, SysEventFrame(session.account, eventType, refId), cmdSysEvents);
  }
}

std::int32_t Dealer::PostChatMessage(std::int32_t room, const std::string& nick, const std::string& text,
                                     std::int32_t kind, const std::string& colour) {
  std::int32_t number = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<ChatLine>& messages = m_data.chat.messages;
    // Numbers follow the position in the list, so with three messages stored the next is 4. Taking
    // the number and appending under one lock keeps two posters from getting the same one.
    number = static_cast<std::int32_t>(messages.size()) + 1;
    messages.push_back(ChatLine{number, room, nick, text, kind, colour, ChatTimeNow()});
  }
  Log("chat message " + std::to_string(number) + " posted to room " + std::to_string(room) + " as steered");
  // Pushed only once the message is stored, so a client that asks on this event can find it.
  PushSysEvent(21, room);
  return number;
}

// Takes one line in the data file's format and feeds it to the same parser. Blank lines and those
// starting with '#' count as done. Returns false with `error` set when the line is refused, which
// is also logged.
bool Dealer::Steer(const std::string& line, std::string& error) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos || line[first] == '#') return true;
  // Without a blank after the word, the npos count makes substr take the rest of the line.
  const std::string_view directive = std::string_view(line).substr(first, line.find_first_of(" \t", first) - first);
  std::optional<DealerData> parsed;
  if (directive != "chat-message" && directive != "deal") {
    error = "only chat-message and deal lines are taken while the dealer runs, not '" + std::string(directive) + "'";
  } else if ((parsed = ParseDealerData(line, error))) {
    if (directive == "deal") {
      QueueDeal(parsed->deals.front());
      Log("deal queued as steered: " + line.substr(first));
      return true;
    }
    const ChatLine& posted = parsed->chat.messages.front();
    PostChatMessage(posted.room, posted.nick, posted.text, posted.kind, posted.colour);
    return true;
  } else {
    // The parser saw a single line, so its line number says nothing here and is cut off.
    error = error.substr(error.find(": ") + 2);  // "line 1: why"
  }
  Log("steering line refused: " + error);
  return false;
}

// Only closes the links; they stay listed until Reap joins their threads.
void Dealer::DropConnections() {
  for (const auto& link : Links()) link->Close();
}

void Dealer::ExpireSessions() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_sessions.clear();
}

// --- records ---

void Dealer::Log(const std::string& line) {
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Dropping the older half at once, 50000 lines, makes the costly shift at the front of the
    // vector rare.
    if (m_log.size() >= kMaxLogLines) m_log.erase(m_log.begin(), m_log.begin() + kMaxLogLines / 2);
    m_log.push_back(line);
    sink = m_sink;
  }
  m_logged.notify_all();
  // Called on a copy and without the lock, so the sink may use the dealer itself. It can be called
  // from several threads at the same time.
  if (sink) sink(line);
}

std::vector<std::string> Dealer::LogLines() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_log;
}

// Every wake searches the whole log, so a line written before the call counts too and ends the
// wait at once. Lines already dropped from the log are not found. False means the time ran out.
bool Dealer::WaitForLog(const std::string& fragment, int timeoutMs) const {
  std::unique_lock<std::mutex> guard(m_lock);
  return m_logged.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
    for (const std::string& line : m_log)
      if (line.find(fragment) != std::string::npos) return true;
    return false;
  });
}

void Dealer::SetLogSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_sink = std::move(sink);
}

std::vector<ReceivedRequest> Dealer::Requests() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_requests;
}

std::string Dealer::ProfileValue(const std::string& login, const std::string& key) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return Profile(login, key, nullptr);
}

int Dealer::OpenConnections() const {
  int open = 0;
  // A link that is done stays listed until the next reap, hence the test.
  for (const auto& link : Links()) open += link->Done() ? 0 : 1;
  return open;
}

// Looks under the login first and then under "*", key by key: a login that sets only one key still
// gets the others from "*". `found` may be null; it tells a stored empty value from a missing one.
std::string Dealer::Profile(const std::string& login, const std::string& key, bool* found) const {
  for (const std::string& owner : {login, std::string("*")}) {
    const auto user = m_profileValues.find(owner);
    if (user == m_profileValues.end()) continue;
    const auto value = user->second.find(key);
    if (value == user->second.end()) continue;
    if (found) *found = true;
    return value->second;
  }
  if (found) *found = false;
  return {};
}

}  // namespace dealer
