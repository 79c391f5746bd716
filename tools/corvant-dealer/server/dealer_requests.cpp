// The dealer's answers: one reply per request, built with the terminal's
// own command classes and codec.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <random>

#include "data/record_writer.h"
#include "platform/text/text.h"
#include "protocol/logon_messages.h"
#include "protocol/request_commands.h"
#include "protocol/response_commands.h"
#include "protocol/wire_constants.h"
#include "tools/corvant-dealer/server/dealer.h"

namespace dealer {

using Clock = std::chrono::steady_clock;

namespace {

// Numbered queries that place or change orders: a view-only session may not.
constexpr std::array<std::uint32_t, 6> kTradingQueries = {89, 111, 121, 124, 129, 131};
// Queries that change the account (money, passwords, user data): full
// access only.
constexpr std::array<std::uint32_t, 4> kAccountQueries = {46, 47, 118, 134};
// Registration queries, answered before any logon.
constexpr std::array<std::uint32_t, 2> kOpenQueries = {1002, 1003};

// Profile key under which a login stores its comma-separated instrument ids; Subscribed reads it.
constexpr char kRateListKey[] = "SEND_RATE_INSTRUMENT";

template <std::size_t N>
bool Contains(const std::array<std::uint32_t, N>& list, std::uint32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// An empty string means that the codec gave no frame. Handle looks for exactly that in the first
// reply and sends a refusal instead.
std::string Frame(const CCommand<>& command) {
  FrameCodec codec;
  CIOBufferHolder frame(codec.Encode(command.Serialize()));
  if (!frame) return {};
  return std::string(reinterpret_cast<const char*>(frame->GetBuffer()), frame->GetUsed());
}

// The request's own reply class with a status and no payload.
std::string StatusReply(const CCommand<>& request, std::int32_t status) {
  // A request that has no reply class gives an empty string, which a link's Enqueue ignores.
  std::unique_ptr<CCommand<>> reply(request.CreateResponse());
  if (!reply) return {};
  reply->SetRequestId(request.GetRequestId());
  reply->SetStatus(status);
  return Frame(*reply);
}

// The frame with `n` bytes after the last field of its payload, framed
// anew (the frame's length counts them): what a later server that writes a
// field more than this terminal knows sends.
void AppendToPayload(std::string& frame, int n) {
  // A frame too short to hold a header is left as it is, as it is on each failure below: `frame`
  // is assigned only at the very end.
  if (frame.size() < wire::kFrameHeaderSize) return;
  // The header's byte 4 says how the payload is encoded, so it is needed to turn the payload back
  // into plain fields before anything can be added after them.
  const auto mode = static_cast<std::uint8_t>(frame[4]);
  CIOBufferHolder payload(new CIOBuffer);
  if (!payload->AddData(frame.data() + wire::kFrameHeaderSize,
                        static_cast<std::uint32_t>(frame.size() - wire::kFrameHeaderSize)))
    return;
  FrameCodec codec;
  CIOBufferHolder plain(codec.DecodePayload(payload.release(), mode));
  if (!plain) return;
  const std::string field(static_cast<std::size_t>(n), '\x5A');
  if (!plain->AddData(field.data(), static_cast<std::uint32_t>(field.size()))) return;
  CIOBufferHolder framed(codec.Encode(plain.release()));
  if (framed) frame.assign(reinterpret_cast<const char*>(framed->GetBuffer()), framed->GetUsed());
}

// A frame as a broken line would pass it on (the fault line).
void DamageFrame(std::string& frame, const ReplyFault& fault) {
  // Needs a frame of at least a header's size, since the subtraction is unsigned. The cases below
  // write the mode at byte 4 and the payload length at bytes 5 to 8.
  const std::size_t payload = frame.size() - wire::kFrameHeaderSize;
  switch (fault.kind) {
    case ReplyFault::Drop:
      frame.erase(0, wire::kFrameHeaderSize);
      break;
    case ReplyFault::Cut:
      // The header keeps its old length: of a 100-byte payload 50 bytes remain while 100 are still
      // announced, so a reader would take the start of the next frame for the missing half.
      frame.resize(wire::kFrameHeaderSize + payload / 2);
      break;
    case ReplyFault::Lengthen: {
      frame.append(7, '\x55');
      // The length is raised along with the bytes, 100 becoming 107, so the next frame still
      // begins where a reader expects it and only this payload is wrong.
      const auto length = static_cast<std::uint32_t>(payload + 7);
      std::memcpy(frame.data() + 5, &length, 4);
      break;
    }
    case ReplyFault::Mode:
      frame[4] = 7;
      break;
    case ReplyFault::Bloat:
      // Only the announced length changes; the payload keeps its real size, so the reader is left
      // waiting for bytes that this frame does not have.
      std::memcpy(frame.data() + 5, &wire::kMaxPayloadSize, 4);
      break;
    case ReplyFault::Append:
      AppendToPayload(frame, fault.appendBytes);
      break;
    case ReplyFault::Delay:
    // Both are faults of timing and leave the bytes alone; the callers read delayMs from the fault
    // and act on it.
    case ReplyFault::Pause:
      break;
  }
}

std::string FaultName(const ReplyFault& fault) {
  switch (fault.kind) {
    case ReplyFault::Drop: return "its header dropped";
    case ReplyFault::Cut: return "cut";
    case ReplyFault::Lengthen: return "lengthened";
    case ReplyFault::Mode: return "given an unknown mode";
    case ReplyFault::Bloat: return "announcing the frame limit";
    case ReplyFault::Delay: return "delayed";
    case ReplyFault::Pause: return "paused in the middle";
    case ReplyFault::Append: return "given " + std::to_string(fault.appendBytes) + " bytes after its fields";
  }
  return "";
}

// strnlen stops at the field's size, so a field filled to its last byte with no terminator is
// still read within its bounds.
std::string FieldText(const char* field, std::size_t size) {
  return platform::text::FromCp1251(std::string_view(field, strnlen(field, size)));
}

// Two 64-bit numbers printed as 16 hex digits each give a text of 32 characters. The generator is
// shared by the threads of all links, and drawing from it changes its state, hence the lock.
std::string NewSessionText() {
  static std::mutex lock;
  static std::mt19937_64 random{std::random_device{}()};
  std::lock_guard<std::mutex> guard(lock);
  return platform::text::FormatC("%016llx%016llx", static_cast<unsigned long long>(random()),
                                 static_cast<unsigned long long>(random()));
}

// Days since 1899-12-30 of the current UTC time.
double OleNow() {
  return UnixMsToOle(std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count());
}

InstrumentWireRecord WireInstrument(const InstrumentRecord& r) {
  InstrumentWireRecord w{};
  w.instrumentId = r.id;
  const std::string name = platform::text::ToCp1251(r.name);
  // The record starts zeroed and at most its size less one is copied, so the name stays
  // terminated; a longer one is cut.
  std::memcpy(w.name, name.data(), std::min(name.size(), sizeof w.name - 1));
  w.pips = r.pips;
  w.imm = r.imm;
  w.interest = r.interest;
  w.plId = r.plId;
  w.margin = r.margin;
  w.comm = r.comm;
  w.plInv = r.plInv;
  w.isFourByteRate = static_cast<std::uint8_t>(r.isFourByteRate != 0);
  return w;
}

// Adds one tick in the short form when it fits, else the long form.
void AddTick(RatesCommand& rates, const InstrumentRecord& record, double time, double bid, double ask) {
  TickCoder coder(record);
  coder.SetValues(record.id, time, bid, ask);
  ShortTickRecord shortTick{};
  LongTickRecord longTick{};
  // Each list takes at most 255 ticks. With 300 ticks that all fit the short form, the first 255
  // go there and the other 45 go into the long list; a tick that neither list takes is left out.
  if (!record.isFourByteRate && rates.ShortTicks().size() < 255 && coder.WriteShort(shortTick))
    rates.ShortTicks().push_back(shortTick);
  else if (rates.LongTicks().size() < 255 && coder.WriteLong(longTick))
    rates.LongTicks().push_back(longTick);
}

// The reply to an order or quote as the book decided it (none when silent),
// followed by the events for the link that asked.
template <CommandId Id, class Record>
std::vector<std::string> Answered(const CCommand<>& request, const OrderOutcome& outcome, const Record& record,
                                  std::vector<std::string> events, int& delayMs) {
  // No reply also means no events for the link that asked. The events of other links are not
  // affected, as the callers run Publish before this is entered.
  if (outcome.silent) return {};
  delayMs = outcome.delayMs;
  CCommand<ctResponse, Id> reply;
  reply.SetRequestId(request.GetRequestId());
  reply.GetRecord() = record;
  // A nonzero header status wins over the rest, then `empty` gives status 0 without a record, and
  // only otherwise does the record itself go out.
  std::string frame = outcome.header != 0 ? StatusReply(request, outcome.header)
                      : outcome.empty     ? StatusReply(request, 0)
                                          : Frame(reply);
  // The reply must be the first element: the link treats that one as the answer and queues the
  // others as pushes.
  events.insert(events.begin(), std::move(frame));
  return events;
}

}  // namespace

void Dealer::Record(const DealerLink& link, const CCommand<>& request) {
  ReceivedRequest record;
  record.connection = link.Number();
  record.kind = link.Session().kind;
  record.commandId = request.GetCommandId();
  record.requestId = request.GetRequestId();
  // Only numbered queries have a number and parameters to keep; for other commands these fields
  // stay at their defaults.
  if (const auto* query = dynamic_cast<const CCommand<ctRequest, cmdTransparent>*>(&request)) {
    record.queryNumber = query->GetQueryNumber();
    record.params = query->GetParams();
  }
  if (record.commandId == cmdOrder || record.commandId == cmdQuote) {
    // Orders and quotes are also kept as their serialized bytes, so that the exact record received
    // can be looked at later.
    CIOBufferHolder bytes(request.Serialize());
    if (bytes) record.bytes.assign(reinterpret_cast<const char*>(bytes->GetBuffer()), bytes->GetUsed());
  }
  std::lock_guard<std::mutex> guard(m_lock);
  // Requests past the first 100000 are not kept, which bounds the memory of a long run. The record
  // is built before the lock is taken, so the lock covers little more than a move.
  if (m_requests.size() < 100000) m_requests.push_back(std::move(record));
}

std::string Dealer::RefusalFrame(const CCommand<>& request) { return StatusReply(request, kStatusUnsupported); }

// Two kinds of nothing come back from Dispatch: an empty vector means that no answer is wanted and
// is passed on, while a first element that is an empty string means that a reply could not be
// framed and is replaced. Faults are applied last, so they can hit a refusal as well.
std::vector<std::string> Dealer::Handle(DealerLink& link, CCommand<>& request, bool& close, int& delayMs,
                                        int& pauseMs) {
  std::vector<std::string> replies = Dispatch(link, request, close, delayMs);
  if (!replies.empty() && replies.front().empty()) {
    // The codec refused it: a payload above the frame limit.
    Log("connection " + std::to_string(link.Number()) + ": the reply to command " +
        std::to_string(request.GetCommandId()) + " is above the frame limit; refused with status " +
        std::to_string(kStatusUnsupported));
    replies.front() = RefusalFrame(request);
  }
  if (!replies.empty()) ApplyFault(link, request, replies.front(), delayMs, pauseMs);
  return replies;
}

// The first match in the script's order wins, and cmdAnyId matches any command and query number.
// Finding and counting down happen under one lock, so two links cannot both take the last use. A
// fault with count 2 is given out twice and then passed over.
std::optional<ReplyFault> Dealer::TakeFault(std::uint32_t commandId, std::uint32_t queryNumber) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = std::find_if(m_data.faults.begin(), m_data.faults.end(), [&](const ReplyFault& f) {
    return f.count > 0 &&
           (f.commandId == cmdAnyId || (f.commandId == commandId && f.queryNumber == queryNumber));
  });
  if (it == m_data.faults.end()) return std::nullopt;
  --it->count;
  return *it;
}

void Dealer::ApplyFault(const DealerLink& link, const CCommand<>& request, std::string& reply, int& delayMs,
                        int& pauseMs) {
  std::uint32_t number = 0;
  if (const auto* query = dynamic_cast<const CCommand<ctRequest, cmdTransparent>*>(&request))
    number = query->GetQueryNumber();
  // The rates request is answered on the stream: its pushes carry the fault.
  if (request.GetCommandId() == cmdRates) return;
  const std::optional<ReplyFault> fault = TakeFault(request.GetCommandId(), number);
  if (!fault) return;
  // The longer of the two delays holds, they are not added: a reply the book delays by 300 ms
  // under a fault of 200 ms still goes after 300.
  if (fault->kind == ReplyFault::Delay) delayMs = std::max(delayMs, fault->delayMs);
  if (fault->kind == ReplyFault::Pause) pauseMs = fault->delayMs;
  DamageFrame(reply, *fault);
  Log("connection " + std::to_string(link.Number()) + ": the reply to command " +
      std::to_string(request.GetCommandId()) + (number ? " (query " + std::to_string(number) + ")" : "") + " " +
      FaultName(*fault) + " as scripted");
}

// The fault is returned because damage to the bytes is only part of it: a pause has to be carried
// out by whoever queues the frame.
std::optional<ReplyFault> Dealer::DamagePush(const DealerLink& link, std::string& frame, CommandId pushed) {
  const std::optional<ReplyFault> fault = TakeFault(pushed, 0);
  if (!fault) return fault;
  DamageFrame(frame, *fault);
  Log("connection " + std::to_string(link.Number()) + ": " + (pushed == cmdRates ? "a rates" : "an events") +
      " push " + FaultName(*fault) + " as scripted");
  return fault;
}

// The frame comes by value, so that damage scripted for one link does not reach the copies sent to
// the others. Must not be called with m_lock held, which TakeFault locks.
void Dealer::QueuePush(DealerLink& link, std::string frame, CommandId pushed) {
  const std::optional<ReplyFault> fault = DamagePush(link, frame, pushed);
  if (fault && fault->kind == ReplyFault::Pause)
    link.QueuePaused(std::move(frame), fault->delayMs);
  else
    link.Queue(std::move(frame));
}

std::vector<std::string> Dealer::Dispatch(DealerLink& link, CCommand<>& request, bool& close, int& delayMs) {
  // Comes before the silent check, so that requests are on record even while the dealer answers
  // nothing.
  Record(link, request);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_silent) return {};
  }
  const CommandId id = request.GetCommandId();
  // Logon and numbered queries go ahead of the session check below: the first creates the session,
  // and HandleQuery makes its own check because a few queries are open before logon.
  if (id == cmdLogon) return HandleLogon(link, request);
  if (id == cmdTransparent) return HandleQuery(link, request, close, delayMs);
  const LinkSession session = link.Session();
  if (session.kind == LinkKind::None) {
    Log("connection " + std::to_string(link.Number()) + ": command " + std::to_string(id) +
        " refused before logon");
    return {StatusReply(request, kStatusNotAuthorized)};
  }
  switch (id) {
    case cmdOrder:
      return HandleOrder(link, request, delayMs);
    case cmdQuote:
      return HandleQuote(link, request, delayMs);
    case cmdGetUserProfile:
    case cmdSetUserProfile:
      return HandleProfile(link, request);
    case cmdRates:
      return HandleRates(link, request);
    case cmdGetRate: {
      const std::int32_t instrument =
          static_cast<std::int32_t>(static_cast<CCommand<ctRequest, cmdGetRate>&>(request).GetInstrumentId());
      const std::vector<std::int32_t> only{instrument};
      bool known;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        known = m_data.FindInstrument(instrument) != nullptr;
      }
      if (!known) return {StatusReply(request, kStatusUnknownInstrument)};
      std::unique_ptr<RatesCommand> rates;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        // No SentRates is passed, so a single rate asked for here does not change what the link's
        // stream compares its next prices with.
        rates = RatesAt(cmdGetRate, request.GetRequestId(), only, NowMs());
      }
      return {Frame(*rates)};
    }
    case cmdInstruments:
      return HandleInstruments(link, request);
    case cmdChart:
      return HandleChart(link, request);
    default:
      return {StatusReply(request, kStatusUnsupported)};
  }
}

