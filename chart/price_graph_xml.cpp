// The price graph's "Graph" element: the writer, the version 2 reader and
// the reader of the older layout.
#include <map>
#include <unordered_map>

#include "chart/color_scheme_store.h"
#include "chart/custom_line.h"
#include "chart/fibo_objects.h"
#include "chart/straight_lines.h"
#include "chart/system_lines.h"
#include "chart/text_label.h"
#include "chart/trade_lines.h"
#include "chart/drawing_context.h"
#include "chart/inert_object.h"
#include "chart/mouse_tools.h"
#include "chart/price_chart.h"
#include "chart/price_graph.h"
#include "chart/price_ruler.h"
#include "chart/time_ruler.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "script/el_exceptions.h"

namespace {

constexpr std::int32_t kPriceChartClass = 1;
constexpr std::int32_t kCurPriceLineClass = 6;
constexpr std::int32_t kLastKnownClass = 14;

// The map is built on the first call, so a registration that runs while other files' statics are
// still being initialised already finds it ready.
std::map<std::int32_t, Gpp_PriceGraph::ElementFactory>& Factories() {
  static std::map<std::int32_t, Gpp_PriceGraph::ElementFactory> factories;
  return factories;
}

Gpp_PriceGraph::OldIndicatorFactory& OldIndicators() {
  static Gpp_PriceGraph::OldIndicatorFactory factory;
  return factory;
}

}  // namespace

void Gpp_PriceGraph::setElementFactory(std::int32_t classId, ElementFactory factory) {
  // A later registration for the same class id replaces the earlier one. An empty function may be
  // stored too; buildObject then treats the class as having no factory.
  Factories()[classId] = std::move(factory);
}

void Gpp_PriceGraph::setOldIndicatorFactory(OldIndicatorFactory factory) { OldIndicators() = std::move(factory); }

// The lock is held for the whole element, so the rulers, panes and objects written belong to one
// state of the graph. Each pane writes its position as "id", and loadVersion2 uses those ids to
// find an object's pane again.
void Gpp_PriceGraph::saveXML(XML_Parser::Writer& w) {
  std::lock_guard lock(m_lock);
  w.BeginElement("Graph");
  w.WriteLastIntAttribute("version", 2);
  w.WriteBoolElement("CurPriceLine", m_currentPriceLineShown);
  if (m_context) Gpp_WriteColorScheme(w, "", m_context->scheme());
  w.OpenElement("HRulers");
  for (auto& ruler : m_timeRulers) ruler->saveXML(w);
  w.CloseElement("HRulers");
  w.OpenElement("VRulers");
  for (auto& pane : m_panes) pane->saveXML(w);
  w.CloseElement("VRulers");
  w.OpenElement("Objects");
  for (auto& object : m_objects) object->saveXML(w);
  w.CloseElement("Objects");
  w.CloseElement("Graph");
}

// Both readers may leave gaps, so completeAfterLoad runs before anything relies on a first pane,
// and the layout follows once over the finished lists. The lock taken here is released before the
// host is asked to repaint.
void Gpp_PriceGraph::loadXML(const XML_Parser::Tag* e) {
  if (!e) return;
  {
    std::lock_guard lock(m_lock);
    // Only the presence of a version text counts, not its number: "3" would go to the version 2
    // reader as well.
    if (e->GetAttribute("version")[0] != '\0')
      loadVersion2(e);
    else
      loadOldLayout(e);
    completeAfterLoad();
    // The reader may have replaced the panes, so the line is pointed at the present first one. An
    // overlay of another type, put in by setCurrentPriceLine, is left alone.
    if (auto* line = dynamic_cast<CurPriceLine*>(m_currentPriceLine.get())) line->attachPane(m_panes.front().get());
    relayout();
  }
  if (m_chartHost) m_chartHost->invalidate();
}

// The slot gets a plain pointer for quick access while ownership goes back to the caller, who
// passes it on to the object list. The slot must therefore be cleared when the object goes (see
// forgetLine).
template <class Line>
std::unique_ptr<Gpp_GraphObject> Gpp_PriceGraph::keepLine(Line*& slot, std::unique_ptr<Line> line) {
  slot = line.get();
  return line;
}

// The selection, the drag and the price chart pointer are let go before clear() destroys what they
// may point to. Clearing m_priceChart also matters for the load that follows, because buildObject
// refuses a price chart while one is set.
void Gpp_PriceGraph::dropObjects() {
  m_selected = nullptr;
  m_dragTool->reset();
  m_currentTool = m_hoverTool.get();
  m_priceChart = nullptr;
  for (auto& object : m_objects) object->setOwner(nullptr);
  m_objects.clear();
}

void Gpp_PriceGraph::dropPanes() {
  m_dragTool->reset();
  m_currentTool = m_hoverTool.get();
  m_panes.clear();
}

