/*
 * Carries out the script words that draw texts and trend lines on a chart. A word reads its
 * arguments, then passes the context an identifier or a lambda; the context takes the graph's
 * object lock, makes or looks up the object, and the lambda changes it through the current drawing
 * kit. The map from identifiers to objects holds plain pointers, so an object's destruction has to
 * be reported to onObjectDestroyed. registerWords must come first: without a host and its graph,
 * creation answers -1 and lookups fail.
 */
#include "strategy/drawing_exec_context.h"

#include <atomic>
#include <thread>

#include "chart/custom_line.h"
#include "chart/graph.h"
#include "chart/price_graph.h"
#include "chart/text_label.h"
#include "script/el_context.h"
#include "script/el_indicator.h"
#include "script/el_numeric.h"

using namespace script;

namespace {

// The chart engine's objects: a script text is a text label, a trend line
// a custom line, both over the graph's bars when it is a price graph.
class ChartDrawingKit : public Gpp_ScriptDrawingKit {
 public:
  std::unique_ptr<Gpp_GraphObject> newText(Gpp_Graph& graph, const OleDateTime& time, double price,
                                           const std::string& text) override {
    return std::make_unique<TextLabel>(&graph, time, price, SourceOf(graph), text);
  }
  std::unique_ptr<Gpp_GraphObject> newLine(Gpp_Graph& graph, const OleDateTime& begin, double beginPrice,
                                           const OleDateTime& end, double endPrice) override {
    return std::make_unique<CustomLine>(&graph, begin, beginPrice, end, endPrice, SourceOf(graph));
  }
  // The cast gives null for an object that is no text label, so a trend line's identifier changes
  // nothing and the word answers 0.
  bool setTextLocation(Gpp_GraphObject& object, const OleDateTime& time, double price) override {
    auto* label = dynamic_cast<TextLabel*>(&object);
    if (label) label->setLocation(time, price);
    return label != nullptr;
  }
  bool setTextAlignment(Gpp_GraphObject& object, int alignment) override {
    auto* label = dynamic_cast<TextLabel*>(&object);
    if (label) label->font().alignment = alignment;
    return label != nullptr;
  }
  bool setLineExtension(Gpp_GraphObject& object, bool left, bool extend) override {
    CustomLine* line = LineOf(object);
    // setProlong sets both ends at once, so the end not named is passed its present value.
    // Extending left a line that is extended nowhere calls setProlong(true, false).
    if (line) line->setProlong(left ? extend : line->prolong1(), left ? line->prolong2() : extend);
    return line != nullptr;
  }
  bool setLineColor(Gpp_GraphObject& object, COLORREF color) override {
    CustomLine* line = LineOf(object);
    if (!line) return false;
    // The whole pen is copied and set back with only the colour changed, which keeps its other
    // settings.
    Gpp_Pen pen = line->pen();
    pen.color = color;
    line->setPen(pen);
    return true;
  }
  bool setLinePoint(Gpp_GraphObject& object, bool begin, const OleDateTime& time, double price) override {
    CustomLine* line = LineOf(object);
    if (!line) return false;
    if (begin) line->setBegin(time, price);
    else line->setEnd(time, price);
    return true;
  }
  std::optional<double> lineValueAt(Gpp_GraphObject& object, const OleDateTime& time) override {
    CustomLine* line = LineOf(object);
    if (!line) return std::nullopt;
    return line->valueAt(time);
  }

 private:
  // Null for a graph that is no price graph; the object is then made without a data source.
  static const Gpp_DataSource* SourceOf(Gpp_Graph& graph) {
    auto* price = dynamic_cast<Gpp_PriceGraph*>(&graph);
    return price ? price->dataSource() : nullptr;
  }
  // Only a plain trend line: the Fibonacci objects derive from it but are
  // no script's line.
  static CustomLine* LineOf(Gpp_GraphObject& object) {
    auto* line = dynamic_cast<CustomLine*>(&object);
    return line && line->classId() == 5 ? line : nullptr;
  }
};

ChartDrawingKit g_chartKit;
// Null stands for g_chartKit, so the default needs no registration.
std::atomic<Gpp_ScriptDrawingKit*> g_kit{nullptr};

// Every object made by any context of the program takes the next number.
std::atomic<std::int32_t> g_lastId{0};

// A script date (years since 1900 x 10000 + month x 100 + day) and time
// (hours x 100 + minutes) as a date-time, seconds 0.
OleDateTime ScriptDateTime(double date, double time) {
  // For example date 1240315 and time 930 give year 124 + 1900 = 2024, month 3, day 15, 09:30:00.
  return OleDateTime(static_cast<int>(EL_DateToYear(date)) + 1900, static_cast<int>(EL_DateToMonth(date)),
                     static_cast<int>(EL_DateToDay(date)), static_cast<int>(EL_TimeToHour(time)),
                     static_cast<int>(EL_TimeToMinute(time)), 0);
}

// Script numbers are doubles; the fraction is cut off, so 7.9 names object 7. The first identifier
// given is 1, so neither 0 nor the -1 of a failed creation finds an object.
std::int32_t ToId(double value) { return static_cast<std::int32_t>(value); }

// Holds the context by reference: the context must outlive every word made for it.
class DrawingWord : public EL_BuiltinFunction {
 public:
  explicit DrawingWord(Gpp_DrawingExecContext& context) : m_context(context) {}

