// The account queries answered from a book: typed records written as the
// terminal reads them.
#include <algorithm>
#include <map>

#include "data/record_writer.h"
#include "tools/corvant-dealer/server/dealer_book.h"
#include "tools/corvant-dealer/server/dealer_data.h"

namespace dealer {

namespace {

using namespace QueryResponse;

double CloseRate(const DealerData& data, std::int32_t instrument, bool buy) {
  const Instrument* i = data.FindInstrument(instrument);
  return i ? (buy ? i->MarketBid() : i->MarketAsk()) : 0;
}

double Profit(const DealerData& data, const BookTrade& t) {
  return TradeProfit(data, t.instrument, t.buy, t.lots, t.openRate, CloseRate(data, t.instrument, t.buy));
}

template <class T>
QueryReply Reply(std::uint32_t number, const Npp_Table<T>& table) {
  QueryReply reply;
  reply.number = number;
  CCommand<ctResponse, cmdTransparent> result;
  if (WriteQueryResult(table, result)) {
    reply.count = result.GetRecordCount();
    reply.bytes.assign(reinterpret_cast<const char*>(result.GetBytes()), result.GetByteLength());
  }
  return reply;
}

QueryReply Trades(const AccountBook& book, const std::string& account, const DealerData& data, double now) {
  Npp_Table<TRADES> table;
  for (const BookTrade& t : book.trades) {
    TRADES r;
    r.ID = t.id;
    r.CLOSERATE = CloseRate(data, t.instrument, t.buy);
    r.STATUS = 1;
    r.OPENTIME = OleDateTime(t.openTime);
    r.SIDE = t.buy ? 1 : 0;
    r.ACCOUNT = account;
    r.PL = Profit(data, t);
    r.INSTRUMENT = t.instrument;
    r.OPENRATE = t.openRate;
    r.LOTS = t.lots;
    r.LIMIT = t.limit;
    r.STOP = t.stop;
    r.TRAIL = t.trailing ? 2 : 0;
    r.EXPIRE = OleDateTime(35937.0);
    r.GID = t.group;
    r.PEAK = t.peak;
    r.ACTRATE = t.activation;
    r.COMM = t.comm;
    r.INTEREST = TradeInterest(data, t, now);
    table.pushBack(r);
  }
  return Reply(122, table);
}

QueryReply Pending(const AccountBook& book, const std::string& account) {
  Npp_Table<GTC> table;
  for (const BookPending& p : book.pending) {
    GTC r;
    r.ID = p.id;
    r.ACCOUNT = account;
    r.SIDE = p.buy ? 1 : 0;
    r.LOTS = p.lots;
    r.INSTRUMENT = p.instrument;
    r.PRICE = p.price;
    r.STOP = p.stop;
    r.LIMIT = p.limit;
    r.TIME = OleDateTime(p.time);
    r.STATUS = p.active ? "Active" : "Dormant";
    r.EXPIRE = OleDateTime(p.expiry != 0 ? p.expiry : 35937.0);
    r.TRAIL = p.trail;
    r.GID = p.group;
    r.PEAK = p.peak;
    r.ACTRATE = p.activation;
    table.pushBack(r);
  }
  return Reply(119, table);
}

QueryReply Positions(const AccountBook& book, const DealerData& data) {
  // One row per instrument and side: the open ones in the order they were
  // first opened, then those whose trades are all settled, which keep their
  // row for the result they made (the account's realised P/L counts it).
  struct Side {
    POSITION_REVIEW r;
    std::int32_t lots = 0;
    double weighted = 0;
    // The most the open trades can lose and make: each at its own stop and
    // limit; a bound only when every trade has that level.
    double loss = 0, profit = 0;
    bool allStops = true, allLimits = true;
  };
  using Key = std::pair<std::int32_t, bool>;
  std::vector<Key> order;
  std::map<Key, Side> sides;
  const auto touch = [&](std::int32_t instrumentId, bool buy) -> Side& {
    auto [it, fresh] = sides.try_emplace(Key{instrumentId, buy});
    if (fresh) {
      order.push_back(it->first);
      const Instrument* instrument = data.FindInstrument(instrumentId);
      POSITION_REVIEW& r = it->second.r;
      r.INSTNAME = instrument ? instrument->record.name : std::string();
      r.BUYSELL = buy ? "BUY" : "SELL";
      r.INSTRUMENT = instrumentId;
      r.CURRENTRATE = CloseRate(data, instrumentId, buy);
      r.STATUS = 1;
    }
    return it->second;
  };
  for (const BookTrade& t : book.trades) {
    Side& side = touch(t.instrument, t.buy);
    POSITION_REVIEW& r = side.r;
    side.lots += t.lots;
    side.weighted += t.lots * t.openRate;
    r.UNREALIZEDPL += Profit(data, t);
    const double stopLevel = t.trailing ? t.peak : t.stop;
    if (stopLevel > 0)
      side.loss += TradeProfit(data, t.instrument, t.buy, t.lots, t.openRate, stopLevel);
    else
      side.allStops = false;
    if (t.limit > 0)
      side.profit += TradeProfit(data, t.instrument, t.buy, t.lots, t.openRate, t.limit);
    else
      side.allLimits = false;
    if (t.stop > 0 || t.limit > 0) {
      r.SLRATE = t.stop;
      r.TPRATE = t.limit;
      r.TRAIL = t.trailing ? 2 : 0;
      r.PEAK = t.peak;
    }
    r.GID = t.group;
  }
  for (const BookSettled& s : book.settled) touch(s.trade.instrument, s.trade.buy).r.REALIZEDPL += s.pl;
  Npp_Table<POSITION_REVIEW> table;
  for (const Key& key : order) {
    Side& side = sides[key];
    POSITION_REVIEW& r = side.r;
    const Instrument* instrument = data.FindInstrument(key.first);
    r.TOTALVOLUME = side.lots * (instrument ? instrument->record.imm : 0);
    if (side.lots > 0) r.AVERAGERATE = side.weighted / side.lots;
    // A level that some trade of the position lacks bounds nothing.
    if (side.lots > 0 && side.allStops) {
      // A trailing stop's figure is the terminal's own, which it recomputes
      // from every tick: the position from its stop level to the market.
      r.LIMITEDLOSS = r.TRAIL != 0 ? TradeProfit(data, key.first, key.second, side.lots, r.PEAK, r.CURRENTRATE)
                                   : side.loss;
    } else {
      r.SLRATE = 0;
      r.PEAK = 0;
      r.TRAIL = 0;
    }
    if (side.lots > 0 && side.allLimits)
      r.LIMITEDPROFIT = side.profit;
    else
      r.TPRATE = 0;
    // The sums of cents, as cents: a sum of doubles drifts a hair off them.
    r.REALIZEDPL = Cents(r.REALIZEDPL);
    r.UNREALIZEDPL = Cents(r.UNREALIZEDPL);
    r.LIMITEDLOSS = Cents(r.LIMITEDLOSS);
    r.LIMITEDPROFIT = Cents(r.LIMITEDPROFIT);
    r.TOTALPL = Cents(r.REALIZEDPL + r.UNREALIZEDPL);
    table.pushBack(r);
  }
  return Reply(125, table);
}

QueryReply State(const AccountBook& book, const std::string& account, const DealerData& data, double now) {
  ACCOUNT_STATE r;
  r.ACCOUNT = account;
  r.BEGBALANCE = book.startBalance;
  r.WITHDRAW = book.withdrawn;
  r.CURRBALANCE = book.balance;
  // PL is what the settled trades made (already in the balance), REVALUE
  // what the open ones would make at the market.
  // Charges of the settled trades (already out of the balance) and of the
  // open ones, below zero.
  for (const BookSettled& s : book.settled) {
    r.PL += s.pl;
    r.COMM -= s.comm;
    r.INTEREST -= s.interest;
  }
  for (const BookTrade& t : book.trades) {
    r.COMM -= t.comm;
    r.INTEREST -= TradeInterest(data, t, now);
    r.REVALUE += Profit(data, t);
    if (const Instrument* i = data.FindInstrument(t.instrument)) r.USEDMARGIN += Cents(t.lots * i->record.margin);
  }
  // Each row's cents add up to these totals; a sum of doubles drifts a hair
  // off them.
  for (double* sum : {&r.PL, &r.COMM, &r.INTEREST, &r.REVALUE, &r.USEDMARGIN}) *sum = Cents(*sum);
  r.EQUITY = Cents(r.CURRBALANCE + r.REVALUE);
  r.USABLEMARGIN = Cents(r.EQUITY - r.USEDMARGIN);
  r.SELFFUNDS = r.EQUITY;
  Npp_Table<ACCOUNT_STATE> table;
  table.pushBack(r);
  return Reply(133, table);
}

QueryReply Settled(const AccountBook& book, const std::string& account) {
  Npp_Table<SETTLED> table;
  for (const BookSettled& s : book.settled) {
    SETTLED r;
    r.ID = s.trade.id;
    r.ACCOUNT = account;
    r.BUYSELL = s.trade.buy ? "BUY" : "SELL";
    r.LOTS = s.trade.lots;
    r.INSTRUMENT = s.trade.instrument;
    r.OPENRATE = s.trade.openRate;
    r.CLOSERATE = s.closeRate;
    r.OPENTIME = OleDateTime(s.trade.openTime);
    r.CLOSETIME = OleDateTime(s.closeTime);
    r.OPENORDERID = s.trade.orderId;
    r.CLOSEORDERID = s.closeOrderId;
    r.PL = s.pl;
    r.COMM = s.comm;
    r.INTEREST = s.interest;
    r.REASON = s.reason;
    table.pushBack(r);
  }
  return Reply(73, table);
}

QueryReply Journal(const AccountBook& book, const std::string& account) {
  Npp_Table<HISTORY> table;
  for (const BookJournalLine& l : book.journal) {
    HISTORY r;
    r.TRAIL = l.trail;
    r.GID = l.group;
    r.EXPIRE = OleDateTime(l.expiry != 0 ? l.expiry : 35937.0);
    r.NTYPE = l.kind;
    r.NSTATUS = l.status;
    r.CLIENTRATE = l.ask.value_or(l.price);
    r.ID = l.id;
    r.BUYSELL = l.buy ? "BUY" : "SELL";
    r.PRICE = l.price;
    r.LOTS = l.lots;
    r.INSTRUMENT = l.instrument;
    r.STOP = l.stop;
    r.LIMIT = l.limit;
    r.TIME = OleDateTime(l.time);
    if (l.doneTime != 0) r.CANCELTIME = OleDateTime(l.doneTime);
    r.TYPE = l.kind == 20 || l.kind == 21 ? "Pending" : l.kind == 1 ? "Close" : l.ask ? "Quote" : "Market";
    r.MARKETRATE = l.marketRate;
    r.ACCOUNT = account;
    r.TRADEID = l.tradeId;
    r.STATUS = l.statusText;
    r.REASON = l.reason;
    table.pushBack(r);
  }
  return Reply(79, table);
}

}  // namespace

std::optional<QueryReply> BookRows(std::uint32_t number, const AccountBook& book, const std::string& account,
                                   const DealerData& data, double now) {
  switch (number) {
    case 119:
      return Pending(book, account);
    case 122:
      return Trades(book, account, data, now);
    case 125:
      return Positions(book, data);
    case 133:
      return State(book, account, data, now);
    case 73:
      return Settled(book, account);
    case 79:
      return Journal(book, account);
    default:
      return std::nullopt;
  }
}

}  // namespace dealer