std::vector<std::string> Dealer::HandleLogon(DealerLink& link, CCommand<>& request) {
  const LogonRequestRecord& in = static_cast<LogonRequest&>(request).GetRecord();
  LogonReply reply;
  reply.SetRequestId(request.GetRequestId());
  // Logon holds m_lock for its whole length and hands its log line back, so that the line is
  // written after the lock is released.
  const std::string line = "connection " + std::to_string(link.Number()) + ": " + Logon(link, in, reply);
  Log(line);
  return {Frame(reply)};
}

// With no session text the logon is checked by login and password and makes a trading session
// under a new text. With a text it makes a data session that inherits the login and access stored
// with that text.
std::string Dealer::Logon(DealerLink& link, const LogonRequestRecord& in, LogonReply& reply) {
  LogonReplyRecord& out = reply.GetRecord();
  // Clears the whole record first: a refused logon carries zeros, and the shorter session text
  // copied below is terminated.
  std::memset(&out, 0, sizeof out);
  const std::string sessionText = FieldText(in.sessionText, sizeof in.sessionText - 1);
  std::lock_guard<std::mutex> guard(m_lock);
  LinkSession session;
  std::string text;
  if (sessionText.empty()) {
    const std::string login = FieldText(in.login, sizeof in.login);
    const Account* account = m_data.FindAccount(login);
    if (!account || account->password != FieldText(in.password, sizeof in.password)) {
      reply.SetStatus(kStatusLogonRefused);
      return "logon refused for login '" + login + "' (unknown login or wrong password)";
    }
    // The mode asked for can only narrow the account's rights.
    const std::int32_t mode = in.mode;  // a packed field: copied, never bound to a reference
    // A higher number means fewer rights, so the maximum narrows them. An account with access 1
    // asking for mode 0 stays at 1; one with access 0 asking for mode 2 gets 2; a mode of 9 is
    // first clamped to 2.
    session = {LinkKind::Trading, login, account->number, std::max(account->access, std::clamp(mode, 0, 2))};
    text = NewSessionText();
    // Kept with the narrowed access, so that a data connection using this text cannot gain more
    // than the trading connection got.
    m_sessions[text] = {login, session.access};
  } else {
    const auto known = m_sessions.find(sessionText);
    if (known == m_sessions.end()) {
      reply.SetStatus(kStatusSessionExpired);
      return "logon with a session text the dealer does not know refused (status 7)";
    }
    const Account* account = m_data.FindAccount(known->second.login);
    // The account may no longer be found under this login; the number is then 0, while login and
    // access still come from the stored session.
    session = {LinkKind::Data, known->second.login, account ? account->number : 0, known->second.access};
    text = sessionText;
  }
  const Account* account = m_data.FindAccount(session.login);
  out.accountNumber = session.account;
  out.accountKind = account ? account->kind : 0;
  out.accessLevel = session.access;
  std::memcpy(out.sessionText, text.data(), std::min(text.size(), sizeof out.sessionText - 1));
  // Takes the link's own lock while m_lock is held, so code that holds a link's lock must not wait
  // for m_lock.
  link.SetSession(session);
  const std::string how = session.kind == LinkKind::Trading
                              ? "trading connection logged on with login '" + session.login + "' and its password"
                              : "data connection logged on with the session text of login '" + session.login + "'";
  return how + " (account " + std::to_string(session.account) + ", access " + std::to_string(session.access) + ")";
}

