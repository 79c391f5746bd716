/*
 * Keeps a book per login of open trades, pending orders, offers, settled trades and a journal, and
 * plays the dealer that answers orders against it. PlaceOrder and Quote each take the next
 * scripted deal answer and a fresh id, then refuse, store a pending order, keep an offer or fill.
 * Confirm turns a kept offer into a fill, and OnPrices fills pending orders and closes trades
 * whose levels are reached. Fill and Close do the actual booking, so margin, exposure and balance
 * change there. Callers pass the time as a day count and collect log lines and events in BookNews.
 */
#include "tools/corvant-dealer/server/dealer_book.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "data/record_fields.h"
#include "platform/text/text.h"
#include "tools/corvant-dealer/server/dealer_data.h"

namespace dealer {

namespace {

using platform::text::FormatC;

// A second way of saying that an order has no expiry, next to 0. HasExpiry compares it exactly, so
// the value must arrive unrounded.
constexpr double kNoExpiry = 35937.0;

// Order kinds and answer codes as the terminal sends and reads them.
constexpr int kKindMarketClose = 1;
// Both pending kinds take the same path through Deal; the second only sets openOnly on the stored
// order.
constexpr int kKindPending = 20;
constexpr int kKindPendingOpenOnly = 21;
// A quote of this kind becomes an order of kind 3 when it is confirmed, a quote of another kind an
// order of kind 0.
constexpr int kKindQuoteOpenOnly = 5;
constexpr std::int32_t kNoSuchTrade = -1;
constexpr std::int32_t kBadLots = -2;
constexpr std::int32_t kBadInstrument = -3;
constexpr std::int32_t kAccepted = 1;
constexpr std::int32_t kRequote = 2;
constexpr std::int32_t kQuoted = 3;
constexpr std::int32_t kDone = 10;
constexpr std::int32_t kMarginShort = 13;
// An order whose stop or limit lies on the wrong side of its price, or
// whose price, level or distance is out of the instrument's range: the
// terminal words it as a price too close to the market.
constexpr std::int32_t kLevelsRefused = 14;
// Confirm answers this for an offer that is unknown, lapsed or of the other sort, and Answer for a
// confirmation whose parameters can't be read.
constexpr std::int32_t kTimedOut = 15;
// A pending order's journal status once it is cancelled or has expired:
// done, like an executed one, so its done date shows.
constexpr std::int32_t kCancelled = 11;

// Results of the change and cancel queries.
constexpr double kTooClose = 0;
constexpr double kPendingChanged = 1;
// The same number means an error for a pending order and success for a level change
// (kLevelsChanged), so the two sets of results must not be mixed.
constexpr double kPendingError = 2;
constexpr double kLevelsChanged = 2;
constexpr double kLevelsNoMessage = 3;

bool HasExpiry(double expiry) { return expiry != 0 && expiry != kNoExpiry; }

// Passed to the journal in place of RefusalReason's text, because status 14 also covers levels on
// the wrong side of the price.
const char kOutOfRange[] = "Price or distance out of range";

// The journal's reason for a refusal's status.
std::string RefusalReason(std::int32_t status) {
  switch (status) {
    case kNoSuchTrade:
      return "No such trade";
    case kBadLots:
      return "Bad account or lots";
    case kBadInstrument:
      return "No such instrument";
    case kMarginShort:
      return "Not enough margin";
    case kLevelsRefused:
      return "Stop or limit on the wrong side of the price";
    case kTimedOut:
      return "The offer lapsed";
    default:
      return "Refused by the dealer (status " + std::to_string(status) + ")";
  }
}

// Decimals follow from the size of a point: pips 0.0001 gives 4, 0.01 gives 2, and 1 or more gives
// 0 through the clamp. The logarithm needs a positive value, so other sizes fall back to 4.
int Digits(const Instrument& instrument) {
  const double pips = instrument.record.pips;
  return pips > 0 ? std::clamp(static_cast<int>(std::lround(-std::log10(pips))), 0, 10) : 4;
}

// For log text only. An instrument that isn't in the data is still printed, with 5 decimals, so a
// refusal naming it can be logged.
std::string Price(const DealerData& data, std::int32_t instrument, double value) {
  const Instrument* i = data.FindInstrument(instrument);
  return FormatC("%.*f", i ? Digits(*i) : 5, value);
}

std::string Name(const DealerData& data, std::int32_t instrument) {
  const Instrument* i = data.FindInstrument(instrument);
  return i ? i->record.name : "instrument " + std::to_string(instrument);
}

const char* SideText(bool buy) { return buy ? "buy" : "sell"; }

// The price a position opens at (ask for a buy) and closes at (bid).
double OpenPrice(const Instrument& i, bool buy) { return buy ? i.MarketAsk() : i.MarketBid(); }
// The mirror of OpenPrice: with bid 1.1000 and ask 1.1003 a buy opens at 1.1003 and closes at
// 1.1000, so a new trade starts down by the spread.
double ClosePrice(const Instrument& i, bool buy) { return buy ? i.MarketBid() : i.MarketAsk(); }

void Say(BookNews& news, const std::string& login, const std::string& what) {
  news.lines.push_back("book of '" + login + "': " + what);
}

// Events are appended in the order of the list, after those already in the news.
void Events(BookNews& news, const std::string& login, std::initializer_list<std::pair<std::int32_t, std::int32_t>> list) {
  for (const auto& [type, ref] : list) news.events.push_back({login, type, ref});
}

// A missing parameter gives nullopt, which callers treat as malformed, while an empty one counts
// as 0, which for a stop or limit means none.
std::optional<double> Number(const std::vector<std::string>& params, std::size_t i) {
  if (i >= params.size()) return std::nullopt;
  if (params[i].empty()) return 0.0;
  return platform::text::ParseDouble(params[i]);
}

// Unlike Number, this gives empty text no meaning of its own; it goes to the parser like other
// text.
std::optional<long long> Whole(const std::vector<std::string>& params, std::size_t i) {
  if (i >= params.size()) return std::nullopt;
  return platform::text::ParseInt(params[i]);
}

// The result is a day count, so it can be compared directly with the `now` passed to OnPrices.
std::optional<double> Date(const std::vector<std::string>& params, std::size_t i) {
  OleDateTime date;
  if (i >= params.size() || !QueryResponse::detail::ParseDumpDate(params[i], date)) return std::nullopt;
  return date.GetDays();
}

// A trailing level that only moves with the market: up for a buy's stop,
// down for a sell's.
double Trail(bool buy, double rate, double distance, double pips, double level) {
  // Example for a buy's stop 20 points off with pips 0.0001: at 1.2000 the level starts at 1.1980.
  // If the rate falls to 1.1990 the candidate is 1.1970 and the level stays at 1.1980. Trailing
  // entries pass the opposite side, since a buy entry lies above the market and follows it down.
  const double candidate = buy ? rate - distance * pips : rate + distance * pips;
  // A level of 0 means not started yet, so the first candidate is taken as it is; for a sell, min
  // would otherwise keep the 0.
  if (level == 0) return candidate;
  return buy ? std::max(level, candidate) : std::min(level, candidate);
}

// Stop and limit levels of a position on the right side of `rate`: a
// buy's stop below it and its limit above, a sell's the other way round.
// A level of 0 or less is none; a trailing stop is a distance in points,
// which must be above 0.
bool LevelsValid(bool buy, double rate, double stop, double limit, bool trailing) {
  if (trailing) {
    // Written as a negated comparison so that a NaN distance is refused too. A distance has no
    // side, so it isn't compared with the rate.
    if (!(stop > 0)) return false;
  } else if (stop > 0 && (buy ? stop >= rate : stop <= rate)) {
    return false;
  }
  // The limit is checked for trailing stops as well, since it stays a price there. One equal to
  // the rate is refused, because it would be reached at once.
  return !(limit > 0) || (buy ? limit > rate : limit < rate);
}

// The prices and distances of an order or its change (PriceInRange): its
// price (a distance for a trailing entry) when it has one, its stop (a
// distance when trailing), limit and activation price.
struct OrderValues {
  // Left empty for market orders, quotes and level changes, which have no price of their own to
  // check.
  std::optional<double> price;
  double stop = 0;
  double limit = 0;
  double activation = 0;
  bool trailingEntry = false;
  bool trailingStop = false;
};

// The first value out of range, named for the log; nullopt when all are in.
std::optional<std::string> OutOfRange(const Instrument& instrument, const OrderValues& v) {
  const double pips = instrument.record.pips;
  // The checks stop at the first bad value, so the log names one even when several are out of
  // range.
  if (v.price && !(v.trailingEntry ? DistanceInRange(*v.price) : PriceInRange(pips, *v.price)))
    return FormatC(v.trailingEntry ? "entry distance %g" : "price %g", *v.price);
  // The same field is a distance or a price depending on the trailing flag, and each has its own
  // range test.
  if (!LevelInRange(pips, v.stop, v.trailingStop)) return FormatC(v.trailingStop ? "stop distance %g" : "stop %g", v.stop);
  if (!LevelInRange(pips, v.limit, false)) return FormatC("limit %g", v.limit);
  if (!LevelInRange(pips, v.activation, false)) return FormatC("activation price %g", v.activation);
  return std::nullopt;
}

// The price a new order's levels are measured from: a pending order's
// entry level, the market a position closes at for a market order.
double LevelsBase(const Instrument& instrument, bool buy, bool pending, double price, bool trailingEntry) {
  // Example for a trailing buy entry of 30 points with the ask at 1.2000 and pips 0.0001: the base
  // is 1.2030, so a fixed stop must lie below 1.2030 and a limit above it. Passing 0 as the level
  // asks Trail for a fresh start.
  if (!pending) return ClosePrice(instrument, buy);
  return trailingEntry ? Trail(!buy, OpenPrice(instrument, buy), price, instrument.record.pips, 0) : price;
}

}  // namespace

bool PriceInRange(double pips, double price) {
  // The price is bounded by its size in points, not by its own value, so the same ceiling serves
  // instruments of any scale. The test for positive pips comes before the division that needs it.
  return std::isfinite(price) && price > 0 && pips > 0 && price / pips <= kMaxPoints;
}

// Distances share the ceiling of prices, but are already in points and need no division.
bool DistanceInRange(double points) { return std::isfinite(points) && points > 0 && points <= kMaxPoints; }

bool LevelInRange(double pips, double level, bool distance) {
  if (!std::isfinite(level)) return false;
  // Zero or a negative level means none and passes; the code that stores stops and limits turns
  // negatives into 0. Infinity and NaN were turned away above, so minus infinity doesn't slip
  // through here.
  if (level <= 0) return true;
  return distance ? DistanceInRange(level) : PriceInRange(pips, level);
}

// Halves round away from zero, for losses as for gains. Amounts are rounded before they are
// booked, so that a balance stays in whole cents.
double Cents(double money) { return std::round(money * 100) / 100; }

bool WholeCents(double money) {
  // The bound must be tested first: the tolerance below grows with the amount and means something
  // only for amounts within it.
  if (!std::isfinite(money) || std::abs(money) > kMostMoney) return false;
  const double cents = money * 100;
  // The decimal text "0.29" is a double a hair off 29 cents: the text's
  // rounding and the product's, two units of the last place at most. Within
  // the bound that is far below a hundredth of a cent.
  return std::abs(cents - std::round(cents)) <= 1e-6 + std::abs(cents) * 2 * DBL_EPSILON;
}

// Counts full 24-hour periods since the opening, not midnights: 0.9 days cost nothing and 2.9 days
// cost two. A positive result is a charge, which Close subtracts. An unknown instrument, or a time
// before the opening, gives 0.
double TradeInterest(const DealerData& data, const BookTrade& trade, double now) {
  const Instrument* i = data.FindInstrument(trade.instrument);
  const double days = std::floor(now - trade.openTime);
  if (!i || !(days > 0)) return 0;
  return Cents(i->record.interest * trade.lots * days);
}

// Example: a buy of 2 lots with imm 10000 from 1.1000 to 1.1050 makes 20000 * 0.005 = 100.00. With
// a conversion instrument asked at 1.25 that becomes 80.00 when plInv is 1 and 125.00 otherwise.
// An unknown trade instrument gives 0.
double TradeProfit(const DealerData& data, std::int32_t instrument, bool buy, std::int32_t lots, double open,
                   double close) {
  const Instrument* i = data.FindInstrument(instrument);
  if (!i) return 0;
  // The sign makes one formula serve both sides: a sell gains when close is below open.
  const double units = (buy ? 1.0 : -1.0) * lots * i->record.imm;
  double profit = units * (close - open);
  if (i->record.plId != 0) {
    if (const Instrument* conversion = data.FindInstrument(i->record.plId)) {
      const double a = conversion->MarketAsk();
      // A zero ask would divide by zero or wipe out the profit, so the amount then stays
      // unconverted.
      if (a != 0) profit = i->record.plInv == 1 ? profit / a : profit * a;
    }
  }
  return Cents(profit);
}

namespace {

// Keeps running sums per instrument and side, so that Fill needn't walk the trades. Buys of 2 lots
// at 1.10 and 3 at 1.20 give lots 5 and lotsByRate 5.8. Taking a trade out must use the rate it
// was added with, or the sums drift.
void Expose(AccountBook& book, const BookTrade& trade, double sign) {
  const auto key = std::make_pair(trade.instrument, trade.buy);
  BookExposure& e = book.exposure[key];
  e.lots += sign * trade.lots;
  e.lotsByRate += sign * trade.lots * trade.openRate;
  if (e.lots <= 0) book.exposure.erase(key);  // no lots left: no rounding left over either
}

// TradeProfit of every open trade of one instrument and side at `close`.
double ExposureProfit(const DealerData& data, std::int32_t instrument, bool buy, const BookExposure& e, double close) {
  const Instrument* i = data.FindInstrument(instrument);
  if (!i) return 0;
  const double sign = buy ? 1.0 : -1.0;
  // Equals the sum over the single trades: at 1.25 the sums 5 and 5.8 give 6.25 - 5.8 = 0.45, the
  // same as 2 * 0.15 + 3 * 0.05. It must convert the way TradeProfit does. The result isn't
  // rounded here; Fill rounds the total.
  double profit = sign * i->record.imm * (e.lots * close - e.lotsByRate);
  if (i->record.plId != 0) {
    if (const Instrument* conversion = data.FindInstrument(i->record.plId)) {
      const double a = conversion->MarketAsk();
      if (a != 0) profit = i->record.plInv == 1 ? profit / a : profit * a;
    }
  }
  return profit;
}

}  // namespace

// The pointer leads into the slots, so don't keep it across Add or Remove: these append, drop or
// shift slots. Look the trade up again by its id instead.
BookTrade* OpenTrades::Find(std::int32_t id) {
  const auto it = m_slotOf.find(id);
  return it == m_slotOf.end() ? nullptr : &m_slots[it->second].trade;
}

const BookTrade* OpenTrades::Find(std::int32_t id) const {
  const auto it = m_slotOf.find(id);
  return it == m_slotOf.end() ? nullptr : &m_slots[it->second].trade;
}

bool OpenTrades::Add(const BookTrade& trade) {
  // The index is filled first, with the slot the trade is about to get, so a duplicate id is
  // refused before the slots are touched.
  if (!m_slotOf.emplace(trade.id, m_slots.size()).second) return false;
  m_slots.push_back({trade, true});
  return true;
}

// Leaves a hole instead of shifting the later trades, which keeps the order of the book and the
// slot numbers in m_slotOf valid without a pass over all of them.
bool OpenTrades::Remove(std::int32_t id) {
  const auto it = m_slotOf.find(id);
  if (it == m_slotOf.end()) return false;
  const std::size_t slot = it->second;
  m_slots[slot].open = false;
  m_slotOf.erase(it);
  // The first and the last slot stay open ones (a walk starts at the first,
  // back() reads the last): each hole is stepped over once. The holes never
  // outnumber the trades by much, so a walk over the book stays in step
  // with its size.
  if (slot == m_first)
    while (m_first < m_slots.size() && !m_slots[m_first].open) ++m_first;
  while (!m_slots.empty() && !m_slots.back().open) m_slots.pop_back();
  // When the last trade goes, the first index has run past slots that were then dropped; this
  // brings it back to the new end, which is 0 for an empty book.
  m_first = std::min(m_first, m_slots.size());
  // With 10 open trades the holes are squeezed out once there are more than 36 slots. The constant
  // keeps small books from being squeezed at nearly every removal.
  if (m_slots.size() > 2 * m_slotOf.size() + 16) Squeeze();
  return true;
}

// Moves the open trades to the front in their old order and rewrites their slot numbers. Trades
// change places here, so pointers and references to them taken earlier no longer lead to the same
// trade.
void OpenTrades::Squeeze() {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < m_slots.size(); ++i) {
    if (!m_slots[i].open) continue;
    if (kept != i) m_slots[kept] = std::move(m_slots[i]);
    m_slotOf[m_slots[kept].trade.id] = kept;
    ++kept;
  }
  // The cut comes after the loop, when the slots behind `kept` hold only closed or moved-out
  // trades.
  m_slots.resize(kept);
  m_first = 0;
}

