#pragma once
// The one look in the open trades that the order window and the automatic
// strategy orders share: what the table shows of an order whose answer is
// awaited, or was lost. Each trade it names comes with its proof (number,
// instrument, side, lots, open time), which tells it from a trade that a
// server restarted with a fresh book gave the same number.
//
// - A close is told by its trade: gone from the table, or smaller, while it
//   was open when the order went. A trade now under its number that is not
//   that trade tells nothing of the close (`reused` names it).
// - An opening order proves a trade its own only by the group number it
//   went with, carried by a trade on its first appearance: a trade of the
//   same instrument, side and lots that was not open when the order went,
//   is not proven another's (`taken`) and carries that number. Those alike
//   but for the number are candidates only, since a trade made at the same
//   time by hand elsewhere, or in another session of the account, looks the
//   same; two carrying it are candidates both.
#include <cstdint>
#include <optional>
#include <vector>

#include "data/records_trading.h"
#include "data/strategy_order_registry.h"

namespace trading {

using TradeProof = Gpp_TradeProof;

TradeProof ProofOf(const QueryResponse::TRADES& row);
std::vector<TradeProof> ProofsOf(const std::vector<QueryResponse::TRADES>& rows);

// The order looked for.
struct LookedFor {
  int instrument = 0;
  bool buy = false;
  int lots = 0;
  // An opening order: the group number it went with (0: none, so only
  // candidates).
  std::int32_t group = 0;
  // A close: the trade it closes, as far as it is known (its number alone
  // for the order window, which names nothing else of it).
  std::optional<TradeProof> closes;
};

struct TradeLook {
  enum Kind {
    kNothing,     // nothing that could be the order's work (yet)
    kOwn,         // an opening order's trade, by its group number
    kClosed,      // a close's trade is gone, or holds fewer lots
    kCandidates,  // new trades that could be its own, or another's alike
  };
  Kind kind = kNothing;
  std::optional<TradeProof> own;        // kOwn; kClosed: the trade as it is now, when smaller
  std::vector<TradeProof> candidates;   // kCandidates: each, by ascending number
  std::optional<TradeProof> reused;     // a close: the other trade now under its trade's number
};

// The order's work among the open trades `now`, against `before` (the open
// trades when the order went; none when they could not be read). A close
// whose trade's proof holds its open time needs no `before`: that proof is
// the trade as it was.
TradeLook LookInOpenTrades(const LookedFor& order, const std::optional<std::vector<TradeProof>>& before,
                           const std::vector<TradeProof>& now, const std::vector<TradeProof>& taken);

}  // namespace trading