// The answer comes from the first source that has one: a registered handler, a scripted reply, the
// chat, the account queries, the books, and last BuiltInReply. Book changes are published even
// when the reply turns out silent or closes the connection.
std::vector<std::string> Dealer::HandleQuery(DealerLink& link, CCommand<>& request, bool& close, int& delayMs) {
  const auto& query = static_cast<CCommand<ctRequest, cmdTransparent>&>(request);
  const LinkSession session = link.Session();
  const std::uint32_t number = query.GetQueryNumber();
  // Parameters are not logged: some carry passwords or personal data.
  const std::string prefix = "connection " + std::to_string(link.Number()) + " (" + LinkKindName(session.kind) +
                             "): query " + std::to_string(number);
  if (session.kind == LinkKind::None && !Contains(kOpenQueries, number)) {
    Log(prefix + " refused before logon");
    return {StatusReply(request, kStatusNotAuthorized)};
  }
  // Level 0 may do everything, level 1 may trade but not change the account, and above that
  // neither is allowed: level 1 passes with query 89 and is refused with 46.
  if ((Contains(kTradingQueries, number) && session.access > 1) ||
      (Contains(kAccountQueries, number) && session.access != 0)) {
    Log(prefix + " refused: the session's access level " + std::to_string(session.access) + " does not allow it");
    return {StatusReply(request, kStatusNotAuthorized)};
  }
  Log(prefix + " with " + std::to_string(query.GetParams().size()) + " parameters");
  if (const std::string report = ReportLine(number, query.GetParams()); !report.empty())
    Log("connection " + std::to_string(link.Number()) + ": " + report);

  // Copied under the lock and called after it is released, so a handler may call back into the
  // dealer without waiting on a lock its own thread holds.
  QueryHandler handler;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_handlers.find(number);
    if (it != m_handlers.end()) handler = it->second;
  }
  std::optional<QueryReply> reply;
  if (handler) reply = handler(QueryContext{number, query.GetParams(), session.login, session.kind});
  std::string accountLog;
  std::string chatLog;
  std::vector<ChatEvent> chatEvents;
  BookNews news;
  if (!reply) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (const QueryReply* scripted = m_data.FindQuery(number, query.GetParams()))
      reply = *scripted;
    else if ((reply = AnswerChatQuery(m_data.chat, number, query.GetParams(), session.login, ChatTimeNow(), chatEvents)))
      chatLog = ChatLogLine(number, query.GetParams());
    else
      reply = AccountReply(number, query.GetParams(), session.login, accountLog);
    // The books are kept by login, so a query allowed before logon skips them and goes on to the
    // built-in answer.
    if (!reply && !session.login.empty()) {
      // Expiries fall due with the clock, not only with pushed rates.
      const double now = OleNow();
      m_books.OnPrices(m_data, now, news);
      reply = m_books.Answer(number, query.GetParams(), session.login, m_data, now, news);
    }
    // Gives a reply in every case, an empty table if nothing else, which is why the code below can
    // use `reply` without testing it.
    if (!reply) reply = BuiltInReply(number, session.login);
  }
  if (!accountLog.empty()) Log(accountLog);
  if (!chatLog.empty()) Log(chatLog);
  // Done outside m_lock and before the silent and disconnect exits, so that other links hear of a
  // change the book has already made.
  std::vector<std::string> events = Publish(&link, news);
  if (reply->silent) return {};
  if (reply->disconnect) {
    Log(prefix + ": closing the connection as scripted");
    close = true;
    return {};
  }
  if (!reply->rows.empty()) {
    std::string error;
    auto rows = RowsAfterRequest(number, reply->rows, query.GetParams());
    // The reply's bytes are written again only when the number of rows changed; otherwise they
    // stay as they were. A failure is logged and the reply still goes out.
    if (rows.size() != reply->rows.size() && !SetTypedRows(*reply, std::move(rows), error)) Log(prefix + ": " + error);
  }
  if (reply->eventType != 0) PushSysEventTo(session.login, reply->eventType, reply->eventRef);
  for (const ChatEvent& e : chatEvents)
    e.login.empty() ? PushSysEvent(e.type, e.ref) : PushSysEventTo(e.login, e.type, e.ref);
  delayMs = reply->delayMs;
  CCommand<ctResponse, cmdTransparent> result;
  result.SetRequestId(request.GetRequestId());
  result.SetStatus(reply->status);
  result.SetRecords(reply->count, reply->bytes.data(), static_cast<std::uint32_t>(reply->bytes.size()));
  events.insert(events.begin(), Frame(result));
  return events;
}

