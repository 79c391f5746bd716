#pragma once
// The graph: the container of one chart. A grid of cells made of time
// rulers (columns, each with its time strip at the bottom) and panes (rows,
// each a price ruler with its value strip at the right), the splitters
// between them and the chart objects, which the graph owns. It lays the
// strips out, fits the scales to the objects, draws everything in a fixed
// order into its drawing context and routes mouse and keys to the objects.
//
// Locks: the object lock guards the object list, the pane list and every
// walk over them (drawing, hit tests, the scale and update passes). Take
// the chart view's lock first, then the object lock, then a series lock.
// The graph never calls its host nor asks a question while holding the
// object lock.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chart/color_scheme.h"
#include "chart/graph_element.h"

class Gpp_DrawingContext;
class Gpp_DragTool;
class Gpp_HoverTool;
class Gpp_MouseTool;
class TimeRuler;
namespace platform::gdi {
class Dc;
struct RECT;
}

// What the graph asks of the chart view that shows it.
class Gpp_GraphHost {
 public:
  virtual ~Gpp_GraphHost() = default;
  virtual void setCursor(Gpp_Cursor cursor) {}
  // A Yes/No question with the question icon; true for Yes. Headless: No.
  virtual bool askYesNo(const std::string& caption, const std::string& text) { return false; }
};

// The splitter between two panes (drags their border) or two time rulers
// (does nothing).
class Gpp_PaneSplitter : public Gpp_RectElement {
 public:
  enum class Kind { Panes, TimeRulers };
  explicit Gpp_PaneSplitter(Kind kind) : m_kind(kind) {}
  // Takes a place between two rulers; kept while dragging.
  void place(Gpp_RectElement* first, Gpp_RectElement* second, const Gpp_Rect& strip);
  bool hitTest(const Gpp_HitPoint& point) override { return !m_dragging && Gpp_RectElement::hitTest(point); }
  bool editProperties(EL_RunState*) override { return false; }
  Gpp_Cursor cursor() override { return m_kind == Kind::Panes ? 1020 : 1019; }
  void beginDrag(const Gpp_DragInfo&) override { m_dragging = true; }
  bool drag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) override;

 private:
  Kind m_kind;
  bool m_dragging = false;
  Gpp_RectElement* m_first = nullptr;
  Gpp_RectElement* m_second = nullptr;
};

// The object lock: re-entrant, and it knows whether this thread holds it.
// Only the thread that holds it may release it (a release by another thread
// is refused). Built on a mutex and a condition, so a timed wait is as
// visible to the thread sanitizer as a plain one; under the sanitizer the
// lock announces itself as a mutex, so lock-order checks cover it.
// Meets the standard's timed-lockable requirements (std::lock_guard,
// std::unique_lock with try_lock_for).
class Gpp_ObjectLock {
 public:
  Gpp_ObjectLock();
  ~Gpp_ObjectLock();
  Gpp_ObjectLock(const Gpp_ObjectLock&) = delete;
  Gpp_ObjectLock& operator=(const Gpp_ObjectLock&) = delete;

  void lock();
  // True when the lock was taken (or this thread held it already).
  bool try_lock() { return try_lock_for(std::chrono::milliseconds(0)); }
  // Waits at most `timeout`; true when the lock was taken.
  template <class Rep, class Period>
  bool try_lock_for(std::chrono::duration<Rep, Period> timeout) {
    return tryLockFor(std::chrono::ceil<std::chrono::nanoseconds>(timeout));
  }
  void unlock();
  bool heldByThisThread() const { return m_owner.load() == std::this_thread::get_id(); }

 private:
  bool tryLockFor(std::chrono::nanoseconds timeout);

  std::mutex m_state;  // guards m_depth and writes of m_owner
  std::condition_variable m_free;  // signalled when the depth falls to 0
  std::atomic<std::thread::id> m_owner{};
  int m_depth = 0;
  // The address the thread sanitizer knows the lock by: none of the mutex's,
  // the condition's or the atomic's (it keys their own state by address).
  char m_sanitizerKey = 0;
};

class Gpp_Graph : public Gpp_RectElement {
 public:
  struct Metrics {
    int leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;
    int rulerGap = 2;
    int paneGap = 6;
    int priceRulerWidth = 75;
    int timeRulerHeight = 30;
  };

  Gpp_Graph(int left = 0, int top = 0);
  ~Gpp_Graph() override;
  Gpp_Graph(const Gpp_Graph&) = delete;
  Gpp_Graph& operator=(const Gpp_Graph&) = delete;

