#pragma once
// The cumulative rates table as the data manager's latest-rate lookups need
// it: the rates task offers it and guards it with its own lock, because the
// lookups come from other threads while the task merges new ticks.
#include "data/query_response.h"

class LatestRates {
 public:
  virtual ~LatestRates() = default;
  // A copy of the instrument's record; false when it never had a tick.
  virtual bool latestTick(int instrumentId, QueryResponse::TICK& tick) const = 0;
  // Overwrites the bid and ask of the instrument's record (its time stays);
  // false when it has none.
  virtual bool setLatestPrices(int instrumentId, double bid, double ask) = 0;
};