// Trades must enter a book through here and leave through RemoveTrade, so that the exposure sums
// match the open trades. A duplicate id returns false before the sums change.
bool AddTrade(AccountBook& book, const BookTrade& trade) {
  if (!book.trades.Add(trade)) return false;
  Expose(book, trade, +1);
  return true;
}

void RemoveTrade(AccountBook& book, std::int32_t id) {
  if (const BookTrade* trade = book.trades.Find(id)) {
    // The exposure is reduced while the trade still exists, since Remove ends the life of what the
    // pointer leads to. An unknown id changes nothing.
    Expose(book, *trade, -1);
    book.trades.Remove(id);
  }
}

DealerBooks::DealerBooks(std::map<std::string, AccountBook> books, std::deque<DealAnswer> deals)
    : m_books(std::move(books)), m_deals(std::move(deals)) {
  // New ids follow the seeded ones.
  for (const auto& [login, book] : m_books) {
    // Taking the highest id, not the number of trades, leaves gaps in the seeded ids harmless:
    // with ids 3 and 9 the next trade is 10.
    for (const BookTrade& t : book.trades) m_tradeCounter = std::max(m_tradeCounter, t.id);
    for (const BookPending& p : book.pending) m_orderCounter = std::max(m_orderCounter, p.id);
  }
}

