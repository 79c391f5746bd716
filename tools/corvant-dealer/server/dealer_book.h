#pragma once
// The dealer's account book: per login a balance, open trades, pending
// orders, settled trades and an orders journal. Orders, quotes and the
// trading queries change it; every pushed rate moves it (pending orders
// fill once reached or expire, stops and limits close trades, trailing
// stops follow the market); the account queries read it. Each change
// names the system events it makes (1 account, 2 pending orders, 3 trades,
// 4 settled trades, 9 positions) and a log line.
//
// Answers to orders, quotes and confirmations can be scripted ahead
// (DealAnswer): none queued, a market order fills, a pending order is
// accepted, a quote is answered at market, a confirmation fills.
//
// Not thread-safe: the dealer calls it under its own lock.
#include <cstdint>
#include <cstddef>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/wire_records.h"

namespace dealer {

struct DealerData;
struct QueryReply;

// What one login may leave in the book: an offer lapses unconfirmed after a
// minute (the terminal counts down five seconds), and only the newest offers
// and journal lines are kept, so a client that never confirms or keeps
// sending refused orders cannot grow the dealer without bound.
inline constexpr double kOfferLifetimeSeconds = 60;
inline constexpr std::size_t kMaxOffers = 100;
inline constexpr std::size_t kMaxJournalLines = 1000;

// Event kinds the book pushes.
inline constexpr std::int32_t kEventAccount = 1;
inline constexpr std::int32_t kEventPending = 2;
inline constexpr std::int32_t kEventTrades = 3;
inline constexpr std::int32_t kEventSettled = 4;
inline constexpr std::int32_t kEventPositions = 9;

// The answer to the next order, quote or confirmation.
struct DealAnswer {
  enum Kind { Fill, Accept, Requote, Refuse, Header, Silent, Empty };
  Kind kind = Fill;
  std::optional<double> price;  // the price filled, offered or quoted; else the market
  std::int32_t status = 0;      // Refuse: the answer's status; Header: the reply header's
  int count = 1;                // answers this many requests
  int delayMs = 0;
  // Fill of a market order: booked, and answered, this long after the order
  // came (a dealing desk that takes its time); 0 at once.
  int laterMs = 0;
};

struct BookTrade {
  std::int32_t id = 0;
  std::int32_t instrument = 0;
  bool buy = true;
  std::int32_t lots = 0;
  double openRate = 0;
  double openTime = 0;  // OLE date
  double stop = 0;      // 0 none; a distance in points when trailing
  double limit = 0;     // 0 none
  bool trailing = false;
  double peak = 0;      // the trailing stop's level
  std::int32_t group = 0;
  double activation = 0;
  std::int32_t orderId = 0;
  double comm = 0;      // commission charged when it opened: the instrument's comm per lot
};

struct BookPending {
  std::int32_t id = 0;
  std::int32_t instrument = 0;
  bool buy = true;
  std::int32_t lots = 0;
  double price = 0;     // a distance in points for a trailing entry
  double stop = 0;
  double limit = 0;
  double time = 0;
  double expiry = 0;    // 35937.0 (or 0): none
  std::uint8_t trail = 0;  // bit 0 trailing entry, bit 1 trailing stop
  bool active = true;
  std::int32_t group = 0;
  double activation = 0;
  double peak = 0;      // a trailing entry's level
  bool fillsAbove = false;  // fills when the market rises to the price
  bool openOnly = false;
};

struct BookSettled {
  BookTrade trade;
  double closeRate = 0;
  double closeTime = 0;
  double pl = 0;
  std::int32_t closeOrderId = 0;
  std::string reason;
  double comm = 0;      // the settled part's commission
  double interest = 0;  // its interest for the whole days it was held
};

// One line of the orders journal.
struct BookJournalLine {
  std::int32_t id = 0;
  std::int32_t kind = 0;
  std::int32_t status = 0;   // the answer's status code
  std::string statusText;    // "Executed", "Active", "Cancelled", ...
  bool buy = true;
  std::int32_t instrument = 0;
  std::int32_t lots = 0;
  double price = 0;          // what the client asked
  double marketRate = 0;     // what it got
  double stop = 0;
  double limit = 0;
  double time = 0;
  double doneTime = 0;       // executed, refused, cancelled or expired; 0 while open
  double expiry = 0;
  std::int32_t tradeId = 0;
  std::int32_t trail = 0;
  std::int32_t group = 0;
  std::string reason;        // why it was refused; empty otherwise
  // A quote's ask (its bid is `price`); the journal shows the two sides.
  std::optional<double> ask;
};

// An offer waiting for the client's confirmation: a requoted or accepted
// market order (89), or a quote (111).
struct BookOffer {
  double time = 0;  // when it was made (OLE date): it lapses kOfferLifetimeSeconds later
  bool quote = false;
  OrderRecord order{};
  QuoteRequestRecord quoteRequest{};
  bool requoted = false;  // fills at `price`; else at the market of the moment
  double price = 0;
  double bid = 0;
  double ask = 0;
};

// The open lots of one instrument and side, and their lots times open rate:
// enough for the floating P/L and the margin of all those trades at once.
struct BookExposure {
  double lots = 0;
  double lotsByRate = 0;
};

// The open trades of a book, in the order they were opened (the order the
// trades query reports them in). Adding a trade, finding one by its id and
// taking one off cost the same in a book of ten trades as in one of a
// hundred thousand: a trade taken off leaves a hole that iteration skips,
// and the holes are squeezed out, in order, once they outnumber the trades.
// Adding or taking off a trade may move the others: a pointer or iterator
// into the book is good until the next such change.
class OpenTrades {
  struct Slot {
    BookTrade trade;
    bool open = true;
  };

