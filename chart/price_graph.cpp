/*
 * Sets up and runs the price chart's graph: a time ruler, a main pane holding the bars, the
 * strategy and the toggled lines, and an overlay of cross hairs and current price line that is
 * drawn separately. Drawing tools get their objects from a table of factories indexed by tool
 * kind. Attached objects belong to the graph, so the pointers kept here to toggled lines are
 * borrowed and must be cleared when a line goes. Changes of strategy are reported to the chart
 * view. Some methods take m_lock and then call strategy(), which takes it again, so it must be a
 * recursive lock.
 */
#include "chart/price_graph.h"

#include <algorithm>
#include <string>
#include <vector>

#include "chart/drawing_context.h"
#include "chart/price_chart.h"
#include "chart/custom_line.h"
#include "chart/fibo_objects.h"
#include "chart/price_ruler.h"
#include "chart/straight_lines.h"
#include "chart/system_lines.h"
#include "chart/text_label.h"
#include "chart/trade_lines.h"
#include "chart/time_ruler.h"
#include "foundation/localized_text.h"

namespace g = platform::gdi;

namespace {

// Characters of a UTF-8 text (continuation bytes do not count).
int CharacterCount(const std::string& text) {
  // A byte with top bits 10 continues a character, so the two bytes of "Ж" count once.
  int n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The text as it fits in `width` pixels in the selected font: whole, or cut
// after the most characters that leave room for an ellipsis.
std::string FittedText(g::Dc& dc, const std::string& text, int width) {
  if (dc.GetTextExtent(text).cx <= width) return text;
  const std::string ellipsis = "…";
  std::vector<std::size_t> ends;  // the byte after each character
  // Cuts are allowed only at these offsets, so no character is split: "aЖb" gives 1, 3, 4.
  for (std::size_t i = 1; i <= text.size(); ++i)
    if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
  // The longest head that fits, by halving.
  std::size_t fits = 0, tooLong = ends.size();
  // Between passes, `fits` characters plus the ellipsis fit (0 is taken for granted) and `tooLong`
  // do not. The whole text failed above, so it is the first upper bound. With 8 characters of
  // which 5 fit, the probes are 4, 6, 5.
  while (tooLong - fits > 1) {
    const std::size_t mid = (fits + tooLong) / 2;
    if (dc.GetTextExtent(text.substr(0, ends[mid - 1]) + ellipsis).cx <= width)
      fits = mid;
    else
      tooLong = mid;
  }
  // When not even one character fits, the result is the ellipsis alone, whatever its width. Spaces
  // before the cut are dropped, so the ellipsis follows a word directly.
  std::string head = fits ? text.substr(0, ends[fits - 1]) : std::string();
  while (!head.empty() && head.back() == ' ') head.pop_back();
  return head + ellipsis;
}

}  // namespace

Gpp_PriceGraph::Gpp_PriceGraph(Gpp_ChartHost* host, const Gpp_DataSource* source, int left, int top, int margin)
    : Gpp_Graph(left, top), m_chartHost(host), m_source(source) {
  // One tool per kind, stored at the index equal to the kind's value.
  for (int i = 0; i < kToolKindCount; ++i)
    m_tools[static_cast<std::size_t>(i)] = std::make_unique<Gpp_DrawingTool>(*this, static_cast<Gpp_ToolKind>(i));
  setHost(host);
  if (host) m_watermark = host->watermarkText();
  m_metrics.leftMargin = margin;
  m_metrics.topMargin = margin;
  // The ruler and pane come first, because the bars and the price line below are attached to the
  // first pane.
  appendTimeRuler(createTimeRuler());
  appendPane(createPane());
  auto chart = std::make_unique<PriceChart>(this, host, source);
  // Taken before the move: the graph owns the chart from then on and this pointer only borrows it.
  m_priceChart = chart.get();
  attachObject(m_panes.front().get(), std::move(chart));
  // Not attached as an object: this class owns the line, tells it its pane and draws it in
  // drawOverlay.
  auto priceLine = std::make_unique<CurPriceLine>(this, source);
  priceLine->attachPane(m_panes.front().get());
  m_currentPriceLine = std::move(priceLine);
  installObjectFactories();
}

// Each factory captures nothing and receives the graph as `g`, which hides the namespace alias of
// that name inside the lambda. An object takes from the point just the coordinates it needs: a
// vertical line the bar, a horizontal line the value.
void Gpp_PriceGraph::installObjectFactories() {
  setObjectFactory(Gpp_ToolKind::VerticalLine, [](Gpp_PriceGraph& g, const Gpp_ToolPoint& p) {
    return std::make_unique<VerticalLine>(&g, p.bar, g.m_source, g.instrument());
  });
  setObjectFactory(Gpp_ToolKind::HorizontalLine, [](Gpp_PriceGraph& g, const Gpp_ToolPoint& p) {
    return std::make_unique<HorizontalLine>(&g, p.value, g.instrument());
  });
  setObjectFactory(Gpp_ToolKind::Line, [](Gpp_PriceGraph& g, const Gpp_ToolPoint& p) {
    return std::make_unique<CustomLine>(&g, p.bar, p.value, g.m_source, g.instrument());
  });
  setObjectFactory(Gpp_ToolKind::Text, [](Gpp_PriceGraph& g, const Gpp_ToolPoint& p) {
    return std::make_unique<TextLabel>(&g, p.bar, p.value, g.m_source, g.instrument(), TextLabel::kToolSize,
                                       LocalizedText("Текст", "Text"));
  });
  setObjectFactory(Gpp_ToolKind::FibonacciRetracement, [](Gpp_PriceGraph& g, const Gpp_ToolPoint& p) {
    return std::make_unique<FibonacciRetracement>(&g, p.bar, p.value, g.m_source, g.instrument());
  });
  setObjectFactory(Gpp_ToolKind::FibonacciArcs, [](Gpp_PriceGraph& g, const Gpp_ToolPoint& p) {
    return std::make_unique<FibonacciArcs>(&g, p.bar, p.value, g.m_source, g.instrument());
  });
  setObjectFactory(Gpp_ToolKind::FibonacciFan, [](Gpp_PriceGraph& g, const Gpp_ToolPoint& p) {
    return std::make_unique<FibonacciFan>(&g, p.bar, p.value, g.m_source, g.instrument());
  });
  setObjectFactory(Gpp_ToolKind::TickPicker, [](Gpp_PriceGraph& g, const Gpp_ToolPoint& p) {
    return std::make_unique<TickPickerRect>(&g, p.bar, g.m_source);
  });
}

template <class Line>
Line* Gpp_PriceGraph::toggleLine(Line* current, std::unique_ptr<Line> made) {
  // Callers store the result, so null after a deletion agrees with what forgetLine has already
  // done to their pointer.
  if (current) {
    deleteObject(current, true);  // its destructor forgets it
    return nullptr;
  }
  Line* line = made.get();
  if (!m_panes.empty()) attachObject(m_panes.front().get(), std::move(made));
  return line;
}

void Gpp_PriceGraph::toggleNewsLine() {
  // The new line is built only when none exists; otherwise it would be made just to be thrown
  // away.
  m_newsLine = toggleLine(m_newsLine, m_newsLine ? nullptr : std::make_unique<NewsLine>(this, m_source));
}

void Gpp_PriceGraph::toggleOpenTradeLines() {
  m_openTradeLines =
      toggleLine(m_openTradeLines, m_openTradeLines ? nullptr : std::make_unique<OpenTradeLines>(this));
}

void Gpp_PriceGraph::togglePendingOrderLines() {
  m_gtcLines = toggleLine(m_gtcLines, m_gtcLines ? nullptr : std::make_unique<GTCLines>(this));
}

// Only addresses are compared and the line itself is not read, so this can be called while the
// line is being destroyed.
void Gpp_PriceGraph::forgetLine(const Gpp_GraphObject* line) {
  if (line == m_newsLine) m_newsLine = nullptr;
  if (line == m_openTradeLines) m_openTradeLines = nullptr;
  if (line == m_gtcLines) m_gtcLines = nullptr;
}

bool Gpp_PriceGraph::toggleCrossHairs() {
  std::lock_guard lock(m_lock);
  if (m_crossHairs) {
    m_crossHairs.reset();
    return false;
  }
  auto hairs = std::make_unique<CrossHairs>(this);
  // Placed at the last known mouse position before being shown, so the hairs do not wait for the
  // next mouse move. The result tells whether they are now on.
  hairs->moveTo(m_mouseX, m_mouseY);
  m_crossHairs = std::move(hairs);
  return true;
}

Gpp_PriceGraph::~Gpp_PriceGraph() {
  // Both hold a pointer to this graph, so they go while its members and base are still alive.
  m_crossHairs.reset();
  m_currentPriceLine.reset();
}

std::int32_t Gpp_PriceGraph::instrument() const { return m_chartHost ? m_chartHost->instrument() : 0; }

// Returns the first object of the strategy class, or null. The graph keeps ownership, and the lock
// ends with the call, so a caller that goes on using the pointer should hold m_lock itself, as
// canRemoveStrategy does.
Gpp_GraphObject* Gpp_PriceGraph::strategy() {
  std::lock_guard lock(m_lock);
  for (auto& object : m_objects)
    if (object->classId() == kStrategyClass) return object.get();
  return nullptr;
}

bool Gpp_PriceGraph::canRemoveStrategy() {
  std::lock_guard lock(m_lock);
  Gpp_GraphObject* current = strategy();
  return !current || current->isDeletable();
}

bool Gpp_PriceGraph::setStrategy(std::unique_ptr<Gpp_GraphObject> next) {
  {
    std::lock_guard lock(m_lock);
    // The base version is called on purpose: the override here would notify the view too, giving
    // two notices for one replacement and the first under the lock. If the current strategy
    // refuses deletion, it stays and `next` is discarded.
    if (Gpp_GraphObject* current = strategy(); current && !Gpp_Graph::deleteObject(current, false)) return false;
    if (next && !m_panes.empty()) attachObject(m_panes.front().get(), std::move(next));
  }
  // Called after the block above has released its lock. A null `next` simply removes the strategy
  // and is reported as well.
  if (m_chartHost) m_chartHost->strategyChanged();
  return true;
}

bool Gpp_PriceGraph::deleteObject(Gpp_GraphObject* object, bool force) {
  // The class is read before the deletion, since the object may not exist afterwards.
  const bool wasStrategy = object && object->classId() == kStrategyClass;
  const bool deleted = Gpp_Graph::deleteObject(object, force);
  if (deleted && wasStrategy && m_chartHost) m_chartHost->strategyChanged();
  return deleted;
}

bool Gpp_PriceGraph::deleteObjects(std::int32_t classId, bool includeDependent) {
  // A bulk deletion does not say what it removed, so presence before and after is compared; the
  // view is told only if a strategy was there and is gone.
  const bool hadStrategy = strategy() != nullptr;
  const bool deleted = Gpp_Graph::deleteObjects(classId, includeDependent);
  if (hadStrategy && !strategy() && m_chartHost) m_chartHost->strategyChanged();
  return deleted;
}

std::string Gpp_PriceGraph::instrumentName(std::int32_t instrument) const {
  return m_chartHost ? m_chartHost->instrumentName(instrument) : std::string();
}

int Gpp_PriceGraph::precision() const { return m_chartHost ? m_chartHost->precision() : 4; }

bool Gpp_PriceGraph::editProperties(EL_RunState*) { return m_chartHost && m_chartHost->editProperties(0); }

void Gpp_PriceGraph::beginCell(int left, int top, int right, int bottom, TimeRuler& ruler, PriceRuler& pane) {
  Gpp_Graph::beginCell(left, top, right, bottom, ruler, pane);
  // The legend starts again one pixel inside the corner of each cell. The ruler and pane pointers
  // are borrowed for the cell being drawn.
  m_legend = {left + 1, top + 1};
  m_cellRuler = &ruler;
  m_cellPane = &pane;
}

void Gpp_PriceGraph::drawOverlay(Gpp_DrawingContext& dc) {
  // Hairs first, so the price line lies over them where they cross.
  if (m_crossHairs) m_crossHairs->draw(dc);
  if (m_currentPriceLine && m_currentPriceLineShown) m_currentPriceLine->draw(dc);
}

std::unique_ptr<TimeRuler> Gpp_PriceGraph::createTimeRuler() { return std::make_unique<TimeRuler>(this, m_source); }

std::unique_ptr<PriceRuler> Gpp_PriceGraph::createPane() { return std::make_unique<PriceRuler>(this); }

std::unique_ptr<Gpp_DrawingContext> Gpp_PriceGraph::createDrawingContext(const Gpp_ColorScheme& scheme) {
  return std::make_unique<Gpp_PriceDrawingContext>(this, scheme);
}

void Gpp_PriceGraph::print(g::Dc& printer) {
  // Sizes follow the page: a height of 6400 gives a unit of 80, a top margin of 240 and a title
  // 160 high, which fits in that margin. The margin must be set before relayout, and relayout must
  // precede paint.
  const int unit = printer.height() / 80;
  m_metrics.topMargin = 3 * unit;
  relayout();
  paint(printer);
  g::LogFont f;
  f.height = 2 * unit;
  f.width = unit;
  f.weight = g::FW_BOLD;
  f.face = "Times New Roman";
  // Selected before FittedText runs, because that measures in the current font. The previous font
  // is put back at the end.
  const g::HFONT previous = printer.SelectObject(g::CreateFontIndirect(f));
  printer.SetTextAlign(g::TA_LEFT | g::TA_TOP);
  printer.SetTextColor(g::RGB(0, 0, 0));
  printer.SetBkMode(g::TRANSPARENT);
  // A title wider than the page (a long instrument, period and strategy)
  // is cut with an ellipsis at the page's edge rather than by it.
  printer.TextOut(0, 0, FittedText(printer, "Forex Halvex: " + m_printTitle, printer.width()));
  printer.SelectObject(previous);
}

void Gpp_PriceGraph::draw(g::Dc& dc, bool printing) {
  if (printing)
    printPage(dc);
  else
    Gpp_Graph::draw(dc, false);
}

void Gpp_PriceGraph::printPage(g::Dc& printer) {
  // Stored before printing starts, because print() takes the page heading from this field.
  m_printTitle = m_chartHost ? m_chartHost->title() : std::string();
  printTo(printer);
}

void Gpp_PriceGraph::setColorScheme(const Gpp_ColorScheme& scheme) {
  Gpp_Graph::setColorScheme(scheme);
  if (m_chartHost) m_chartHost->invalidate();
}

bool Gpp_PriceGraph::mouseMove(int x, int y, std::string& tooltip, bool ctrl) {
  const bool changed = Gpp_Graph::mouseMove(x, y, tooltip, ctrl);
  // Kept relative to the strip: x = 130 with the strip at 100 gives 30. It is updated even without
  // cross hairs, since toggleCrossHairs places new ones there.
  m_mouseX = x - m_strip.left, m_mouseY = y - m_strip.top;
  if (!m_crossHairs) return changed;
  m_crossHairs->moveTo(m_mouseX, m_mouseY);
  // Moved hairs need a redraw even when the base saw no change.
  return true;
}

double Gpp_PriceGraph::timeTolerance(TimeRuler& ruler) { return ruler.unmapLength(1, 5); }

g::COLORREF Gpp_PriceGraph::WatermarkColour(const Gpp_ColorScheme& scheme) {
  const g::COLORREF c = Gpp_BlendColour(scheme[Gpp_ColorScheme::Background], scheme[Gpp_ColorScheme::RulerText], 0.05);
  // On a dark background the faint mix would vanish: 12, 12, 12 sums to 36, below 144, and becomes
  // grey 48, while 243, 243, 243 is kept.
  const int sum = g::GetRValue(c) + g::GetGValue(c) + g::GetBValue(c);
  return sum < 3 * 48 ? g::RGB(48, 48, 48) : c;
}

// Draws the watermark and then the chart on the context's canvas, and copies that into a new
// picture 16 pixels taller, which the caller owns. The `footer` text goes into the free strip at
// the top.
std::unique_ptr<g::MemoryCanvas> Gpp_PriceGraph::exportPicture(const g::Dc& window) {
  // The view is asked before the object lock is taken.
  const std::string footer =
      LocalizedText("Сделано из ", "Made from ") + (m_chartHost ? m_chartHost->applicationTitle() : std::string());
  std::lock_guard lock(m_lock);
  Gpp_DrawingContext& dc = ensureContext();
  dc.prepareCanvas(window, m_strip.width, m_strip.height);
  if (!m_deviceMetrics) setDevice(window);
  if (!m_watermark.empty() && !m_timeRulers.empty()) {
    const Gpp_Rect& column = m_timeRulers.front()->strip();
    g::Dc& hdc = dc.hdc();
    // Paired with RestoreDC(-1) below, so the fonts, colour and alignment set for the watermark do
    // not reach the chart's drawing.
    hdc.SaveDC();
    hdc.SetBkMode(g::TRANSPARENT);
    hdc.SetTextAlign(g::TA_LEFT | g::TA_TOP);
    hdc.SetTextColor(WatermarkColour(dc.scheme()));
    for (auto& pane : m_panes) {
      g::LogFont f;
      f.height = pane->strip().height;
      // Counted in characters, not bytes, so Cyrillic text is not made too narrow. A column of 800
      // and 19 characters give 800 / 20 = 40.
      f.width = column.width / (CharacterCount(m_watermark) + 1);
      f.weight = g::FW_NORMAL;
      f.face = "Arial";
      hdc.SelectObject(g::CreateFontIndirect(f));
      // The width asked for is the font's average character; the glyphs of
      // an address ("w", "m") are wider: narrower until it fits its column.
      for (int tries = 0; tries < 16 && f.width > 1; ++tries) {
        const int wide = hdc.GetTextExtent(m_watermark).cx;
        if (wide <= column.width) break;
        // Scaled by the overshoot: width 40 measuring 1000 in a column of 800 becomes 32. Each
        // pass narrows by at least one but stops at 1, since a width of 0 would ask for the font's
        // default. The product is taken in long long to avoid overflow.
        f.width = std::max(1, std::min(f.width - 1, static_cast<int>(static_cast<long long>(f.width) * column.width / wide)));
        hdc.SelectObject(g::CreateFontIndirect(f));
      }
      hdc.TextOut(column.left, pane->strip().top, m_watermark);
    }
    hdc.RestoreDC(-1);
  }
  // Comes after the watermark so that the chart's lines and bars lie over it.
  render(window);

  auto picture = std::make_unique<g::MemoryCanvas>(window, m_strip.width, m_strip.height + 16);
  dc.canvas()->blitTo(picture->dc(), 0, 16);
  g::Dc& out = picture->dc();
  out.SetBkMode(g::TRANSPARENT);
  out.SetTextColor(g::RGB(255, 0, 0));
  out.TextOut(0, 0, footer);
  return picture;
}

std::unique_ptr<Gpp_GraphObject> Gpp_PriceGraph::createToolObject(Gpp_ToolKind kind, Gpp_ToolPoint& point) {
  // These two objects are placed by bar alone, so they belong to no single pane. The point is
  // passed by reference, so the caller sees the cleared pane.
  if (kind == Gpp_ToolKind::VerticalLine || kind == Gpp_ToolKind::TickPicker) point.pane = nullptr;
  const ObjectFactory& factory = m_factories[static_cast<std::size_t>(kind)];
  // A kind without a factory gives null, which the caller has to expect.
  return factory ? factory(*this, point) : nullptr;
}
