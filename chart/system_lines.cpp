/*
 * Paints chart marks that follow the data or the mouse, with one label routine shared by the
 * last-close line and the cross-hairs. Both of these lift the clip to reach the rulers and put it
 * back before they return. The tick picker keeps its two ends as bar times, moves one of them on
 * drag and turns both into an index range for a dialog on release. The news line works from its
 * last drawing: draw records icons, range and tolerance, hitTest picks an icon from them, and
 * tooltipText reads that choice, so the order matters.
 */
#include "chart/system_lines.h"

#include <cmath>
#include <cstdio>

#include "chart/bars/bar_time.h"
#include "chart/drawing_context.h"
#include "chart/object_helpers.h"
#include "chart/price_ruler.h"
#include "chart/time_grid.h"
#include "chart/time_ruler.h"
#include "data/tasks/news_stores.h"
#include "foundation/localized_text.h"

namespace g = platform::gdi;

namespace {

// The value label of a pane: the price in the value strip, centred on y,
// in the colours the caller chose.
void DrawValueLabel(Gpp_DrawingContext& dc, const PriceRuler& pane, double value, int decimals, int y, int h) {
  // Opaque mode fills the box behind the digits with the background colour, so font, text colour
  // and background colour must be set before the call.
  dc.setBkMode(g::OPAQUE);
  // TA_TOP makes the y argument the top of the text, hence half the height is taken off: y 100 and
  // h 13 start the text at 94.
  dc.textOutAligned(pane.strip().left + 8, y - h / 2, Gpp_FormatValue(value, decimals), g::TA_LEFT | g::TA_TOP);
}

}  // namespace

// --- CurPriceLine ---

CurPriceLine::CurPriceLine(Gpp_PriceGraph* graph, const Gpp_DataSource* source)
    : Gpp_SystemObject(graph), m_priceGraph(graph), m_source(source), m_pen(g::CreatePen(g::PS_SOLID, 1, 0)) {
  setLayer(2);
}

std::string CurPriceLine::displayName() { return LocalizedText("Линия текущей цены", "Current Price Line"); }

void CurPriceLine::draw(Gpp_DrawingContext& dc) {
  const Gpp_BarSeries* series = m_source ? m_source->series() : nullptr;
  if (!dc.isFirstPane() || !m_visible || !series || series->count() <= 0 || !m_pane) return;
  const double price = series->close(series->count() - 1);
  const int y = static_cast<int>(dc.valueToY(price));
  dc.selectRulerFont();
  const int h = dc.textExtent("0").cy;
  // Checked before the first stroke: with the price off the strip, or a strip lower than one text
  // line, neither line nor label appears.
  if (!m_pane->strip().containsY(y) || m_pane->strip().height < h) return;
  const g::RECT& cell = dc.clipRect();
  // Not-xor inverts what lies below, and a second pass over the same pixels brings it back.
  dc.selectPen(m_pen, g::R2_NOTXORPEN);
  dc.moveTo(cell.left, y);
  dc.lineTo(cell.right, y);
  // The label goes into the value strip, where the cell's clip would cut it off, so the clip is
  // lifted and applied again at the end.
  dc.clearClip(false);
  dc.setTextColor(dc.scheme()[Gpp_ColorScheme::Background]);
  dc.setBkColor(dc.scheme()[Gpp_ColorScheme::Chart]);
  DrawValueLabel(dc, *m_pane, price, m_priceGraph->precision(), y, h);
  dc.applyClip(false);
}

// --- CrossHairs ---

CrossHairs::CrossHairs(Gpp_PriceGraph* graph)
    : Gpp_SystemObject(graph), m_priceGraph(graph), m_pen(g::CreatePen(g::PS_SOLID, 1, 0)) {
  setLayer(2);
}

