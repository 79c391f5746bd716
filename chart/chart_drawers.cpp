/*
 * Draws the visible part of a bar series in one of several chart styles, and answers hit tests and
 * settings requests for the style. A draw call finds the visible bars, creates and selects its
 * pens, resets its running state and hands the range to drawRange. That loop calls accumulate for
 * the bars it visits and emit once a new pixel column is due, so crowded bars merge into one
 * column; the bar and candle styles turn emit into a drawColumn call. m_lastColumn links these
 * steps and must be set before drawRange starts. At the end the pen selected before is put back.
 */
#include "chart/chart_drawers.h"

#include <algorithm>
#include <cmath>

#include "chart/drawing_context.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/ui/screen_metrics.h"
#include "script/el_numeric.h"

namespace g = platform::gdi;

namespace {

// A parameter from the XML: at least 1 (0 would make boxes of no height).
int Positive(const XML_Parser::Tag* e, const char* name, int fallback) {
  // Both a missing element and a value below 1 lead to the fallback: a stored 0 with fallback 1
  // gives 1.
  const int v = e ? e->GetInt(name, fallback) : fallback;
  return v >= 1 ? v : fallback;
}

}  // namespace

int Gpp_ChartDrawer::pixelX(Gpp_DrawingContext& dc, double bar) { return g::RoundPixel(dc.barToX(bar)); }
int Gpp_ChartDrawer::pixelY(Gpp_DrawingContext& dc, double value) { return g::RoundPixel(dc.valueToY(value)); }
// The distance between two neighbouring bars stands for the whole axis, which holds as long as
// bars are evenly spaced.
double Gpp_ChartDrawer::pixelsPerBar(Gpp_DrawingContext& dc) { return dc.barToX(1) - dc.barToX(0); }

bool Gpp_ChartDrawer::visibleBars(Gpp_DrawingContext& dc, int& from, int& to) const {
  const Gpp_BarSeries* s = m_owner.drawerSeries();
  const Gpp_Interval visible = dc.visibleRange();
  if (!s || s->count() == 0 || !visible.isValid()) return false;
  // Floor and ceil take in bars that are partly visible: 2.3..7.6 gives bars 2 to 8. The clamp
  // comes before the cast because converting a double outside the range of int is undefined.
  from = std::max(static_cast<int>(std::clamp(std::floor(visible.lower()), -1e9, 1e9)), 0);
  to = std::min(s->count() - 1, static_cast<int>(std::clamp(std::ceil(visible.upper()), -1e9, 1e9)));
  // False when the view lies wholly before or after the data.
  return from <= to;
}

// Expects m_lastColumn to hold the column drawn last, or a start value set by the caller. A style
// sees the bars in ascending order, and accumulate runs for a bar before emit does.
void Gpp_ChartDrawer::drawRange(Gpp_DrawingContext& dc, int from, int to, int minPixels) {
  // With 10000 bars on a screen 2000 pixels wide the step is 5, so the work stays bound to the
  // screen width; the bars in between are not visited. Both max calls matter: one prevents a
  // division by 0, the other a step of 0 that would not advance.
  const int step = std::max(1, (to - from) / std::max(1, platform::ui::PrimaryScreenWidth()));
  for (int i = from; i <= to;) {
    accumulate(dc, i);
    const int x = pixelX(dc, i);
    // The last step is shortened to land exactly on the final bar.
    const int next = (i + step > to) ? to : i + step;
    // The last bar is always drawn; when it falls into this column, the
    // column waits for it so that no pixel column is drawn twice.
    const bool lastJoins = i < to && next == to && pixelX(dc, to) == x;
    if (i == to || (x - m_lastColumn >= minPixels && !lastJoins)) {
      emit(dc, i, x, minPixels);
      // Set after emit, which still needs the previous column to see how far apart the two are.
      m_lastColumn = x;
    }
    if (i == to) break;
    i = next;
  }
}

bool Gpp_ChartDrawer::hitTest(const Gpp_DrawerHitQuery& q) {
  const Gpp_BarSeries* s = m_owner.drawerSeries();
  if (!s) return false;
  // Bars are centred on whole numbers: x = 4.8 picks bar 5 and lies 0.2 from it, within the
  // quarter bar allowed, while 4.7 also picks bar 5 but misses.
  const int i = static_cast<int>(std::floor(q.x + 0.5));
  if (i < 0 || i >= s->count()) return false;
  return s->lowerValue(i) <= q.y && q.y <= s->upperValue(i) && std::fabs(q.x - i) < 0.25;
}

