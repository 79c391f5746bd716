#pragma once
// What the drawing objects share on top of the object model: the keyboard
// nudge steps, the time texts of tooltips and lists, the pen guard and the
// saved device state, the date-to-bar conversion and the trade arrow.
#include <cstdint>
#include <string>

#include "chart/graph_element.h"
#include "foundation/ole_date_time.h"
#include "platform/gdi/gdi_types.h"

class Gpp_BarSeries;
class Gpp_DrawingContext;
class Gpp_TimeAxis;
class PriceRuler;
namespace platform::gdi {
class Dc;
}

// The power of ten at or just below x (1, 10, 0.1...); 0 for x <= 0.
double Gpp_PowerOfTen(double x);
// A tenth of the power of ten of the pane's visible value height: what
// Up and Down move a line by (0 without a pane).
double Gpp_NudgeStep(const PriceRuler* pane);
// The seconds Left and Right move a time by: the series' period in seconds
// / 60, at least 1.
std::int32_t Gpp_TimeNudge(const Gpp_BarSeries* series);
// A time in tooltips: "%H:%M:%S" below hourly bars, else "%H:%M %d" and the
// short month name ("14:30 05Янв"). Local time.
std::string Gpp_TooltipTimeText(const Gpp_BarSeries* series, std::int32_t time);
// A time in the objects list: "%Y-%m-%d %H:%M:%S", local.
std::string Gpp_ListTimeText(std::int32_t time);
// "%.*f" of a value with the given decimals.
std::string Gpp_FormatValue(double value, int decimals);

// The fractional bar index of a local date-time on the time axis; its
// seconds go to `seconds` when given.
double Gpp_DateToBarIndex(const Gpp_TimeAxis& axis, const OleDateTime& date, std::int32_t* seconds = nullptr);

// Selects a pen of the given look (copy mode) for its lifetime and puts the
// previous one back.
class Gpp_PenGuard {
 public:
  Gpp_PenGuard(Gpp_DrawingContext& dc, const Gpp_Pen& pen);
  ~Gpp_PenGuard();
  Gpp_PenGuard(const Gpp_PenGuard&) = delete;
  Gpp_PenGuard& operator=(const Gpp_PenGuard&) = delete;

 private:
  Gpp_DrawingContext& m_dc;
  platform::gdi::HPEN m_previous;
};

// Saves the context's device state for its lifetime.
class Gpp_SavedDC {
 public:
  explicit Gpp_SavedDC(Gpp_DrawingContext& dc);
  ~Gpp_SavedDC();
  Gpp_SavedDC(const Gpp_SavedDC&) = delete;
  Gpp_SavedDC& operator=(const Gpp_SavedDC&) = delete;

 private:
  platform::gdi::Dc& m_dc;
  int m_level;
};

// The trade arrow of trade lines and strategy markers, tip at (x, y),
// pointing up (body below the tip) unless down; a head of
// max((height - 5) / 2, 1) rows and, with a base, base rows at the far end.
// The box it covers goes to outRect (left, top, width, height) when given;
// drawn with the selected pen only when `draw`.
void Gpp_DrawArrow(platform::gdi::Dc& dc, double x, double y, int height, bool down, bool withBase, Gpp_Rect* outRect,
                   bool draw);