void DealerBooks::QueueDeal(const DealAnswer& deal) {
  // NextDeal hands out the front answer before it counts down, so an entry with count 0 would
  // still be served once; it is dropped here instead.
  if (deal.count > 0) m_deals.push_back(deal);
}

// Looks only, and returns null for a login without a book, whereas Book creates one.
const AccountBook* DealerBooks::Find(const std::string& login) const {
  const auto it = m_books.find(login);
  return it == m_books.end() ? nullptr : &it->second;
}

AccountBook& DealerBooks::Book(const std::string& login) { return m_books[login]; }

void DealerBooks::Open(const std::string& login, double balance) {
  // A book that exists keeps its balance and trades, so opening the same login again doesn't reset
  // it.
  if (m_books.count(login)) return;
  AccountBook& book = m_books[login];
  book.startBalance = book.balance = balance;
}

// Each entry serves `count` calls: a count of 2 answers two requests and is then removed. The copy
// is taken before the countdown and the removal. Once the script has run out, a default answer is
// returned.
DealAnswer DealerBooks::NextDeal() {
  if (m_deals.empty()) return DealAnswer{};
  DealAnswer deal = m_deals.front();
  if (--m_deals.front().count <= 0) m_deals.pop_front();
  return deal;
}

void DealerBooks::KeepOffer(const std::string& login, AccountBook& book, std::int32_t id, BookOffer offer,
                            double now, BookNews& news) {
  // Offers are swept only when a new one is stored, which is why Confirm checks the age itself.
  // Times are in days, hence the division: a lifetime of 60 seconds, say, would be about 0.00069.
  std::size_t lapsed = 0;
  for (auto it = book.offers.begin(); it != book.offers.end();)
    if (now - it->second.time > kOfferLifetimeSeconds / 86400.0) {
      it = book.offers.erase(it);
      ++lapsed;
    } else {
      ++it;
    }
  // Ids grow with time: the first is the oldest.
  while (book.offers.size() >= kMaxOffers) {
    // Room is made before the new offer goes in, so a book holds no more than kMaxOffers
    // afterwards.
    book.offers.erase(book.offers.begin());
    ++lapsed;
  }
  if (lapsed) Say(news, login, std::to_string(lapsed) + " unconfirmed offer(s) lapsed");
  offer.time = now;
  book.offers[id] = offer;
}

// Orders and quotes draw from this one counter, so an id names one offer and one journal line,
// whichever it came from. Trades have their own.
std::int32_t DealerBooks::NewOrderId() { return ++m_orderCounter; }
std::int32_t DealerBooks::NewTradeId() { return ++m_tradeCounter; }

// --- orders ---

OrderOutcome DealerBooks::PlaceOrder(const std::string& login, const OrderRecord& in, const DealerData& data,
                                     double now, BookNews& news) {
  const OrderRecord order = in;  // packed: copied once, read by value
  // The scripted answer and the id are taken before the order is looked at, so a refused order
  // uses up both.
  const DealAnswer deal = NextDeal();
  const std::int32_t orderId = NewOrderId();
  const bool pending = order.orderKind == kKindPending || order.orderKind == kKindPendingOpenOnly;
  // Only a plain fill of a market order can be put off. Nothing is checked or journaled yet: the
  // caller gets the id and the answer to hand to FillLater, and the order goes through Deal then.
  if (deal.kind == DealAnswer::Fill && deal.laterMs > 0 && !pending) {
    OrderOutcome out;
    out.laterMs = deal.laterMs;
    out.later = deal;
    // The kept answer has its wait cleared, as the wait has been told to the caller in
    // out.laterMs.
    out.later.laterMs = 0;
    out.order.orderId = orderId;
    Say(news, login,
        "order " + std::to_string(orderId) + " to be filled in " + std::to_string(deal.laterMs) + " ms as scripted");
    return out;
  }
  return Deal(login, order, orderId, deal, data, now, news);
}

// The order is checked and priced at the moment of this call, not when it was placed, so it can
// still be refused if the market or the margin has moved meanwhile.
OrderOutcome DealerBooks::FillLater(const std::string& login, const OrderRecord& order, std::int32_t orderId,
                                    DealAnswer deal, const DealerData& data, double now, BookNews& news) {
  deal.laterMs = 0;
  return Deal(login, order, orderId, deal, data, now, news);
}

