#pragma once
// A trading strategy's settings as its property sheet edits them.
#include "foundation/colorref.h"

// The strategy's settings: mode 0 test only, 1 semi-automatic, 2 automatic;
// pyramiding 0 never adds to a position, 1 only from another signal, 2
// always; spreads in pips; the two marker flags.
struct StrategyProps {
  int mode = 0;
  int pyramiding = 0;
  int buySpread = 0;
  int sellSpread = 0;
  int showPriceFlag = 1;
  int showOrderName = 1;
  bool operator==(const StrategyProps&) const = default;
};

// Marker colours: long entry, short entry, long exit, short exit.
struct StrategyColors {
  COLORREF buy = 0xFF0000;
  COLORREF sell = 0xFF00FF;
  COLORREF longExit = 0xFF00FF;
  COLORREF shortExit = 0xFF0000;
  bool operator==(const StrategyColors&) const = default;
};
