/*
 * Reads the dealer's data file into one DealerData and answers lookups in it. Each line is cut
 * into tokens, its first word picks a parse function, and that function checks the words and
 * stores the result; a bad line throws a LineError, which ParseDealerData turns into an error text
 * with the line number. Rows are checked as they come but written to reply bytes once at the end,
 * tracked by ParseState. Lines are applied in file order, so an instrument must stand before the
 * trades and pending orders that name it. Queries and instruments are looked up through indexes
 * that fall back to a plain search when they do not match their lists.
 */
#include "tools/corvant-dealer/server/dealer_data.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>

#include "data/query_table.h"
#include "data/record_fields.h"
#include "platform/text/text.h"
#include "protocol/response_commands.h"

namespace dealer {

namespace {

using Tokens = std::vector<std::string>;

// Splits a line into blank-separated tokens; double quotes group blanks
// (also inside key="value"); '#' outside quotes ends the line.
std::optional<Tokens> Tokenize(std::string_view line, std::string& error) {
  // `inToken` is kept apart from the token's text so that a pair of quotes with nothing inside
  // still makes an empty token. Quotes may open in the middle of a word: a"b c"d is the one token
  // ab cd.
  Tokens tokens;
  std::string token;
  bool inToken = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '#') break;
    // A carriage return counts as a blank, so files with Windows line ends read the same.
    if (c == ' ' || c == '\t' || c == '\r') {
      if (inToken) tokens.push_back(std::move(token));
      // Needed after the move above, which leaves the string with unspecified contents.
      token.clear();
      inToken = false;
      continue;
    }
    inToken = true;
    if (c != '"') {
      token += c;
      continue;
    }
    // Reads up to the closing quote and leaves `i` on it, for the outer loop to step past. Blanks
    // and '#' in here are plain text.
    for (++i;; ++i) {
      if (i >= line.size()) {
        error = "unclosed quote";
        return std::nullopt;
      }
      if (line[i] == '"') break;
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      token += line[i];
    }
  }
  if (inToken) tokens.push_back(std::move(token));
  return tokens;
}

// The key=value options after the positional words; a word without '='
// is a flag (value "").
class Options {
 public:
  Options(const Tokens& tokens, std::size_t first) {
    for (std::size_t i = first; i < tokens.size(); ++i) {
      // Splits at the first '=': params=a=b has the key params and the value a=b. A word with
      // nothing after its '=' has an empty value, which is not the same as a flag, whose value is
      // nullopt.
      const auto eq = tokens[i].find('=');
      if (eq == std::string::npos)
        m_values.emplace_back(tokens[i], std::nullopt);
      else
        m_values.emplace_back(tokens[i].substr(0, eq), tokens[i].substr(eq + 1));
    }
  }