void CrossHairs::draw(Gpp_DrawingContext& dc) {
  PriceRuler* pane = m_priceGraph->cellPane();
  TimeRuler* ruler = m_priceGraph->cellRuler();
  if (!pane || !ruler) return;
  // A copy, because the horizontal line reads it after clearClip.
  const g::RECT cell = dc.clipRect();
  dc.selectPen(m_pen, g::R2_NOTXORPEN);
  dc.clearClip(false);
  dc.selectRulerFont();
  dc.setTextColor(dc.scheme()[Gpp_ColorScheme::Background]);
  dc.setBkColor(dc.scheme()[Gpp_ColorScheme::Chart]);
  if (pane->strip().containsY(m_y)) {
    dc.moveTo(cell.left, m_y);
    dc.lineTo(cell.right, m_y);
    const int h = dc.textExtent("0").cy;
    DrawValueLabel(dc, *pane, pane->unmap(m_y), m_priceGraph->precision(), m_y, h);
  }
  // The two lines are tested apart, so a mouse outside one strip still leaves the other line with
  // its label.
  if (ruler->strip().containsX(m_x)) {
    dc.selectPen(m_pen, g::R2_NOTXORPEN);
    dc.moveTo(m_x, pane->strip().top);
    dc.lineTo(m_x, pane->strip().bottom());
    // Set here too, since DrawValueLabel, which also sets it, is skipped when m_y is off the value
    // strip.
    dc.setBkMode(g::OPAQUE);
    ruler->crossHairLabel(dc, m_x);
  }
  dc.applyClip(false);
}

// --- TickPickerRect ---

TickPickerRect::TickPickerRect(Gpp_PriceGraph* graph, double bar, const Gpp_DataSource* source)
    : Gpp_SystemObject(graph), m_priceGraph(graph), m_source(source), m_pen(g::CreatePen(g::PS_DOT, 1, 0)) {
  // Both ends start on one bar, so the rectangle opens with no width; without a series they stay
  // 0.
  if (const Gpp_BarSeries* s = series()) m_time1 = m_time2 = s->timeOfIndex(bar);
}

void TickPickerRect::draw(Gpp_DrawingContext& dc) {
  const Gpp_BarSeries* s = series();
  PriceRuler* pane = m_priceGraph->cellPane();
  if (!s || !pane) return;
  dc.selectStockObject(g::NULL_BRUSH);
  dc.selectPen(m_pen, g::R2_NOTXORPEN);
  // The times are turned into bars again on each drawing, so the ends stay on their dates if bar
  // indices shift.
  const int xA = static_cast<int>(dc.barToX(s->indexOfTime(m_time1)));
  const int xB = static_cast<int>(dc.barToX(s->indexOfTime(m_time2)));
  const int top = pane->strip().top, bottom = pane->strip().bottom();
  // Each pane adds the two sides; the bottom edge comes from the last pane and the top edge from
  // the first. Several panes thus form one tall frame, and a single pane gets all four edges.
  dc.moveTo(xA, top + 2);
  dc.lineTo(xA, bottom - 2);
  if (dc.isLastPane()) dc.lineTo(xB, bottom - 2);
  dc.moveTo(xB, bottom - 2);
  dc.lineTo(xB, top + 2);
  if (dc.isFirstPane()) dc.lineTo(xA, top + 2);
}

bool TickPickerRect::drag(Gpp_GraphElement*, const Gpp_DragInfo& info) {
  // The end where the drag began stays put and may be the later of the two; PickedRange sorts
  // them.
  if (const Gpp_BarSeries* s = series()) m_time2 = s->timeOfIndex(info.bar);
  return true;
}

void TickPickerRect::PickedRange(const Gpp_BarSeries& series, std::int32_t time1, std::int32_t time2, int& first,
                                 int& last) {
  const double b1 = series.indexOfTime(time1), b2 = series.indexOfTime(time2);
  const double low = std::min(b1, b2), high = std::max(b1, b2);
  // Bars 2.3 and 5.8 give 3 and 5. Ends inside one gap, say 2.3 and 2.8, give 3 and 2, so first
  // can exceed last.
  first = std::max(0, static_cast<int>(std::ceil(low)));
  const double top = std::floor(high);
  // Compared as doubles before the cast, so a position far to the right is not converted to int.
  // The result may equal count(), one past the last bar's index.
  last = top > series.count() ? series.count() : static_cast<int>(top);
}

bool TickPickerRect::endDrag(Gpp_GraphElement*, const Gpp_DragInfo&) {
  if (const Gpp_BarSeries* s = series()) {
    int first = 0, last = 0;
    PickedRange(*s, m_time1, m_time2, first, last);
    // Refers to the series without copying it and lives on the stack, so it must not be used after
    // this block.
    Gpp_TickPickerData data(*s, m_priceGraph->host(), m_priceGraph->instrument());
    Gpp_ChartDialogs::showTickData(data, first, last);
  }
  // The picker is the selected object: this removes it.
  m_priceGraph->deleteSelected();
  // Once removed, the picker must not touch its members, so just a constant follows.
  return true;
}

