/*
 * Carries out the script verbs that switch a price graph's system lines on and off, feed them
 * records and report what they show. News, trades and pending orders collect in the object's own
 * stores. News goes to its line as soon as it is given, while trades and orders wait for the
 * update verb, which hands both tables over and empties them. A verb not handled here leaves the
 * error text alone, so the caller can offer it to another set of verbs.
 */
#include "tools/corvant-probe/price_graph_line_verbs.h"

#include <cstdio>
#include <cstdlib>

#include "chart/chart_dialogs.h"
#include "chart/price_graph.h"
#include "chart/system_lines.h"
#include "chart/trade_lines.h"

namespace probe {
namespace {

// The sixth conversion catches a tail: 2024-03-05T10:30 fills five fields and passes, while
// 2024-03-05T10:30:00 fills a sixth and is refused. The status test then refuses fields that make
// no real date, such as month 13.
bool ParseDate(const std::string& text, OleDateTime& date) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) != 5) return false;
  date = OleDateTime(y, mo, d, h, mi, 0);
  return date.GetStatus() == OleDateTime::valid;
}

// The whole word must be used up by strtod: an empty word and 1.5x both fail. The value is
// overwritten even then.
bool Number(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end != text.c_str() && !*end;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

}  // namespace

// The viewer is set on the class, not on one graph, so the destructor has to take it away again.
PriceGraphLineVerbs::PriceGraphLineVerbs() {
  Gpp_ChartDialogs::setTickDataViewer(
      [](Gpp_TickData&, int first, int last) { std::printf("tickdata %d %d\n", first, last); });
}

PriceGraphLineVerbs::~PriceGraphLineVerbs() { Gpp_ChartDialogs::setTickDataViewer(nullptr); }

bool PriceGraphLineVerbs::run(Gpp_PriceGraph& graph, const std::string& verb, const std::vector<std::string>& w,
                              std::string& error) {
  auto onOff = [&](bool present, void (Gpp_PriceGraph::*toggle)()) {
    if (w.size() != 1 || (w[0] != "on" && w[0] != "off")) {
      error = verb + " on|off";
      return false;
    }
    // The graph is given a toggle, not a state, so the wanted state is compared with the present
    // one first: a second "on" finds true against true and changes nothing.
    if (present != (w[0] == "on")) (graph.*toggle)();
    return true;
  };
  if (verb == "newsline") return onOff(graph.newsLine() != nullptr, &Gpp_PriceGraph::toggleNewsLine);
  if (verb == "tradelines") return onOff(graph.openTradeLines() != nullptr, &Gpp_PriceGraph::toggleOpenTradeLines);
  if (verb == "gtclines") return onOff(graph.pendingOrderLines() != nullptr, &Gpp_PriceGraph::togglePendingOrderLines);
  if (verb == "crosshairs") {
    if (w.size() != 1 || (w[0] != "on" && w[0] != "off")) {
      error = "crosshairs on|off";
      return false;
    }
    if ((graph.crossHairs() != nullptr) != (w[0] == "on")) graph.toggleCrossHairs();
    return true;
  }
  if (verb == "tool" && w.size() == 1 && w[0] == "tickpick") {
    graph.selectTool(Gpp_ToolKind::TickPicker);
    return true;
  }
  if (verb == "news" && w.size() >= 2) {
    OleDateTime date;
    if (!ParseDate(w[0], date)) {
      error = "not a date YYYY-MM-DDTHH:MM: " + w[0];
      return false;
    }
    std::string text = w[1];
    for (std::size_t i = 2; i < w.size(); ++i) text += " " + w[i];
    m_news.add(static_cast<int>(m_news.size()) + 1, text, 0, date);
    // News given while the line is off stays in the store and is handed over by the next news verb
    // after the line is switched on.
    if (NewsLine* line = graph.newsLine()) line->setNews(m_news);
    return true;
  }
  if (verb == "trade" && w.size() == 8) {
    QueryResponse::TRADES t;
    double id = 0, instrument = 0;
    if (!Number(w[0], id) || !Number(w[1], instrument) || (w[2] != "buy" && w[2] != "sell") ||
        !Number(w[3], t.OPENRATE) || !Number(w[4], t.STOP) || !Number(w[5], t.LIMIT) || !Number(w[6], t.TRAIL) ||
        !Number(w[7], t.PEAK)) {
      error = "trade ID INSTR buy|sell OPEN STOP LIMIT TRAIL PEAK";
      return false;
    }
    // The ids are read as doubles and cut to whole numbers, so 7.9 becomes 7.
    t.ID = static_cast<int>(id), t.INSTRUMENT = static_cast<int>(instrument), t.SIDE = w[2] == "buy" ? 1 : 0;
    m_trades.pushBack(t);
    return true;
  }
  if (verb == "gtc" && w.size() == 6) {
    QueryResponse::GTC o;
    double id = 0, instrument = 0, trail = 0;
    if (!Number(w[0], id) || !Number(w[1], instrument) || (w[2] != "buy" && w[2] != "sell") ||
        !Number(w[3], o.PRICE) || !Number(w[4], trail) || !Number(w[5], o.PEAK)) {
      error = "gtc ID INSTR buy|sell PRICE TRAIL PEAK";
      return false;
    }
    o.ID = static_cast<int>(id), o.INSTRUMENT = static_cast<int>(instrument), o.SIDE = w[2] == "buy" ? 1 : 0;
    o.TRAIL = static_cast<int>(trail);
    m_orders.pushBack(o);
    return true;
  }
  if (verb == "update" && w.size() == 1) {
    // The records given since the last update are the tables handed over.
    const std::int32_t instrument = std::atoi(w[0].c_str());
    bool changed = false;
    if (OpenTradeLines* lines = graph.openTradeLines()) changed = lines->update(m_trades, instrument) || changed;
    // The call stands left of || so that it runs even when changed is already true; the other way
    // round, a change in the trades would keep the orders from being updated.
    if (GTCLines* lines = graph.pendingOrderLines()) changed = lines->update(m_orders, instrument) || changed;
    // Both tables are emptied even if neither line is present, so records given while the lines
    // are off are dropped here.
    m_trades.clear();
    m_orders.clear();
    std::printf("changed %d\n", changed ? 1 : 0);
    return true;
  }
  if (verb == "hover" && w.size() == 2) {
    double x = 0, y = 0;
    if (!Number(w[0], x) || !Number(w[1], y)) {
      error = "hover X Y";
      return false;
    }
    graph.fitScales();
    std::string tooltip;
    graph.mouseMove(static_cast<int>(x), static_cast<int>(y), tooltip, false);
    std::printf("tooltip %s\n", Escaped(tooltip).c_str());
    return true;
  }
  return false;
}

void PriceGraphLineVerbs::dump(Gpp_PriceGraph& graph) const {
  if (const NewsLine* line = graph.newsLine()) {
    for (const NewsLine::DrawnIcon& icon : line->drawnIcons())
      std::printf("newsicon %d %d %d\n", icon.index, icon.left, line->iconTop());
    std::printf("newsline %zu\n", line->headlineCount());
  }
  if (const OpenTradeLines* lines = graph.openTradeLines()) std::printf("tradelines %zu\n", lines->lines().size());
  if (const GTCLines* lines = graph.pendingOrderLines()) std::printf("gtclines %zu\n", lines->lines().size());
}

}  // namespace probe
