/*
 * Turns the records of a position book into arrows, texts and price ticks on a drawing context.
 * paint() walks the visible bars and the event list side by side; for a bar with records, setBar()
 * finds the starting points, and drawEntry() or drawExit() draws each record and ends in finish().
 * These methods share m_x, m_yAbove and m_yBelow: a draw method takes one of the two y values by
 * reference and pushes it away from the bar, so the next record on that side starts where the last
 * one ended. setBar() must therefore run before the records of a bar are drawn.
 */
#include "strategy/trade_markers.h"

#include <algorithm>
#include <cmath>

#include "chart/bars/bar_series.h"
#include "chart/object_helpers.h"
#include "platform/text/text.h"
#include "strategy/position_book.h"
#include "strategy/trade_records.h"

namespace g = platform::gdi;

TradeMarkerPainter::TradeMarkerPainter(Gpp_DrawingContext& dc, const StrategyColors& colors,
                                       const StrategyProps& props, std::function<bool(int)> executed)
    : m_dc(dc), m_colors(colors), m_props(props), m_executed(std::move(executed)) {
  m_buyPen = g::CreatePen(g::PS_SOLID, 1, colors.buy);
  m_longExitPen = g::CreatePen(g::PS_SOLID, 1, colors.longExit);
  m_sellPen = g::CreatePen(g::PS_SOLID, 1, colors.sell);
  m_shortExitPen = g::CreatePen(g::PS_SOLID, 1, colors.shortExit);
  m_size = m_textHeight = dc.rulerFont();
  m_font = Gpp_CreateFont(m_size, "Verdana", 400, false, false);
}

TradeMarkerPainter::~TradeMarkerPainter() = default;

// Open and close are compared with the series' upper and lower values too, so the stacks start
// outside the bar even where one of them lies beyond that range.
void TradeMarkerPainter::setBar(const Gpp_BarSeries& series, int bar) {
  const double open = series.open(bar), close = series.close(bar);
  const double high = series.upperValue(bar), low = series.lowerValue(bar);
  const double highest = open > high ? open : std::max(high, close);
  const double lowest = open < low ? open : std::min(low, close);
  m_x = m_dc.barToX(bar);
  m_yAbove = m_dc.valueToY(highest);
  m_yBelow = m_dc.valueToY(lowest);
  m_dc.setTransparent();
}

void TradeMarkerPainter::paint(const PositionBook& book, const Gpp_BarSeries& series, int shift, bool selected) {
  const auto& events = book.Events();
  if (events.empty()) return;
  const Gpp_Interval visible = m_dc.visibleRange();
  // Floor and ceil take in bars that are only partly in view, and the clamps keep t a valid index:
  // a range of 20.3 to 40.2 gives bars 20 to 41, or fewer if the series ends earlier.
  const int first = std::max(0, static_cast<int>(std::floor(visible.lower())));
  const int last = std::min(series.lastIndex(), static_cast<int>(std::ceil(visible.upper())));
  // One index runs through the list and never goes back, so the events must be in ascending bar
  // order; a record out of order would stall it and hide those after it. With shift 100 and first
  // 20, records before run bar 120 are passed over.
  std::size_t i = 0;
  while (i < events.size() && events[i]->Bar() < shift + first) ++i;
  for (int t = first; t <= last && i < events.size(); ++t) {
    if (events[i]->Bar() != shift + t) continue;
    setBar(series, t);
    // Records of one bar stack: each kind keeps moving its own side's y.
    double below = m_yBelow, above = m_yAbove;
    while (i < events.size() && events[i]->Bar() == shift + t) {
      const StrategyTradeEvent& record = *events[i];
      // True for a long entry (both flags true) and a short exit (both false), the two kinds that
      // are stacked below the bar.
      const bool buying = record.IsEntry() == record.IsLong();
      m_yBelow = below, m_yAbove = above;
      if (record.IsEntry()) drawEntry(record, selected);
      else drawExit(record, selected);
      (buying ? below : above) = buying ? m_yBelow : m_yAbove;
      ++i;
    }
  }
}

void TradeMarkerPainter::drawEntry(const StrategyTradeEvent& record, bool selected) {
  const bool isLong = record.IsLong();
  const int direction = isLong ? 1 : -1;
  const g::COLORREF colour = isLong ? m_colors.buy : m_colors.sell;
  double& y = isLong ? m_yBelow : m_yAbove;
  m_dc.selectPen(isLong ? m_buyPen : m_sellPen);
  m_dc.hdc().SelectObject(m_font);
  m_dc.setTextMode(colour, g::TRANSPARENT, g::TA_CENTER | (direction < 0 ? g::TA_BOTTOM : 0u));
  // With a size of 12 and y at 200, the arrow goes to 206, the name to 218 and the net position to
  // 230, which leaves 242 for the next record. Dividing by 2.0 keeps the half pixel of an odd
  // size.
  y += direction * m_size / 2.0;
  Gpp_Rect hit;
  m_dc.drawArrow(m_x, y, m_size, !isLong, true, &hit, true);
  hit = {hit.left - 1, hit.top - 1, hit.width + 2, hit.height + 2};
  record.SetMarkerRect(hit);
  y += direction * m_size;
  if (m_props.showOrderName) {
    m_dc.textOut(m_x, y, record.Name());
    y += direction * m_textHeight;
  }
  finish(record, y, direction, hit, selected, true);
}

