#pragma once
// The trade markers of a strategy on its chart: every entry and exit of its
// position book drawn at its bar as an arrow with the order name, the net
// position after it, an optional price tick and a star for orders the
// server executed. Records of one bar stack away from it: buying records
// (long entries, short exits) below the bar downwards, selling ones above it
// upwards. Each record keeps the rectangle of its (first) arrow for the hit
// test.
#include <functional>

#include "chart/drawing_context.h"
#include "chart/graph_element.h"
#include "strategy/strategy_settings.h"

class PositionBook;
class Gpp_BarSeries;
class StrategyTradeEvent;

class TradeMarkerPainter {
 public:
  // `executed` tells whether a record's order was accepted (by its serial
  // id); the program's answers from the order registry.
  TradeMarkerPainter(Gpp_DrawingContext& dc, const StrategyColors& colors, const StrategyProps& props,
                     std::function<bool(int serialId)> executed);
  ~TradeMarkerPainter();
  TradeMarkerPainter(const TradeMarkerPainter&) = delete;
  TradeMarkerPainter& operator=(const TradeMarkerPainter&) = delete;

  // The markers of the visible bars of `series`; record bars are run bar
  // numbers, `shift` maps chart bar t to run bar shift + t.
  void paint(const PositionBook& book, const Gpp_BarSeries& series, int shift, bool selected);

  // The marker size and text height (the ruler font's height).
  int size() const { return m_size; }

 private:
  void setBar(const Gpp_BarSeries& series, int bar);
  void drawEntry(const StrategyTradeEvent& record, bool selected);
  void drawExit(const StrategyTradeEvent& record, bool selected);
  // The common tail: star, net position, selection frame, price tick.
  void finish(const StrategyTradeEvent& record, double& y, int direction, const Gpp_Rect& hit, bool selected,
              bool entryStyle);
  void priceTick(double x, double y, int n, bool entryStyle, platform::gdi::COLORREF colour);
  void star(double cx, double cy, int r);

  Gpp_DrawingContext& m_dc;
  double m_x = 0, m_yAbove = 0, m_yBelow = 0;
  platform::gdi::HPEN m_buyPen, m_sellPen, m_longExitPen, m_shortExitPen;
  platform::gdi::HFONT m_font;
  int m_size = 0;
  int m_textHeight = 0;
  StrategyColors m_colors;
  StrategyProps m_props;
  std::function<bool(int)> m_executed;
};