std::unique_ptr<Gpp_ChartDrawer> Gpp_ChartDrawer::create(int type, Gpp_DrawerOwner& owner) {
  switch (type) {
    case 0: return std::make_unique<Gpp_LineDrawer>(owner);
    case 1: return std::make_unique<Gpp_BarsDrawer>(owner);
    case 3: return std::make_unique<Gpp_PointFigureDrawer>(owner);
    case 4:
    case 6: return std::make_unique<Gpp_OneParameterCandlesDrawer>(owner, type);
    case 5: return std::make_unique<Gpp_KagiDrawer>(owner);
    // Type 2 and unknown numbers become candles, so the result is never null.
    default: return std::make_unique<Gpp_CandlesDrawer>(owner);
  }
}

void Gpp_LineDrawer::draw(Gpp_DrawingContext& dc) {
  int from = 0, to = 0;
  if (!visibleBars(dc, from, to)) return;
  m_pen = g::CreatePen(g::PS_SOLID, m_owner.penWidth(), dc.scheme()[Gpp_ColorScheme::Chart]);
  const g::HPEN previous = dc.selectPen(m_pen);
  // The first visible close is the starting point of the line, so drawRange begins one bar later
  // and a single visible bar draws no segment.
  m_current = m_high = m_low = series().close(from);
  m_lastColumn = pixelX(dc, from);
  dc.moveTo(m_lastColumn, pixelY(dc, m_current));
  if (from < to) drawRange(dc, from + 1, to, 1);
  dc.hdc().SelectObject(previous);
}

void Gpp_LineDrawer::accumulate(Gpp_DrawingContext&, int i) {
  m_current = series().close(i);
  m_high = std::max(m_high, m_current);
  m_low = std::min(m_low, m_current);
}

void Gpp_LineDrawer::emit(Gpp_DrawingContext& dc, int, int x, int minPixels) {
  // Neighbouring pixel columns mean crowded bars: a vertical stroke from the highest to the lowest
  // close shows the whole span. If both fall on one pixel row, the line simply runs on from where
  // it was. Columns further apart are joined close to close.
  if (x - m_lastColumn == minPixels) {
    if (pixelY(dc, m_high) != pixelY(dc, m_low)) dc.moveTo(x, pixelY(dc, m_high));
    dc.lineTo(x, pixelY(dc, m_low));
  } else {
    dc.lineTo(x, pixelY(dc, m_current));
  }
  if (m_owner.isChartSelected()) {
    // Drawing the handle disturbs the position, raster mode and pen, so the position is noted
    // first and all three are set again for the next segment.
    const g::POINT at = dc.hdc().GetCurrentPosition();
    dc.drawHandle(at.x, at.y, 3);
    dc.hdc().SetROP2(g::R2_COPYPEN);
    dc.selectPen(m_pen);
    dc.moveTo(at.x, at.y);
  }
  // The next column's span starts from this close, which keeps neighbouring strokes connected.
  m_high = m_low = m_current;
}

bool Gpp_LineDrawer::hitTest(const Gpp_DrawerHitQuery& q) {
  const Gpp_BarSeries* s = m_owner.drawerSeries();
  if (!s) return false;
  // At x = 4.3 the segment from bar 4 to bar 5 is tested. Both ends must exist, so there is no hit
  // before the first close or after the last.
  const int a = static_cast<int>(std::floor(q.x)), b = static_cast<int>(std::ceil(q.x));
  if (a < 0 || b >= s->count()) return false;
  return script::EL_PointToSegmentDistance(a, s->close(a), b, s->close(b), q.x, q.y) < q.tolerance;
}

void Gpp_BarFamilyDrawer::draw(Gpp_DrawingContext& dc) {
  int from = 0, to = 0;
  if (!visibleBars(dc, from, to)) return;
  m_lastColumn = 0;
  // -1 stands for no value yet, which relies on prices not being negative: accumulate replaces a
  // negative pending low with the first low it meets.
  m_pendingHigh = m_pendingLow = -1;
  m_pendingOpen = series().open(from);
  beginDraw(dc);
  drawRange(dc, from, to, 1);
  endDraw(dc);
}