 public:
  template <typename SlotVector, typename Value>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = BookTrade;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;
    Iterator() = default;
    Iterator(SlotVector* slots, std::size_t at) : m_slots(slots), m_at(at) { Skip(); }
    reference operator*() const { return (*m_slots)[m_at].trade; }
    pointer operator->() const { return &(*m_slots)[m_at].trade; }
    Iterator& operator++() {
      ++m_at;
      Skip();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return m_at == other.m_at; }

   private:
    void Skip() {
      while (m_at < m_slots->size() && !(*m_slots)[m_at].open) ++m_at;
    }
    SlotVector* m_slots = nullptr;
    std::size_t m_at = 0;
  };
  using iterator = Iterator<std::vector<Slot>, BookTrade>;
  using const_iterator = Iterator<const std::vector<Slot>, const BookTrade>;

  std::size_t size() const { return m_slotOf.size(); }
  bool empty() const { return m_slotOf.empty(); }
  iterator begin() { return {&m_slots, m_first}; }
  iterator end() { return {&m_slots, m_slots.size()}; }
  const_iterator begin() const { return {&m_slots, m_first}; }
  const_iterator end() const { return {&m_slots, m_slots.size()}; }
  // The first and the last opened; the book must not be empty.
  const BookTrade& front() const { return *begin(); }
  const BookTrade& back() const { return m_slots.back().trade; }

  // The trade of that id, or null.
  BookTrade* Find(std::int32_t id);
  const BookTrade* Find(std::int32_t id) const;
  // False, and the book unchanged, when a trade of that id is open already.
  bool Add(const BookTrade& trade);
  // False when no trade of that id is open.
  bool Remove(std::int32_t id);

 private:
  void Squeeze();

  std::vector<Slot> m_slots;  // in the order opened; the last one is always open
  std::size_t m_first = 0;    // the first open slot (m_slots.size() when none)
  std::unordered_map<std::int32_t, std::size_t> m_slotOf;  // trade id -> its slot
};