OrderOutcome DealerBooks::Deal(const std::string& login, const OrderRecord& order, std::int32_t orderId,
                               const DealAnswer& deal, const DealerData& data, double now, BookNews& news) {
  // The order of steps matters: scripted answers come first, then the checks, then pending orders,
  // then offers, and the fill last. Orders that end before `answer` is called leave no journal
  // line.
  OrderOutcome out;
  out.delayMs = deal.delayMs;
  // Sides 1 and 3 are buys and other values are sells; Fill and Confirm repeat the same test and
  // must agree with it.
  const bool buy = order.side == 1 || order.side == 3;
  const bool pending = order.orderKind == kKindPending || order.orderKind == kKindPendingOpenOnly;
  const Instrument* instrument = data.FindInstrument(order.instrumentId);
  AccountBook& book = Book(login);
  // Starts with status 0 and no text; `answer` completes it. It holds the price asked for, while
  // the rate answered goes into marketRate.
  BookJournalLine line{orderId, order.orderKind, 0, "", buy, order.instrumentId, order.lots, order.price, 0,
                       order.stop, order.limit, now, 0, order.expiry, 0, order.trailingFlags, order.groupNumber, {}, {}};
  // Fills the reply and the journal line together so that the two can't disagree. Each path calls
  // it once at most, since every call adds a line.
  const auto answer = [&](std::int32_t status, double price, const std::string& text, const char* reason = nullptr) {
    out.order = OrderStatusRecord{orderId, price, static_cast<std::int16_t>(status)};
    line.status = status;
    line.statusText = text;
    line.marketRate = price;
    if (text == "Refused") line.reason = reason ? reason : RefusalReason(status);
    // An accepted, requoted or pending order is still open: its time comes
    // with its fill.
    if (text == "Executed" || text == "Refused") line.doneTime = now;
    // The line is copied, so fields such as tradeId must be set before the call. Once the journal
    // is over its limit the oldest line goes.
    book.journal.push_back(line);
    if (book.journal.size() > kMaxJournalLines) book.journal.erase(book.journal.begin());
  };
  switch (deal.kind) {
    case DealAnswer::Silent:
      Say(news, login, "order " + std::to_string(orderId) + " left unanswered as scripted");
      out.silent = true;
      return out;
    case DealAnswer::Header:
      Say(news, login, "order " + std::to_string(orderId) + " refused in the header (status " +
                           std::to_string(deal.status) + ") as scripted");
      out.header = deal.status;
      return out;
    case DealAnswer::Empty:
      Say(news, login, "order " + std::to_string(orderId) + " answered without a payload as scripted");
      out.empty = true;
      return out;
    // A scripted refusal comes before the checks, so it gives its own status even to an order that
    // would fail them.
    case DealAnswer::Refuse:
      Say(news, login, "order " + std::to_string(orderId) + " refused with status " + std::to_string(deal.status) +
                           " as scripted");
      answer(deal.status, order.price, "Refused");
      return out;
    default:
      break;
  }
  if (!instrument) {
    Say(news, login, "order " + std::to_string(orderId) + " refused: no instrument " +
                         std::to_string(order.instrumentId) + " (status -3)");
    // Without an instrument there is no market to report, so the rate is 0.
    answer(kBadInstrument, 0, "Refused");
    return out;
  }
  if (order.lots <= 0) {
    Say(news, login, "order " + std::to_string(orderId) + " refused: " + std::to_string(order.lots) +
                         " lots (status -2)");
    answer(kBadLots, 0, "Refused");
    return out;
  }
  const double market = OpenPrice(*instrument, buy);
  // An order to close a trade skips the range and level checks, because Close uses neither its
  // stop nor its limit.
  if (order.orderKind != kKindMarketClose) {
    // A market order's price is only what the client saw: it fills at the market.
    // The order is a packed wire record: its fields are copied, never bound to a reference.
    const double price = order.price;
    // In trailingFlags bit 1 marks a trailing entry and bit 2 a trailing stop, so 3 means both.
    // Only a pending order passes its price to the check.
    const OrderValues values{pending ? std::optional<double>(price) : std::nullopt, order.stop, order.limit,
                             order.activationPrice, (order.trailingFlags & 1) != 0, (order.trailingFlags & 2) != 0};
    if (const auto bad = OutOfRange(*instrument, values)) {
      Say(news, login, "order " + std::to_string(orderId) + " refused: " + *bad + " is out of the range of " +
                           instrument->record.name + " (status 14)");
      // The journal goes to the client's views: it keeps no such value.
      line.price = line.stop = line.limit = 0;
      answer(kLevelsRefused, 0, "Refused", kOutOfRange);
      return out;
    }
    // The entry bit counts only for pending orders; a market order is measured from the closing
    // price whatever that bit says.
    const double base = LevelsBase(*instrument, buy, pending, order.price, pending && (order.trailingFlags & 1));
    if (!LevelsValid(buy, base, order.stop, order.limit, (order.trailingFlags & 2) != 0)) {
      Say(news, login, "order " + std::to_string(orderId) + " refused: a " + SideText(buy) + " with stop " +
                           FormatC("%g", order.stop) + " and limit " + FormatC("%g", order.limit) + " against " +
                           Price(data, order.instrumentId, base) + " (status 14)");
      answer(kLevelsRefused, order.price, "Refused");
      return out;
    }
  }
  if (pending) {
    BookPending p;
    p.id = orderId;
    p.instrument = order.instrumentId;
    p.buy = buy;
    p.lots = order.lots;
    p.price = order.price;
    // Negative levels mean none and are stored as 0, the value the later tests look for.
    p.stop = order.stop > 0 ? order.stop : 0;
    p.limit = order.limit > 0 ? order.limit : 0;
    p.time = now;
    p.expiry = order.expiry;
    p.trail = order.trailingFlags & 3;
    p.active = order.active != 0;
    p.group = order.groupNumber;
    p.activation = order.activationPrice;
    p.openOnly = order.orderKind == kKindPendingOpenOnly;
    // A trailing entry gets its first level from the market now. Another order remembers on which
    // side its price lies: with the ask at 1.2000, a price of 1.2050 fills once the market rises
    // to it and 1.1950 once it falls to it. Without that, OnPrices couldn't tell the two apart.
    if (p.trail & 1)
      p.peak = Trail(!buy, market, p.price, instrument->record.pips, 0);
    else
      p.fillsAbove = p.price > market;
    book.pending.push_back(p);
    Say(news, login, "pending order " + std::to_string(orderId) + " placed: " + SideText(buy) + " " +
                         std::to_string(order.lots) + " " + instrument->record.name + " at " +
                         ((p.trail & 1) ? FormatC("%g points from the market", p.price)
                                        : Price(data, p.instrument, p.price)));
    Events(news, login, {{kEventPending, orderId}});
    answer(kAccepted, order.price, "Active");
    return out;
  }
  // A price in the script overrides the market for fills, requotes and acceptances alike.
  const double price = deal.price.value_or(market);
  // Neither answer opens a trade: the order waits in the offers under its own id until Confirm
  // fetches it.
  if (deal.kind == DealAnswer::Requote || deal.kind == DealAnswer::Accept) {
    const bool requote = deal.kind == DealAnswer::Requote;
    BookOffer offer;
    offer.order = order;
    offer.requoted = requote;
    offer.price = price;
    KeepOffer(login, book, orderId, offer, now, news);
    Say(news, login, "order " + std::to_string(orderId) + (requote ? " requoted at " : " accepted at ") +
                         Price(data, order.instrumentId, price) + ", waiting for its confirmation");
    answer(requote ? kRequote : kAccepted, price, requote ? "Requoted" : "Accepted");
    return out;
  }
  // Stays 0 when Fill refuses, so the journal line then names no trade.
  std::int32_t tradeId = 0;
  const std::int32_t status = Fill(login, book, order, orderId, price, data, now, news, &tradeId);
  line.tradeId = tradeId;
  answer(status, price, status == kDone ? "Executed" : "Refused");
  return out;
}