void Gpp_BarFamilyDrawer::accumulate(Gpp_DrawingContext&, int i) {
  m_currentHigh = series().upperValue(i);
  m_pendingHigh = std::max(m_pendingHigh, m_currentHigh);
  m_currentLow = series().lowerValue(i);
  if (m_pendingLow < 0 || m_pendingLow > m_currentLow) m_pendingLow = m_currentLow;
}

void Gpp_BarFamilyDrawer::emit(Gpp_DrawingContext& dc, int i, int x, int minPixels) {
  // A gap of more than minPixels leaves the bar a column of its own, drawn with its own values.
  // Otherwise the column covers what gathered since the last one: after a drawn bar with high 1.5,
  // a bar with 1.7 in the same column and one with 1.6 in the next give a high of 1.7.
  const bool wide = x - m_lastColumn > minPixels;
  const double high = wide ? m_currentHigh : m_pendingHigh;
  const double low = wide ? m_currentLow : m_pendingLow;
  const double open = wide ? series().open(i) : m_pendingOpen;
  drawColumn(dc, wide, x, pixelY(dc, high), pixelY(dc, low), pixelY(dc, open), pixelY(dc, series().close(i)));
  // The drawn bar also opens the next merged column, so the two overlap in price and leave no gap.
  m_pendingHigh = m_currentHigh;
  m_pendingLow = m_currentLow;
  m_pendingOpen = series().open(i);
}

// At 8 pixels per bar the result is 3, which keeps ticks of neighbouring bars apart; at 20 it is
// held at 4, and at 3 it is 0.
int Gpp_BarsDrawer::tickHalfWidth(double ppb) { return std::max(0, std::min(4, static_cast<int>(std::trunc(ppb / 2)) - 1)); }

void Gpp_BarsDrawer::beginDraw(Gpp_DrawingContext& dc) {
  m_pen = g::CreatePen(g::PS_SOLID, m_owner.penWidth(), dc.scheme()[Gpp_ColorScheme::Chart]);
  m_previous = dc.selectPen(m_pen);
  m_tick = tickHalfWidth(pixelsPerBar(dc));
}

void Gpp_BarsDrawer::endDraw(Gpp_DrawingContext& dc) { dc.hdc().SelectObject(m_previous); }

void Gpp_BarsDrawer::drawColumn(Gpp_DrawingContext& dc, bool wide, int x, int yHigh, int yLow, int yOpen, int yClose) {
  dc.line(x, yHigh, x, yLow);
  if (wide) {
    const int w = m_tick;
    dc.line(x, yOpen, x - w, yOpen);
    dc.line(x, yClose, x + w, yClose);
    // A second row above the first, one pixel shorter, thickens the tick.
    dc.line(x, yOpen - 1, x - w + 1, yOpen - 1);
    dc.line(x, yClose - 1, x + w - 1, yClose - 1);
  }
  if (m_owner.isChartSelected()) {
    dc.drawHandle(x, yClose, 3);
    dc.hdc().SetROP2(g::R2_COPYPEN);
    dc.selectPen(m_pen);
  }
}

// At 10 pixels per bar the half width is 2, a body of 5 pixels; the minimum of 1 gives 3 pixels.
int Gpp_CandlesDrawer::bodyHalfWidth(double ppb) { return std::max(1, static_cast<int>(std::trunc(ppb / 4))); }

void Gpp_CandlesDrawer::beginDraw(Gpp_DrawingContext& dc) {
  m_pen = g::CreatePen(g::PS_SOLID, m_owner.penWidth(), dc.scheme()[Gpp_ColorScheme::Chart]);
  m_bodyPen = dc.chartPen();
  m_previous = dc.selectPen(m_pen);
  m_body = bodyHalfWidth(pixelsPerBar(dc));
}

void Gpp_CandlesDrawer::endDraw(Gpp_DrawingContext& dc) { dc.hdc().SelectObject(m_previous); }

void Gpp_CandlesDrawer::drawColumn(Gpp_DrawingContext& dc, bool wide, int x, int yHigh, int yLow, int yOpen, int yClose) {
  // The previous column may have left the body pen selected.
  dc.selectPen(m_pen);
  dc.line(x, yHigh, x, yLow);
  if (wide) {
    // Pixel rows grow downwards, so a smaller yOpen means the open price is the higher one. Equal
    // rows count as rising.
    const bool falling = yOpen < yClose;
    dc.selectObject(falling ? dc.candleDownBrush() : dc.candleUpBrush());
    dc.selectPen(m_bodyPen);
    // Over the rows between open and close whichever lies higher: a rising
    // candle's corners would otherwise come in upside down and GDI would
    // draw it two pixels short.
    const int w = m_body;
    dc.rectangle(x - w, std::min(yOpen, yClose), x + w + 1, std::max(yOpen, yClose) + 1, false);
  }
  if (m_owner.isChartSelected()) {
    dc.drawHandle(x, yOpen < yClose ? yLow : yHigh, 3);
    dc.hdc().SetROP2(g::R2_COPYPEN);
  }
}