// --- Gpp_TickPickerData ---

Gpp_TickPickerData::Gpp_TickPickerData(const Gpp_BarSeries& series, Gpp_ChartHost* host, std::int32_t instrument)
    : m_series(series), m_host(host), m_instrument(instrument) {}

int Gpp_TickPickerData::count() { return m_series.count(); }
double Gpp_TickPickerData::close(int i) { return m_series.close(i); }
double Gpp_TickPickerData::upperValue(int i) { return m_series.upperValue(i); }
double Gpp_TickPickerData::lowerValue(int i) { return m_series.lowerValue(i); }
double Gpp_TickPickerData::open(int i) { return m_series.open(i); }
int Gpp_TickPickerData::itemData(int i) { return static_cast<int>(m_series.dateTime(i).GetDays()); }
OleDateTime Gpp_TickPickerData::dateTime(int i) { return m_series.dateTime(i); }

void Gpp_TickPickerData::invalidateChart() {
  if (m_host) m_host->invalidate();
}

std::int32_t Gpp_TickPickerData::period() { return m_series.period(); }

std::string Gpp_TickPickerData::formatPrice(double x) {
  char text[64];
  // Four decimals whatever the chart's precision: 1.5 becomes 1.5000.
  std::snprintf(text, sizeof text, "%.4f", x);
  return text;
}

// --- NewsLine ---

NewsLine::NewsLine(Gpp_PriceGraph* graph, const Gpp_DataSource* source)
    : Gpp_SystemObject(graph), m_priceGraph(graph), m_source(source) {
  setLayer(1);
}

NewsLine::~NewsLine() {
  // The cast gives null if m_graph is null or no longer a Gpp_PriceGraph, as while a base class
  // destructor of the graph runs; then there is nobody to tell.
  if (auto* priceGraph = dynamic_cast<Gpp_PriceGraph*>(m_graph)) priceGraph->forgetLine(this);
}

std::string NewsLine::displayName() { return LocalizedText("Новостная линия", "News Line"); }

const g::Image& NewsLine::Icon() {
  // A folded page with a headline bar; pure red is the mask.
  static const g::Image icon = [] {
    // Eight rows of kIconSize letters, read by index below, so a shorter row would be read past
    // its end. A letter other than k, w or b becomes transparent.
    static const char* const kRows[] = {"rkkkkkkr", "kwwwwwwk", "kwbbbbwk", "kwwwwwwk",
                                        "kwkkkkwk", "kwwwwwwk", "kwkkkwwk", "rkkkkkkr"};
    g::Image image{kIconSize, kIconSize, {}};
    for (const char* row : kRows)
      for (int x = 0; x < kIconSize; ++x) {
        const g::COLORREF colour = row[x] == 'k'   ? g::RGB(64, 64, 64)
                                   : row[x] == 'w' ? g::RGB(255, 255, 255)
                                   : row[x] == 'b' ? g::RGB(0, 0, 160)
                                                   : g::RGB(255, 0, 0);
        image.pixels.push_back(colour == g::RGB(255, 0, 0) ? g::CLR_INVALID : colour);
      }
    return image;
  }();
  return icon;
}

void NewsLine::setNews(const NewsStore& store) {
  std::vector<Gpp_NewsHeadline> headlines;
  headlines.reserve(store.size());
  for (std::size_t i = 0; i < store.size(); ++i) {
    const NewsEntry& entry = store.at(i);
    headlines.push_back({Gpp_DateToTime(entry.time), entry.header});
  }
  setHeadlines(std::move(headlines));
}

void NewsLine::setHeadlines(std::vector<Gpp_NewsHeadline> headlines) {
  m_news = std::move(headlines);
  m_hasNews = true;
  // These values index the old list. They are cleared with it so that a hit test or tooltip before
  // the next drawing cannot reach into the new one.
  m_firstIndex = m_lastIndex = m_hovered = -1;
  m_drawn.clear();
}

double NewsLine::barOf(const Gpp_BarSeries& series, int index) const {
  return series.indexOfTime(m_news[static_cast<std::size_t>(index)].time);
}

