#pragma once
// Gpp_DerivedSeries: a series computed from another bar series rather than
// received. It keeps its elements in the live series' list and lock, so
// drawers read it exactly as they read a live chart; it has no period of its
// own (element times are those of the source bars that started them) and
// never drops bars at the front.
#include "chart/bars/live_bar_series.h"

class Gpp_DerivedSeries : public Gpp_LiveBarSeries {
 public:
  // Recomputes every element from the source's first bar.
  virtual void rebuild(const Gpp_BarSeries& source) = 0;
  // Feeds only the source's newest bars to what was built before.
  virtual void update(const Gpp_BarSeries& source) = 0;

  std::int32_t periodSeconds() const override { return 0; }
  int shiftMark() const override { return 0; }
};