// Reads m_data without locking, so the caller must hold m_lock.
QueryReply Dealer::BuiltInReply(std::uint32_t number, const std::string& login) const {
  if (number == kUserInfoQuery) {
    const auto it = m_data.userInfo.find(login);
    if (it != m_data.userInfo.end()) return it->second;
  }
  QueryReply reply;  // an empty table
  if (number == kDailyHiLoQuery) {
    std::vector<Npp_FieldValues> rows;
    for (const Instrument& i : m_data.instruments) {
      // A high of 0 leaves the instrument out of the table.
      if (i.high == 0) continue;
      rows.push_back({{"InstrumentId", platform::text::FormatC("%d", i.record.id)},
                      {"High", platform::text::FormatC("%.10g", i.high)},
                      {"Low", platform::text::FormatC("%.10g", i.low)}});
    }
    reply.number = number;
    std::string error;
    // Should the rows not fit their types, a fresh empty reply goes out instead of one partly
    // filled.
    if (!SetTypedRows(reply, std::move(rows), error)) return QueryReply{};
  }
  return reply;
}

std::string Dealer::ReportLine(std::uint32_t number, const std::vector<std::string>& params) {
  // A missing parameter reads as empty text, so a short report from a client is still logged. For
  // other query numbers the result is empty, which HandleQuery takes as nothing to log.
  const auto param = [&params](std::size_t i) { return i < params.size() ? params[i] : std::string(); };
  if (number == kMacAddressReport) return "client report: MAC address " + param(0);
  if (number == kSystemInfoReport)
    return "client report: volume serial " + param(0) + ", system \"" + param(1) + "\", product \"" + param(2) +
           "\"";
  return {};
}