void TradeMarkerPainter::drawExit(const StrategyTradeEvent& record, bool selected) {
  const auto* exit = record.AsExit();
  const bool closesLong = record.IsLong();
  // A long exit sells: above the bar, upwards.
  const int direction = closesLong ? -1 : 1;
  const g::COLORREF colour = closesLong ? m_colors.longExit : m_colors.shortExit;
  double& y = closesLong ? m_yAbove : m_yBelow;
  m_dc.selectPen(closesLong ? m_longExitPen : m_shortExitPen);
  m_dc.hdc().SelectObject(m_font);
  m_dc.setTextMode(colour, g::TRANSPARENT, g::TA_CENTER | (direction < 0 ? g::TA_BOTTOM : 0u));
  Gpp_Rect hit;
  bool firstArrow = true;
  // One arrow, and one name if names are shown, for each entry the exit closed. An exit that
  // closed nothing gets no arrow and stores an empty rectangle, which finish() does not frame, but
  // its net position is still written.
  const std::size_t arrows = exit ? exit->ClosedPairs().size() : 0;
  for (std::size_t k = 0; k < arrows; ++k) {
    y += direction * m_size / 2.0;
    Gpp_Rect rect;
    m_dc.drawArrow(m_x, y, m_size, closesLong, false, &rect, true);
    if (firstArrow) hit = {rect.left - 1, rect.top - 1, rect.width + 2, rect.height + 2};
    firstArrow = false;
    y += direction * m_size;
    if (m_props.showOrderName) {
      m_dc.textOut(m_x, y, record.Name());
      y += direction * m_textHeight;
    }
  }
  record.SetMarkerRect(hit);
  finish(record, y, direction, hit, selected, false);
}

void TradeMarkerPainter::finish(const StrategyTradeEvent& record, double& y, int direction, const Gpp_Rect& hit,
                                bool selected, bool entryStyle) {
  // The order of the tests matters: a record without a live order is not made to draw a serial id,
  // and an empty m_executed is not called.
  if (record.LiveOrder() && m_executed && m_executed(record.SerialId())) star(m_x + m_size, y, m_size / 3);
  m_dc.textOut(m_x, y, platform::text::FormatC("%d", record.NetAfter()));
  y += direction * m_textHeight;
  if (selected && hit.width > 0) {
    m_dc.hdc().SetROP2(g::R2_NOTXORPEN);
    m_dc.rectangle(hit.left, hit.top, hit.right(), hit.bottom(), true);
    // The copy mode must come back before the price tick and later records are drawn, or they
    // would be combined with the pixels beneath them.
    m_dc.hdc().SetROP2(g::R2_COPYPEN);
  }
  if (m_props.showPriceFlag) {
    const bool isLong = record.IsLong();
    const g::COLORREF colour = entryStyle ? (isLong ? m_colors.buy : m_colors.sell)
                                          : (isLong ? m_colors.longExit : m_colors.shortExit);
    priceTick(m_x, m_dc.valueToY(record.Price()), m_size / 4, entryStyle, colour);
  }
}

void TradeMarkerPainter::priceTick(double x, double y, int n, bool entryStyle, g::COLORREF colour) {
  // Adding a half and taking the floor rounds to the nearest pixel for negative coordinates as
  // well, where a plain cast would cut towards zero.
  const int ex = static_cast<int>(std::floor(x + 0.5)), ey = static_cast<int>(std::floor(y + 0.5));
  const g::HBRUSH brush = g::CreateSolidBrush(colour);
  const g::RECT box = entryStyle ? g::RECT{ex - n + 1, ey - n + 1, ex + 2, ey + n + 1}
                                 : g::RECT{ex, ey - n + 1, ex + n + 1, ey + n + 1};
  m_dc.hdc().FillRect(box, brush);
  // Column i is 2i + 1 pixels high, as LineTo leaves out its end point: with n = 3 the columns are
  // 1, 3 and 5 high. They widen to the left of x for an entry and to the right for an exit.
  for (int i = 0; i < n; ++i) {
    const int lx = entryStyle ? ex - i : ex + i;
    m_dc.hdc().MoveTo(lx, ey - i);
    m_dc.hdc().LineTo(lx, ey + i + 1);
  }
}

void TradeMarkerPainter::star(double cx, double cy, int r) {
  auto line = [this](double x1, double y1, double x2, double y2) {
    m_dc.hdc().MoveTo(static_cast<int>(x1), static_cast<int>(y1));
    m_dc.hdc().LineTo(static_cast<int>(x2), static_cast<int>(y2));
  };
  // The ends lie one pixel further on because LineTo does not draw its last point. With r = 4 the
  // upright and level strokes reach 4 pixels each way from the centre, and the diagonals 3.
  line(cx, cy - r, cx, cy + r + 1);
  line(cx - r, cy, cx + r + 1, cy);
  line(cx - (r - 1), cy - (r - 1), cx + r, cy + r);
  line(cx - (r - 1), cy + (r - 1), cx + r, cy - r);
}