 protected:
  Gpp_DrawingExecContext& m_context;
};

class TextNewWord : public DrawingWord {
 public:
  using DrawingWord::DrawingWord;
  double GetNumber(EL_RunState& state, int, EL_IndexList*) override {
    // The arguments are read before addObject takes the graph lock, so the lock is not held while
    // script expressions are evaluated. The other words keep this order too.
    const double date = ArgNumber(state, 0), time = ArgNumber(state, 1), price = ArgNumber(state, 2);
    const std::string text = ArgString(state, 3);
    return m_context.addObject(
        [&](Gpp_Graph& graph) { return Gpp_DrawingKit().newText(graph, ScriptDateTime(date, time), price, text); });
  }
};

class TrendLineNewWord : public DrawingWord {
 public:
  using DrawingWord::DrawingWord;
  double GetNumber(EL_RunState& state, int, EL_IndexList*) override {
    double v[6];
    // Two points in a row: date, time and price of the beginning in 0 to 2, those of the end in 3
    // to 5.
    for (int i = 0; i < 6; ++i) v[i] = ArgNumber(state, i);
    return m_context.addObject([&](Gpp_Graph& graph) {
      return Gpp_DrawingKit().newLine(graph, ScriptDateTime(v[0], v[1]), v[2], ScriptDateTime(v[3], v[4]), v[5]);
    });
  }
};

// TEXT_DELETE and TL_DELETE: whatever kind the identifier names.
class DeleteWord : public DrawingWord {
 public:
  using DrawingWord::DrawingWord;
  double GetNumber(EL_RunState& state, int, EL_IndexList*) override {
    return m_context.deleteObject(ToId(ArgNumber(state, 0))) ? 1 : 0;
  }
};

class TextSetLocationWord : public DrawingWord {
 public:
  using DrawingWord::DrawingWord;
  double GetNumber(EL_RunState& state, int, EL_IndexList*) override {
    const std::int32_t id = ToId(ArgNumber(state, 0));
    const OleDateTime when = ScriptDateTime(ArgNumber(state, 1), ArgNumber(state, 2));
    const double price = ArgNumber(state, 3);
    return m_context.withObject(id, [&](Gpp_GraphObject& o) { return Gpp_DrawingKit().setTextLocation(o, when, price); })
               ? 1
               : 0;
  }
};

class TextSetStyleWord : public DrawingWord {
 public:
  using DrawingWord::DrawingWord;
  double GetNumber(EL_RunState& state, int, EL_IndexList*) override {
    const std::int32_t id = ToId(ArgNumber(state, 0));
    const int horizontal = static_cast<int>(ArgNumber(state, 1));
    ArgNumber(state, 2);  // the vertical placement has no effect
    // The script's 1 becomes 2 (right), its 2 becomes 6 (centred), and any other number becomes 0
    // (left).
    const int alignment = horizontal == 1 ? 2 : horizontal == 2 ? 6 : 0;
    return m_context.withObject(id, [&](Gpp_GraphObject& o) { return Gpp_DrawingKit().setTextAlignment(o, alignment); })
               ? 1
               : 0;
  }
};

// Serves both TL_SETEXTLEFT and TL_SETEXTRIGHT; m_left, fixed at registration, picks the end.
class TrendLineExtendWord : public DrawingWord {
 public:
  TrendLineExtendWord(Gpp_DrawingExecContext& context, bool left) : DrawingWord(context), m_left(left) {}
  double GetNumber(EL_RunState& state, int, EL_IndexList*) override {
    const std::int32_t id = ToId(ArgNumber(state, 0));
    const bool extend = ArgBool(state, 1);
    return m_context.withObject(id, [&](Gpp_GraphObject& o) { return Gpp_DrawingKit().setLineExtension(o, m_left, extend); })
               ? 1
               : 0;
  }