  // The first option not in `known`, if any.
  std::optional<std::string> Unknown(std::initializer_list<std::string_view> known) const {
    for (const auto& [key, value] : m_values)
      if (std::find(known.begin(), known.end(), key) == known.end()) return key;
    return std::nullopt;
  }
  bool Flag(const std::string& key) const {
    // True just for the bare word: silent=1 carries a value and does not count as the flag.
    return std::any_of(m_values.begin(), m_values.end(), [&](const auto& kv) { return kv.first == key && !kv.second; });
  }
  // Three outcomes: null when the option is absent, a pointer to nullopt when it is a bare word, a
  // pointer to its text otherwise. The first of repeated options wins. The pointer is into this
  // object and must not outlive it.
  const std::optional<std::string>* Find(const std::string& key) const {
    for (const auto& kv : m_values)
      if (kv.first == key) return &kv.second;
    return nullptr;
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_values;
};

// Thrown by the parse functions for a bad line or record. It is not a std::exception, so a handler
// has to name it, as ParseDealerData does.
struct LineError {
  std::string why;
};

template <typename T>
void ReadInt(const Options& options, const std::string& key, T& out) {
  // An absent option leaves `out` as it is, so the default the caller put there stands. An option
  // without a value, such as a bare count, is an error.
  const auto* value = options.Find(key);
  if (!value) return;
  const auto n = *value ? platform::text::ParseInt(**value) : std::nullopt;
  if (!n) throw LineError{key + " wants a whole number"};
  // The upper bound is compared as unsigned, and for positive numbers alone, because a negative
  // one would turn into a huge value. For a 32-bit signed field 3000000000 is refused; for an
  // unsigned field -1 already fails the lower bound.
  if (*n < static_cast<long long>(std::numeric_limits<T>::min()) ||
      (*n > 0 && static_cast<unsigned long long>(*n) > static_cast<unsigned long long>(std::numeric_limits<T>::max())))
    throw LineError{key + " is out of range"};
  out = static_cast<T>(*n);
}

// Like ReadInt, leaves `out` alone when the option is absent and refuses it when it has no value.
void ReadDouble(const Options& options, const std::string& key, double& out) {
  const auto* value = options.Find(key);
  if (!value) return;
  const auto x = *value ? platform::text::ParseDouble(**value) : std::nullopt;
  if (!x) throw LineError{key + " wants a number"};
  out = *x;
}

std::int64_t WholeNumber(const std::string& text, const char* what) {
  const auto n = platform::text::ParseInt(text);
  if (!n) throw LineError{std::string(what) + " wants a whole number, not '" + text + "'"};
  return *n;
}

// A whole number that fits T: a query number (u32) or an id (i32) that
// does not is a bad line, never one wrapped round to another.
template <typename T>
T WholeNumberOf(const std::string& text, const char* what) {
  // For an unsigned 32-bit query number, 4294967296 is refused here; the cast alone would make it
  // 0.
  const std::int64_t n = WholeNumber(text, what);
  if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      n > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
    throw LineError{std::string(what) + " " + text + " is out of range"};
  return static_cast<T>(n);
}

void Require(const Tokens& t, std::size_t positional, const char* usage) {
  // The directive itself is t[0], hence the one more: an account line needs two words after it, so
  // three tokens.
  if (t.size() < positional + 1) throw LineError{std::string("usage: ") + usage};
}

void CheckKnown(const Options& options, std::initializer_list<std::string_view> known) {
  // Callers run this before reading values, so a misspelt option stops the load instead of leaving
  // a default in place unnoticed.
  if (const auto key = options.Unknown(known)) throw LineError{"unknown option '" + *key + "'"};
}

void ParseAccount(const Tokens& t, DealerData& data) {
  Require(t, 2, "account LOGIN PASSWORD [number=N] [kind=N] [access=N]");
  const Options options(t, 3);
  CheckKnown(options, {"number", "kind", "access"});
  Account account;
  account.login = t[1];
  account.password = t[2];
  ReadInt(options, "number", account.number);
  ReadInt(options, "kind", account.kind);
  ReadInt(options, "access", account.access);
  data.accounts.push_back(std::move(account));
}

// Every rate of an instrument travels in points of its pip size, counted
// by the tick coder in whole multiples of 1 / pips: a pip so small that the
// multiplier overflows, or so large that it rounds to 0, would stop the
// dealer at its first rate or silently drop every one.
void CheckPipSize(const InstrumentRecord& r) {
  const std::string what = "instrument " + std::to_string(r.id) + " " + r.name + ": pips " +
                           platform::text::FormatC("%g", r.pips);
  try {
    // The return stands inside the try because the coder may throw for a tiny pip. Worked through:
    // pips of 0.0001 give 10000 and pass, while pips of 3 give a third, which rounds to 0 and
    // falls through to the last throw.
    if (TickCoder(r).GetMultiplier() >= 1) return;
  } catch (const std::invalid_argument&) {
    throw LineError{what + " is too small for the ticks' points (1 / pips must stay below 2^31)"};
  }
  throw LineError{what + " is too large for the ticks' points (1 / pips must round to 1 or more)"};
}

void ParseInstrument(const Tokens& t, DealerData& data) {
  Require(t, 2, "instrument ID NAME [pips=X] [bid=X] [ask=X] ...");
  const Options options(t, 3);
  CheckKnown(options,
             {"pips", "bid", "ask", "lot", "interest", "plid", "margin", "comm", "plinv", "long-ticks", "high", "low"});
  Instrument instrument;
  InstrumentRecord& r = instrument.record;
  r.id = WholeNumberOf<std::int32_t>(t[1], "instrument ID");
  r.name = t[2];
  // The defaults go in before the options are read; pips= and lot= replace them when given.
  r.pips = 0.0001;
  r.imm = 100000;
  ReadDouble(options, "pips", r.pips);
  ReadDouble(options, "bid", instrument.bid);
  ReadDouble(options, "ask", instrument.ask);
  ReadInt(options, "lot", r.imm);
  ReadDouble(options, "interest", r.interest);
  ReadInt(options, "plid", r.plId);
  ReadDouble(options, "margin", r.margin);
  ReadInt(options, "comm", r.comm);
  ReadInt(options, "plinv", r.plInv);
  ReadInt(options, "long-ticks", r.isFourByteRate);
  ReadDouble(options, "high", instrument.high);
  ReadDouble(options, "low", instrument.low);
  if (r.id < 1 || r.id > 255) throw LineError{"instrument ID must be 1 to 255 (it travels in one byte)"};
  // Written as a negation so that a value that is not a number is refused too. It must come before
  // CheckPipSize, which deals with 1 / pips.
  if (!(r.pips > 0)) throw LineError{"pips must be above 0"};
  CheckPipSize(r);
  if (instrument.ask < instrument.bid) throw LineError{"ask below bid"};
  // The last rates start equal to the present ones, so a freshly loaded instrument shows no
  // movement.
  instrument.lastBid = instrument.bid;
  instrument.lastAsk = instrument.ask;
  data.instruments.push_back(std::move(instrument));
}

void ParseInstrumentsReply(const Tokens& t, DealerData& data) {
  const Options options(t, 1);
  CheckKnown(options, {"status", "count"});
  // status= is required, while count= may be left out, in which case instrumentsRefusals keeps its
  // default.
  if (!options.Find("status")) throw LineError{"usage: instruments status=N [count=N]"};
  ReadInt(options, "status", data.instrumentsStatus);
  if (!options.Find("count")) return;
  ReadInt(options, "count", data.instrumentsRefusals);
  if (data.instrumentsRefusals < 1) throw LineError{"count must be 1 or more"};
}

// FIELD=VALUE words from `first` on, as one typed record.
Npp_FieldValues RowFields(const Tokens& t, std::size_t first) {
  Npp_FieldValues fields;
  for (std::size_t i = first; i < t.size(); ++i) {
    // Splits at the first '=', so a field's value may itself contain one. Field names are not
    // checked here but when the record is written.
    const auto eq = t[i].find('=');
    if (eq == std::string::npos) throw LineError{"row fields are FIELD=VALUE, not '" + t[i] + "'"};
    fields.emplace_back(t[i].substr(0, eq), t[i].substr(eq + 1));
  }
  return fields;
}

void ParseUser(const Tokens& t, DealerData& data) {
  Require(t, 1, "user LOGIN FIELD=VALUE ...");
  QueryReply reply;
  reply.number = kUserInfoQuery;
  std::string error;
  // The number is set first because SetTypedRows picks the record type by it. A second user line
  // for the same login replaces the whole earlier record and does not merge with it.
  if (!SetTypedRows(reply, {RowFields(t, 2)}, error)) throw LineError{error};
  data.userInfo[t[1]] = std::move(reply);
}

void ParseProfile(const Tokens& t, DealerData& data) {
  if (t.size() != 4) throw LineError{"usage: profile LOGIN|* KEY VALUE"};
  // Each line sets one key of one login's profile; a later line for the same login and key wins.
  data.profiles[t[1]][t[2]] = t[3];
}

void ParseProfileWrites(const Tokens& t, DealerData& data) {
  if (t.size() != 2 || t[1] != "silent") throw LineError{"usage: profile-writes silent"};
  data.profileWritesSilent = true;
}

std::vector<std::string> SplitParams(const std::string& text) {
  std::vector<std::string> params;
  // Empty text means no parameters at all, not one empty parameter. Otherwise each bar separates
  // two: A||B gives A, an empty one and B, and A| gives A and an empty one.
  if (text.empty()) return params;
  std::size_t start = 0;
  for (;;) {
    const auto bar = text.find('|', start);
    params.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return params;
    start = bar + 1;
  }
}

// The replies whose rows came since they were last written: each row line
// checks its own record, and the records are written once per reply at the
// end, so that loading stays linear in the rows.
struct ParseState {
  std::set<std::size_t> unwritten;  // places in DealerData::queries
};

void WriteRows(DealerData& data, std::size_t at) {
  QueryReply& reply = data.queries[at];
  std::string error;
  // The rows are moved out first, because SetTypedRows takes them by value; it puts them back into
  // the reply once they are written.
  std::vector<Npp_FieldValues> rows = std::move(reply.rows);
  if (!SetTypedRows(reply, std::move(rows), error)) throw LineError{error};
}

// A query line sets its reply's status, delay and so on; it keeps the rows
// given before unless it gives bytes of its own.
void ParseQuery(const Tokens& t, DealerData& data, ParseState& state) {
  Require(t, 1,
          "query NUMBER [params=A|B] [status=N] [count=N] [hex=BYTES|text=TEXT] [delay=MS] [silent] [disconnect] "
          "[event=TYPE [ref=N]]");
  const Options options(t, 2);
  CheckKnown(options, {"params", "status", "count", "hex", "text", "delay", "silent", "disconnect", "event", "ref"});
  const auto number = WholeNumberOf<std::uint32_t>(t[1], "query NUMBER");
  std::vector<std::string> params;
  const auto* paramsOption = options.Find("params");
  // Giving params= at all, even empty, ties the reply to exactly those parameters; without it the
  // reply is the general one for the number.
  if (paramsOption) params = SplitParams(paramsOption->value_or(""));
  // A reference into data.queries, good until the next ReplyFor adds an entry.
  QueryReply& reply = data.ReplyFor(number, paramsOption != nullptr, params);
  ReadInt(options, "event", reply.eventType);
  ReadInt(options, "ref", reply.eventRef);
  if (options.Find("hex") || options.Find("text") || options.Find("count")) {
    // The rows so far are written first: a count= alone keeps their bytes.
    const auto at = static_cast<std::size_t>(&reply - data.queries.data());
    // `unwritten` holds places, not pointers, because the vector may move while it grows. erase()
    // returns 1 when this reply still had rows to write and takes it off the list, so the final
    // pass does not write over what this line sets.
    if (state.unwritten.erase(at)) WriteRows(data, at);
    // Later row lines start a new set after this. After two rows, count=5 alone leaves the bytes
    // of those two under a count of 5.
    reply.rows.clear();
  }
  ReadInt(options, "status", reply.status);
  // Comes after WriteRows, which sets the count from the rows; read earlier, the given count would
  // be overwritten.
  ReadInt(options, "count", reply.count);
  ReadInt(options, "delay", reply.delayMs);
  if (const auto* hex = options.Find("hex")) {
    const auto bytes = platform::text::FromHex(hex->value_or(""));
    if (!bytes) throw LineError{"hex wants pairs of hexadecimal digits"};
    reply.bytes = *bytes;
  }
  if (const auto* text = options.Find("text")) {
    if (options.Find("hex")) throw LineError{"give hex= or text=, not both"};
    reply.bytes = platform::text::ToCp1251(text->value_or(""));
    // Text replies end in a NUL byte; with hex= the bytes go out just as given, so a terminator
    // has to be written out there.
    reply.bytes.push_back('\0');
  }
  // These two are set anew by each query line: a second line for the same reply without the word
  // switches it off again, while status or delay keep their value when not named.
  reply.silent = options.Flag("silent");
  reply.disconnect = options.Flag("disconnect");
  if (reply.delayMs < 0) throw LineError{"delay must not be negative"};
}

void ParseRow(const Tokens& t, DealerData& data, ParseState& state) {
  Require(t, 1, "row NUMBER [params=A|B] FIELD=VALUE ...");
  const Options options(t, 2);
  const auto number = WholeNumberOf<std::uint32_t>(t[1], "row NUMBER");
  bool matchParams = false;
  std::vector<std::string> params;
  Npp_FieldValues fields;
  // Takes params= out wherever it stands in the line, since it chooses the reply and is not a
  // field of the record.
  for (auto& [key, value] : RowFields(t, 2)) {
    if (key == "params") {
      matchParams = true;
      params = SplitParams(value);
    } else {
      fields.emplace_back(std::move(key), std::move(value));
    }
  }
  // The record alone, to tell a bad field on its own line.
  QueryReply check;
  // A throwaway reply is written with this one record, so the error carries this line's number.
  // The real reply is touched only after that succeeds.
  check.number = number;
  std::string error;
  if (!SetTypedRows(check, {fields}, error)) throw LineError{error};
  QueryReply& reply = data.ReplyFor(number, matchParams, params);
  reply.rows.push_back(std::move(fields));
  // Noted by place. Writing the whole reply again for each row would cost time growing with the
  // square of the row count.
  state.unwritten.insert(static_cast<std::size_t>(&reply - data.queries.data()));
}

void ParsePush(const Tokens& t, DealerData& data) {
  Require(t, 1, "push rates every=MS | push event every=MS type=N [ref=N]");
  const Options options(t, 2);
  if (t[1] == "rates") {
    CheckKnown(options, {"every"});
    // The two kinds of push have separate intervals, so a file may set both; a later line of the
    // same kind overrides the values it names.
    ReadInt(options, "every", data.pushes.ratesEveryMs);
  } else if (t[1] == "event") {
    CheckKnown(options, {"every", "type", "ref"});
    ReadInt(options, "every", data.pushes.eventsEveryMs);
    ReadInt(options, "type", data.pushes.eventType);
    ReadInt(options, "ref", data.pushes.eventRef);
  } else {
    throw LineError{"push wants 'rates' or 'event'"};
  }
  if (data.pushes.ratesEveryMs < 0 || data.pushes.eventsEveryMs < 0) throw LineError{"every must not be negative"};
}

bool ParseSide(const std::string& word) {
  if (word == "buy") return true;
  if (word == "sell") return false;
  throw LineError{"side wants buy or sell, not '" + word + "'"};
}

double PositiveNumber(const std::string& text, const char* what) {
  const auto x = platform::text::ParseDouble(text);
  // The negated comparison also refuses a value that is not a number, which `*x <= 0` would let
  // pass.
  if (!x || !(*x > 0)) throw LineError{std::string(what) + " wants a number above 0, not '" + text + "'"};
  return *x;
}

void ParseBalance(const Tokens& t, DealerData& data) {
  if (t.size() != 3) throw LineError{"usage: balance LOGIN AMOUNT"};
  const auto amount = platform::text::ParseDouble(t[2]);
  if (!amount) throw LineError{"AMOUNT wants a number"};
  // A book is served as it stands: a balance below zero or beyond what a
  // double holds to the cent would show the terminal sums no server sends.
  if (!(*amount >= 0) || *amount > kMostMoney)
    throw LineError{"AMOUNT wants a sum from 0 to 100000000000, not '" + t[2] + "'"};
  if (!WholeCents(*amount)) throw LineError{"AMOUNT wants a sum in whole cents, not '" + t[2] + "'"};
  AccountBook& book = data.books[t[1]];
  // Sets just the two balances, so trades already read for this login stay in its book, and the
  // order of balance and trade lines does not matter.
  book.startBalance = book.balance = Cents(*amount);
}

// The fields a trade and a pending order share: LOGIN ID INSTR SIDE LOTS
// PRICE; the book and the instrument they name.
template <class T>
AccountBook& ParsePosition(const Tokens& t, const DealerData& data, T& out, DealerData& target) {
  // The price, t[6], is left to the callers, which name it differently in their errors. The book
  // is looked up last, after the checks, because indexing by a new login creates its entry.
  out.id = WholeNumberOf<std::int32_t>(t[2], "ID");
  out.instrument = WholeNumberOf<std::int32_t>(t[3], "INSTR");
  if (!data.FindInstrument(out.instrument))
    throw LineError{"no instrument " + t[3] + " (instrument lines go before the book)"};
  out.buy = ParseSide(t[4]);
  const long long lots = WholeNumber(t[5], "LOTS");
  if (lots < 1 || lots > 1000000) throw LineError{"LOTS must be 1 to 1000000"};
  out.lots = static_cast<std::int32_t>(lots);
  return target.books[t[1]];
}

// A seeded trade or pending order holds no price or distance the book would
// refuse (dealer_book.h): its price, stop (a distance when trailing) and
// limit, and a trail= of 0 or less, which is none.
void CheckInRange(const DealerData& data, std::int32_t id, double price, double stop, double limit, double trail) {
  // Not null: ParsePosition has already refused an unknown instrument, so it must run before this.
  const double pips = data.FindInstrument(id)->record.pips;
  const auto out = [](const char* what, double value) {
    return LineError{platform::text::FormatC("%s %g is out of the instrument's range", what, value)};
  };
  if (!PriceInRange(pips, price)) throw out("the price", price);
  // Checked before the stop, because with trail= the stop holds the same number; this way the
  // message names the option that was written. The last argument says that the value is a distance
  // and not a price.
  if (!LevelInRange(pips, trail, true)) throw out("trail", trail);
  if (!LevelInRange(pips, stop, trail > 0)) throw out("stop", stop);
  if (!LevelInRange(pips, limit, false)) throw out("limit", limit);
}

void ParseTrade(const Tokens& t, DealerData& data) {
  Require(t, 6,
          "trade LOGIN ID INSTR buy|sell LOTS RATE [stop=X] [limit=X] [trail=POINTS] [group=N] "
          "[opened=\"YYYY-MM-DD HH:MM:SS\"]");
  const Options options(t, 7);
  CheckKnown(options, {"stop", "limit", "trail", "group", "opened"});
  BookTrade trade;
  AccountBook& book = ParsePosition(t, data, trade, data);
  trade.openRate = PositiveNumber(t[6], "RATE");
  // Without opened= the trade counts as opened when the file is loaded.
  trade.openTime = OleDateTime::GetCurrentTime().GetDays();
  if (const auto* opened = options.Find("opened")) {
    OleDateTime date;
    if (!*opened || !QueryResponse::detail::ParseDumpDate(**opened, date))
      throw LineError{"opened wants \"YYYY-MM-DD HH:MM:SS\""};
    trade.openTime = date.GetDays();
  }
  ReadInt(options, "group", trade.group);
  ReadDouble(options, "stop", trade.stop);
  ReadDouble(options, "limit", trade.limit);
  double trail = 0;
  ReadDouble(options, "trail", trail);
  // A trailing stop is kept as a distance in `stop`, so trail= overrides stop=: stop=1.2 trail=30
  // leaves a stop of 30 with trailing set. A trail of 0 or less leaves a fixed stop as it was.
  if (trail > 0) {
    trade.trailing = true;
    trade.stop = trail;
  }
  CheckInRange(data, trade.instrument, trade.openRate, trade.stop, trade.limit, trail);
  // Ids are unique within one account's book, not across accounts. The check has to come before
  // AddTrade.
  if (FindTrade(book, trade.id)) throw LineError{"trade " + t[2] + " is there already"};
  AddTrade(book, trade);
}

void ParsePending(const Tokens& t, DealerData& data) {
  Require(t, 6, "pending LOGIN ID INSTR buy|sell LOTS PRICE [stop=X] [limit=X] [expiry=DATE] [trail=POINTS]");
  const Options options(t, 7);
  CheckKnown(options, {"stop", "limit", "expiry", "trail"});
  BookPending pending;
  AccountBook& book = ParsePosition(t, data, pending, data);
  pending.price = PositiveNumber(t[6], "PRICE");
  pending.time = OleDateTime::GetCurrentTime().GetDays();
  // The same figure the pending rows show for an expiry of 0, so an order without expiry= reads
  // the same there either way.
  pending.expiry = 35937.0;
  ReadDouble(options, "stop", pending.stop);
  ReadDouble(options, "limit", pending.limit);
  if (const auto* expiry = options.Find("expiry")) {
    OleDateTime date;
    if (!*expiry || !QueryResponse::detail::ParseDumpDate(**expiry, date)) throw LineError{"expiry wants \"YYYY-MM-DD HH:MM:SS\""};
    pending.expiry = date.GetDays();
  }
  double trail = 0;
  ReadDouble(options, "trail", trail);
  if (trail > 0) {
    // Pending orders mark trailing with 2, the value the trade rows also use in TRAIL; as with
    // trades, the distance takes the place of the stop.
    pending.trail = 2;
    pending.stop = trail;
  }
  CheckInRange(data, pending.instrument, pending.price, pending.stop, pending.limit, trail);
  const Instrument* instrument = data.FindInstrument(pending.instrument);
  // Fixes from which side the market must reach the price: a buy is compared with the ask, a sell
  // with the bid. With an ask of 1.2003, a buy at 1.2050 fills above and one at 1.1950 does not; a
  // price equal to the rate counts as not above. It uses the instrument's rates as read so far.
  pending.fillsAbove = pending.price > (pending.buy ? instrument->ask : instrument->bid);
  book.pending.push_back(pending);
}

void ParseDeal(const Tokens& t, DealerData& data) {
  Require(t, 1,
          "deal fill|accept|requote|refuse status=N|header status=N|silent|empty [price=X] [count=N] [delay=MS] "
          "[later=MS]");
  static const std::map<std::string, DealAnswer::Kind> kinds = {
      {"fill", DealAnswer::Fill},     {"accept", DealAnswer::Accept}, {"requote", DealAnswer::Requote},
      {"refuse", DealAnswer::Refuse}, {"header", DealAnswer::Header}, {"silent", DealAnswer::Silent},
      {"empty", DealAnswer::Empty}};
  const auto kind = kinds.find(t[1]);
  if (kind == kinds.end()) throw LineError{"unknown deal answer '" + t[1] + "'"};
  const Options options(t, 2);
  CheckKnown(options, {"status", "price", "count", "delay", "later"});
  DealAnswer deal;
  deal.kind = kind->second;
  // Both kinds send a status of the file's choosing, so it may not be left to a default. For a
  // header answer 0 is refused as well, just below.
  if ((deal.kind == DealAnswer::Refuse || deal.kind == DealAnswer::Header) && !options.Find("status"))
    throw LineError{t[1] + " wants status=N"};
  ReadInt(options, "status", deal.status);
  if (deal.kind == DealAnswer::Header && deal.status == 0) throw LineError{"a header status is not 0"};
  if (options.Find("price")) {
    double price = 0;
    ReadDouble(options, "price", price);
    deal.price = price;
  }
  ReadInt(options, "count", deal.count);
  ReadInt(options, "delay", deal.delayMs);
  ReadInt(options, "later", deal.laterMs);
  if (deal.count < 1) throw LineError{"count must be 1 or more"};
  if (deal.delayMs < 0) throw LineError{"delay must not be negative"};
  if (deal.laterMs < 0) throw LineError{"later must not be negative"};
  // Tests that the word is present, not its value, so even later=0 is refused on anything but a
  // fill.
  if (options.Find("later") && deal.kind != DealAnswer::Fill) throw LineError{"later= goes with fill only"};
  if (deal.laterMs > 0 && deal.delayMs > 0) throw LineError{"a fill made later is answered when it is made: no delay="};
  // Answers are kept in file order, and lines with the same words are not merged.
  data.deals.push_back(deal);
}

void ParseFault(const Tokens& t, DealerData& data) {
  constexpr const char* kUsage =
      "usage: fault instruments|logon|order|quote|rates|events|chart|rate|profile|NUMBER|* "
      "drop|cut|lengthen|mode|bloat|append=N|delay=MS|pause=MS "
      "[count=N]";
  if (t.size() < 3) throw LineError{kUsage};
  ReplyFault fault;
  const std::map<std::string, std::uint32_t> targets = {{"instruments", cmdInstruments}, {"logon", cmdLogon},
                                                        {"order", cmdOrder},             {"quote", cmdQuote},
                                                        {"rates", cmdRates},             {"events", cmdSysEvents},
                                                        {"chart", cmdChart},             {"rate", cmdGetRate},
                                                        {"profile", cmdSetUserProfile},  {"*", cmdAnyId}};
  // A known word names a command directly. Anything else has to be a query number, which travels
  // under cmdTransparent, so a misspelt word is reported as a bad number.
  if (const auto target = targets.find(t[1]); target != targets.end()) {
    fault.commandId = target->second;
  } else {
    fault.commandId = cmdTransparent;
    fault.queryNumber = WholeNumberOf<std::uint32_t>(t[1], "fault NUMBER");
  }
  const Options options(t, 2);
  CheckKnown(options, {"drop", "cut", "lengthen", "mode", "bloat", "append", "delay", "pause", "count"});
  const std::map<std::string, ReplyFault::Kind> kinds = {{"drop", ReplyFault::Drop},
                                                         {"cut", ReplyFault::Cut},
                                                         {"lengthen", ReplyFault::Lengthen},
                                                         {"mode", ReplyFault::Mode},
                                                         {"bloat", ReplyFault::Bloat}};
  // Counts the fault words on the line, as one entry carries one fault: "cut delay=5" makes 2 and
  // is refused, and so is a line that names none.
  int named = 0;
  // These must be bare words: drop=1 is not counted and ends in the usage error.
  for (const auto& [word, kind] : kinds)
    if (options.Flag(word)) {
      fault.kind = kind;
      ++named;
    }
  // Delay and pause share `delayMs`; the kind tells them apart.
  for (const auto& [word, kind] : {std::pair{"delay", ReplyFault::Delay}, std::pair{"pause", ReplyFault::Pause}})
    if (options.Find(word)) {
      fault.kind = kind;
      ReadInt(options, word, fault.delayMs);
      ++named;
    }
  if (options.Find("append")) {
    fault.kind = ReplyFault::Append;
    ReadInt(options, "append", fault.appendBytes);
    ++named;
  }
  if (named != 1) throw LineError{kUsage};
  // Checked after the loops, when both the target and the kind are known.
  if ((fault.commandId == cmdRates || fault.commandId == cmdSysEvents) && fault.kind == ReplyFault::Delay)
    throw LineError{std::string("the ") + (fault.commandId == cmdRates ? "rates" : "events") +
                    " are pushed as they come: use pause= to stall them"};
  if (fault.commandId == cmdAnyId && (fault.kind == ReplyFault::Delay || fault.kind == ReplyFault::Pause))
    throw LineError{"* takes the faults that change a frame, not delay= or pause="};
  // The size is looked at for append alone; for the other kinds appendBytes keeps its default.
  if (fault.kind == ReplyFault::Append && (fault.appendBytes < 1 || fault.appendBytes > ReplyFault::kMaxAppend))
    throw LineError{"append must be 1 to " + std::to_string(ReplyFault::kMaxAppend)};
  ReadInt(options, "count", fault.count);
  if (fault.count < 1) throw LineError{"count must be 1 or more"};
  if (fault.delayMs < 0) throw LineError{"delay and pause must not be negative"};
  data.faults.push_back(fault);
}

void ParseLine(const Tokens& t, DealerData& data, ParseState& state) {
  // The caller skips blank and comment lines, so there is a first token.
  const std::string& directive = t[0];
  if (directive == "account") return ParseAccount(t, data);
  if (directive == "instrument") return ParseInstrument(t, data);
  if (directive == "instruments") return ParseInstrumentsReply(t, data);
  if (directive == "user") return ParseUser(t, data);
  if (directive == "profile") return ParseProfile(t, data);
  if (directive == "profile-writes") return ParseProfileWrites(t, data);
  if (directive == "query") return ParseQuery(t, data, state);
  if (directive == "push") return ParsePush(t, data);
  if (directive == "row") return ParseRow(t, data, state);
  if (directive == "balance") return ParseBalance(t, data);
  if (directive == "trade") return ParseTrade(t, data);
  if (directive == "pending") return ParsePending(t, data);
  if (directive == "deal") return ParseDeal(t, data);
  if (directive == "fault") return ParseFault(t, data);
  // Everything with this prefix goes to the chat's own parser, which also refuses unknown chat
  // words. Entries from the file are stamped with the local time of loading.
  if (directive.rfind("chat-", 0) == 0) {
    std::string error;
    if (!ParseChatLine(t, data.chat, ChatTimeNow(), error)) throw LineError{error};
    return;
  }
  throw LineError{"unknown directive '" + directive + "'"};
}

}  // namespace