std::int32_t DealerBooks::Fill(const std::string& login, AccountBook& book, const OrderRecord& order,
                               std::int32_t orderId, double price, const DealerData& data, double now,
                               BookNews& news, std::int32_t* tradeId) {
  // Does the booking only: the status goes back to the caller, which keeps the journal and removes
  // the pending order or offer. The price is taken as given.
  const bool buy = order.side == 1 || order.side == 3;
  const Instrument* instrument = data.FindInstrument(order.instrumentId);
  if (!instrument) return kBadInstrument;
  const std::string what = "order " + std::to_string(orderId);
  if (order.orderKind == kKindMarketClose) {
    // The id is copied out because Close may remove the trade, and it is still needed for the
    // lines after that.
    const std::int32_t close = order.tradeToClose;
    BookTrade* it = FindTrade(book, close);
    if (!it) {
      Say(news, login, what + " refused: no open trade " + std::to_string(close) + " (status -1)");
      return kNoSuchTrade;
    }
    // A close is the opposite deal in the trade's own instrument: any other
    // would be booked at another market's price.
    if (it->instrument != order.instrumentId || it->buy == buy) {
      Say(news, login, what + " refused: trade " + std::to_string(close) + " is a " + SideText(it->buy) + " of " +
                           Name(data, it->instrument) + ", not closed by a " + SideText(buy) + " of " +
                           Name(data, order.instrumentId) + " (status -1)");
      return kNoSuchTrade;
    }
    // The lots of the order decide how much is closed: fewer than the trade has closes a part, as
    // many or more closes it whole.
    Close(login, book, *it, price, orderId, "Market", data, now, news, order.lots);
    if (tradeId) *tradeId = close;
    // The closing order is tied to the trade too, so query 3004 finds it just as it finds the
    // order that opened it.
    book.tradeOfOrder[orderId] = close;
    return kDone;
  }
  // Example: 3 lots at a margin of 250 need 750. With an equity of 1000 and 300 in use, 700 is
  // usable and the order is refused with 13; needing exactly 700 would pass.
  const double required = Cents(order.lots * instrument->record.margin);
  // Per instrument and side, not per trade: a book may hold many thousands.
  double equity = book.balance, used = 0;
  for (const auto& [key, e] : book.exposure) {
    const Instrument* ti = data.FindInstrument(key.first);
    // An instrument that has left the data can be neither valued nor margined, so its trades count
    // for nothing on both sides.
    if (!ti) continue;
    // Open trades are valued at the price they would close at, so the spread already weighs on the
    // equity.
    equity += ExposureProfit(data, key.first, key.second, e, ClosePrice(*ti, key.second));
    used += e.lots * ti->record.margin;
  }
  // In cents, as the account state tells the usable margin.
  const double usable = Cents(equity - used);
  if (required > usable) {
    Say(news, login, what + " refused: it needs margin " + FormatC("%.2f", required) + ", usable " +
                         FormatC("%.2f", usable) + " (status 13)");
    return kMarginShort;
  }
  BookTrade trade;
  trade.id = NewTradeId();
  trade.instrument = order.instrumentId;
  trade.buy = buy;
  trade.lots = order.lots;
  trade.openRate = price;
  trade.openTime = now;
  trade.trailing = (order.trailingFlags & 2) != 0;
  trade.stop = order.stop > 0 ? order.stop : 0;
  trade.limit = order.limit > 0 ? order.limit : 0;
  // With a trailing stop, `stop` stays the distance in points and `peak` carries the level. It is
  // measured from the closing side, the price OnPrices compares it with.
  if (trade.trailing) trade.peak = Trail(buy, ClosePrice(*instrument, buy), trade.stop, instrument->record.pips, 0);
  trade.group = order.groupNumber;
  trade.activation = order.activationPrice;
  trade.orderId = orderId;
  // The commission is only noted on the trade here; the balance pays it in Close.
  trade.comm = Cents(static_cast<double>(instrument->record.comm) * order.lots);
  AddTrade(book, trade);
  book.tradeOfOrder[orderId] = trade.id;
  if (tradeId) *tradeId = trade.id;
  Say(news, login, what + " filled: " + SideText(buy) + " " + std::to_string(order.lots) + " " +
                       instrument->record.name + " at " + Price(data, trade.instrument, price) + ", trade " +
                       std::to_string(trade.id));
  // OnPrices inserts its own event three places before the end of the list, in front of these. A
  // change in their number must be made there as well.
  Events(news, login, {{kEventTrades, trade.id}, {kEventPositions, trade.instrument}, {kEventAccount, 0}});
  return kDone;
}

void DealerBooks::Close(const std::string& login, AccountBook& book, BookTrade& open, double rate,
                        std::int32_t orderId, const std::string& reason, const DealerData& data, double now,
                        BookNews& news, std::int32_t lots) {
  // A count of 0 or less, or one that covers all lots, closes the trade whole.
  const bool part = lots > 0 && lots < open.lots;
  BookSettled settled;
  // A full copy is taken first, because `open` is gone after RemoveTrade and the rest works on the
  // copy. After a partial close the same trade id stands both among the settled trades and among
  // the open ones.
  settled.trade = open;
  settled.closeRate = rate;
  settled.closeTime = now;
  settled.closeOrderId = orderId;
  settled.reason = reason;
  if (part) {
    settled.trade.lots = lots;
    // The rest keeps what the part's cents leave: the two add up to the
    // commission charged.
    settled.trade.comm = Cents(open.comm * lots / open.lots);
    // Only the closed lots leave the exposure here, at the trade's opening rate. A whole close
    // leaves this to RemoveTrade, so the lots aren't taken out twice.
    Expose(book, settled.trade, -1);
    open.lots -= lots;
    open.comm = Cents(open.comm - settled.trade.comm);
  }
  const BookTrade& t = settled.trade;
  settled.pl = TradeProfit(data, t.instrument, t.buy, t.lots, t.openRate, rate);
  settled.comm = t.comm;
  settled.interest = TradeInterest(data, t, now);
  // Commission and interest are costs and are subtracted: 1000.00 with a profit of 50.00, a
  // commission of 5.00 and interest of 0.40 becomes 1044.60.
  book.balance = Cents(book.balance + settled.pl - settled.comm - settled.interest);
  if (!part) RemoveTrade(book, t.id);  // `open` goes with it
  Say(news, login, "trade " + std::to_string(t.id) + (part ? " partly closed (" : " closed (") + reason + "): " +
                       std::to_string(t.lots) + " lot(s) at " + Price(data, t.instrument, rate) + ", P/L " +
                       FormatC("%.2f", settled.pl) +
                       (settled.comm != 0 || settled.interest != 0
                            ? FormatC(", commission %.2f, interest %.2f", settled.comm, settled.interest)
                            : std::string()));
  Events(news, login, {{kEventTrades, t.id}, {kEventSettled, t.id}, {kEventPositions, t.instrument},
                       {kEventAccount, 0}});
  // Must come last, since `t` refers into `settled` and the log line and events above read it.
  book.settled.push_back(std::move(settled));
}

