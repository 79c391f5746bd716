#pragma once
// What the local dealing server knows and how it behaves: accounts,
// instruments with their current prices, user-profile values, scripted
// replies to numbered queries and the pushes it makes at a rate. Read from
// a data file (ParseDealerData) or built in code by tests.
//
// The data file is plain text, one directive per line; '#' starts a
// comment; a value with blanks is written in double quotes (a backslash
// escapes a quote or a backslash inside). Numbers are in the "C" format.
//
//   account LOGIN PASSWORD [number=N] [kind=N] [access=N]
//   instrument ID NAME [pips=X] [bid=X] [ask=X] [lot=N] [interest=X]
//              [plid=N] [margin=X] [comm=N] [plinv=N] [long-ticks=0|1]
//              [high=X] [low=X]
//   instruments status=N
//   profile LOGIN|* KEY VALUE
//   profile-writes silent
//   user LOGIN FIELD=VALUE ...
//   query NUMBER [params=A|B|...] [status=N] [count=N] [hex=BYTES | text=TEXT]
//              [delay=MS] [silent] [disconnect] [event=TYPE [ref=N]]
//   row NUMBER [params=A|B|...] FIELD=VALUE ...
//   push rates every=MS
//   push event every=MS type=N [ref=N]
//   balance LOGIN AMOUNT
//   trade LOGIN ID INSTR buy|sell LOTS RATE [stop=X] [limit=X] [trail=POINTS]
//              [group=N] [opened="YYYY-MM-DD HH:MM:SS"]
//   pending LOGIN ID INSTR buy|sell LOTS PRICE [stop=X] [limit=X] [expiry=DATE]
//              [trail=POINTS]
//   chat-user, chat-room, chat-message   (dealer_chat.h)
//   deal fill|accept|requote|refuse status=N|header status=N|silent|empty
//              [price=X] [count=N] [delay=MS] [later=MS]
//   fault instruments|logon|order|quote|rates|NUMBER|* drop|cut|lengthen|mode|bloat|append=N|delay=MS|pause=MS
//              [count=N]
//
// Later directives add to earlier ones; a query line with params= answers
// only that exact parameter list and goes before the line without. event=
// pushes that system event (with ref= as its reference) to the session's
// trading connection after each reply. The typed rows of the system
// messages (3001) and chat messages (2003) are answered incrementally:
// only those after the id the request names.
//
// "profile-writes silent" stores the profile values the clients write but
// never answers those writes (a reply lost on the way).
//
// high= and low= are the day's high and low that query 3000 answers with
// (instruments without a high are left out of the reply). "instruments
// status=N" refuses the instrument request with that status. A user line
// gives the registration data query 117 answers that login's sessions with
// (fields named as in the GET_USER_INFO record; a later line for the same
// login replaces it). A query or row line for 3000 or 117 answers instead.
//
// An instrument's pips must leave the tick coder a multiplier round(1 / pips)
// of 1 to 2^31 - 1 (a pip of about 4.7e-10 to 2); trade and pending lines
// hold no price or distance out of the instrument's range (dealer_book.h).
//
// balance, trade and pending lines seed a login's account book (dealer_book.h):
// its starting balance, open trades and pending orders (trail= makes the
// stop a trailing one of that many points). A deal line queues the answer
// to the next orders, quotes and confirmations (count= of them); later=
// puts a market order's fill off: booked, and answered, that long after it
// came.
//
// A fault line damages the replies to the instrument request, the logon,
// the market orders or that numbered query on their way, or the rates the
// dealer pushes, as a broken line or proxy would: drop loses the frame's
// header (its payload arrives as bytes outside any frame), cut sends the
// header and half the payload and nothing more of the frame, lengthen adds
// bytes to the payload (the header announces them), mode gives the frame a
// mode no peer sends, bloat makes the header announce the frame limit
// (64 MiB) over the frame's own payload and sends nothing more of the frame,
// delay=MS holds the frame back that long, pause=MS
// sends the header and half the payload, then nothing at all on that
// connection for MS, then the rest and what waited behind it (a line
// stalled in the middle of a frame). count= (1 unless given) frames are
// damaged so; the later ones go whole.
//
// A row line adds one record, given by its field names, to the reply of
// that query and parameter list (the record type is the one the program
// expects for the query number). Fields left out keep their defaults;
// dates are "YYYY-MM-DD HH:MM:SS" (quoted). A query line for the same
// number and parameters sets the reply's status, delay and so on.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "data/record_kinds.h"
#include "protocol/compact_coders.h"
#include "tools/corvant-dealer/server/dealer_book.h"
#include "tools/corvant-dealer/server/dealer_chat.h"

namespace dealer {

// Numbered queries the dealer answers from its own data.
inline constexpr std::uint32_t kUserInfoQuery = 117;
inline constexpr std::uint32_t kDailyHiLoQuery = 3000;
// The client environment reports, which it logs.
inline constexpr std::uint32_t kMacAddressReport = 3003;
inline constexpr std::uint32_t kSystemInfoReport = 3005;

struct Account {
  std::string login;
  std::string password;
  std::int32_t number = 0;  // the account number the logon reply carries
  std::int32_t kind = 0;
  std::int32_t access = 0;  // 0 full, 1 trading, 2 view only
  // The account access passwords the client set (query 134).
  std::string tradingPassword;
  std::string viewPassword;
};

struct Instrument {
  InstrumentRecord record;  // id, name, pips, lot size...
  double bid = 0;
  double ask = 0;
  double high = 0;  // the day's high and low; 0: not known
  double low = 0;
  double lastBid = 0;  // the last rate pushed; 0: none yet
  double lastAsk = 0;

