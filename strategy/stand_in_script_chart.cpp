/*
 * Runs scripts on a chart without a window and makes plain texts and lines for them. The chart
 * binds a bar series, a host, a scope and a run state to a price graph; new bars go into the
 * series first, then the graph passes the run state on to its objects. Printed lines come back
 * through AppendOutput and are read with output(). The drawing kit makes StandInObject instances,
 * changes them through Cast and shows their contents through Gpp_DescribeStandInObject.
 */
#include "strategy/stand_in_script_chart.h"

#include "chart/bars/bar_time.h"
#include "chart/drawing_context.h"
#include "platform/gdi/dc.h"

// ---- series

Gpp_GrowingBarSeries::Gpp_GrowingBarSeries(std::int32_t period, std::vector<Gpp_Bar> bars, int keep)
    : Gpp_BarSeries(period), m_bars(std::move(bars)), m_keep(keep) {
  // Bars trimmed here are not counted as drops: five bars with a limit of 3 leave the last three
  // and m_drops at 0.
  if (m_keep > 0 && static_cast<int>(m_bars.size()) > m_keep)
    m_bars.erase(m_bars.begin(), m_bars.end() - m_keep);
}

int Gpp_GrowingBarSeries::count() const {
  std::lock_guard lock(m_lock);
  return static_cast<int>(m_bars.size());
}

// Only for readers that know the series does not change meanwhile.
const Gpp_Bar* Gpp_GrowingBarSeries::bar(int i) const {
  std::lock_guard lock(m_lock);
  return &m_bars[static_cast<std::size_t>(i)];
}

Gpp_Bar Gpp_GrowingBarSeries::copyBar(int i) const {
  std::lock_guard lock(m_lock);
  // An index out of range gives a default bar, as the series may have changed since the caller
  // asked for its count.
  if (i < 0 || i >= static_cast<int>(m_bars.size())) return {};
  return m_bars[static_cast<std::size_t>(i)];
}

int Gpp_GrowingBarSeries::shiftMark() const {
  std::lock_guard lock(m_lock);
  return m_drops;
}

void Gpp_GrowingBarSeries::copyBars(std::vector<Gpp_Bar>& bars, std::int32_t& drops) const {
  // One lock over both keeps the drop count matched to the bars; separate calls could have an
  // append between them.
  std::lock_guard lock(m_lock);
  bars = m_bars;
  drops = m_drops;
}

void Gpp_GrowingBarSeries::append(const Gpp_Bar& bar) {
  std::lock_guard lock(m_lock);
  m_bars.push_back(bar);
  // One drop is enough, since the constructor and each earlier append left no more than m_keep
  // bars. With a limit of 3, a fourth bar moves the second from index 1 to 0 and raises m_drops to
  // 1, so index plus drops stays the same for a bar.
  if (m_keep > 0 && static_cast<int>(m_bars.size()) > m_keep) {
    m_bars.erase(m_bars.begin());
    ++m_drops;
  }
}

// ---- chart

Gpp_StandInScriptChart::Gpp_StandInScriptChart(std::vector<Gpp_Bar> bars, int period, int keep)
    : m_series(period, std::move(bars), keep), m_host(&m_series) {
  // The parts refer to each other by address, so they must stay in place as long as the chart
  // lives. The graph is made last, once the scope and run state are filled in.
  m_scope.SetSource(&m_host);
  m_scope.SetPeriod(period);
  m_scope.SetInstrument(m_host.name, m_host.instrument(), m_host.pip);
  m_scope.SetPrintOutput(this);
  m_state.m_chart = &m_scope;
  m_graph = std::make_unique<Gpp_PriceGraph>(&m_host, &m_host, 0, 0, 8);
}

Gpp_StandInScriptChart::~Gpp_StandInScriptChart() {
  // The objects (and their workers) go while the bars they read are here.
  m_graph.reset();
}

void Gpp_StandInScriptChart::reload() {
  // Held over both steps, so that the scope's restart and the objects' reload happen under one
  // hold of the graph lock.
  std::lock_guard lock(m_graph->objectLock());
  m_scope.OnDataReload();
  m_graph->dataReloadPass(&m_state);
}

void Gpp_StandInScriptChart::append(const Gpp_Bar& bar) {
  m_series.append(bar);
  m_graph->dataUpdatePass(&m_state);
}

void Gpp_StandInScriptChart::append(const std::vector<Gpp_Bar>& bars) {
  // The series locks for each bar separately, so another thread may see some of the new bars
  // before the update pass. An empty list still runs the pass.
  for (const Gpp_Bar& bar : bars) m_series.append(bar);
  m_graph->dataUpdatePass(&m_state);
}

void Gpp_StandInScriptChart::reset() { m_graph->dataResetPass(); }

std::vector<std::string> Gpp_StandInScriptChart::output() const {
  std::lock_guard lock(m_outputLock);
  return m_output;
}

void Gpp_StandInScriptChart::AppendOutput(const std::string& line) {
  // The same lock as in output(), which returns a copy, so no reader walks the list while a line
  // is added.
  std::lock_guard lock(m_outputLock);
  m_output.push_back(line);
}

// ---- drawing kit