bool SetTypedRows(QueryReply& reply, std::vector<Npp_FieldValues> rows, std::string& error) {
  // Goes from the query number to its record name and from that to the writer, so reply.number
  // must be set before the call. A number that lacks any of the three is refused with a reason.
  const Npp_QueryInfo* info = FindNumberedQuery(reply.number);
  const Npp_RecordKind* kind = info && info->replyRecord ? FindRecordKind(info->replyRecord) : nullptr;
  if (!kind || !kind->writeQueryResult) {
    error = "query " + std::to_string(reply.number) + " has no record type the rows could be written as";
    return false;
  }
  CCommand<ctResponse, cmdTransparent> result;
  if (!kind->writeQueryResult(rows, result, error)) return false;
  // The reply is changed from here on only, after the writing has succeeded; on failure it keeps
  // its count, bytes and rows. The rows are moved last because the writer reads them.
  reply.count = result.GetRecordCount();
  reply.bytes.assign(reinterpret_cast<const char*>(result.GetBytes()), result.GetByteLength());
  reply.rows = std::move(rows);
  return true;
}

std::vector<Npp_FieldValues> RowsAfterRequest(std::uint32_t number, const std::vector<Npp_FieldValues>& rows,
                                              const std::vector<std::string>& params) {
  // Two queries ask for what is newer than a number they give: 3001 compares `id` with its first
  // parameter, 2003 compares `b` with its third. Other numbers, and requests too short to hold
  // that parameter, get the rows unfiltered.
  const char* field = nullptr;
  std::size_t param = 0;
  if (number == 3001) {
    field = "id";
  } else if (number == 2003) {
    field = "b";
    param = 2;
  }
  if (!field || param >= params.size()) return rows;
  const long long after = platform::text::AtoI(params[param]);
  std::vector<Npp_FieldValues> newer;
  for (const Npp_FieldValues& row : rows) {
    // A row without the field counts as id 0, so it is dropped as soon as the request names 0 or
    // more. With 5 in the request, rows 6 and up remain.
    long long id = 0;
    for (const auto& [name, value] : row)
      if (name == field) id = platform::text::AtoI(value);
    if (id > after) newer.push_back(row);
  }
  return newer;
}

