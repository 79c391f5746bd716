/*
 * Turns trade and order records into small Line values and paints them as price tags at the right
 * edge of the clip rectangle. The update methods compare the records of one instrument with the
 * map held from the last call and rebuild it on a difference; the draw methods read that map and
 * never the table. A true result from update is therefore the moment to draw again. Both kinds
 * share the comparison in UpdateLines and the painting in drawPriceLabel.
 */
#include "chart/trade_lines.h"

#include "chart/drawing_context.h"
#include "chart/object_helpers.h"
#include "chart/price_graph.h"
#include "foundation/localized_text.h"
#include "platform/gdi/dc.h"

namespace g = platform::gdi;

namespace {

// The change test shared by both kinds: a record of the instrument that is
// new or differs, or a record gone, means a change; the map is then made
// again from the table.
template <class Record, class Line, class Make>
bool UpdateLines(std::map<std::int32_t, Line>& lines, const Npp_Table<Record>& table, std::int32_t instrument,
                 Make make) {
  // The search stops at the first difference, so matched is a full count only when changed is
  // still false, which is the one case that reads it.
  bool changed = false;
  std::size_t matched = 0;
  for (std::uint32_t i = 0; i < table.size() && !changed; ++i) {
    const Record& record = table[i];
    if (record.INSTRUMENT != instrument) continue;
    ++matched;
    const auto it = lines.find(record.ID);
    // Comparing the made Line, not the raw record, means that a change in a field LineOf does not
    // read causes no redraw.
    changed = it == lines.end() || !(it->second == make(record));
  }
  if (!changed) changed = lines.size() != matched;
  if (!changed) return false;
  lines.clear();
  for (std::uint32_t i = 0; i < table.size(); ++i)
    if (table[i].INSTRUMENT == instrument) lines[table[i].ID] = make(table[i]);
  return true;
}

}  // namespace

Gpp_TradeLinesBase::Gpp_TradeLinesBase(Gpp_PriceGraph* graph)
    : Gpp_SystemObject(graph),
      m_priceGraph(graph),
      m_buyPen(g::CreatePen(g::PS_SOLID, 1, kBuyColour)),
      m_sellPen(g::CreatePen(g::PS_SOLID, 1, kSellColour)) {
  setLayer(1);
}

void Gpp_TradeLinesBase::drawPriceLabel(Gpp_DrawingContext& dc, int x, int y, const std::string& label, double price,
                                        bool arrowUp, bool trailing) {
  const std::string text = (trailing ? "T" : "") + Gpp_FormatValue(price, m_priceGraph->precision());
  const g::SIZE extent = dc.textExtent(text);
  const int cx = extent.cx, cy = extent.cy;
  g::Dc& hdc = dc.hdc();
  Gpp_Rect box;
  unsigned align = 0;
  if (arrowUp) {
    dc.setTextColor(kBuyColour);
    dc.selectPen(m_buyPen, g::R2_COPYPEN);
    align = g::TA_RIGHT | g::TA_BOTTOM;
    // The first call fills box, whose size places the second arrow and the label. With cx 40 and a
    // box 9 wide, that arrow goes to x - 45 and the label ends at x - 49.
    dc.drawArrow(x, y, cy, false, false, &box, false);
    dc.drawArrow(x - cx - (box.width / 2 + 1), y - (box.height + 1), cy, false, false, nullptr, true);
  } else {
    dc.setTextColor(kSellColour);
    dc.selectPen(m_sellPen, g::R2_COPYPEN);
    align = g::TA_RIGHT | g::TA_TOP;
    dc.drawArrow(x, y, cy, true, false, &box, false);
    dc.drawArrow(x - cx - (box.width / 2 + 1), y + box.height + 1, cy, true, false, nullptr, true);
  }
  dc.textOutAligned(x, y, text, align);
  dc.textOutAligned(x - cx - box.width, y, label, align);
  hdc.SetROP2(g::R2_NOTXORPEN);
  hdc.MoveTo(dc.clipRect().left, y);
  hdc.LineTo(x, y);
}

// --- open trades ---

OpenTradeLines::OpenTradeLines(Gpp_PriceGraph* graph) : Gpp_TradeLinesBase(graph) {}

OpenTradeLines::~OpenTradeLines() {
  // Casting m_graph afresh gives null once the price graph's own part is already destroyed, so
  // forgetLine is not called on it then.
  if (auto* priceGraph = dynamic_cast<Gpp_PriceGraph*>(m_graph)) priceGraph->forgetLine(this);
}

std::string OpenTradeLines::displayName() { return LocalizedText("Открытые сделки", "Open Trades"); }

OpenTradeLines::Line OpenTradeLines::LineOf(const QueryResponse::TRADES& t) {
  Line line;
  line.isBuy = t.SIDE == 1;
  line.trailing = t.TRAIL > 0;
  line.open = t.OPENRATE;
  line.stop = t.TRAIL > 0 ? t.PEAK : t.STOP;
  line.limit = t.LIMIT;
  return line;
}

bool OpenTradeLines::update(const Npp_Table<QueryResponse::TRADES>& table, std::int32_t instrument) {
  return UpdateLines(m_lines, table, instrument, LineOf);
}

void OpenTradeLines::draw(Gpp_DrawingContext& dc) {
  Gpp_SavedDC saved(dc);
  dc.selectRulerFont();
  const int x = dc.clipRect().right;
  for (const auto& [id, line] : m_lines) {
    drawPriceLabel(dc, x, static_cast<int>(dc.valueToY(line.open)), "Open", line.open, line.isBuy, false);
    // A stop or limit of zero means none is set. Both take the opposite direction to the trade: a
    // buy has its open level pointing up and its stop and limit pointing down.
    if (line.stop > 0)
      drawPriceLabel(dc, x, static_cast<int>(dc.valueToY(line.stop)), "Stop", line.stop, !line.isBuy, line.trailing);
    if (line.limit > 0)
      drawPriceLabel(dc, x, static_cast<int>(dc.valueToY(line.limit)), "Limit", line.limit, !line.isBuy, false);
  }
}

// --- pending orders ---

GTCLines::GTCLines(Gpp_PriceGraph* graph) : Gpp_TradeLinesBase(graph) {}

GTCLines::~GTCLines() {
  if (auto* priceGraph = dynamic_cast<Gpp_PriceGraph*>(m_graph)) priceGraph->forgetLine(this);
}

std::string GTCLines::displayName() { return LocalizedText("Отложенные ордера", "GTC orders"); }

GTCLines::Line GTCLines::LineOf(const QueryResponse::GTC& order) {
  Line line;
  line.isBuy = order.SIDE == 1;
  // Only the lowest bit counts here, unlike the trades' test for TRAIL above zero: 3 is trailing,
  // 2 is not.
  line.trailing = (order.TRAIL & 1) != 0;
  line.price = line.trailing ? order.PEAK : order.PRICE;
  return line;
}

bool GTCLines::update(const Npp_Table<QueryResponse::GTC>& table, std::int32_t instrument) {
  return UpdateLines(m_lines, table, instrument, LineOf);
}

void GTCLines::draw(Gpp_DrawingContext& dc) {
  Gpp_SavedDC saved(dc);
  dc.selectRulerFont();
  const int x = dc.clipRect().right;
  for (const auto& [id, line] : m_lines)
    drawPriceLabel(dc, x, static_cast<int>(dc.valueToY(line.price)), "GTC", line.price, line.isBuy, line.trailing);
}