struct AccountBook {
  double startBalance = 0;
  double balance = 0;
  double withdrawn = 0;  // the sum of the withdrawals booked (the account's WITHDRAW)
  // Changed only through AddTrade, RemoveTrade and partial closes, which
  // keep `exposure` with them, so that an order's margin check does not
  // walk a book of many thousand trades.
  OpenTrades trades;
  std::map<std::pair<std::int32_t, bool>, BookExposure> exposure;  // (instrument, buy)
  std::vector<BookPending> pending;
  std::vector<BookSettled> settled;
  std::vector<BookJournalLine> journal;
  std::map<std::int32_t, std::int32_t> tradeOfOrder;  // order id -> trade id
  std::map<std::int32_t, BookOffer> offers;
};

// The prices and distances the book takes. A price lies within the
// instrument's range: finite, above 0 and no more points of its pip size
// than a tick carries (the long tick's 32 bits: the dealer can never quote
// beyond them, so nothing there could fill). A distance is a finite number
// of points above 0, within the same bound. A stop, limit or activation
// price of 0 or less is none; any other must be in range (a trailing stop
// a distance).
inline constexpr double kMaxPoints = 4294967295.0;
bool PriceInRange(double pips, double price);
bool DistanceInRange(double points);
bool LevelInRange(double pips, double level, bool distance);

// A new open trade at the end of the book; false (and nothing added) when a
// trade of its id is open already.
bool AddTrade(AccountBook& book, const BookTrade& trade);
// Takes the trade of that id off the book.
void RemoveTrade(AccountBook& book, std::int32_t id);
// The open trade of that id, or null.
inline BookTrade* FindTrade(AccountBook& book, std::int32_t id) { return book.trades.Find(id); }
inline const BookTrade* FindTrade(const AccountBook& book, std::int32_t id) { return book.trades.Find(id); }

// What one change made: the events to push and the lines to log.
struct BookEvent {
  std::string login;
  std::int32_t type = 0;
  std::int32_t ref = 0;
};
struct BookNews {
  std::vector<BookEvent> events;
  std::vector<std::string> lines;
};

// How to answer an order or quote.
struct OrderOutcome {
  bool silent = false;
  bool empty = false;         // a reply without its payload
  std::int32_t header = 0;    // the reply header's status; not 0: no payload read
  int delayMs = 0;
  // Not 0: nothing is booked or answered yet; FillLater books `later` (the
  // order's id in `order`) this long after the order came.
  int laterMs = 0;
  DealAnswer later;
  OrderStatusRecord order{};
  QuoteStatusRecord quote{};
};

class DealerBooks {
 public:
  DealerBooks() = default;
  DealerBooks(std::map<std::string, AccountBook> books, std::deque<DealAnswer> deals);

  void QueueDeal(const DealAnswer& deal);

  OrderOutcome PlaceOrder(const std::string& login, const OrderRecord& order, const DealerData& data, double now,
                          BookNews& news);
  // The fill PlaceOrder put off (its outcome's laterMs), booked now.
  OrderOutcome FillLater(const std::string& login, const OrderRecord& order, std::int32_t orderId, DealAnswer deal,
                         const DealerData& data, double now, BookNews& news);
  OrderOutcome Quote(const std::string& login, const QuoteRequestRecord& request, const DealerData& data,
                     double now, BookNews& news);
  // The book's answer to a numbered query; nullopt for a query the book
  // does not answer.
  std::optional<QueryReply> Answer(std::uint32_t number, const std::vector<std::string>& params,
                                   const std::string& login, const DealerData& data, double now, BookNews& news);
  // A deposit (46) or withdrawal (47) request; the reply row's code.
  QueryReply Payment(std::uint32_t number, const std::vector<std::string>& params, const std::string& login,
                     BookNews& news);
  // After the prices moved (or the clock did): fills, expiries, stops,
  // limits and trailing levels.
  void OnPrices(const DealerData& data, double now, BookNews& news);