// Type 4 uses the brick size and type 6 the line count; the default settings supply the starting
// value.
Gpp_OneParameterCandlesDrawer::Gpp_OneParameterCandlesDrawer(Gpp_DrawerOwner& owner, int type)
    : Gpp_CandlesDrawer(owner), m_type(type), m_parameter(type == 4 ? Gpp_ChartTypeSettings().brickSize : Gpp_ChartTypeSettings().lineCount) {}

// Writes just its own field, so the settings of other chart types in s are kept.
void Gpp_OneParameterCandlesDrawer::getSettings(Gpp_ChartTypeSettings& s) const {
  (m_type == 4 ? s.brickSize : s.lineCount) = m_parameter;
}

void Gpp_OneParameterCandlesDrawer::setSettings(const Gpp_ChartTypeSettings& s) {
  m_parameter = std::max(1, m_type == 4 ? s.brickSize : s.lineCount);
}

bool Gpp_OneParameterCandlesDrawer::settingsDiffer(const Gpp_ChartTypeSettings& s) const {
  return (m_type == 4 ? s.brickSize : s.lineCount) != m_parameter;
}

void Gpp_OneParameterCandlesDrawer::writeXml(XML_Parser::Writer& w) const {
  w.WriteIntElement(m_type == 4 ? "BrickSize" : "LineCount", m_parameter);
}

// The element name must match the one writeXml chose for this type; if it is missing, the
// parameter becomes 1.
void Gpp_OneParameterCandlesDrawer::readXml(const XML_Parser::Tag* e) {
  m_parameter = Positive(e, m_type == 4 ? "BrickSize" : "LineCount", 1);
}

void Gpp_PointFigureDrawer::getSettings(Gpp_ChartTypeSettings& s) const {
  s.boxSize = m_boxSize;
  s.reversal = m_reversal;
}

void Gpp_PointFigureDrawer::setSettings(const Gpp_ChartTypeSettings& s) {
  m_boxSize = std::max(1, s.boxSize);
  m_reversal = std::max(1, s.reversal);
}

bool Gpp_PointFigureDrawer::settingsDiffer(const Gpp_ChartTypeSettings& s) const {
  return s.boxSize != m_boxSize || s.reversal != m_reversal;
}

void Gpp_PointFigureDrawer::writeXml(XML_Parser::Writer& w) const {
  w.WriteIntElement("BoxSize", m_boxSize);
  w.WriteIntElement("ReversalAmount", m_reversal);
}

void Gpp_PointFigureDrawer::readXml(const XML_Parser::Tag* e) {
  m_boxSize = Positive(e, "BoxSize", 1);
  m_reversal = Positive(e, "ReversalAmount", 1);
}

void Gpp_PointFigureDrawer::draw(Gpp_DrawingContext& dc) {
  int from = 0, to = 0;
  const double pip = m_owner.pipSize();
  // Written as !(pip > 0) so that a NaN pip size is turned away as well as 0 and negative ones.
  if (!(pip > 0) || !visibleBars(dc, from, to)) return;  // no box height, no boxes
  // A pip of 0.0001 and a box size of 10 make boxes 0.001 high.
  m_box = pip * m_boxSize;
  m_lightPen = g::CreatePen(g::PS_SOLID, m_owner.penWidth(), lighten(dc.scheme()[Gpp_ColorScheme::Chart], 0.3));
  const g::HPEN previous = dc.selectPen(m_lightPen);
  // At 9 pixels per bar the half width is 4, so a column covers 9 pixels and touches its
  // neighbours.
  m_half = std::max(1, static_cast<int>(std::trunc(pixelsPerBar(dc) / 2)));
  m_lastColumn = 0;
  drawRange(dc, from, to, 1);
  dc.hdc().SelectObject(previous);
}