// A registered handler is asked first. Only when it gives no bars are they generated from the
// instrument's price walk, so a handler can also serve an instrument that the dealer's data does
// not have.
std::vector<std::string> Dealer::HandleChart(DealerLink& link, CCommand<>& request) {
  const ChartRequestRecord& in = static_cast<CCommand<ctRequest, cmdChart>&>(request).GetRecord();
  ChartRequest asked;
  asked.instrument = in.instrumentId;  // packed fields: copied, never bound to a reference
  asked.period = in.periodMinutes;
  asked.count = in.barCount;
  asked.from = in.rangeStart;
  asked.to = in.rangeEnd;
  const auto dateText = [](double ole) {
    // 0 is shown as such, because as a date it would read as a day in 1899.
    return ole == 0 ? std::string("0") : OleDateTime(ole).Format("%Y-%m-%d %H:%M:%S");
  };
  Log("connection " + std::to_string(link.Number()) + ": chart instrument " + std::to_string(asked.instrument) +
      " period " + std::to_string(asked.period) + " count " + std::to_string(asked.count) + " from " +
      dateText(asked.from) + " to " + dateText(asked.to));
  ChartHandler handler;
  std::int64_t now = 0;
  std::optional<MarketWalk> walk;  // a copy: the bars are made outside the lock
  {
    std::lock_guard<std::mutex> guard(m_lock);
    handler = m_chartHandler;
    now = NowMs();
    if (m_data.FindInstrument(asked.instrument))
      if (const MarketWalk* found = Walk(asked.instrument)) walk = *found;
  }
  std::optional<std::vector<QueryResponse::BAR>> bars;
  // Called without m_lock, like the query handlers, so it may use the dealer itself.
  if (handler) bars = handler(asked);
  if (!bars) {
    // No walk was copied if the instrument is unknown, so this answers both that and a negative
    // period with the same status.
    if (!walk || asked.period < 0) return {StatusReply(request, kStatusUnknownInstrument)};
    bars = GenerateChartBars(asked, *walk, now);
  }
  Npp_Table<QueryResponse::BAR> table;
  for (const QueryResponse::BAR& bar : *bars) table.pushBack(bar);
  CCommand<ctResponse, cmdChart> reply;
  reply.SetRequestId(request.GetRequestId());
  if (!WriteChartReply(table, 100000, true, reply)) return {StatusReply(request, kStatusUnsupported)};
  return {Frame(reply)};
}

void Dealer::SetChartHandler(ChartHandler handler) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_chartHandler = std::move(handler);
}

// A nonzero date holds the clock: PushDueRates then sends nothing and AdvanceClock moves the time.
// With 0 it is the other way round.
void Dealer::SetChartNow(double oleDate) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_chartNow = oleDate;
}

std::vector<std::string> Dealer::HandleInstruments(DealerLink& link, CCommand<>& request) {
  const std::string prefix = "connection " + std::to_string(link.Number()) + ": instrument list";
  CCommand<ctResponse, cmdInstruments> reply;
  reply.SetRequestId(request.GetRequestId());
  std::int32_t status;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    status = m_data.instrumentsStatus;
    // A counted refusal goes to the first requests only; the later ones get the list.
    if (status != 0 && m_data.instrumentsRefusals == 0) status = 0;
    // With a count of 2 the first two requests lower it to 0 and are refused, and the third finds
    // 0 and gets the list. A negative count is not lowered, so the refusal stays in force.
    if (status != 0 && m_data.instrumentsRefusals > 0) --m_data.instrumentsRefusals;
    for (const Instrument& instrument : m_data.instruments)
      reply.Instruments().push_back(WireInstrument(instrument.record));
  }
  if (status != 0) {
    Log(prefix + " refused as scripted (status " + std::to_string(status) + ")");
    return {StatusReply(request, status)};
  }
  Log(prefix + " sent (" + std::to_string(reply.Instruments().size()) + " instruments)");
  return {Frame(reply)};
}