  // The market of the moment: the last rate pushed, else bid and ask.
  double MarketBid() const { return lastBid != 0 ? lastBid : bid; }
  double MarketAsk() const { return lastAsk != 0 ? lastAsk : ask; }
};

// The reply to a numbered query.
struct QueryReply {
  std::uint32_t number = 0;
  bool matchParams = false;         // answer only this parameter list
  std::vector<std::string> params;  // UTF-8
  std::int32_t status = 0;
  std::uint32_t count = 0;          // record count
  std::string bytes;                // the records' bytes, as they go on the wire
  int delayMs = 0;                  // the reply waits this long
  bool silent = false;              // never answered
  bool disconnect = false;          // the connection is closed instead
  std::vector<Npp_FieldValues> rows;  // typed records: `count` and `bytes` are made from them
  // Not 0: after the reply, this system event goes to the session's
  // trading connection (as the server's own events follow an order).
  std::int32_t eventType = 0;
  std::int32_t eventRef = 0;
};

// The typed rows a reply of the incremental queries holds for the request's
// parameters: system messages (3001) after the id the request names, chat
// messages (2003) after the message number it names (field b); every row
// for the other queries.
std::vector<Npp_FieldValues> RowsAfterRequest(std::uint32_t number, const std::vector<Npp_FieldValues>& rows,
                                              const std::vector<std::string>& params);

// Sets the reply's records from typed rows of the record type that the query
// number answers with. False with the reason for an unknown query number, an
// unknown field or a malformed value (the reply is then unchanged).
bool SetTypedRows(QueryReply& reply, std::vector<Npp_FieldValues> rows, std::string& error);

// A scripted fault on the way of some replies (the fault line).
struct ReplyFault {
  enum Kind { Drop, Cut, Lengthen, Mode, Bloat, Delay, Pause, Append };
  // The largest append= the line takes.
  static constexpr int kMaxAppend = 65536;
  // cmdInstruments, cmdLogon, cmdOrder, cmdRates (the pushes),
  // cmdTransparent, or cmdAnyId for every frame the dealer sends (replies
  // and pushes alike: the `*` target)
  std::uint32_t commandId = 0;
  std::uint32_t queryNumber = 0;  // cmdTransparent only
  Kind kind = Drop;
  int delayMs = 0;      // Delay and Pause only
  int appendBytes = 0;  // Append only
  int count = 1;        // frames still to damage
};

struct PushPlan {
  int ratesEveryMs = 0;   // 0: no rates pushed by themselves
  int eventsEveryMs = 0;  // 0: no events pushed by themselves
  std::int32_t eventType = 0;
  std::int32_t eventRef = 0;
};

struct DealerData {
  std::vector<Account> accounts;
  std::vector<Instrument> instruments;
  // login (or "*" for every account) -> key -> value
  std::map<std::string, std::map<std::string, std::string>> profiles;
  bool profileWritesSilent = false;  // profile writes are stored but not answered
  std::vector<QueryReply> queries;
  PushPlan pushes;
  std::int32_t instrumentsStatus = 0;  // not 0: the instrument request is refused
  // How many instrument requests are refused so before the list is sent;
  // below 0: every one.
  std::int32_t instrumentsRefusals = -1;
  // login -> the reply to query 117 (its registration data)
  std::map<std::string, QueryReply> userInfo;
  // login -> its seeded account book
  std::map<std::string, AccountBook> books;
  std::deque<DealAnswer> deals;
  std::vector<ReplyFault> faults;
  // The chat's users, rooms and messages (dealer_chat.h).
  DealerChat chat;

  const Account* FindAccount(const std::string& login) const;
  // The first instrument of the id; null when there is none. Through the
  // index while it covers the list as it is, else by a search.
  const Instrument* FindInstrument(std::int32_t id) const;
  Instrument* FindInstrument(std::int32_t id);
  // Indexes the instruments by id. A list that grew or shrank since is
  // searched until it is indexed again; one whose ids changed in place must
  // be indexed again.
  void IndexInstruments();
  // Whether no two instruments share an id (so the first is the only one);
  // known only while the index covers the list.
  bool InstrumentIdsUnique() const { return IndexCoversInstruments() && m_instrumentIdsUnique; }
  // The reply for a query: the exact parameter match first, then the line
  // without params=; null when neither is there. Through the index while
  // it covers the list as it is, else by a search.
  const QueryReply* FindQuery(std::uint32_t number, const std::vector<std::string>& params) const;
  // Sets the reply of its number and parameters (replacing the one there).
  void SetQuery(QueryReply reply);
  // The reply of that number and parameters (a reply without matchParams
  // has none), made empty when there is none. Good until the next reply is
  // made.
  QueryReply& ReplyFor(std::uint32_t number, bool matchParams, const std::vector<std::string>& params);

 private:
  bool IndexCoversInstruments() const { return !instruments.empty() && m_indexedInstruments == instruments.size(); }
  using QueryKey = std::tuple<std::uint32_t, bool, std::vector<std::string>>;
  static QueryKey KeyOf(std::uint32_t number, bool matchParams, const std::vector<std::string>& params);
  // The place of the reply of that key in `queries`, when the index holds it.
  std::optional<std::size_t> QueryAt(const QueryKey& key) const;
  std::map<QueryKey, std::size_t> m_queryIndex;  // -> place in `queries`

  std::unordered_map<std::int32_t, std::size_t> m_instrumentIndex;  // id -> place of its first instrument
  std::size_t m_indexedInstruments = 0;                             // the list's size when indexed
  bool m_instrumentIdsUnique = false;
};

// The data of a file's text; nullopt with "line N: why" in `error`.
std::optional<DealerData> ParseDealerData(std::string_view text, std::string& error);
std::optional<DealerData> LoadDealerData(const std::filesystem::path& file, std::string& error);

}  // namespace dealer