// The classes built here come before the registered factories, so a factory set for class 3, for
// example, is never asked. Null tells the caller to skip the element; a
// script::EL_DeserializationError from a constructor or factory passes through to loadVersion2,
// which drops that one object.
std::unique_ptr<Gpp_GraphObject> Gpp_PriceGraph::buildObject(const XML_Parser::Tag* e) {
  const std::int32_t classId = e->GetIntAttribute("class");
  if (classId == kPriceChartClass) {
    auto chart = std::make_unique<PriceChart>(this, m_chartHost, m_source, e);
    // A second price chart would draw the bars twice: the first one wins.
    if (m_priceChart) return nullptr;
    m_priceChart = chart.get();
    return chart;
  }
  switch (classId) {
    // The current price line is an overlay and not part of the object list; whether it shows comes
    // from the "CurPriceLine" element instead.
    case kCurPriceLineClass: return nullptr;
    case 3: return std::make_unique<VerticalLine>(this, m_source, e);
    case 4: return std::make_unique<HorizontalLine>(this, e);
    case 5: return std::make_unique<CustomLine>(this, m_source, e);
    case 7: return std::make_unique<TextLabel>(this, m_source, e);
    case 8: return std::make_unique<FibonacciRetracement>(this, m_source, e);
    case 9: return std::make_unique<FibonacciArcs>(this, m_source, e);
    case 10: return std::make_unique<FibonacciFan>(this, m_source, e);
    // The lines a chart has once: the first element wins; their content is
    // not read.
    case 11: return m_newsLine ? nullptr : keepLine(m_newsLine, std::make_unique<NewsLine>(this, m_source));
    case 13:
      return m_openTradeLines ? nullptr : keepLine(m_openTradeLines, std::make_unique<OpenTradeLines>(this));
    case 14: return m_gtcLines ? nullptr : keepLine(m_gtcLines, std::make_unique<GTCLines>(this));
    default: break;
  }
  // One strategy per chart: a second one is dropped.
  if (classId == kStrategyClass && strategy()) return nullptr;
  // A factory that returns null has the last word: the element is then dropped and not kept as an
  // inert object.
  if (auto it = Factories().find(classId); it != Factories().end() && it->second) return it->second(*this, e);
  // Of the ids 1 to 14 only 2 and 12 can get this far, since the others have returned above. An id
  // outside that range without a factory builds nothing.
  if (classId >= 1 && classId <= kLastKnownClass) return std::make_unique<Gpp_InertObject>(this, e);
  return nullptr;
}

// Panes are read before objects because each object names its pane by id. A missing "HRulers",
// "VRulers" or "Objects" section leaves what the graph already has of that kind in place.
void Gpp_PriceGraph::loadVersion2(const XML_Parser::Tag* e) {
  m_currentPriceLineShown = e->GetChildBool("CurPriceLine", true);
  const Gpp_ColorScheme scheme = Gpp_ReadColorScheme(e->FindChild("GraphColorScheme"));
  if (m_context)
    m_context->setScheme(scheme);
  else
    m_context = createDrawingContext(scheme);

  if (const XML_Parser::Tag* rulers = e->FindChild("HRulers")) {
    // A drag may still refer to a ruler that clear() is about to destroy, so it is ended first.
    m_dragTool->reset();
    m_dragRuler = nullptr;
    m_timeRulers.clear();
    // Laid out once, when all are in: each partial layout would rescale
    // the stored widths.
    for (int i = 0; i < rulers->GetChildCount(); ++i) {
      auto ruler = std::make_unique<TimeRuler>(this, m_source, rulers->GetChild(i));
      // The stored widths are rescaled by the layout at the end of loadXML; raising a width of
      // zero or less to 1 lets the ruler enter it with a positive share.
      if (ruler->strip().width <= 0) ruler->strip().width = 1;
      m_timeRulers.push_back(std::move(ruler));
    }
  }
  std::unordered_map<int, PriceRuler*> identities;
  if (const XML_Parser::Tag* panes = e->FindChild("VRulers")) {
    dropPanes();
    for (int i = 0; i < panes->GetChildCount(); ++i) {
      const XML_Parser::Tag* element = panes->GetChild(i);
      auto pane = std::make_unique<PriceRuler>(this, element);
      // If two panes carry the same id, both are kept but the later one receives the objects that
      // name it.
      identities[element->GetIntAttribute("id")] = pane.get();
      if (pane->strip().height <= 0) pane->strip().height = 1;
      m_panes.push_back(std::move(pane));
    }
  }
  if (const XML_Parser::Tag* objects = e->FindChild("Objects")) {
    // This has to precede the loop: with the old price chart still registered, buildObject would
    // reject the one in the file.
    dropObjects();
    for (int i = 0; i < objects->GetChildCount(); ++i) {
      const XML_Parser::Tag* element = objects->GetChild(i);
      std::unique_ptr<Gpp_GraphObject> object;
      try {
        object = buildObject(element);
      } catch (const script::EL_DeserializationError&) {
        continue;  // this object is lost; the others load
      }
      if (!object) continue;
      // An id that matches no pane gives a null pane, unlike the older layout, where a bad index
      // falls back to the main pane.
      const auto it = identities.find(element->GetIntAttribute("pane"));
      PriceRuler* pane = it == identities.end() ? nullptr : it->second;
      attachObject(pane, std::move(object));
    }
  }
}