 private:
  bool m_left;
};

class TrendLineColorWord : public DrawingWord {
 public:
  using DrawingWord::DrawingWord;
  double GetNumber(EL_RunState& state, int, EL_IndexList*) override {
    const std::int32_t id = ToId(ArgNumber(state, 0));
    // Outside the table's 18 entries: black, as entries 0 and 1.
    const COLORREF color = EL_PlotColour(static_cast<int>(ArgNumber(state, 1))).value_or(0);
    return m_context.withObject(id, [&](Gpp_GraphObject& o) { return Gpp_DrawingKit().setLineColor(o, color); }) ? 1 : 0;
  }
};

class TrendLineValueWord : public DrawingWord {
 public:
  using DrawingWord::DrawingWord;
  double GetNumber(EL_RunState& state, int, EL_IndexList*) override {
    const std::int32_t id = ToId(ArgNumber(state, 0));
    const OleDateTime when = ScriptDateTime(ArgNumber(state, 1), ArgNumber(state, 2));
    // Stays 0 when the identifier is unknown, the object is no trend line or the wait for the lock
    // was given up, so a script cannot tell these from a line whose value is 0.
    double value = 0;
    m_context.withObject(id, [&](Gpp_GraphObject& o) {
      value = Gpp_DrawingKit().lineValueAt(o, when).value_or(0);
      return true;
    });
    return value;
  }
};

// Serves TL_SETBEGIN and TL_SETEND; m_begin picks which of the two points moves, and the other
// stays.
class TrendLinePointWord : public DrawingWord {
 public:
  TrendLinePointWord(Gpp_DrawingExecContext& context, bool begin) : DrawingWord(context), m_begin(begin) {}
  double GetNumber(EL_RunState& state, int, EL_IndexList*) override {
    const std::int32_t id = ToId(ArgNumber(state, 0));
    const OleDateTime when = ScriptDateTime(ArgNumber(state, 1), ArgNumber(state, 2));
    const double price = ArgNumber(state, 3);
    return m_context.withObject(id, [&](Gpp_GraphObject& o) { return Gpp_DrawingKit().setLinePoint(o, m_begin, when, price); })
               ? 1
               : 0;
  }

 private:
  bool m_begin;
};

}  // namespace

Gpp_ScriptDrawingKit& Gpp_DrawingKit() {
  // Loaded once, so the null test and the dereference see the same pointer even if another thread
  // changes the kit in between.
  Gpp_ScriptDrawingKit* kit = g_kit.load();
  return kit ? *kit : g_chartKit;
}

// Passing the returned pointer back later reinstates the earlier kit, also when it was null.
Gpp_ScriptDrawingKit* Gpp_SetDrawingKit(Gpp_ScriptDrawingKit* kit) { return g_kit.exchange(kit); }

// These names must match those registered in registerWords: a word added in one place has to be
// added in the other.
const std::vector<std::string>& Gpp_DrawingWordNames() {
  static const std::vector<std::string> names = {"TEXT_NEW",      "TEXT_DELETE",    "TEXT_SETLOCATION", "TEXT_SETSTYLE",
                                                 "TL_NEW",        "TL_DELETE",      "TL_SETEXTLEFT",    "TL_SETEXTRIGHT",
                                                 "TL_SETCOLOR",   "TL_GETVALUE",    "TL_SETBEGIN",      "TL_SETEND"};
  return names;
}

Gpp_DrawingExecContext::Gpp_DrawingExecContext(bool owning) : m_owning(owning) {}

// clear locks the graph and deletes through it, so a graph remembered by registerWords must still
// exist here.
Gpp_DrawingExecContext::~Gpp_DrawingExecContext() { clear(); }

std::int32_t Gpp_DrawingExecContext::lastIdentifier() { return g_lastId.load(); }