// Gives the first account with that login, or null. The pointer is into the vector and is lost
// when accounts are added.
const Account* DealerData::FindAccount(const std::string& login) const {
  const auto it = std::find_if(accounts.begin(), accounts.end(), [&](const Account& a) { return a.login == login; });
  return it == accounts.end() ? nullptr : &*it;
}

const Instrument* DealerData::FindInstrument(std::int32_t id) const {
  // While the index covers the list, an id it lacks is answered at once with null; the search
  // below is for an index that is out of date.
  if (IndexCoversInstruments()) {
    const auto found = m_instrumentIndex.find(id);
    if (found == m_instrumentIndex.end()) return nullptr;
    const Instrument& instrument = instruments[found->second];
    if (instrument.record.id == id) return &instrument;
    // An id changed in place since the index was made: searched below.
  }
  const auto it =
      std::find_if(instruments.begin(), instruments.end(), [&](const Instrument& i) { return i.record.id == id; });
  return it == instruments.end() ? nullptr : &*it;
}

Instrument* DealerData::FindInstrument(std::int32_t id) {
  // Shares the const lookup. Casting the const away is allowed because this overload runs on an
  // object that is not const.
  return const_cast<Instrument*>(static_cast<const DealerData&>(*this).FindInstrument(id));
}

void DealerData::IndexInstruments() {
  m_instrumentIndex.clear();
  m_instrumentIdsUnique = true;
  // emplace keeps the first place of a repeated id, the one a search from the front would find,
  // and the flag records that ids repeat. Adding instruments later calls for another run.
  for (std::size_t i = 0; i < instruments.size(); ++i)
    if (!m_instrumentIndex.emplace(instruments[i].record.id, i).second) m_instrumentIdsUnique = false;
  m_indexedInstruments = instruments.size();
}