void Gpp_PointFigureDrawer::emit(Gpp_DrawingContext& dc, int i, int x, int) {
  const double high = series().upperValue(i), low = series().lowerValue(i);
  const int yHigh = pixelY(dc, high);
  // One row past the low, because a rectangle's bottom edge is not drawn; the box loop below uses
  // it as its limit too.
  const int yLow = pixelY(dc, low) + 1;
  dc.selectObject(series().open(i) < series().close(i) ? dc.candleUpBrush() : dc.candleDownBrush());
  const int w = m_half;
  if (m_owner.isChartSelected()) {
    dc.selectPen(m_lightPen);
    // One box per step down from the high; bounded by the column's pixels
    // so a box smaller than the value resolution cannot loop for ever.
    double top = high;
    for (int n = 0; n <= (yLow - yHigh) + 1; ++n) {
      const int yBottom = pixelY(dc, top - m_box);
      // A box that would reach below the column is left out: from 1.0050 down to 1.0020 with boxes
      // of 0.0010 three are drawn, provided a box is several pixels high.
      if (yBottom > yLow) break;
      dc.rectangle(x - w, pixelY(dc, top), x + w + 1, yBottom + 1, false);
      top -= m_box;
    }
    return;
  }
  if (w > 1) {
    dc.selectPen(dc.chartPen());
    dc.rectangle(x - w, yHigh, x + w + 1, yLow, false);
  } else {
    // At a half width of 1 the column is 3 pixels wide and a full outline would leave a single
    // pixel of fill. It is therefore filled without a pen, and just the left and top edges are
    // drawn.
    dc.selectStockObject(g::NULL_PEN);
    dc.rectangle(x - w, yHigh, x + w + 1, yLow, false);
    dc.selectPen(dc.chartPen());
    dc.line(x - w, yHigh, x - w, yLow);
    dc.line(x - w, yHigh, x + w + 1, yHigh);
  }
}

void Gpp_KagiDrawer::setSettings(const Gpp_ChartTypeSettings& s) { m_reversal = std::max(1, s.kagiReversal); }

void Gpp_KagiDrawer::writeXml(XML_Parser::Writer& w) const { w.WriteIntElement("ReversalAmount", m_reversal); }

void Gpp_KagiDrawer::readXml(const XML_Parser::Tag* e) { m_reversal = Positive(e, "ReversalAmount", 1); }

void Gpp_KagiDrawer::draw(Gpp_DrawingContext& dc) {
  int from = 0, to = 0;
  const double pip = m_owner.pipSize();
  if (!(pip > 0) || !visibleBars(dc, from, to)) return;
  // Prices within half a pip count as equal in emit, which absorbs rounding in the stored doubles.
  m_tolerance = pip / 2;
  const g::COLORREF color = dc.scheme()[Gpp_ColorScheme::Chart];
  m_thin = g::CreatePen(g::PS_SOLID, m_owner.penWidth(), color);
  m_thick = g::CreatePen(g::PS_SOLID, 3 * m_owner.penWidth(), color);
  const g::HPEN previous = dc.selectPen(m_thin);
  m_lastPen = m_thin;
  m_lastColumn = 0;
  m_first = true;
  drawRange(dc, from, to, 1);
  dc.hdc().SelectObject(previous);
}

void Gpp_KagiDrawer::emit(Gpp_DrawingContext& dc, int i, int x, int) {
  const Gpp_BarSeries& s = series();
  const double open = s.open(i), close = s.close(i), high = s.upperValue(i), low = s.lowerValue(i);
  auto near = [this](double a, double b) { return std::fabs(a - b) <= m_tolerance; };
  const bool up = near(high, close);
  const bool flat = near(open, close);
  const bool atStart = up ? near(open, low) : near(open, high);
  const int yStart = pixelY(dc, up ? low : high);
  if (m_first) {
    dc.moveTo(x, yStart);
    m_first = false;
  } else {
    // The connection from the previous line's end keeps the thickness that line ended with.
    dc.selectPen(m_lastPen);
    dc.lineTo(x, yStart);
  }
  g::HPEN rest;
  if (!flat && !atStart) {
    dc.selectPen(up ? m_thin : m_thick);
    dc.lineTo(x, pixelY(dc, open));
    rest = up ? m_thick : m_thin;
  } else {
    // No change within the line: thin throughout when open and close agree, thick throughout when
    // the open lies at its start.
    rest = flat ? m_thin : m_thick;
  }
  dc.selectPen(rest);
  dc.lineTo(x, pixelY(dc, up ? high : low));
  // Remembered for the connection to the next line.
  m_lastPen = rest;
}