std::vector<std::string> Dealer::HandleOrder(DealerLink& link, CCommand<>& request, int& delayMs) {
  // A copy of the record, which a late fill can keep after the request itself is gone.
  const OrderRecord order = static_cast<CCommand<ctRequest, cmdOrder>&>(request).GetRecord();
  const LinkSession session = link.Session();
  const std::string prefix = "connection " + std::to_string(link.Number()) + ": order";
  if (session.access > 1) {
    Log(prefix + " refused: the session may not trade (access " + std::to_string(session.access) + ")");
    return {StatusReply(request, kStatusNotAuthorized)};
  }
  Log(prefix + " kind " + std::to_string(order.orderKind) + " for instrument " + std::to_string(order.instrumentId));
  BookNews news;
  OrderOutcome outcome;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Checks and book changes happen in one call under the lock, so no other order or price can
    // come between them.
    outcome = m_books.PlaceOrder(session.login, order, m_data, OleNow(), news);
  }
  if (outcome.laterMs > 0) {
    Publish(&link, news);
    // Nothing is answered now. The desk thread sends the reply later under the same request id, so
    // the empty vector below does not mean that the order went unanswered for good.
    ScheduleLateFill(link, request, session.login, order, outcome);
    return {};
  }
  return Answered<cmdOrder>(request, outcome, outcome.order, Publish(&link, news), delayMs);
}

void Dealer::ScheduleLateFill(DealerLink& link, const CCommand<>& request, const std::string& login,
                              const OrderRecord& order, const OrderOutcome& outcome) {
  LateFill fill;
  for (const auto& known : Links())
    if (known.get() == &link) fill.link = known;
  fill.requestId = request.GetRequestId();
  fill.login = login;
  fill.order = order;
  fill.orderId = outcome.order.orderId;
  fill.deal = outcome.later;
  // Taken here because Handle sees no reply for this order and so does not apply a fault to it.
  fill.fault = TakeFault(cmdOrder, 0);
  auto due = Clock::now() + std::chrono::milliseconds(outcome.laterMs);
  // Here the delays do add up: a fill due in 300 ms with a delay fault of 200 ms goes after 500.
  if (fill.fault && fill.fault->kind == ReplyFault::Delay) due += std::chrono::milliseconds(fill.fault->delayMs);
  {
    std::lock_guard<std::mutex> guard(m_deskLock);
    m_lateFills.emplace(due, std::move(fill));
  }
  // The new fill may be due before the one the desk thread is sleeping for, so the thread has to
  // look again.
  m_deskWake.notify_all();
}

// Sleeps until the earliest fill is due and delivers it. Each wait is followed by a fresh look at
// the stop flag and the map, since a wait can end early or because an earlier fill came in. Fills
// still waiting when the flag is set are not delivered.
void Dealer::DeskLoop() {
  std::unique_lock<std::mutex> lock(m_deskLock);
  while (!m_deskStopped) {
    if (m_lateFills.empty()) {
      m_deskWake.wait(lock);
      continue;
    }
    const auto due = m_lateFills.begin()->first;
    if (Clock::now() < due) {
      m_deskWake.wait_until(lock, due);
      continue;
    }
    LateFill fill = std::move(m_lateFills.begin()->second);
    // Taken out of the map before unlocking, because other threads may add fills during the
    // delivery. The delivery itself runs unlocked, so that ScheduleLateFill does not have to wait
    // for it.
    m_lateFills.erase(m_lateFills.begin());
    lock.unlock();
    DeliverLateFill(fill);
    lock.lock();
  }
}

void Dealer::DeliverLateFill(LateFill& fill) {
  BookNews news;
  OrderOutcome outcome;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    outcome = m_books.FillLater(fill.login, fill.order, fill.orderId, fill.deal, m_data, OleNow(), news);
  }
  // The fill stands whether or not its client is still there to hear of it.
  std::shared_ptr<DealerLink> link = fill.link.lock();
  // A link whose thread has ended is treated like one that is gone; the other links still get
  // their events through Publish.
  if (link && link->Done()) link.reset();
  std::vector<std::string> events = Publish(link.get(), news);
  if (!link) return;
  CCommand<ctResponse, cmdOrder> reply;
  reply.SetRequestId(fill.requestId);
  reply.GetRecord() = outcome.order;
  std::string frame = Frame(reply);
  // The request object no longer exists, so RefusalFrame cannot be used and the refusal is put
  // together from the stored request id.
  CCommand<ctResponse, cmdOrder> refused;
  refused.SetRequestId(fill.requestId);
  refused.SetStatus(kStatusUnsupported);
  const std::string refusal = Frame(refused);
  if (fill.fault) {
    // Applied by hand, as this reply does not pass through Handle. The refusal was framed
    // separately and stays undamaged.
    DamageFrame(frame, *fill.fault);
    Log("connection " + std::to_string(link->Number()) + ": the reply to command " + std::to_string(cmdOrder) + " " +
        FaultName(*fill.fault) + " as scripted");
  }
  if (fill.fault && fill.fault->kind == ReplyFault::Pause)
    link->QueuePaused(std::move(frame), fill.fault->delayMs, false);
  else
    link->QueueReply(std::move(frame), refusal);
  // Queued after the reply, in the order HandleFrames uses for a reply given at once.
  for (std::string& event : events) link->Queue(std::move(event));
}

// Follows the same course as HandleOrder, except that a quote has no late fill: it is answered at
// once or after the delay the book asks for.
std::vector<std::string> Dealer::HandleQuote(DealerLink& link, CCommand<>& request, int& delayMs) {
  const QuoteRequestRecord quote = static_cast<CCommand<ctRequest, cmdQuote>&>(request).GetRecord();
  const LinkSession session = link.Session();
  if (session.access > 1) {
    Log("connection " + std::to_string(link.Number()) + ": quote refused: the session may not trade");
    return {StatusReply(request, kStatusNotAuthorized)};
  }
  BookNews news;
  OrderOutcome outcome;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    outcome = m_books.Quote(session.login, quote, m_data, OleNow(), news);
  }
  return Answered<cmdQuote>(request, outcome, outcome.quote, Publish(&link, news), delayMs);
}

// Lets the books act on the current prices and tells the links what came of it, with no link as
// the one that asked. The push functions call it after queuing their rates, so a client gets the
// price before the events it caused. It locks m_lock itself, so callers must not hold it.
void Dealer::SettleBooks() {
  BookNews news;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_books.OnPrices(m_data, OleNow(), news);
  }
  Publish(nullptr, news);
}