OrderOutcome DealerBooks::Quote(const std::string& login, const QuoteRequestRecord& in, const DealerData& data,
                                double now, BookNews& news) {
  const QuoteRequestRecord request = in;
  const DealAnswer deal = NextDeal();
  OrderOutcome out;
  out.delayMs = deal.delayMs;
  const std::int32_t quoteId = NewOrderId();
  // These three answers end the request before anything is journaled or offered, although the id
  // is already used up.
  switch (deal.kind) {
    case DealAnswer::Silent:
      out.silent = true;
      return out;
    case DealAnswer::Header:
      out.header = deal.status;
      return out;
    case DealAnswer::Empty:
      out.empty = true;
      return out;
    default:
      break;
  }
  const Instrument* instrument = data.FindInstrument(request.instrumentId);
  // A scripted refusal keeps its status; the checks below run only while the quote is still good,
  // the instrument before the lots.
  std::int32_t status = deal.kind == DealAnswer::Refuse ? deal.status : kQuoted;
  if (status == kQuoted && !instrument) status = kBadInstrument;
  if (status == kQuoted && request.lots <= 0) status = kBadLots;
  double bid = 0, ask = 0;
  if (instrument) {
    bid = instrument->MarketBid();
    ask = instrument->MarketAsk();
    if (deal.price) {
      // The scripted price becomes the bid and the spread is kept: 1.1000 / 1.1003 with a price of
      // 1.2000 turns into 1.2000 / 1.2003. The ask must be set first, as it needs the old bid.
      ask = *deal.price + (ask - bid);
      bid = *deal.price;
    }
  }
  out.quote = QuoteStatusRecord{quoteId, bid, ask, status};
  // The journal keeps the quote, its two sides and its state, as it keeps
  // an order: a confirmation that fills it makes it executed.
  AccountBook& book = Book(login);
  // The side isn't known yet, so the line says buy until Confirm puts in the chosen one. A refused
  // quote is done at once and gets its done time here.
  BookJournalLine line{quoteId, request.kind, status, status == kQuoted ? "Quoted" : "Refused", true,
                       request.instrumentId, request.lots, bid, 0, request.stop, request.limit, now,
                       status == kQuoted ? 0 : now, request.expiry, 0, request.trailingFlags, 0, {}, ask};
  if (status != kQuoted) line.reason = RefusalReason(status);
  book.journal.push_back(line);
  if (book.journal.size() > kMaxJournalLines) book.journal.erase(book.journal.begin());
  if (status == kQuoted) {
    BookOffer offer;
    offer.quote = true;
    // The request is kept whole, because its stop and limit can be judged only when Confirm knows
    // the side.
    offer.quoteRequest = request;
    offer.requoted = true;
    offer.bid = bid;
    offer.ask = ask;
    KeepOffer(login, book, quoteId, offer, now, news);
    Say(news, login, "quote " + std::to_string(quoteId) + " for " + std::to_string(request.lots) + " " +
                         Name(data, request.instrumentId) + ": " + Price(data, request.instrumentId, bid) + " / " +
                         Price(data, request.instrumentId, ask));
  } else {
    Say(news, login, "quote " + std::to_string(quoteId) + " refused (status " + std::to_string(status) + ")");
  }
  return out;
}

std::int32_t DealerBooks::Confirm(const std::string& login, std::int32_t offerId, std::optional<int> side,
                                  const DealAnswer& deal, const DealerData& data, double now, BookNews& news) {
  AccountBook& book = Book(login);
  const auto it = book.offers.find(offerId);
  // Query 89 gives no side and may confirm only an order, query 111 gives one and may confirm only
  // a quote; a mismatch is answered like an unknown id.
  if (it == book.offers.end() || it->second.quote != side.has_value()) {
    Say(news, login, "confirmation of " + std::to_string(offerId) + ": no such offer (15)");
    return kTimedOut;
  }
  if (now - it->second.time > kOfferLifetimeSeconds / 86400.0) {
    book.offers.erase(it);
    Say(news, login, "confirmation of " + std::to_string(offerId) + ": the offer has lapsed (15)");
    return kTimedOut;
  }
  BookOffer& offer = it->second;
  // The order is a copy, so it outlives the offer, while `offer` itself must not be touched once
  // the entry is erased.
  OrderRecord order = offer.order;
  if (offer.quote) {
    const QuoteRequestRecord& q = offer.quoteRequest;
    order = OrderRecord{};
    order.instrumentId = q.instrumentId;
    // A side of 1 takes the ask as a buy; another value takes the bid as a sell.
    order.side = static_cast<std::uint8_t>(*side == 1 ? 1 : 0);
    order.lots = q.lots;
    order.stop = q.stop;
    order.limit = q.limit;
    order.orderKind = q.kind == kKindQuoteOpenOnly ? 3 : 0;
    order.expiry = q.expiry;
    order.trailingFlags = q.trailingFlags;
    order.active = q.active;
    order.activationPrice = q.activationPrice;
  }
  const Instrument* instrument = data.FindInstrument(order.instrumentId);
  if (!instrument) return kBadInstrument;
  const bool buy = order.side == 1 || order.side == 3;
  // Only quotes are checked here, because an order's values went through the same check in Deal
  // before its offer was kept.
  if (offer.quote) {
    const OrderValues values{std::nullopt, order.stop, order.limit, order.activationPrice, false,
                             (order.trailingFlags & 2) != 0};
    if (const auto bad = OutOfRange(*instrument, values)) {
      book.offers.erase(it);
      Say(news, login, "confirmation of " + std::to_string(offerId) + " refused: " + *bad + " is out of the range of " +
                           instrument->record.name + " (status 14)");
      return kLevelsRefused;
    }
  }
  // A quote's levels are measured once its side is chosen.
  if (offer.quote && !LevelsValid(buy, ClosePrice(*instrument, buy), order.stop, order.limit, (order.trailingFlags & 2) != 0)) {
    book.offers.erase(it);
    Say(news, login, "confirmation of " + std::to_string(offerId) + " refused: its stop or limit is on the wrong side of " +
                         Price(data, order.instrumentId, ClosePrice(*instrument, buy)) + " (status 14)");
    return kLevelsRefused;
  }
  // A scripted refusal uses up the offer, so confirming the same id again is answered with 15.
  if (deal.kind == DealAnswer::Refuse) {
    book.offers.erase(it);
    Say(news, login, "confirmation of " + std::to_string(offerId) + " refused with " + std::to_string(deal.status) +
                         " as scripted");
    return deal.status;
  }
  // The offer stays open at the new price and can be confirmed again. Its time isn't renewed, so
  // the lifetime still runs from when it was first kept.
  if (deal.kind == DealAnswer::Requote) {
    offer.requoted = true;
    offer.price = deal.price.value_or(OpenPrice(*instrument, buy));
    // Only the side the trader chose takes the new price; the other keeps the one quoted.
    if (offer.quote) (buy ? offer.ask : offer.bid) = offer.price;
    Say(news, login, "confirmation of " + std::to_string(offerId) + " requoted at " +
                         Price(data, order.instrumentId, offer.price));
    return kRequote;
  }
  // A quote fills at its offered side and a requoted order at the requoted price, but an order
  // that was merely accepted fills at the market of this moment. A scripted price overrides all
  // three.
  double price = offer.quote ? (buy ? offer.ask : offer.bid) : offer.requoted ? offer.price : OpenPrice(*instrument, buy);
  if (deal.price) price = *deal.price;
  // The offer is used up before the fill is tried, so a confirmation that fails for lack of margin
  // can't be repeated.
  book.offers.erase(it);
  std::int32_t tradeId = 0;
  const std::int32_t status = Fill(login, book, order, offerId, price, data, now, news, &tradeId);
  // The line written when the offer was made is updated in place. If the journal's limit has
  // pushed it out, nothing is found and the fill stands all the same.
  for (BookJournalLine& line : book.journal)
    if (line.id == offerId) {
      if (side) line.buy = buy;  // a quote: the side the trader chose
      line.status = status;
      line.statusText = status == kDone ? "Executed" : "Refused";
      line.reason = status == kDone ? std::string() : RefusalReason(status);
      line.marketRate = price;
      line.tradeId = tradeId;
      line.doneTime = now;
    }
  return status;
}

// --- queries ---

