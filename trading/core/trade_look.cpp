/*
 * Works out from two readings of the open trades what became of one order. LookInOpenTrades hands
 * a close to LookAtClose, which compares the trade as it was with the trade as it is; for an
 * opening order it filters the current rows and parts them into proven and possible ones. Identity
 * is decided by Gpp_SameTrade on whole proofs, since a trade number alone may be given out again.
 * Nothing is kept between calls.
 */
#include "trading/core/trade_look.h"

#include <algorithm>

namespace trading {

namespace {

// The pointer refers into `rows`, so it is valid only while that vector is unchanged.
const TradeProof* FindSame(const std::vector<TradeProof>& rows, const TradeProof& held) {
  const auto it =
      std::find_if(rows.begin(), rows.end(), [&held](const TradeProof& row) { return Gpp_SameTrade(held, row); });
  return it == rows.end() ? nullptr : &*it;
}

// Whether `row` is one of the trades `known` (each as far as it is known).
bool AmongKnown(const std::vector<TradeProof>& known, const TradeProof& row) {
  return std::any_of(known.begin(), known.end(), [&row](const TradeProof& k) { return Gpp_SameTrade(k, row); });
}

const TradeProof* FindNumber(const std::vector<TradeProof>& rows, int trade) {
  const auto it = std::find_if(rows.begin(), rows.end(), [trade](const TradeProof& row) { return row.trade == trade; });
  return it == rows.end() ? nullptr : &*it;
}

TradeLook LookAtClose(const TradeProof& closes, const std::optional<std::vector<TradeProof>>& before,
                      const std::vector<TradeProof>& now) {
  TradeLook look;
  // The trade as it was when the order went: a trade that was not open
  // then tells nothing.
  std::optional<TradeProof> was;
  // When `before` was read, it alone decides: a trade missing from it leaves `was` empty, even if
  // `closes` has an open time.
  if (before) {
    if (const TradeProof* row = FindSame(*before, closes)) was = *row;
  } else if (closes.openTime != 0) {
    was = closes;
  }
  if (!was) return look;
  const TradeProof* is = FindSame(now, *was);
  if (!is) {
    // No row is the same trade here, so a row with its number is another one.
    if (const TradeProof* other = FindNumber(now, was->trade)) look.reused = *other;
    look.kind = TradeLook::kClosed;
    return look;
  }
  // A partial close: 5 lots before and 2 now gives kClosed with the 2-lot row in `own`; equal lots
  // leave kNothing.
  if (is->lots < was->lots) {
    look.kind = TradeLook::kClosed;
    look.own = *is;
  }
  return look;
}

}  // namespace

TradeProof ProofOf(const QueryResponse::TRADES& row) {
  TradeProof proof;
  proof.trade = row.ID;
  proof.instrument = row.INSTRUMENT;
  proof.buy = row.SIDE != 0;
  proof.lots = row.LOTS;
  // 0 stands for an unknown open time, which LookAtClose does not accept as proof without
  // `before`.
  proof.openTime = row.OPENTIME.GetStatus() == OleDateTime::valid ? row.OPENTIME.GetDays() : 0;
  proof.group = row.GID;
  return proof;
}

std::vector<TradeProof> ProofsOf(const std::vector<QueryResponse::TRADES>& rows) {
  std::vector<TradeProof> proofs;
  proofs.reserve(rows.size());
  for (const auto& row : rows) proofs.push_back(ProofOf(row));
  return proofs;
}

TradeLook LookInOpenTrades(const LookedFor& order, const std::optional<std::vector<TradeProof>>& before,
                           const std::vector<TradeProof>& now, const std::vector<TradeProof>& taken) {
  if (order.closes) return LookAtClose(*order.closes, before, now);
  TradeLook look;
  std::vector<TradeProof> own;
  for (const TradeProof& t : now) {
    if (t.instrument != order.instrument || t.buy != order.buy || t.lots != order.lots) continue;
    // Without `before`, only `taken` can rule a row out.
    if ((before && AmongKnown(*before, t)) || AmongKnown(taken, t)) continue;
    if (order.group != 0 && t.group == order.group) own.push_back(t);
    else look.candidates.push_back(t);
  }
  if (own.size() == 1) {
    look.kind = TradeLook::kOwn;
    look.own = own.front();
    look.candidates.clear();
    return look;
  }
  // Two carrying its number: neither is proven its own.
  look.candidates.insert(look.candidates.end(), own.begin(), own.end());
  if (look.candidates.empty()) return look;
  std::sort(look.candidates.begin(), look.candidates.end(),
            [](const TradeProof& a, const TradeProof& b) { return a.trade < b.trade; });
  look.kind = TradeLook::kCandidates;
  return look;
}

}  // namespace trading
