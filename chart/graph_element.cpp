/*
 * Writes and reads the parts that chart objects share, and hides instrument objects on charts of
 * another instrument. saveXML opens the element and hands over to the virtual writeAttributes,
 * where Gpp_ChartObject adds its pen after the instrument. hitTest, valueRange and draw ask
 * matchesChart before they reach a subclass's Impl method.
 */
#include "chart/graph_element.h"

#include "chart/graph.h"
#include "chart/price_ruler.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"

void Gpp_Pen::writeXml(XML_Parser::Writer& w) const {
  w.WriteIntElement("Style", style);
  w.WriteIntElement("Width", width);
  w.WriteIntElement("Color", static_cast<int>(color));
}

void Gpp_Pen::readXml(const XML_Parser::Tag* e) {
  if (!e) {
    *this = Gpp_Pen();
    return;
  }
  color = static_cast<platform::gdi::COLORREF>(e->GetInt("Color", 0));
  width = e->GetInt("Width", 0);
  style = e->GetInt("Style", 0);
}

Gpp_GraphObject::~Gpp_GraphObject() {
  // The derived parts are already gone here, so the owner may use the pointer only as a base
  // object or to find its entry. The owner itself must still be alive.
  if (m_owner) m_owner->onDependentDestroyed(this);
}

void Gpp_SystemObject::saveXML(XML_Parser::Writer& w) {
  if (isDependent()) return;
  const std::string key = classKey();
  w.BeginElement(key);
  w.WriteIntAttribute("class", classId());
  w.WriteIntAttribute("pane", m_graph ? m_graph->paneNumber(m_pane) : 0);
  w.EndStartTag();
  // The start tag is already closed, so overrides must write child elements, not XML attributes.
  writeAttributes(w);
  w.CloseElement(key);
}

Gpp_InstrumentObject::Gpp_InstrumentObject(Gpp_Graph* graph, const XML_Parser::Tag* e)
    : Gpp_SystemObject(graph), m_instrument(e ? e->GetInt("instrument", 0) : 0) {}

bool Gpp_InstrumentObject::matchesChart() const {
  // Instrument 0 matches even without a graph; any other number needs a graph to match.
  return m_instrument == 0 || (m_graph && m_graph->chartInstrument() == m_instrument);
}

bool Gpp_InstrumentObject::hitTest(const Gpp_HitPoint& p) { return matchesChart() && hitTestImpl(p); }

Gpp_Interval Gpp_InstrumentObject::valueRange(const Gpp_Interval& visible) {
  return matchesChart() ? valueRangeImpl(visible) : Gpp_Interval();
}

void Gpp_InstrumentObject::draw(Gpp_DrawingContext& dc) {
  if (matchesChart()) drawImpl(dc);
}

std::string Gpp_InstrumentObject::instrumentName() { return m_graph ? m_graph->instrumentName(m_instrument) : std::string(); }

void Gpp_InstrumentObject::writeAttributes(XML_Parser::Writer& w) { w.WriteIntElement("instrument", m_instrument); }

Gpp_ChartObject::Gpp_ChartObject(Gpp_Graph* graph, const Gpp_Pen& pen, std::int32_t instrument)
    : Gpp_InstrumentObject(graph, instrument), m_pen(pen) {
  m_layer = 1;
}

Gpp_ChartObject::Gpp_ChartObject(Gpp_Graph* graph, const XML_Parser::Tag* e) : Gpp_InstrumentObject(graph, e) {
  m_pen.readXml(e ? e->FindChild("Pen") : nullptr);
  m_layer = 1;
}

Gpp_ChartObject::Gpp_ChartObject(const Gpp_ChartObject& other) : Gpp_InstrumentObject(other), m_pen(other.m_pen) {
  // The base copy takes over the other object's layer, which setLayer may have changed; a copy
  // goes back to 1.
  m_layer = 1;
}

void Gpp_ChartObject::writeAttributes(XML_Parser::Writer& w) {
  Gpp_InstrumentObject::writeAttributes(w);
  w.OpenElement("Pen");
  m_pen.writeXml(w);
  w.CloseElement("Pen");
}

// A vertical turn blocks the drag, and the block outlasts the call until the pane's scope accepts
// the value or beginDrag clears it. The scope is tested second, so a turn at an accepted value
// blocks nothing.
bool Gpp_ChartObject::dragAllowed(const Gpp_DragInfo& info) {
  if (info.yReversed) m_dragState = 1;
  if (m_dragState && m_pane && m_pane->scope().containsEither(info.value)) m_dragState = 0;
  return !m_dragState;
}