std::optional<QueryReply> DealerBooks::Answer(std::uint32_t number, const std::vector<std::string>& params,
                                              const std::string& login, const DealerData& data, double now,
                                              BookNews& news) {
  QueryReply reply;
  reply.number = number;
  std::vector<double> rows;
  switch (number) {
    case 89:
    case 111: {
      // A confirmation takes its own entry from the script, even when its parameters then turn out
      // malformed. The answers that skip the payload are dealt with here, so Confirm doesn't see
      // them.
      const DealAnswer deal = NextDeal();
      reply.delayMs = deal.delayMs;
      if (deal.kind == DealAnswer::Silent) {
        reply.silent = true;
        return reply;
      }
      if (deal.kind == DealAnswer::Header) {
        reply.status = deal.status;
        return reply;
      }
      if (deal.kind == DealAnswer::Empty) return reply;
      const auto id = Whole(params, 0);
      const auto side = number == 111 ? Whole(params, 1) : std::optional<long long>();
      if (!id || (number == 111 && !side)) {
        // A missing id or side is answered like a lapsed offer, in the same single-row form.
        rows.push_back(kTimedOut);
      } else {
        const std::optional<int> quoteSide = number == 111 ? std::optional<int>(static_cast<int>(*side)) : std::nullopt;
        rows.push_back(Confirm(login, static_cast<std::int32_t>(*id), quoteSide, deal, data, now, news));
      }
      break;
    }
    // This reply is a pair of 32-bit integers, not doubles like the single-row answers: order 12
    // that opened trade 7 gives 7, 12.
    case 3004: {
      const AccountBook& book = Book(login);
      const auto id = Whole(params, 0);
      const auto it = id ? book.tradeOfOrder.find(static_cast<std::int32_t>(*id)) : book.tradeOfOrder.end();
      if (it == book.tradeOfOrder.end()) return reply;  // no row: the order opened no trade
      // The trade first, the order after it.
      const std::int32_t row[2] = {it->second, it->first};
      reply.count = 1;
      reply.bytes.assign(reinterpret_cast<const char*>(row), sizeof row);
      return reply;
    }
    case 46:
    case 47:
      return Payment(number, params, login, news);
    case 121:
      rows.push_back(CancelPending(login, params, now, news));
      break;
    case 131:
      rows.push_back(ChangePending(login, params, data, news));
      break;
    case 124:
    case 129:
      // The flag tells the two layouts apart: 124 changes a whole position, 129 a single trade.
      rows.push_back(ChangeLevels(login, params, number == 124, data, news));
      break;
    // The remaining numbers are left to BookRows, which gets the account number, or the login
    // itself when the account isn't known.
    default: {
      const Account* account = data.FindAccount(login);
      return BookRows(number, Book(login), account ? std::to_string(account->number) : login, data, now);
    }
  }
  reply.count = static_cast<std::uint32_t>(rows.size());
  // The row goes out as the raw bytes of the double in the machine's own byte order.
  reply.bytes.assign(reinterpret_cast<const char*>(rows.data()), rows.size() * sizeof(double));
  return reply;
}

double DealerBooks::CancelPending(const std::string& login, const std::vector<std::string>& params, double now,
                                  BookNews& news) {
  AccountBook& book = Book(login);
  const auto id = Whole(params, 0);
  // An id that couldn't be read matches no order, so it ends in the same error as an unknown one.
  const auto it = std::find_if(book.pending.begin(), book.pending.end(),
                               [&](const BookPending& p) { return id && p.id == *id; });
  if (it == book.pending.end()) {
    Say(news, login, "cancel of pending order " + (params.empty() ? std::string("?") : params[0]) + ": no such order");
    return kPendingError;
  }
  for (BookJournalLine& line : book.journal)
    if (line.id == it->id) {
      // Done (status above 9) at its cancel time: the journal shows the date.
      line.status = kCancelled;
      line.statusText = "Cancelled";
      line.doneTime = now;
    }
  Say(news, login, "pending order " + std::to_string(it->id) + " cancelled");
  Events(news, login, {{kEventPending, it->id}});
  // Erased last, because the journal, the log and the event above still read the id through the
  // iterator.
  book.pending.erase(it);
  return kPendingChanged;
}

double DealerBooks::ChangePending(const std::string& login, const std::vector<std::string>& params,
                                  const DealerData& data, BookNews& news) {
  AccountBook& book = Book(login);
  // All parameters are read before the order is touched, so a malformed one leaves the order as it
  // was.
  const auto id = Whole(params, 0);
  const auto price = Number(params, 1);
  const auto stop = Number(params, 2);
  const auto limit = Number(params, 3);
  const auto expiry = Date(params, 4);
  const auto trail = Whole(params, 5);
  const auto active = Whole(params, 6);
  const auto group = Whole(params, 7);
  const auto activation = Number(params, 8);
  const auto it = std::find_if(book.pending.begin(), book.pending.end(),
                               [&](const BookPending& p) { return id && p.id == *id; });
  if (it == book.pending.end() || !price || !stop || !limit || !expiry || !trail || !active || !group ||
      !activation) {
    Say(news, login, "change of pending order " + (params.empty() ? std::string("?") : params[0]) +
                         " refused: no such order or a malformed parameter");
    return kPendingError;
  }
  BookPending& p = *it;
  // If the instrument is no longer in the data, the range and level checks and the new market
  // reference are skipped, but the values are still stored.
  const Instrument* instrument = data.FindInstrument(p.instrument);
  // Refused as "too close", the answer the pending-order window explains.
  if (const auto bad = instrument ? OutOfRange(*instrument, {*price, *stop, *limit, *activation, (*trail & 1) != 0,
                                                             (*trail & 2) != 0})
                                  : std::nullopt) {
    Say(news, login, "change of pending order " + std::to_string(p.id) + " refused: " + *bad +
                         " is out of the range of " + instrument->record.name);
    return kTooClose;
  }
  if (instrument &&
      !LevelsValid(p.buy, LevelsBase(*instrument, p.buy, true, *price, (*trail & 1) != 0), *stop, *limit, (*trail & 2) != 0)) {
    Say(news, login, "change of pending order " + std::to_string(p.id) + " refused: stop " + params[2] + " or limit " +
                         params[3] + " on the wrong side of its price " + params[1]);
    return kTooClose;
  }
  p.price = *price;
  p.stop = std::max(0.0, *stop);
  p.limit = std::max(0.0, *limit);
  p.expiry = *expiry;
  // Only the entry and stop bits are kept; OnPrices tests them one by one.
  p.trail = static_cast<std::uint8_t>(*trail & 3);
  p.active = *active != 0;
  p.group = static_cast<std::int32_t>(*group);
  p.activation = *activation;
  // The reference to the market is taken afresh: a trailing entry starts from the present price,
  // giving up the level it had reached, and a fixed price is sorted anew as above or below the
  // market.
  if (instrument) {
    const double market = OpenPrice(*instrument, p.buy);
    if (p.trail & 1)
      p.peak = Trail(!p.buy, market, p.price, instrument->record.pips, 0);
    else
      p.fillsAbove = p.price > market;
  }
  Say(news, login, "pending order " + std::to_string(p.id) + " changed: price " + params[1] + ", stop " +
                       params[2] + ", limit " + params[3] + (p.active ? "" : ", dormant"));
  Events(news, login, {{kEventPending, p.id}});
  return kPendingChanged;
}