  // What objects and rulers ask of the chart.
  virtual std::int32_t chartInstrument() const { return 0; }
  virtual std::string instrumentName(std::int32_t instrument) const { return {}; }
  virtual int precision() const { return 4; }
  // The pane's position 1..n; 0 for none or a pane not in the graph.
  virtual int paneNumber(const PriceRuler* pane) const;
  virtual bool isMainPane(const PriceRuler* pane) const { return paneNumber(pane) == 1; }

  // The element operations of the graph itself.
  bool editProperties(EL_RunState*) override { return false; }
  Gpp_Cursor dragCursor() override { return kCursorSizeWE; }
  void beginDrag(const Gpp_DragInfo& info) override;
  // Dragging the chart body scrolls the time under the start point.
  bool drag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) override;
  bool isSelectable() override { return false; }

  virtual void setDevice(const platform::gdi::Dc& device);
  virtual void fitScales();
  virtual void drawVerticalGrid(TimeRuler& ruler, PriceRuler& pane);
  virtual void drawFrames();
  virtual void drawTimeRulers();
  virtual void drawPriceRulers();
  virtual void drawObjects(bool overlay);
  virtual void beginCell(int left, int top, int right, int bottom, TimeRuler& ruler, PriceRuler& pane);
  virtual void endCell();
  virtual void drawOverlay(Gpp_DrawingContext& dc) {}
  virtual std::unique_ptr<TimeRuler> createTimeRuler() = 0;
  virtual std::unique_ptr<PriceRuler> createPane() = 0;
  virtual std::unique_ptr<Gpp_DrawingContext> createDrawingContext(const Gpp_ColorScheme& scheme) = 0;
  Gpp_DragTool& dragTool() { return *m_dragTool; }
  Gpp_HoverTool& hoverTool() { return *m_hoverTool; }
  // Panes give back a scale they were not told to keep, then the ruler
  // scrolls back (older bars) or forward by a percentage; -1: to the end.
  virtual void scrollTime(TimeRuler& ruler, bool back, double percent);
  virtual void render(const platform::gdi::Dc& device);
  // A new canvas, render, then the canvas copied to the window.
  virtual void paint(platform::gdi::Dc& window);
  // Renders into the canvas kept from the frame before and paints it only
  // where the picture changed (the drawing context's drawChanges); the
  // canvas is left for the caller to show. The area that changed, in the
  // graph's own pixels (empty: none).
  platform::gdi::RECT paintChanges(const platform::gdi::Dc& window);
  virtual void print(platform::gdi::Dc& printer) { paint(printer); }
  // 4 pixels in bars / in values of the pane (positive).
  virtual double barTolerance(TimeRuler& ruler);
  virtual double valueTolerance(PriceRuler& pane);
  virtual void setSize(int width, int height);
  virtual void draw(platform::gdi::Dc& dc, bool printing);
  virtual void zoomIn(double factor);
  virtual void zoomOut(double factor);
  virtual void keyUp(double amount);
  virtual void keyDown(double amount);
  virtual void keyLeft(double amount);
  virtual void keyRight(double amount);
  virtual void scrollBack(double percent);
  virtual void scrollForward(double percent);
  virtual void zoomTimeIn(double factor) { zoomIn(factor); }
  virtual void zoomTimeOut(double factor) { zoomOut(factor); }
  virtual bool deleteObject(Gpp_GraphObject* object, bool force);
  virtual void resetRulers();
  // Around a reload of the series with other bars: each time ruler notes
  // where its view stands, and goes back there once the new bars came
  // (TimeRuler::notePlace, keepPlace).
  void noteTimePlaces();
  void keepTimePlaces();
  virtual void setColorScheme(const Gpp_ColorScheme& scheme);
  virtual Gpp_ColorScheme colorScheme();
  virtual void dataUpdatePass(EL_RunState* runState);
  virtual void dataReloadPass(EL_RunState* runState);
  virtual void dataResetPass();
  virtual bool mouseMove(int x, int y, std::string& tooltip, bool ctrl);
  virtual bool mouseUp(int x, int y);
  virtual bool mouseDown(int x, int y, bool ctrl);
  virtual bool rightClickSelect(int x, int y);
  virtual bool doubleClick(int x, int y, EL_RunState* runState);
  virtual bool editSelected(EL_RunState* runState);
  virtual bool deleteSelected();
  virtual bool cancelTool(int x, int y);
  virtual bool deleteObjects(std::int32_t classId, bool includeDependent);
  virtual int countObjects(std::int32_t classId, const PriceRuler* pane);

  // Panes and objects.
  PriceRuler* addPane();
  void attachObject(PriceRuler* pane, std::unique_ptr<Gpp_GraphObject> object);
  void addObjectToPaneOf(std::unique_ptr<Gpp_GraphObject> object, const Gpp_GraphObject* reference);
  void attachObjectToPaneIndex(int index, std::unique_ptr<Gpp_GraphObject> object);
  void moveObjectToPane(Gpp_GraphObject* object, PriceRuler* pane);
  void moveObjectToNewPane(Gpp_GraphObject* object);
  void moveObjectUp(Gpp_GraphObject* object);
  void moveObjectDown(Gpp_GraphObject* object);
  TimeRuler* timeRulerAt(int x);
  PriceRuler* paneAt(int y);
  Gpp_GraphElement* selectObject(Gpp_GraphElement* element);
  void removeEmptyPanes();
  void removePaneIfEmpty(PriceRuler* pane);
  // The element under a graph-relative point (panes, time rulers,
  // splitters, objects in list order, else the graph).
  Gpp_GraphElement* hitTestPoint(int x, int y);

  // The first time ruler and pane are made by the concrete graph's
  // constructor through the factories.
  void appendTimeRuler(std::unique_ptr<TimeRuler> ruler);
  void appendPane(std::unique_ptr<PriceRuler> pane);

  void setHost(Gpp_GraphHost* host) { m_host = host; }
  void setCursor(Gpp_Cursor cursor);
  bool askYesNo(const std::string& caption, const std::string& text);
  void setGrid(bool grid) { m_grid = grid; }
  bool grid() const { return m_grid; }
  Metrics& metrics() { return m_metrics; }
  // The width of the value strips: the metrics' width, or wider when a
  // pane's labels need it (every pane's strip lies in the one column).
  int priceStripWidth() const { return std::max(m_metrics.priceRulerWidth, m_labelsWidth); }
  Gpp_DrawingContext* drawingContext() { return m_context.get(); }
  Gpp_DrawingContext& ensureContext();
  Gpp_GraphObject* selected() const { return m_selected; }
  Gpp_MouseTool& currentTool() { return *m_currentTool; }
  void setCurrentTool(Gpp_MouseTool* tool) { m_currentTool = tool; }
  const std::vector<std::unique_ptr<TimeRuler>>& timeRulers() const { return m_timeRulers; }
  const std::vector<std::unique_ptr<PriceRuler>>& panes() const { return m_panes; }
  const std::vector<std::unique_ptr<Gpp_GraphObject>>& objects() const { return m_objects; }
  Gpp_ObjectLock& objectLock() { return m_lock; }
  // Prints on a device: a Black&White context with black pens renders the
  // page into a canvas at the device's resolution, which is then copied to
  // the device (print engines ignore raster operations).
  void printTo(platform::gdi::Dc& printer);
  void relayout();

 protected:
  // Takes an object out of the list (pane released, onRemoved); null when
  // it is not there. Dependents of it become independent.
  std::unique_ptr<Gpp_GraphObject> takeObject(Gpp_GraphObject* object);
  int paneIndex(const PriceRuler* pane) const;
  // One scale pass over the layout as it stands.
  void fitScalesOnce();
  // Each object of the list in order, under the object lock; objects added
  // by a visit are not visited, objects deleted before their turn are not.
  void forEachObject(const std::function<void(Gpp_GraphObject&)>& visit);

  double m_availableHeight = 0;
  double m_availableWidth = 0;
  int m_paneGaps = 0;
  int m_rulerGaps = 0;
  bool m_deviceMetrics = false;
  std::vector<std::unique_ptr<TimeRuler>> m_timeRulers;
  std::vector<std::unique_ptr<PriceRuler>> m_panes;
  std::unique_ptr<Gpp_DrawingContext> m_context;
  Gpp_GraphObject* m_selected = nullptr;
  Gpp_PaneSplitter m_rulerSplitter{Gpp_PaneSplitter::Kind::TimeRulers};
  Gpp_PaneSplitter m_paneSplitter{Gpp_PaneSplitter::Kind::Panes};
  std::unique_ptr<Gpp_HoverTool> m_hoverTool;
  std::unique_ptr<Gpp_DragTool> m_dragTool;
  Gpp_MouseTool* m_currentTool;
  TimeRuler* m_dragRuler = nullptr;
  Gpp_ObjectLock m_lock;
  bool m_grid = true;
  Metrics m_metrics;
  int m_labelsWidth = 0;  // what the widest pane's labels need, from the last scale pass
  std::vector<std::unique_ptr<Gpp_GraphObject>> m_objects;
  Gpp_GraphHost* m_host = nullptr;
};