namespace {

// The bar position of a time in the graph's series. A graph that is no price graph, or has no
// source or series, gives 0, so the object is still made, at bar 0.
double BarOf(Gpp_Graph& graph, const OleDateTime& time) {
  const auto* price = dynamic_cast<Gpp_PriceGraph*>(&graph);
  const Gpp_BarSeries* series = price && price->dataSource() ? price->dataSource()->series() : nullptr;
  return series ? series->indexOfTime(Gpp_DateToTime(time)) : 0;
}

// One class serves for both texts and lines; isLine is set at construction and decides how it
// draws and which kit calls accept it. Colour, alignment and extension are only recorded in the
// shape, not drawn.
class StandInObject : public Gpp_SystemObject {
 public:
  StandInObject(Gpp_Graph& graph, bool isLine) : Gpp_SystemObject(&graph) { shape.isLine = isLine; }
  bool editProperties(EL_RunState*) override { return false; }
  void onDataUpdate(EL_RunState*) override {}
  void onDataReload(EL_RunState*) override {}
  std::string displayName() override { return shape.isLine ? "ScriptLine" : "ScriptText"; }
  std::string classKey() override { return displayName(); }
  void writeAttributes(XML_Parser::Writer&) override {}
  void draw(Gpp_DrawingContext& dc) override {
    if (shape.isLine) {
      dc.line(dc.barToX(shape.bar1), dc.valueToY(shape.value1), dc.barToX(shape.bar2), dc.valueToY(shape.value2));
    } else {
      dc.setRulerTextColor();
      dc.textOut(dc.barToX(shape.bar1), dc.valueToY(shape.value1), shape.text);
    }
  }
  // Times kept beside the bars so a point moves with its series.
  OleDateTime time1, time2;
  Gpp_StandInScriptObject shape;
};

StandInObject* Cast(Gpp_GraphObject& object, bool line) {
  auto* o = dynamic_cast<StandInObject*>(&object);
  return o && o->shape.isLine == line ? o : nullptr;
}

}  // namespace

std::unique_ptr<Gpp_GraphObject> Gpp_StandInDrawingKit::newText(Gpp_Graph& graph, const OleDateTime& time,
                                                                double price, const std::string& text) {
  auto o = std::make_unique<StandInObject>(graph, false);
  o->time1 = time;
  o->shape.bar1 = BarOf(graph, time);
  o->shape.value1 = price;
  o->shape.text = text;
  return o;
}

std::unique_ptr<Gpp_GraphObject> Gpp_StandInDrawingKit::newLine(Gpp_Graph& graph, const OleDateTime& begin,
                                                                double beginPrice, const OleDateTime& end,
                                                                double endPrice) {
  auto o = std::make_unique<StandInObject>(graph, true);
  // The ends are kept as given, not sorted by time.
  o->time1 = begin, o->time2 = end;
  o->shape.bar1 = BarOf(graph, begin), o->shape.value1 = beginPrice;
  o->shape.bar2 = BarOf(graph, end), o->shape.value2 = endPrice;
  return o;
}

bool Gpp_StandInDrawingKit::setTextLocation(Gpp_GraphObject& object, const OleDateTime& time, double price) {
  StandInObject* o = Cast(object, false);
  if (!o) return false;
  o->time1 = time;
  o->shape.bar1 = BarOf(*o->graph(), time);
  o->shape.value1 = price;
  return true;
}

bool Gpp_StandInDrawingKit::setTextAlignment(Gpp_GraphObject& object, int alignment) {
  StandInObject* o = Cast(object, false);
  if (o) o->shape.alignment = alignment;
  return o != nullptr;
}

bool Gpp_StandInDrawingKit::setLineExtension(Gpp_GraphObject& object, bool left, bool extend) {
  StandInObject* o = Cast(object, true);
  // Picks one of the two flags; the other side keeps its setting, and false turns an extension
  // off.
  if (o) (left ? o->shape.extendLeft : o->shape.extendRight) = extend;
  return o != nullptr;
}

bool Gpp_StandInDrawingKit::setLineColor(Gpp_GraphObject& object, COLORREF color) {
  StandInObject* o = Cast(object, true);
  if (o) o->shape.color = color;
  return o != nullptr;
}

// Moves one end and leaves the other. Time, bar and value must change together: draw goes by the
// bars, lineValueAt by the times.
bool Gpp_StandInDrawingKit::setLinePoint(Gpp_GraphObject& object, bool begin, const OleDateTime& time, double price) {
  StandInObject* o = Cast(object, true);
  if (!o) return false;
  (begin ? o->time1 : o->time2) = time;
  (begin ? o->shape.bar1 : o->shape.bar2) = BarOf(*o->graph(), time);
  (begin ? o->shape.value1 : o->shape.value2) = price;
  return true;
}

std::optional<double> Gpp_StandInDrawingKit::lineValueAt(Gpp_GraphObject& object, const OleDateTime& time) {
  StandInObject* o = Cast(object, true);
  if (!o) return std::nullopt;
  const double t1 = o->time1.GetDays(), t2 = o->time2.GetDays();
  // Both ends at one time would divide by zero below; 0 is still an answer, unlike the empty
  // result for an object that is no line.
  if (t1 == t2) return 0.0;
  // Linear in days, not bars. From 100 on day 10 to 108 on day 14, day 11 gives 102; day 16 gives
  // 112, as the line is carried past its ends whatever its extension flags.
  return o->shape.value1 + (time.GetDays() - t1) * (o->shape.value2 - o->shape.value1) / (t2 - t1);
}

bool Gpp_DescribeStandInObject(Gpp_GraphObject& object, Gpp_StandInScriptObject& out) {
  auto* o = dynamic_cast<StandInObject*>(&object);
  // For other objects `out` keeps what it held.
  if (o) out = o->shape;
  return o != nullptr;
}