DealerData::QueryKey DealerData::KeyOf(std::uint32_t number, bool matchParams, const std::vector<std::string>& params) {
  // Parameters are left out of the key of a general reply, so one number has one such reply,
  // whatever parameters are passed along.
  return {number, matchParams, matchParams ? params : std::vector<std::string>()};
}

std::optional<std::size_t> DealerData::QueryAt(const QueryKey& key) const {
  // Equal sizes are taken to mean that the index is current. An entry added straight to `queries`
  // makes them differ, and the slower search below then gives the answer.
  if (m_queryIndex.size() == queries.size()) {
    const auto it = m_queryIndex.find(key);
    if (it == m_queryIndex.end()) return std::nullopt;
    return it->second;
  }
  // The list changed behind the index's back.
  for (std::size_t i = 0; i < queries.size(); ++i)
    if (KeyOf(queries[i].number, queries[i].matchParams, queries[i].params) == key) return i;
  return std::nullopt;
}

const QueryReply* DealerData::FindQuery(std::uint32_t number, const std::vector<std::string>& params) const {
  // A reply for exactly these parameters is tried first, then the general one for the number.
  for (const bool exact : {true, false})
    if (const auto at = QueryAt(KeyOf(number, exact, params))) return &queries[*at];
  return nullptr;
}