  // A book for an account registered while the dealer runs, holding
  // `balance`; a book the login already has is left as it is.
  void Open(const std::string& login, double balance);
  // For tests and the log.
  const AccountBook* Find(const std::string& login) const;

 private:
  AccountBook& Book(const std::string& login);
  // Keeps an offer: lapsed ones go first, then the oldest past kMaxOffers.
  void KeepOffer(const std::string& login, AccountBook& book, std::int32_t id, BookOffer offer, double now,
                 BookNews& news);
  DealAnswer NextDeal();
  // The order answered as `deal` says, under the id it was given.
  OrderOutcome Deal(const std::string& login, const OrderRecord& order, std::int32_t orderId, const DealAnswer& deal,
                    const DealerData& data, double now, BookNews& news);
  std::int32_t NewOrderId();
  std::int32_t NewTradeId();

  // A market order's fill at `price`: the margin check, the trade or the
  // close; the answer's status.
  std::int32_t Fill(const std::string& login, AccountBook& book, const OrderRecord& order, std::int32_t orderId,
                    double price, const DealerData& data, double now, BookNews& news, std::int32_t* tradeId);
  // Settles `lots` of the trade (0 or more than it holds: all of it); the
  // rest stays open under the same trade id. The balance moves by the
  // settled part's profit less its commission and interest.
  void Close(const std::string& login, AccountBook& book, BookTrade& open, double rate, std::int32_t orderId,
             const std::string& reason, const DealerData& data, double now, BookNews& news, std::int32_t lots = 0);
  std::int32_t Confirm(const std::string& login, std::int32_t offerId, std::optional<int> side,
                       const DealAnswer& deal, const DealerData& data, double now, BookNews& news);

  double ChangePending(const std::string& login, const std::vector<std::string>& params, const DealerData& data,
                       BookNews& news);
  double CancelPending(const std::string& login, const std::vector<std::string>& params, double now, BookNews& news);
  double ChangeLevels(const std::string& login, const std::vector<std::string>& params, bool position,
                      const DealerData& data, BookNews& news);

  std::map<std::string, AccountBook> m_books;
  std::deque<DealAnswer> m_deals;
  std::int32_t m_orderCounter = 1000;
  std::int32_t m_tradeCounter = 5000;
};

// The rows of the account queries (119, 122, 125, 133, 73, 79) for a book
// at `now`, as typed field values; the P/L converted as the terminal does.
// Charges travel as positive amounts in the trades and settled trades (the
// views show them negated) and as negative ones in the account state (its
// view shows them as they come), so every view shows a charge below zero.
std::optional<QueryReply> BookRows(std::uint32_t number, const AccountBook& book, const std::string& account,
                                   const DealerData& data, double now);

// Money as the book keeps and answers it: a whole number of cents (half a
// cent away from zero), as a dealing centre books it. Every sum it holds
// (balance, a trade's profit, commission and interest, margin) is one, and
// so is every total it answers, so a view's rows add up to its total to the
// cent and a balance never shows a fraction of a cent.
double Cents(double money);
// The largest sum the book takes, a balance or a payment: far above any
// account, and small enough that a double still holds it to a thousandth of
// a cent, so a fraction of a cent shows (beyond 2^53 cents a double holds
// whole numbers only, and from about 10^13 not even every cent).
inline constexpr double kMostMoney = 1e11;
// Whether `money` is a whole number of cents no further from 0 than
// kMostMoney (what a balance or a withdrawal must be).
bool WholeCents(double money);

// The interest a trade owes at `now`: the instrument's interest per lot for
// each whole day it has been held, in cents.
double TradeInterest(const DealerData& data, const BookTrade& trade, double now);

// P/L of `lots` from `open` to `close`, in the account's money: units times
// the move, through the instrument's conversion instrument when it has one;
// in cents.
double TradeProfit(const DealerData& data, std::int32_t instrument, bool buy, std::int32_t lots, double open,
                   double close);

}  // namespace dealer