void NewsLine::draw(Gpp_DrawingContext& dc) {
  const Gpp_BarSeries* s = series();
  PriceRuler* pane = m_priceGraph->cellPane();
  // The graph may be drawing several panes; the icons belong to the attached one alone.
  if (!m_hasNews || !s || !pane || pane != m_pane) return;
  const Gpp_Interval visible = dc.visibleRange();
  const std::int32_t tLow = s->timeOfIndex(visible.lower()), tHigh = s->timeOfIndex(visible.upper());
  const g::RECT& cell = dc.clipRect();
  m_iconTop = pane->strip().top + 2;
  m_firstIndex = m_lastIndex = -1;
  // Measured from the left edge at first, so a headline within 8 pixels of it gets no icon.
  double lastX = cell.left;
  // Half an icon's width in bars, kept for hitTest and tooltipText, which have no drawing context.
  m_tolerance = dc.pixelsToBars(4);
  m_drawn.clear();
  for (int i = 0; i < static_cast<int>(m_news.size()); ++i) {
    const std::int32_t t = m_news[static_cast<std::size_t>(i)].time;
    // The scan goes on past a headline outside the range, so the list need not be sorted.
    if (t < tLow || t > tHigh) continue;
    if (m_firstIndex < 0) m_firstIndex = i;
    const double x = dc.barToX(s->indexOfTime(t));
    dc.selectFramePen();
    // The distance is taken from the last icon drawn, not the last headline: at x 100, 106 and 109
    // the second is merged into the first and the third gets its own icon.
    if (std::fabs(x - lastX) > 2 * (kIconSize / 2)) {
      if (m_selected) {
        dc.selectGridSeparatorPen();
        dc.line(x, m_iconTop + kIconSize, x, pane->strip().bottom());
      }
      // Centres the icon and rounds to the nearest pixel: x 100.6 gives left 97.
      const int left = static_cast<int>(std::floor(x - kIconSize / 2 + 0.5));
      dc.hdc().DrawImage(left, static_cast<int>(std::floor(m_iconTop + 0.5)), Icon());
      m_drawn.push_back({i, left});
      lastX = x;
    }
    // Moves on for merged headlines too, so the tooltip's range includes those without an icon.
    m_lastIndex = i;
  }
}

bool NewsLine::hitTest(const Gpp_HitPoint& point) {
  // Cleared first, so that a miss leaves no earlier headline for the tooltip.
  m_hovered = -1;
  const Gpp_BarSeries* s = series();
  if (!m_hasNews || !s || point.y <= m_iconTop || point.y >= m_iconTop + kIconSize) return false;
  for (const DrawnIcon& icon : m_drawn)
    if (std::fabs(barOf(*s, icon.index) - point.bar) < std::fabs(m_tolerance)) {
      m_hovered = icon.index;
      return true;
    }
  return false;
}

std::string NewsLine::tooltipText() {
  const Gpp_BarSeries* s = series();
  if (!m_hasNews || !s || m_hovered < 0 || m_firstIndex < 0) return Gpp_SystemObject::tooltipText();
  const double b0 = barOf(*s, m_hovered);
  // The headlines an icon stands for: up to 8 pixels right of the hovered
  // one, the distance at which icons are merged.
  const double span = 2 * std::fabs(m_tolerance) + 1e-9;
  std::string text;
  int listed = 0;
  for (int i = m_firstIndex; i <= m_lastIndex && i < static_cast<int>(m_news.size()); ++i) {
    const double b = barOf(*s, i);
    // Headlines left of the hovered icon belong to an earlier one. The small addition to span
    // keeps rounding from dropping a headline exactly 8 pixels away.
    if (b < b0 || b - b0 > span) continue;
    // Five headlines are listed; a sixth adds the closing mark and ends the loop.
    if (listed == 5) {
      text += "\n<...>";
      break;
    }
    if (listed) text += "\n";
    const Gpp_LocalTime t = Gpp_LocalTimeOf(m_news[static_cast<std::size_t>(i)].time);
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "[%02d:%02d] ", t.hour, t.minute);
    text += stamp + m_news[static_cast<std::size_t>(i)].text;
    ++listed;
  }
  return text;
}

void NewsLine::beginDrag(const Gpp_DragInfo& info) { m_graph->beginDrag(info); }

bool NewsLine::drag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) { return m_graph->drag(hit, info); }