double DealerBooks::ChangeLevels(const std::string& login, const std::vector<std::string>& params, bool position,
                                 const DealerData& data, BookNews& news) {
  // 124: instrument, stop, limit, side, expiry, trail, active, group.
  // 129: trade, stop, limit, expiry, trail, active, group, activation.
  AccountBook& book = Book(login);
  const auto key = Whole(params, 0);
  const auto stop = Number(params, 1);
  const auto limit = Number(params, 2);
  // A single trade already has its side, so a stand-by 0 lets the shared test for malformed
  // parameters pass. The activation price is treated the same way for a position, which has none
  // in its layout.
  const auto side = position ? Whole(params, 3) : std::optional<long long>(0);
  const auto trail = Whole(params, position ? 5 : 4);
  const auto group = Whole(params, position ? 7 : 6);
  const auto activation = position ? std::optional<double>(0) : Number(params, 7);
  if (!key || !stop || !limit || !side || !trail || !group || !activation) {
    Say(news, login, "stop/limit change refused: a malformed parameter");
    return kLevelsNoMessage;
  }
  // The pointers stay good through the loops below, since nothing is added to or removed from the
  // book until the end.
  std::vector<BookTrade*> targets;
  if (position) {
    for (BookTrade& t : book.trades)
      if (t.instrument == *key && t.buy == (*side != 0)) targets.push_back(&t);
  } else if (*key == static_cast<std::int32_t>(*key)) {
    // The test above keeps out ids that don't fit 32 bits; cut down by the cast, they could hit a
    // different trade.
    if (BookTrade* trade = FindTrade(book, static_cast<std::int32_t>(*key))) targets.push_back(trade);
  }
  const std::string what = position ? "position " + Name(data, static_cast<std::int32_t>(*key)) + " " +
                                          SideText(*side != 0)
                                    : "trade " + std::to_string(*key);
  if (targets.empty()) {
    Say(news, login, "stop/limit change of " + what + ": nothing open");
    return kLevelsNoMessage;
  }
  const bool trailing = (*trail & 2) != 0;
  std::size_t changed = 0;
  std::optional<std::string> outOfRange;
  // Each trade is judged by itself, so one that fails keeps its old levels while the others
  // change.
  for (BookTrade* t : targets) {
    const Instrument* instrument = data.FindInstrument(t->instrument);
    if (!instrument) continue;
    if (auto bad = OutOfRange(*instrument, {std::nullopt, *stop, *limit, *activation, false, trailing})) {
      outOfRange = std::move(bad);
      continue;
    }
    const double rate = ClosePrice(*instrument, t->buy);
    const double newStop = std::max(0.0, *stop), newLimit = std::max(0.0, *limit);
    if (!LevelsValid(t->buy, rate, newStop, newLimit, trailing)) continue;
    t->stop = newStop;
    t->limit = newLimit;
    t->trailing = trailing;
    // The trailing level starts again from the present rate, so it can end up further from the
    // market than the old one. Without trailing it is cleared.
    t->peak = trailing ? Trail(t->buy, rate, newStop, instrument->record.pips, 0) : 0;
    t->group = static_cast<std::int32_t>(*group);
    if (!position) t->activation = *activation;
    ++changed;
    Events(news, login, {{kEventTrades, t->id}});
  }
  // Reports a refusal only if no trade took the change; a value out of range is named in
  // preference to the wrong side.
  if (changed == 0) {
    Say(news, login, "stop/limit change of " + what + " refused: " +
                         (outOfRange ? *outOfRange + " is out of range" : std::string("too close to the market")));
    return kTooClose;
  }
  Say(news, login, "stop/limit of " + what + " set: stop " + params[1] + (trailing ? " (trailing)" : "") +
                       ", limit " + params[2]);
  Events(news, login, {{kEventPositions, targets.front()->instrument}});
  // 2 when each target took the change, 1 when only some did.
  return changed == targets.size() ? kLevelsChanged : 1;
}

// --- the market moves ---

void DealerBooks::OnPrices(const DealerData& data, double now, BookNews& news) {
  for (auto& [login, book] : m_books) {
    // Pending orders: expire, then fill once reached.
    for (std::size_t i = 0; i < book.pending.size();) {
      // The reference is into the list being walked. An erased order makes way for the next at the
      // same index, so `i` advances only when the order stays.
      BookPending& p = book.pending[i];
      const Instrument* instrument = data.FindInstrument(p.instrument);
      // Expiry is tested before anything else, so dormant orders and those whose instrument is
      // unknown expire too, and one that is due doesn't fill in the same round.
      if (HasExpiry(p.expiry) && now >= p.expiry) {
        for (BookJournalLine& line : book.journal)
          if (line.id == p.id) {
            line.status = kCancelled;
            line.statusText = "Expired";
            line.doneTime = now;
          }
        Say(news, login, "pending order " + std::to_string(p.id) + " expired");
        Events(news, login, {{kEventPending, p.id}});
        book.pending.erase(book.pending.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      if (!instrument || !p.active) {
        ++i;
        continue;
      }
      const double market = OpenPrice(*instrument, p.buy);
      bool reached;
      if (p.trail & 1) {
        // Example for a buy entry 30 points off with pips 0.0001: at an ask of 1.2000 the level is
        // 1.2030, and a fall to 1.1980 pulls it down to 1.2010. A rise back to 1.2010 then fills
        // it, as the level doesn't move up.
        p.peak = Trail(!p.buy, market, p.price, instrument->record.pips, p.peak);
        reached = p.buy ? market >= p.peak : market <= p.peak;
      } else {
        reached = p.fillsAbove ? market >= p.price : market <= p.price;
      }
      if (!reached) {
        ++i;
        continue;
      }
      // Zero-filled, so its kind is 0 and Fill opens a trade. Only the trailing-stop bit is passed
      // on, as the trailing entry has done its work.
      OrderRecord order{};
      order.instrumentId = p.instrument;
      order.side = p.buy ? 1 : 0;
      order.lots = p.lots;
      order.stop = p.stop;
      order.limit = p.limit;
      order.trailingFlags = p.trail & 2;
      order.groupNumber = p.group;
      order.activationPrice = p.activation;
      std::int32_t tradeId = 0;
      const std::int32_t id = p.id;
      // Fills at the market found now, which may lie beyond the order's price if the market
      // jumped.
      if (Fill(login, book, order, id, market, data, now, news, &tradeId) != kDone) {
        ++i;  // stays pending until the margin allows it
        continue;
      }
      for (BookJournalLine& line : book.journal)
        if (line.id == id) {
          line.status = kDone;
          line.statusText = "Executed";
          line.marketRate = market;
          line.tradeId = tradeId;
          line.doneTime = now;
        }
      Say(news, login, "pending order " + std::to_string(id) + " reached, trade " + std::to_string(tradeId));
      // The pending order goes before the trade it became.
      news.events.insert(news.events.end() - 3, BookEvent{login, kEventPending, id});
      // The index isn't advanced after this, so the order that moves into the gap is looked at
      // next.
      book.pending.erase(book.pending.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Open trades: trailing levels, then stops and limits. Those reached
    // are settled after the walk, in the book's order: a settled trade
    // leaves the book, which must not change under the walk.
    struct Reached {
      std::int32_t id;
      // The rate seen in the walk is the one the trade closes at.
      double rate;
      bool stopped;
    };
    std::vector<Reached> reached;
    for (BookTrade& t : book.trades) {
      const Instrument* instrument = data.FindInstrument(t.instrument);
      if (!instrument) continue;
      const double rate = ClosePrice(*instrument, t.buy);
      double stopLevel = t.stop;
      // For a trailing trade `stop` is a distance and can't be compared with a rate; the level in
      // `peak` takes its place. Example with 20 points and pips 0.0001: a buy at a bid of 1.2050
      // has its level at 1.2030 and is stopped when the bid is back there.
      if (t.trailing) {
        // The terminal follows the level itself: no event for its moves.
        t.peak = Trail(t.buy, rate, t.stop, instrument->record.pips, t.peak);
        stopLevel = t.peak;
      }
      const bool stopped = stopLevel > 0 && (t.buy ? rate <= stopLevel : rate >= stopLevel);
      const bool limited = t.limit > 0 && (t.buy ? rate >= t.limit : rate <= t.limit);
      // If both levels are reached at once, the trade counts as stopped.
      if (stopped || limited) reached.push_back({t.id, rate, stopped});
    }
    // Each trade is looked up again by id, because an earlier Close may have squeezed the slots
    // and moved it. The order id 0 says that no order closed the trade.
    for (const Reached& r : reached)
      if (BookTrade* t = FindTrade(book, r.id))
        Close(login, book, *t, r.rate, 0, r.stopped ? "Stop" : "Limit", data, now, news);
  }
}

}  // namespace dealer