std::vector<std::string> Dealer::HandleProfile(DealerLink& link, CCommand<>& request) {
  const LinkSession session = link.Session();
  if (auto* get = dynamic_cast<CCommand<ctRequest, cmdGetUserProfile>*>(&request)) {
    CCommand<ctResponse, cmdGetUserProfile> reply;
    reply.SetRequestId(request.GetRequestId());
    std::lock_guard<std::mutex> guard(m_lock);
    // Whether the key was found is not asked, so the client cannot tell a missing key from a
    // stored value equal to what Profile gives for one.
    reply.SetValue(Profile(session.login, get->GetKey(), nullptr));
    return {Frame(reply)};
  }
  auto& set = static_cast<CCommand<ctRequest, cmdSetUserProfile>&>(request);
  bool full = false, silent = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    silent = m_data.profileWritesSilent;
    auto& values = m_profileValues[session.login];
    // A changed key is always taken; a new one only while the login has room.
    full = values.size() >= kMaxProfileKeys && !values.count(set.GetKey());
    if (!full) values[set.GetKey()] = set.GetValue();
  }
  if (full) {
    Log("profile of '" + session.login + "': key " + set.GetKey() + " refused, the profile holds " +
        std::to_string(kMaxProfileKeys) + " keys already");
    return {StatusReply(request, kStatusUnsupported)};
  }
  Log("profile of '" + session.login + "': " + set.GetKey() + " = \"" + set.GetValue() + "\"" +
      (silent ? ", not answered as scripted" : ""));
  // The value has been stored by now; only the confirmation is withheld.
  if (silent) return {};
  return {StatusReply(request, 0)};
}

std::vector<std::string> Dealer::HandleRates(DealerLink& link, CCommand<>& request) {
  const LinkSession session = link.Session();
  link.SetRatesOn();
  Log("connection " + std::to_string(link.Number()) + " (" + LinkKindName(session.kind) +
      "): rates stream asked for on request id " + std::to_string(request.GetRequestId()));
  std::unique_ptr<RatesCommand> rates;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The answer holds every subscribed rate: what the stream compares with.
    SentRates& sent = m_sentRates[link.Number()];
    // Cleared before it is filled again, so that prices of instruments the login has since dropped
    // from its list do not linger.
    sent.clear();
    // Carries the id of the request, unlike the pushes that follow, which all go out under
    // kRatesStreamId.
    rates = RatesAt(cmdRates, request.GetRequestId(), Subscribed(session.login), NextTickMs(), &sent);
  }
  return {Frame(*rates)};
}

// Turns the stored list into ids that the dealer has: "3,0,5" gives 3 and 5 if both exist. Pieces
// that give no number, are not positive or name no known instrument are skipped, and an id listed
// twice is returned twice. It reads m_data, so the caller must hold m_lock.
std::vector<std::int32_t> Dealer::Subscribed(const std::string& login) const {
  bool found = false;
  const std::string list = Profile(login, kRateListKey, &found);
  std::vector<std::int32_t> ids;
  // A login that has stored no list, or an empty one, gets everything; a list that names nothing
  // valid gets nothing.
  if (!found || list.empty()) {  // every instrument
    for (const Instrument& instrument : m_data.instruments) ids.push_back(instrument.record.id);
    return ids;
  }
  std::size_t start = 0;
  while (start <= list.size()) {
    const auto comma = list.find(',', start);
    // On the last piece npos is passed on as the length, which makes substr take the rest of the
    // text.
    const auto id = platform::text::ParseInt(list.substr(start, comma == std::string::npos ? comma : comma - start));
    if (id && *id > 0 && m_data.FindInstrument(static_cast<std::int32_t>(*id)))
      ids.push_back(static_cast<std::int32_t>(*id));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return ids;  // "0" names no instrument
}

// Builds one message with the prices all ids have at the same instant. The caller must hold
// m_lock, since this reads the market data and notes the rates. `sent` is the memory of one link:
// it is both what changedOnly compares with and what is brought up to date here.
std::unique_ptr<RatesCommand> Dealer::RatesAt(CommandId id, std::uint32_t requestId,
                                             const std::vector<std::int32_t>& ids, std::int64_t ms, SentRates* sent,
                                             bool changedOnly) {
  std::unique_ptr<RatesCommand> rates;
  if (id == cmdGetRate)
    rates = std::make_unique<CCommand<ctResponse, cmdGetRate>>();
  else
    rates = std::make_unique<CCommand<ctResponse, cmdRates>>();
  rates->SetRequestId(requestId);
  const double time = UnixMsToOle(ms);
  for (const std::int32_t instrumentId : ids) {
    const Instrument* instrument = m_data.FindInstrument(instrumentId);
    const MarketWalk* walk = Walk(instrumentId);
    if (!instrument || !walk) continue;
    const double bid = walk->Bid(ms), ask = walk->Ask(ms);
    if (sent) {
      const auto last = sent->find(instrumentId);
      // Bid and ask are compared exactly, as a pair. If the link last got 1.1000 and 1.1002, the
      // same two are left out, while a move of either one sends both.
      if (changedOnly && last != sent->end() && last->second == std::make_pair(bid, ask)) continue;
      (*sent)[instrumentId] = {bid, ask};
    }
    AddTick(*rates, instrument->record, time, bid, ask);
    NoteRate(instrumentId, bid, ask);
    // Only stream messages move this time; the answer to a request leaves it alone.
    if (requestId == kRatesStreamId) m_lastPushedTime = time;
  }
  return rates;
}

std::string Dealer::SysEventFrame(std::int32_t account, std::int32_t eventType, std::int32_t refId) {
  CCommand<ctResponse, cmdSysEvents> events;
  events.SetRequestId(kSysEventsStreamId);
  SysEventRecord record{};
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Counted under the lock so that events made on different threads get different ids. The lock
    // is taken here, so the caller must not hold it.
    record.eventRecordId = ++m_eventCounter;
  }
  record.account = account;
  record.eventId = eventType;
  record.time = OleNow();
  record.refId = refId;
  events.Events().push_back(record);
  return Frame(events);
}

}  // namespace dealer