// Finds the reply for this key or adds an empty one. The reference holds until `queries` grows
// again, so callers that need it longer keep its place instead.
QueryReply& DealerData::ReplyFor(std::uint32_t number, bool matchParams, const std::vector<std::string>& params) {
  QueryKey key = KeyOf(number, matchParams, params);
  if (const auto at = QueryAt(key)) return queries[*at];
  // Brings an out-of-date index up to the list before adding to it; otherwise the sizes would go
  // on differing and each lookup would search the list.
  if (m_queryIndex.size() != queries.size()) {
    m_queryIndex.clear();
    for (std::size_t i = 0; i < queries.size(); ++i)
      m_queryIndex.emplace(KeyOf(queries[i].number, queries[i].matchParams, queries[i].params), i);
  }
  QueryReply reply;
  reply.number = number;
  reply.matchParams = matchParams;
  reply.params = params;
  // The size before the push_back is the place the new reply is about to take.
  m_queryIndex.emplace(std::move(key), queries.size());
  queries.push_back(std::move(reply));
  return queries.back();
}

void DealerData::SetQuery(QueryReply reply) {
  // The place is found while `reply` is still whole; the move after it empties the very parameters
  // the lookup reads.
  QueryReply& place = ReplyFor(reply.number, reply.matchParams, reply.params);
  place = std::move(reply);
}