// Nothing is dropped here: the settings go onto the ruler, pane and price chart the graph already
// has, and sub-window panes are added behind. The pane indexes below fit only if the graph held a
// single pane on entry.
void Gpp_PriceGraph::loadOldLayout(const XML_Parser::Tag* e) {
  if (m_priceChart) {
    const int style = e->GetInt("style", 0);
    m_priceChart->setType(style == 0 ? 1 : style == 1 ? 2 : 0, false);
  }
  if (!m_timeRulers.empty()) {
    const int size = e->GetInt("nSize", 0), shift = e->GetInt("nShift", 0), window = e->GetInt("WinSize", 0);
    // The shift counts back from the end of the data: size 500, shift 20 and window 100 show the
    // range 380 to 480.
    m_timeRulers.front()->setRange(Gpp_Interval(size - shift - window, size - shift));
  }
  // The bounds keep a damaged count from creating panes without end: -3 becomes 0 and 1000 becomes
  // 64.
  const int subWindows = std::max(0, std::min(e->GetInt("subWinPars", 0), 64));
  // Heights are shares here, not pixels. With three sub-windows the panes stand at 4:1:1:1, so the
  // main pane keeps a little over half the chart.
  if (!m_panes.empty()) m_panes.front()->strip().height = subWindows + 1;
  for (int i = 0; i < subWindows; ++i) {
    auto pane = createPane();
    pane->strip().height = 1;
    m_panes.push_back(std::move(pane));
  }
  // An index out of range (an old file's damage) means the main pane.
  auto paneAt = [this](int index) {
    if (m_panes.empty()) return static_cast<PriceRuler*>(nullptr);
    return (index >= 0 && index < static_cast<int>(m_panes.size()) ? m_panes[static_cast<std::size_t>(index)]
                                                                    : m_panes.front())
        .get();
  };
  if (const XML_Parser::Tag* indicators = e->FindChild("UserIndicators"); indicators && OldIndicators()) {
    for (int i = 0; i < indicators->GetChildCount(); ++i) {
      const XML_Parser::Tag* item = indicators->GetChild(i);
      std::unique_ptr<Gpp_GraphObject> indicator;
      try {
        indicator = OldIndicators()(*this, item->GetChildText("name_cs", ""), item->GetChildText("patch", ""));
      } catch (const script::EL_DeserializationError&) {
        continue;
      }
      // The file counts sub-windows from 0 and calls the main pane -1, hence the + 1: -1 gives
      // pane 0 and 2 gives pane 3.
      if (indicator) attachObject(paneAt(item->GetInt("subWin", 0) + 1), std::move(indicator));
    }
  }
  if (const XML_Parser::Tag* lines = e->FindChild("lines_a")) {
    for (int i = 0; i < lines->GetChildCount(); ++i) {
      const XML_Parser::Tag* item = lines->GetChild(i);
      const Gpp_Pen pen(item->GetInt("style", 0), item->GetInt("thick", 0),
                        static_cast<platform::gdi::COLORREF>(item->GetInt("color", 0)));
      if (auto line = makeOldLine(item->GetInt("type", 0), pen, item))
        attachObject(paneAt(item->GetInt("subWinIndex", 0) + 1), std::move(line));
    }
  }
}

// A horizontal line reads only its "startY" and a vertical one only its "startX"; a custom line
// needs both ends. A missing coordinate counts as 0.
std::unique_ptr<Gpp_GraphObject> Gpp_PriceGraph::makeOldLine(int type, const Gpp_Pen& pen, const XML_Parser::Tag* e) {
  switch (type) {
    case 1: return std::make_unique<HorizontalLine>(this, pen, e->GetDouble("startY", 0));
    case 2: return std::make_unique<VerticalLine>(this, pen, e->GetInt("startX", 0), m_source);
    case 3:
      return std::make_unique<CustomLine>(this, pen, e->GetInt("startX", 0), e->GetDouble("startY", 0),
                                          e->GetInt("endX", 0), e->GetDouble("endY", 0), m_source);
    default: return nullptr;
  }
}

void Gpp_PriceGraph::completeAfterLoad() {
  if (m_timeRulers.empty()) appendTimeRuler(createTimeRuler());
  if (m_panes.empty()) appendPane(createPane());
  PriceRuler* first = m_panes.front().get();
  // The counts are rebuilt from the object list instead of adjusted, because panes may have
  // survived the load while their objects were replaced, or the other way round.
  for (auto& pane : m_panes) pane->clearObjectRefs();
  for (auto& object : m_objects) {
    PriceRuler* pane = object->pane();
    // A pane missing from the list was destroyed by dropPanes, so the pointer is replaced before
    // addObjectRef would use it. A null pane is left null, for objects that belong to no pane.
    if (pane && paneIndex(pane) < 0) object->setPane(pane = first);
    if (pane) pane->addObjectRef();
  }
  if (!m_priceChart) {
    auto chart = std::make_unique<PriceChart>(this, m_chartHost, m_source);
    // The pointer is taken before the move below, which leaves `chart` empty.
    m_priceChart = chart.get();
    attachObject(first, std::move(chart));
  }
}