namespace dealer {

void Dealer::PushTicks(const std::vector<std::tuple<std::int32_t, double, double>>& ticks) {
  // A time of 0 stands for the next tick's own time.
  PushTicksAt(0, ticks);
}

// Sends the given prices in one message to the trading links whose stream is on, whatever
// instruments their logins have subscribed to. Ids the dealer does not know are skipped.
void Dealer::PushTicksAt(double oleTime, const std::vector<std::tuple<std::int32_t, double, double>>& ticks) {
  std::vector<std::shared_ptr<DealerLink>> streams;
  for (const auto& link : Links()) {
    const LinkSession session = link->Session();
    if (session.kind == LinkKind::Trading && session.ratesOn) streams.push_back(link);
  }
  CCommand<ctResponse, cmdRates> rates;
  rates.SetRequestId(kRatesStreamId);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const double time =
        oleTime != 0 ? oleTime : UnixMsToOle(NextTickMs());
    for (const auto& [id, bid, ask] : ticks)
      if (const Instrument* instrument = m_data.FindInstrument(id)) {
        AddTick(rates, instrument->record, time, bid, ask);
        NoteRate(id, bid, ask);
        // Noted as sent, so that a later push of changes compares with these prices and not with
        // older ones.
        for (const auto& link : streams) m_sentRates[link->Number()][id] = {bid, ask};
      }
  }
  const std::string frame = Frame(rates);
  // The lock is released by now, as it must be: QueuePush looks for a fault under the same m_lock.
  for (const auto& link : streams) QueuePush(*link, frame, cmdRates);
  SettleBooks();
}

void Dealer::PushRates(int count) {
  // These messages hold the full list, changed or not. The books are settled once after the last
  // one, not between them.
  for (int i = 0; i < count; ++i) PushRatesMessage(std::nullopt, false);
  SettleBooks();
}

// At intervals of kFinestTickMs or longer a push carries only changed prices; at shorter ones it
// repeats them all. The callers hold m_lock.
bool Dealer::PacedChangesOnly() const { return m_data.pushes.ratesEveryMs >= kFinestTickMs; }

void Dealer::PushDueRates() {
  std::vector<std::int64_t> missed;
  bool changedOnly;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_chartNow != 0) return;  // a test holds the clock: AdvanceClock pushes
    changedOnly = PacedChangesOnly();
    // Whole ticks since the epoch, so that lateness can be counted in ticks whatever the moment
    // within one.
    const std::int64_t tick = NowMs() / m_tickMs;
    // A push late by a few ticks (a busy machine) sends the ticks it
    // missed, up to a minute of them, so that a bar built from the stream
    // has every tick the dealer's bar has.
    if (m_lastTickMs != std::numeric_limits<std::int64_t>::min()) {
      const std::int64_t last = m_lastTickMs / m_tickMs;
      // With ticks of 100 ms, a last tick at 5000 and the clock at 5330, ticks 51 and 52 were
      // missed: 5100 and 5200 are sent first and the current one after them. A gap of more than
      // 600 ticks is not made up at all.
      if (tick - last > 1 && tick - last <= 60000 / m_tickMs)
        for (std::int64_t t = last + 1; t < tick; ++t) missed.push_back(t * m_tickMs);
    }
  }
  for (const std::int64_t at : missed) PushRatesMessage(at, changedOnly);
  PushRatesMessage(std::nullopt, changedOnly);
  SettleBooks();
}

// Moves a held clock forward and makes the pushes that fall due on the way, returning how many
// messages were queued. It does nothing while the clock runs by itself or for a step that is not
// positive.
int Dealer::AdvanceClock(std::int64_t ms) {
  std::int64_t now = 0;
  int every = 0;
  bool changedOnly = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_chartNow == 0 || ms <= 0) return 0;
    now = NowMs();
    every = m_data.pushes.ratesEveryMs;
    changedOnly = PacedChangesOnly();
  }
  // Locks for each change alone, because PushRatesMessage takes m_lock itself and would block if
  // it were held throughout.
  const auto setClock = [this](std::int64_t at) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_chartNow = UnixMsToOle(at);
  };
  // Each push at its interval's boundary, as the paced loop pushes just
  // after each of the walk's ticks.
  int pushed = 0;
  // From 1250 with an interval of 500 and a step of 1000, pushes go at 1500 and 2000. A clock
  // standing exactly on 1500 starts with 2000, so a boundary already reached is not pushed twice.
  if (every > 0)
    for (std::int64_t at = (now / every + 1) * every; at <= now + ms; at += every) {
      setClock(at);
      pushed += PushRatesMessage(at, changedOnly);
    }
  // Ends at the full step even between two boundaries, at 2250 in the example; with pushes turned
  // off this is the only move.
  setClock(now + ms);
  SettleBooks();
  return pushed;
}

// Works in three stages: the streams are gathered, their messages built under one lock at one tick
// time, and the frames queued after it is released, since QueuePush locks m_lock again. The result
// is the number of messages queued, not of ticks.
int Dealer::PushRatesMessage(std::optional<std::int64_t> at, bool changedOnly) {
  std::vector<std::pair<std::shared_ptr<DealerLink>, std::string>> logins;
  for (const auto& link : Links()) {
    const LinkSession session = link->Session();
    if (session.kind == LinkKind::Trading && session.ratesOn) logins.emplace_back(link, session.login);
  }
  // Leaves before NextTickMs is called, so a push that nobody listens to does not use up a tick.
  if (logins.empty()) return 0;
  std::vector<std::unique_ptr<RatesCommand>> messages;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const std::int64_t ms = NextTickMs(at);
    for (const auto& [link, login] : logins)
      messages.push_back(
          RatesAt(cmdRates, kRatesStreamId, Subscribed(login), ms, &m_sentRates[link->Number()], changedOnly));
  }
  int queued = 0;
  for (std::size_t i = 0; i < logins.size(); ++i) {
    // The two lists run side by side: message i was built from the subscription and the sent
    // prices of link i.
    const RatesCommand& message = *messages[i];
    // A push of changes with nothing changed is not sent, while a full one goes out even without
    // ticks.
    if (changedOnly && message.TickCount() == 0) continue;
    QueuePush(*logins[i].first, Frame(message), cmdRates);
    ++queued;
  }
  return queued;
}

}  // namespace dealer