std::optional<DealerData> ParseDealerData(std::string_view text, std::string& error) {
  DealerData data;
  ParseState state;
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  // With <=, a text that ends in a line feed yields one more, empty line, which has no tokens and
  // is passed over. The break below ends the loop on the last line.
  while (start <= text.size()) {
    const auto end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    ++lineNumber;
    std::string why;
    const auto tokens = Tokenize(line, why);
    try {
      if (!tokens) throw LineError{why};
      // Blank lines and lines holding just a comment are skipped but still counted, so the numbers
      // in errors match an editor's.
      if (!tokens->empty()) ParseLine(*tokens, data, state);
    } catch (const LineError& e) {
      error = "line " + std::to_string(lineNumber) + ": " + e.why;
      return std::nullopt;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Runs after the last line, when the replies have their rows complete. An error here names the
  // query and not a line, since its rows may come from many lines.
  for (const std::size_t at : state.unwritten) {
    try {
      WriteRows(data, at);
    } catch (const LineError& e) {
      error = "query " + std::to_string(data.queries[at].number) + ": " + e.why;
      return std::nullopt;
    }
  }
  // Waits for the end, when the instrument list is complete and an index over it stays valid.
  data.IndexInstruments();
  return data;
}

std::optional<DealerData> LoadDealerData(const std::filesystem::path& file, std::string& error) {
  // Opened in binary, so the bytes reach the parser unchanged; Tokenize deals with carriage
  // returns itself.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read " + file.string();
    return std::nullopt;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto data = ParseDealerData(text, error);
  // Puts the file name before the parser's reason, so a message reads file, line number, cause.
  if (!data) error = file.string() + ": " + error;
  return data;
}

}  // namespace dealer