void Gpp_DrawingExecContext::registerWords(Gpp_GraphObject* host, EL_WordScope& scope, const EL_ExecutionContext& runner) {
  m_host = host;
  m_graph = host ? host->graph() : nullptr;
  m_runner = &runner;
  // The factories capture this context, so the scope must not create words from them after the
  // context is gone.
  scope.RegisterWord("TEXT_NEW", [this] { return std::make_unique<TextNewWord>(*this); });
  scope.RegisterWord("TEXT_DELETE", [this] { return std::make_unique<DeleteWord>(*this); });
  scope.RegisterWord("TEXT_SETLOCATION", [this] { return std::make_unique<TextSetLocationWord>(*this); });
  scope.RegisterWord("TEXT_SETSTYLE", [this] { return std::make_unique<TextSetStyleWord>(*this); });
  scope.RegisterWord("TL_NEW", [this] { return std::make_unique<TrendLineNewWord>(*this); });
  scope.RegisterWord("TL_DELETE", [this] { return std::make_unique<DeleteWord>(*this); });
  scope.RegisterWord("TL_SETEXTLEFT", [this] { return std::make_unique<TrendLineExtendWord>(*this, true); });
  scope.RegisterWord("TL_SETEXTRIGHT", [this] { return std::make_unique<TrendLineExtendWord>(*this, false); });
  scope.RegisterWord("TL_SETCOLOR", [this] { return std::make_unique<TrendLineColorWord>(*this); });
  scope.RegisterWord("TL_GETVALUE", [this] { return std::make_unique<TrendLineValueWord>(*this); });
  scope.RegisterWord("TL_SETBEGIN", [this] { return std::make_unique<TrendLinePointWord>(*this, true); });
  scope.RegisterWord("TL_SETEND", [this] { return std::make_unique<TrendLinePointWord>(*this, false); });
}

Gpp_DrawingExecContext::GraphHold Gpp_DrawingExecContext::holdGraph() {
  if (!m_graph) return {};
  // Built without locking; the loop below then tries for 10 ms at a time and looks at the stop
  // request only after a failed try. A free lock is therefore taken even when a stop was already
  // asked for.
  GraphHold hold(m_graph->objectLock(), std::defer_lock);
  while (!hold.try_lock_for(kLockStep))
    if (m_runner && m_runner->StopRequested()) return {};
  return hold;
}

std::int32_t Gpp_DrawingExecContext::addObject(
    const std::function<std::unique_ptr<Gpp_GraphObject>(Gpp_Graph&)>& make) {
  // Checked before the lock, so a suspended or unregistered context answers without waiting.
  if (!m_creationEnabled || !m_host) return -1;
  const GraphHold hold = holdGraph();
  if (!hold) return -1;
  std::unique_ptr<Gpp_GraphObject> object = make(*m_graph);
  // Returning before the counter moves means a failed creation uses up no identifier.
  if (!object) return -1;
  if (m_owning) object->setOwner(m_host);
  // The plain pointer is taken before the move below empties the unique_ptr; the graph then owns
  // the object and the map only refers to it.
  Gpp_GraphObject* made = object.get();
  m_graph->addObjectToPaneOf(std::move(object), m_host);
  // The increment is atomic because contexts on other graphs hold other locks while they share
  // this counter.
  const std::int32_t id = ++g_lastId;
  m_objects[id] = made;
  return id;
}

// False also when the wait for the lock was given up, so it does not prove that the object is
// gone.
bool Gpp_DrawingExecContext::contains(std::int32_t id) {
  return withObject(id, [](Gpp_GraphObject&) { return true; });
}

bool Gpp_DrawingExecContext::deleteObject(std::int32_t id) {
  // One hold covers both lookup and deletion, so the object cannot be removed by another holder of
  // the lock in between.
  const GraphHold hold = holdGraph();
  if (!hold) return false;
  const auto it = m_objects.find(id);
  if (it == m_objects.end()) return false;
  // The entry goes when the object's destruction reaches onObjectDestroyed.
  m_graph->deleteObject(it->second, false);
  // The iterator may already be invalid here, as the destruction can have erased its entry.
  return true;
}

void Gpp_DrawingExecContext::clear() {
  // Without a graph there is neither a lock to take nor an object to delete.
  if (!m_graph) {
    m_objects.clear();
    return;
  }
  // Unlike the words, this waits for the lock without looking at the stop request.
  std::lock_guard lock(m_graph->objectLock());
  if (m_owning) {
    // Each deletion can call back into onObjectDestroyed, which would erase the entry the loop
    // stands on. The flag makes that call return at once, and the map is emptied in one go
    // afterwards.
    m_clearing = true;
    for (auto& [id, object] : m_objects) m_graph->deleteObject(object, false);
    m_clearing = false;
  }
  m_objects.clear();
}

void Gpp_DrawingExecContext::onObjectDestroyed(const Gpp_GraphObject* object) {
  if (m_clearing) return;
  // The map is keyed by identifier, so the object is searched for by address. The pointer is only
  // compared, never followed, and an object not in the map changes nothing.
  for (auto it = m_objects.begin(); it != m_objects.end(); ++it)
    if (it->second == object) {
      m_objects.erase(it);
      return;
    }
}
