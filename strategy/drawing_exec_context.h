#pragma once
// The drawing words of indicator and strategy scripts: TEXT_NEW,
// TEXT_DELETE, TEXT_SETLOCATION, TEXT_SETSTYLE, TL_NEW, TL_DELETE,
// TL_SETEXTLEFT, TL_SETEXTRIGHT, TL_SETCOLOR, TL_GETVALUE, TL_SETBEGIN and
// TL_SETEND. Each host on a chart owns one Gpp_DrawingExecContext, which
// registers the words in the host's word scope, makes the chart's texts and
// trend lines, numbers them (one counter for the whole program, so an
// identifier never names two objects) and keeps the map from identifier to
// object. The objects are dependents of the host: in its pane, never saved,
// gone with the host or before its next full run.
//
// Threads and locks: the words run on the thread that runs the host's script
// (its "Recalc All" worker or the GUI thread) and touch the graph and the
// map only under the graph's object lock. A worker waits for that lock in
// short steps and gives up (the word answers -1 or false) once its run was
// asked to stop: the GUI thread may hold the lock while it stops the run
// and waits for it (a data reset).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/colorref.h"
#include "foundation/ole_date_time.h"

class Gpp_Graph;
class Gpp_GraphObject;
class Gpp_ObjectLock;
namespace script {
class EL_ExecutionContext;
class EL_WordScope;
}  // namespace script

// How the words make and change texts and trend lines: the chart engine's
// text label and custom line stand behind it. The object calls answer false
// (or none) for an object that is not of their kind, so a text's identifier
// never moves a trend line.
class Gpp_ScriptDrawingKit {
 public:
  virtual ~Gpp_ScriptDrawingKit() = default;
  // A text at the bar of `time` and `price`, font size 22, bound to the
  // graph's main series and placed in no pane; null when none can be made.
  virtual std::unique_ptr<Gpp_GraphObject> newText(Gpp_Graph& graph, const OleDateTime& time, double price,
                                                   const std::string& text) = 0;
  // A trend line between two points with the default line pen.
  virtual std::unique_ptr<Gpp_GraphObject> newLine(Gpp_Graph& graph, const OleDateTime& begin, double beginPrice,
                                                   const OleDateTime& end, double endPrice) = 0;
  virtual bool setTextLocation(Gpp_GraphObject& object, const OleDateTime& time, double price) = 0;
  // 0 left, 2 right, 6 centred.
  virtual bool setTextAlignment(Gpp_GraphObject& object, int alignment) = 0;
  virtual bool setLineExtension(Gpp_GraphObject& object, bool left, bool extend) = 0;
  virtual bool setLineColor(Gpp_GraphObject& object, COLORREF color) = 0;
  virtual bool setLinePoint(Gpp_GraphObject& object, bool begin, const OleDateTime& time, double price) = 0;
  // The line's value at `time`; none for an object that is no line.
  virtual std::optional<double> lineValueAt(Gpp_GraphObject& object, const OleDateTime& time) = 0;
};

// The kit the words use; the chart engine's own until another is set (tests
// and the probe set stand-ins). Returns the previous one; null restores the
// default.
Gpp_ScriptDrawingKit& Gpp_DrawingKit();
Gpp_ScriptDrawingKit* Gpp_SetDrawingKit(Gpp_ScriptDrawingKit* kit);

// The twelve words' names, as the parser must know them.
const std::vector<std::string>& Gpp_DrawingWordNames();

class Gpp_DrawingExecContext {
 public:
  // `owning`: objects become dependents of the host and clear removes them
  // (every host passes true).
  explicit Gpp_DrawingExecContext(bool owning = true);
  ~Gpp_DrawingExecContext();
  Gpp_DrawingExecContext(const Gpp_DrawingExecContext&) = delete;
  Gpp_DrawingExecContext& operator=(const Gpp_DrawingExecContext&) = delete;

  // Remembers the host and its graph and adds the twelve words to `scope`.
  // `runner` is the context that runs the host's script: its stop request
  // ends a word's wait for the graph.
  void registerWords(Gpp_GraphObject* host, script::EL_WordScope& scope, const script::EL_ExecutionContext& runner);

  // While suspended TEXT_NEW and TL_NEW make nothing and answer -1.
  void suspendCreation() { m_creationEnabled = false; }
  void resumeCreation() { m_creationEnabled = true; }
  bool creationEnabled() const { return m_creationEnabled; }

  // Deletes every object made (when owning) and empties the map. Before a
  // full run, and at the end.
  void clear();
  // A made object is being destroyed (the host's onDependentDestroyed):
  // its entry goes, unless clear is at work. Called under the graph lock.
  void onObjectDestroyed(const Gpp_GraphObject* object);

  // The word side; each takes the graph lock itself. -1 / false when the
  // run was stopped while waiting for it.
  // Makes an object with `make` and adds it, both under one hold of the
  // graph lock (the object reads the graph and its bars as it is made).
  // -1 when nothing was made.
  std::int32_t addObject(const std::function<std::unique_ptr<Gpp_GraphObject>(Gpp_Graph&)>& make);
  bool contains(std::int32_t id);
  bool deleteObject(std::int32_t id);
  // Runs `act` on the object of `id` under the graph lock; false when there
  // is none (or the run stopped waiting).
  template <class Act>
  bool withObject(std::int32_t id, Act act) {
    const GraphHold hold = holdGraph();
    if (!hold) return false;
    const auto it = m_objects.find(id);
    return it != m_objects.end() && act(*it->second);
  }

  Gpp_Graph* graph() const { return m_graph; }
  std::size_t size() const { return m_objects.size(); }

  // Identifiers handed out since the program started (the last one given).
  static std::int32_t lastIdentifier();

 private:
  // The graph's object lock held for one word, released when the hold goes
  // out of scope, on the thread that took it.
  using GraphHold = std::unique_lock<Gpp_ObjectLock>;
  // The graph's object lock, waited for in steps of `kLockStep`; an empty
  // hold when the runner was asked to stop meanwhile (or there is no graph).
  GraphHold holdGraph();

  static constexpr std::chrono::milliseconds kLockStep{10};

  bool m_clearing = false;
  std::atomic<bool> m_creationEnabled{true};  // set by the GUI thread, read by the run
  bool m_owning;
  std::map<std::int32_t, Gpp_GraphObject*> m_objects;  // not owned: the graph owns them
  Gpp_GraphObject* m_host = nullptr;
  Gpp_Graph* m_graph = nullptr;
  const script::EL_ExecutionContext* m_runner = nullptr;
};
