/*
 * Small helpers for chart objects: nudge steps, time and number texts, guards that restore the
 * drawing state, and an arrow painter. The guards change the context in their constructors and
 * undo it in their destructors, so nested ones must end in reverse order.
 */
#include "chart/object_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "chart/bars/bar_series.h"
#include "chart/bars/bar_time.h"
#include "chart/drawing_context.h"
#include "chart/price_ruler.h"
#include "foundation/localized_text.h"
#include "platform/gdi/dc.h"

namespace g = platform::gdi;

double Gpp_PowerOfTen(double x) {
  // The loop below would underflow to 0 for these, after a thousand steps.
  if (!(x > 0)) return 0;
  // NaN has already returned 0 above, so only infinity leaves here.
  if (!std::isfinite(x)) return x;
  double p = 1;
  if (x < 1) {
    while (x < p) p *= 0.1;
  } else {
    while (10 * p < x) p *= 10;
  }
  // 250 gives 100 and 0.05 gives about 0.01. The upper loop compares strictly, so 100 gives 10.
  return p;
}

// A tenth of the scope's power of ten: a span of 250 gives 100, hence a step of 10. An empty span
// gives 0.
double Gpp_NudgeStep(const PriceRuler* pane) {
  if (!pane) return 0;
  const Gpp_Interval& scope = pane->scope();
  return Gpp_PowerOfTen(std::fabs(scope.upper() - scope.lower())) / 10;
}

std::int32_t Gpp_TimeNudge(const Gpp_BarSeries* series) {
  // Whole minutes per bar: 3600 seconds give 60, while 30 seconds divide to 0 and are raised to 1.
  const std::int32_t step = series ? series->periodSeconds() / 60 : 0;
  return std::max<std::int32_t>(step, 1);
}

namespace {

std::tm LocalTm(std::int32_t time) {
  const std::time_t t = time;
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

std::string Gpp_TooltipTimeText(const Gpp_BarSeries* series, std::int32_t time) {
  const std::tm tm = LocalTm(time);
  char buf[64];
  if (series && series->periodSeconds() < 3600) {
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
  }
  std::strftime(buf, sizeof buf, "%H:%M %d", &tm);
  // tm_mon runs from 0 to 11, so the month texts must sit at ids 267 to 278 in calendar order.
  return buf + RuResString(267 + static_cast<unsigned>(tm.tm_mon)).GetText();
}

std::string Gpp_ListTimeText(std::int32_t time) {
  const std::tm tm = LocalTm(time);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string Gpp_FormatValue(double value, int decimals) {
  // The largest double has 309 digits before the point; with sign, point and 20 decimals it still
  // fits.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 20), value);
  return buf;
}

double Gpp_DateToBarIndex(const Gpp_TimeAxis& axis, const OleDateTime& date, std::int32_t* seconds) {
  const std::int32_t t = Gpp_DateToTime(date);
  if (seconds) *seconds = t;
  return axis.indexOfTime(t);
}

Gpp_PenGuard::Gpp_PenGuard(Gpp_DrawingContext& dc, const Gpp_Pen& pen)
    : m_dc(dc), m_previous(dc.selectPen(g::CreatePen(pen.style, pen.width, pen.color), g::R2_COPYPEN)) {}

Gpp_PenGuard::~Gpp_PenGuard() { m_dc.selectPen(m_previous, g::R2_COPYPEN); }

// m_level is read from m_dc, so the class must declare m_dc first.
Gpp_SavedDC::Gpp_SavedDC(Gpp_DrawingContext& dc) : m_dc(dc.hdc()), m_level(m_dc.SaveDC()) {}

Gpp_SavedDC::~Gpp_SavedDC() { m_dc.RestoreDC(m_level); }

// The tip is at (x, y) and the body extends down the screen, or up when down is set. With draw
// false only outRect is filled.
void Gpp_DrawArrow(g::Dc& dc, double x, double y, int height, bool down, bool withBase, Gpp_Rect* outRect, bool draw) {
  const int X = static_cast<int>(std::floor(x + 0.5));
  const int Y = static_cast<int>(std::floor(y + 0.5));
  const int r = down ? -1 : 1;
  const int count = std::max((height - 5) / 2, 1);
  if (draw) {
    auto line = [&](int x1, int y1, int x2, int y2) {
      dc.MoveTo(x1, y1);
      dc.LineTo(x2, y2);
    };
    line(X - 1, Y + r, X - 1, Y + height * r);
    line(X, Y, X, Y + height * r);
    line(X + 1, Y + r, X + 1, Y + height * r);
    // LineTo leaves out its end point, so row i spans X - i - 2 to X + i + 2. Height 15 gives 5
    // rows, 5 to 13 pixels wide.
    for (int i = 0; i < count; ++i) line(X - i - 2, Y + r * (i + 2), X + i + 3, Y + r * (i + 2));
    if (withBase) {
      const int rows = std::max((height - 4) / 3, 1);
      for (int i = 0; i < rows; ++i) line(X - count - 1, Y + r * (height - i - 1), X + count + 2, Y + r * (height - i - 1));
    }
  }
  // The width equals the widest head row: 5 rows give 2 * 5 + 3 = 13.
  if (outRect) *outRect = {X - count - 1, down ? Y - height : Y, 2 * count + 3, height};
}
