#pragma once
// The parameters of the box-chart types, five whole numbers kept together
// because the chart's type page and the saved graph carry them as one
// record; each kind of box series reads its own field(s).
#include <cstdint>

struct Gpp_ChartTypeSettings {
  std::int32_t boxSize = 6;        // Point and Figure box height in pips
  std::int32_t reversal = 3;       // Point and Figure reversal in boxes
  std::int32_t brickSize = 40;     // Renko brick height in pips
  std::int32_t kagiReversal = 100; // Kagi reversal in pips
  std::int32_t lineCount = 3;      // lines a line-break reversal must beat
};
