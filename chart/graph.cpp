/*
 * Runs one chart: it lays out time columns and price panes, fits their scales to the chart
 * objects, draws the cells and turns mouse and key input into selection, dragging, scrolling and
 * zooming. A frame goes through render, which fits the scales before it draws; paint and printTo
 * wrap it for a window and a printer. Mouse input goes through hitTestPoint to the current tool,
 * the hover tool until a press hands over to the drag tool. The object lock is re-entrant because
 * these methods call each other while holding it. Panes count their objects, and deleting or
 * moving objects removes panes left with none.
 */
#include "chart/graph.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "chart/drawing_context.h"
#include "chart/mouse_tools.h"
#include "chart/price_ruler.h"
#include "chart/time_ruler.h"
#include "foundation/localized_text.h"
#include "platform/gdi/dc.h"

namespace g = platform::gdi;

// Under the thread sanitizer the object lock tells it what it does, so its
// holds take part in race and lock-order checks like any mutex; the mutex
// and condition inside are the lock's own business and stay hidden.
#if defined(__SANITIZE_THREAD__)
#define GPP_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// The __has_feature test is nested because a compiler without that macro could not parse it in the
// same condition as the defined() check.
#define GPP_THREAD_SANITIZER 1
#endif
#endif
#if defined(GPP_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#define GPP_LOCK_NOTE(call) call
#else
// Expands to a harmless expression, so a note still reads as one statement and its arguments are
// never evaluated.
#define GPP_LOCK_NOTE(call) ((void)0)
#endif

Gpp_ObjectLock::Gpp_ObjectLock() {
  GPP_LOCK_NOTE(__tsan_mutex_create(&m_sanitizerKey, __tsan_mutex_write_reentrant | __tsan_mutex_not_static));
}

Gpp_ObjectLock::~Gpp_ObjectLock() { GPP_LOCK_NOTE(__tsan_mutex_destroy(&m_sanitizerKey, __tsan_mutex_not_static)); }

// Takes the lock, or adds one level when this thread already holds it. A first lock brings the
// depth from 0 to 1, a nested one from 1 to 2, and it takes as many unlocks to free it.
void Gpp_ObjectLock::lock() {
  GPP_LOCK_NOTE(__tsan_mutex_pre_lock(&m_sanitizerKey, 0));
  {
    // The inner block ends before the closing note, so m_state is already released when the
    // sanitizer hears that the lock is held.
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock state(m_state);
    // Only a thread itself stores its own id here, so a match means this thread is the holder.
    // Waiting for depth 0 would then block it for ever.
    if (m_owner.load() != self) {
      m_free.wait(state, [this] { return m_depth == 0; });
      m_owner.store(self);
    }
    ++m_depth;
  }
  GPP_LOCK_NOTE(__tsan_mutex_post_lock(&m_sanitizerKey, 0, 0));
}

bool Gpp_ObjectLock::tryLockFor(std::chrono::nanoseconds timeout) {
  GPP_LOCK_NOTE(__tsan_mutex_pre_lock(&m_sanitizerKey, __tsan_mutex_try_lock));
  bool taken = true;
  {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock state(m_state);
    if (m_owner.load() != self) {
      // The wait returns the last result of the condition, so a free lock is taken even with a
      // timeout of 0. On a timeout neither owner nor depth has changed.
      taken = m_free.wait_for(state, timeout, [this] { return m_depth == 0; });
      if (taken) m_owner.store(self);
    }
    if (taken) ++m_depth;
  }
  // The attempt was announced before the wait, so it has to be closed on failure too, with the
  // flag that says nothing was acquired.
  GPP_LOCK_NOTE(__tsan_mutex_post_lock(&m_sanitizerKey, taken ? __tsan_mutex_try_lock
                                                   : __tsan_mutex_try_lock | __tsan_mutex_try_lock_failed, 0));
  return taken;
}

void Gpp_ObjectLock::unlock() {
  // A thread that does not hold the lock changes nothing: it must not end
  // another thread's hold.
  if (!heldByThisThread()) return;
  GPP_LOCK_NOTE(__tsan_mutex_pre_unlock(&m_sanitizerKey, 0));
  bool freed;
  {
    // Depth and owner change together under m_state. Were the owner cleared after m_state is
    // released, it could wipe the id of a thread that had just taken the lock.
    std::lock_guard state(m_state);
    freed = --m_depth == 0;
    if (freed) m_owner.store(std::thread::id());
  }
  // Only the outermost unlock wakes a waiter, and one is enough because only one thread can take
  // the hold. Notifying after m_state is released spares the woken thread from blocking on it at
  // once.
  if (freed) m_free.notify_one();
  GPP_LOCK_NOTE(__tsan_mutex_post_unlock(&m_sanitizerKey, 0));
}

void Gpp_PaneSplitter::place(Gpp_RectElement* first, Gpp_RectElement* second, const Gpp_Rect& strip) {
  // One splitter object serves all gaps of its kind and hitTestPoint moves it from gap to gap, so
  // a new place must not replace the two neighbours while the flag is set.
  if (m_dragging) return;
  m_first = first, m_second = second;
  m_strip = strip;
}

bool Gpp_PaneSplitter::drag(Gpp_GraphElement*, const Gpp_DragInfo& info) {
  m_dragging = false;
  if (m_kind != Kind::Panes || !m_first || !m_second) return false;
  const int d = info.y - info.lastY;
  Gpp_Rect& upper = m_first->strip();
  Gpp_Rect& lower = m_second->strip();
  // A step that would leave either pane without height is refused whole, so the sum of both
  // heights stays the same. With heights 100 and 40, d = 30 gives 130 and 10 and moves the lower
  // top down by 30; d = 40 is refused because the lower pane would reach 0.
  if (upper.height + d <= 0 || lower.height - d <= 0) return false;
  upper.height += d;
  lower.height -= d;
  lower.top += d;
  return true;
}

// m_currentTool is read from m_hoverTool, which works because the class declares m_hoverTool
// before it; members are built in declaration order, not in the order of this list.
Gpp_Graph::Gpp_Graph(int left, int top)
    : m_hoverTool(std::make_unique<Gpp_HoverTool>(*this)),
      m_dragTool(std::make_unique<Gpp_DragTool>(*this)),
      m_currentTool(m_hoverTool.get()) {
  m_strip.left = left;
  m_strip.top = top;
}

Gpp_Graph::~Gpp_Graph() {
  // Under the lock: a script still running on an object's worker waits for
  // it (and gives up once its owner stops it).
  std::lock_guard lock(m_lock);
  // Owners may go before their dependents: nobody is told at the end.
  for (auto& object : m_objects) object->setOwner(nullptr);
  // Out of the list first, so an object that asks the graph to delete
  // another while it goes finds nothing.
  std::vector<std::unique_ptr<Gpp_GraphObject>> objects = std::move(m_objects);
  m_objects.clear();
  // The objects are destroyed while the lock is held and while the panes they may point at still
  // exist, since the pane list is a member and goes after this body.
  objects.clear();
}

int Gpp_Graph::paneIndex(const PriceRuler* pane) const {
  for (std::size_t i = 0; i < m_panes.size(); ++i)
    if (m_panes[i].get() == pane) return static_cast<int>(i);
  return -1;
}

// Null gives 0, and so does a pane that is not in the list, because paneIndex returns -1 for it.
int Gpp_Graph::paneNumber(const PriceRuler* pane) const { return pane ? paneIndex(pane) + 1 : 0; }

void Gpp_Graph::setCursor(Gpp_Cursor cursor) {
  if (m_host) m_host->setCursor(cursor);
}

bool Gpp_Graph::askYesNo(const std::string& caption, const std::string& text) {
  return m_host ? m_host->askYesNo(caption, text) : false;
}

// The context is made on first use because createDrawingContext is pure virtual and cannot be
// called from this class's constructor. Don't keep the reference across printTo, which swaps the
// context.
Gpp_DrawingContext& Gpp_Graph::ensureContext() {
  if (!m_context) m_context = createDrawingContext(Gpp_ColorScheme::standard());
  return *m_context;
}

void Gpp_Graph::appendTimeRuler(std::unique_ptr<TimeRuler> ruler) {
  std::lock_guard lock(m_lock);
  // relayout treats the widths as weights, so a ruler of width 0 would get no share however wide
  // the graph is.
  if (ruler->strip().width <= 0) ruler->strip().width = 1;
  m_timeRulers.push_back(std::move(ruler));
  relayout();
}

void Gpp_Graph::appendPane(std::unique_ptr<PriceRuler> pane) {
  std::lock_guard lock(m_lock);
  if (pane->strip().height <= 0) pane->strip().height = 1;
  m_panes.push_back(std::move(pane));
  relayout();
}

// Fits the strips into the graph's current size. Pane heights and ruler widths serve as weights:
// each gets its part of the available space in proportion to its present size, and the result is
// the weight for the next layout. This is why new strips need a positive size and why dragged
// borders survive a resize.
void Gpp_Graph::relayout() {
  std::lock_guard lock(m_lock);
  const Metrics& m = m_metrics;
  const int n = static_cast<int>(m_panes.size()), r = static_cast<int>(m_timeRulers.size());
  m_paneGaps = std::max(0, n - 1) * m.paneGap;
  // The lower limit keeps panes from collapsing in a small window; the layout then runs past the
  // graph's strip. With the default metrics, two panes in a height of 50 leave 50 - 30 - 6 = 14,
  // which is raised to 60.
  m_availableHeight = std::max<double>(m_strip.height - m.timeRulerHeight - m.topMargin - m.bottomMargin - m_paneGaps,
                                       double(n) * m.timeRulerHeight);
  m_rulerGaps = std::max(0, r - 1) * m.rulerGap;
  const int stripWidth = priceStripWidth();
  m_availableWidth = std::max<double>(m_strip.width - stripWidth - m.leftMargin - m.rightMargin - m_rulerGaps,
                                      double(r) * stripWidth);
  const int paneX = m.leftMargin + static_cast<int>(m_availableWidth) + m_rulerGaps;

  double sum = 0;
  for (auto& pane : m_panes) sum += pane->strip().height;
  if (sum > 0) {
    // Places the panes from the top down with the gap between them. It runs twice, because the
    // rounding error is known only after the first run.
    auto stack = [&] {
      double top = m.topMargin;
      for (auto& pane : m_panes) {
        const double height = pane->strip().height;
        pane->setRect(paneX, g::RoundPixel(top), stripWidth, height);
        top = g::RoundPixel(top) + height + m.paneGap;
      }
    };
    for (auto& pane : m_panes)
      pane->strip().height = static_cast<int>(std::floor(pane->strip().height * m_availableHeight / sum + 0.5));
    stack();
    const double bottom = m.topMargin + m_availableHeight + m_paneGaps;
    // The first pane takes what rounding left over, or gives up what it added. Three equal panes
    // in 100 pixels round to 33 each; with gaps of 6 and no margin the last ends at 111 instead of
    // 112, so the first grows to 34 and everything below moves down by 1.
    m_panes.front()->strip().height += static_cast<int>(bottom - m_panes.back()->strip().bottom());
    stack();
  }
  // The time strips sit right below the last pane, or at the top margin when there are no panes.
  const int rulersTop = m_panes.empty() ? m.topMargin : m_panes.back()->strip().bottom();
  double widths = 0;
  for (auto& ruler : m_timeRulers) widths += ruler->strip().width;
  if (widths > 0) {
    // Each ruler's share, rounded; the first takes what the rounding left
    // over, as the first pane does, so that the shares fill the width
    // exactly and a second layout (a chart saved and read again) keeps them.
    std::vector<double> shares;
    double taken = 0;
    for (auto& ruler : m_timeRulers) {
      shares.push_back(std::floor(ruler->strip().width * m_availableWidth / widths + 0.5));
      taken += shares.back();
    }
    shares.front() += m_availableWidth - taken;
    double left = m.leftMargin;
    for (std::size_t i = 0; i < m_timeRulers.size(); ++i) {
      m_timeRulers[i]->setRect(left, rulersTop, shares[i], m.timeRulerHeight);
      left += shares[i] + m.rulerGap;
    }
  }
}

// Sizes the strips in parts of an inch, so they look alike at different resolutions. At 96 pixels
// per inch the time strip is 96 * 5 / 16 = 30 high and the value strip 96 * 9 / 16 = 54 wide. The
// multiplication comes first so that integer division loses less than one pixel.
void Gpp_Graph::setDevice(const g::Dc& device) {
  m_metrics.timeRulerHeight = device.GetDeviceCaps(g::LOGPIXELSY) * 5 / 16;
  m_metrics.priceRulerWidth = device.GetDeviceCaps(g::LOGPIXELSX) * 9 / 16;
  m_deviceMetrics = true;
  relayout();
}

void Gpp_Graph::setSize(int width, int height) {
  // An empty size is ignored and the last layout stays.
  if (width <= 0 || height <= 0) return;
  m_strip.width = width;
  m_strip.height = height;
  relayout();
}

void Gpp_Graph::fitScales() {
  std::lock_guard lock(m_lock);
  fitScalesOnce();
  // The value strips take the width their labels need; the time axis then
  // has another width, so the pass runs again over the new layout (the
  // panes' heights, and so their labels, stay).
  int need = 0;
  for (auto& pane : m_panes) need = std::max(need, pane->labelsWidth(ensureContext()));
  if (need == m_labelsWidth) return;
  const int before = priceStripWidth();
  m_labelsWidth = need;
  // The strip never gets narrower than the metrics' width, so a change below it costs no second
  // pass. With a width of 75, a need going from 40 to 60 changes nothing, while 90 widens the
  // column and lays out again. The second pass does not measure again, so this cannot loop.
  if (priceStripWidth() == before) return;
  relayout();
  fitScalesOnce();
}

// The order matters: all bar ranges must be in before a ruler fixes its visible bars, and the
// value ranges are asked for just those bars. With several time rulers a pane collects the ranges
// of all of them, since its one scale serves every column. The grids come last, when the ranges
// are complete.
void Gpp_Graph::fitScalesOnce() {
  for (auto& ruler : m_timeRulers) ruler->resetRange();
  for (auto& pane : m_panes) pane->resetRange();
  for (auto& ruler : m_timeRulers)
    for (auto& object : m_objects) ruler->addValueRange(object->barRange());
  for (auto& ruler : m_timeRulers) {
    ruler->transform();  // fixes the visible bars
    const Gpp_Interval visible = ruler->scope();
    for (auto& object : m_objects) {
      PriceRuler* pane = object->pane();
      // An object without a pane has no value scale to fit, though its bars have counted above.
      if (!pane) continue;
      const Gpp_Interval range = object->valueRange(visible);
      // The first object with a range has the pane's scale; later ones
      // that want their own scale draw on it.
      if (range.isValid()) pane->setPrimaryRange(true);
      pane->addValueRange(range);
    }
  }
  Gpp_DrawingContext& dc = ensureContext();
  for (auto& ruler : m_timeRulers) ruler->layoutGrid(dc);
  for (auto& pane : m_panes) pane->layoutGrid(dc);
}

void Gpp_Graph::drawVerticalGrid(TimeRuler& ruler, PriceRuler& pane) {
  Gpp_DrawingContext& dc = ensureContext();
  for (const Gpp_TimeLabel& label : ruler.labels()) {
    if (label.major)
      dc.selectGridSeparatorPen();
    else
      dc.selectGridPen();
    dc.line(label.x, pane.strip().top, label.x, pane.strip().bottom());
  }
}

void Gpp_Graph::drawFrames() {
  std::lock_guard lock(m_lock);
  Gpp_DrawingContext& dc = ensureContext();
  // With no brush the frame rectangles below leave their inside alone, so the grid drawn just
  // before them stays visible.
  dc.selectStockObject(g::NULL_BRUSH);
  for (auto& ruler : m_timeRulers)
    for (auto& pane : m_panes) {
      const Gpp_Rect& column = ruler->strip();
      if (m_grid) {
        drawVerticalGrid(*ruler, *pane);
        dc.selectGridPen();
        for (int y : pane->labelPositions()) dc.line(column.left, y, column.right(), y);
      }
      dc.selectFramePen();
      dc.rectangle(column.left, pane->strip().top, column.right() + 1, pane->strip().bottom() + 1, true);
    }
}

void Gpp_Graph::drawTimeRulers() {
  std::lock_guard lock(m_lock);
  for (auto& ruler : m_timeRulers) ruler->draw(ensureContext());
}

void Gpp_Graph::drawPriceRulers() {
  std::lock_guard lock(m_lock);
  for (auto& pane : m_panes) pane->draw(ensureContext());
}

// Prepares the context for one cell: clipping and the transforms of its ruler and pane. It reads
// the first and last pane, so the pane list must not be empty. Each call needs an endCell, or the
// clip stays on for what is drawn next.
void Gpp_Graph::beginCell(int left, int top, int right, int bottom, TimeRuler& ruler, PriceRuler& pane) {
  Gpp_DrawingContext& dc = ensureContext();
  dc.setPaneFlags(&pane == m_panes.front().get(), &pane == m_panes.back().get());
  dc.setClipRect(left, top, right, bottom);
  dc.setCellTransforms(&ruler, &pane, ruler.scope());
  dc.applyClip(true);
}

void Gpp_Graph::endCell() { ensureContext().clearClip(true); }

// Visits every cell and draws either the objects or the overlay. Objects go by layer 0, 1, 2 and
// in list order within a layer, so later ones cover earlier ones; any other layer number is not
// drawn. An object without a pane is drawn in every pane.
void Gpp_Graph::drawObjects(bool overlay) {
  std::lock_guard lock(m_lock);
  Gpp_DrawingContext& dc = ensureContext();
  for (auto& ruler : m_timeRulers)
    for (auto& pane : m_panes) {
      beginCell(ruler->strip().left, pane->strip().top, ruler->strip().right(), pane->strip().bottom(), *ruler, *pane);
      if (overlay) {
        drawOverlay(dc);
      } else {
        for (int layer = 0; layer <= 2; ++layer)
          for (auto& object : m_objects)
            if (object->layer() == layer && (object->pane() == pane.get() || !object->pane())) object->draw(dc);
      }
      endCell();
    }
}

// The order decides what covers what: objects lie over the grid, the strips are drawn after the
// objects, and the overlay lies on top. The device is asked for its metrics only while none have
// been taken from one.
void Gpp_Graph::render(const g::Dc& device) {
  std::lock_guard lock(m_lock);
  if (!m_deviceMetrics) setDevice(device);
  fitScales();
  drawFrames();
  drawObjects(false);
  drawPriceRulers();
  drawTimeRulers();
  drawObjects(true);
}

void Gpp_Graph::paint(g::Dc& window) {
  Gpp_DrawingContext& dc = ensureContext();
  {
    std::lock_guard lock(m_lock);
    dc.prepareCanvas(window, m_strip.width, m_strip.height);
    render(window);
  }
  // The copy runs after this method's lock is released, so other threads need not wait for it to
  // use the objects.
  dc.blit(window, m_strip.left, m_strip.top);
}

g::RECT Gpp_Graph::paintChanges(const g::Dc& window) {
  std::lock_guard lock(m_lock);
  return ensureContext().drawChanges(window, m_strip.width, m_strip.height, [&] { render(window); });
}

void Gpp_Graph::draw(g::Dc& dc, bool printing) {
  if (printing) {
    printTo(dc);
    return;
  }
  ensureContext();
  paint(dc);
}

// Borrows the graph for one page: the screen's strip, metrics and context are put aside, the
// printer's take their place, and all are put back afterwards. The lock is held throughout, so no
// other thread that takes it sees the printer's layout.
void Gpp_Graph::printTo(g::Dc& printer) {
  std::lock_guard lock(m_lock);
  const Gpp_Rect strip = m_strip;
  const Metrics metrics = m_metrics;
  const bool deviceMetrics = m_deviceMetrics;
  std::unique_ptr<Gpp_DrawingContext> screen = std::move(m_context);
  m_strip = {0, 0, printer.width(), printer.height()};
  m_context = createDrawingContext(Gpp_ColorScheme::blackAndWhite());
  m_context->useMonochromeMapper();
  // Default metrics and the cleared flag make render ask the printer for its own. At 600 pixels
  // per inch the time strip becomes 600 * 5 / 16 = 187 pixels high.
  m_metrics = Metrics();
  m_deviceMetrics = false;
  relayout();
  print(printer);
  m_strip = strip;
  m_metrics = metrics;
  m_context = std::move(screen);
  m_deviceMetrics = deviceMetrics;
  m_deviceMetrics = false;
  // The pane and ruler strips still hold printer pixels here. As relayout uses them only as
  // weights, this scales them back to the screen with their proportions kept up to rounding.
  relayout();
}

double Gpp_Graph::barTolerance(TimeRuler& ruler) { return std::fabs(ruler.unmapLength(1, 5)); }

double Gpp_Graph::valueTolerance(PriceRuler& pane) { return std::fabs(pane.unmapLength(1, 5)); }

void Gpp_Graph::scrollTime(TimeRuler& ruler, bool back, double percent) {
  std::lock_guard lock(m_lock);
  for (auto& pane : m_panes) pane->releaseScale();
  if (back)
    ruler.scrollLeft(percent);
  else
    ruler.scrollRight(percent);
}

void Gpp_Graph::zoomIn(double factor) {
  std::lock_guard lock(m_lock);
  // Only the first time ruler zooms; without rulers the call does nothing.
  if (!m_timeRulers.empty()) m_timeRulers.front()->zoomIn(factor);
}

void Gpp_Graph::zoomOut(double factor) {
  std::lock_guard lock(m_lock);
  if (!m_timeRulers.empty()) m_timeRulers.front()->zoomOut(factor);
}

// The arrow keys move the selected object if there is one and otherwise act on the time axis: up
// and down zoom, left and right scroll.
void Gpp_Graph::keyUp(double amount) {
  if (m_selected)
    m_selected->moveUp(amount);
  else
    zoomTimeIn(amount);
}

void Gpp_Graph::keyDown(double amount) {
  if (m_selected)
    m_selected->moveDown(amount);
  else
    zoomTimeOut(amount);
}

void Gpp_Graph::keyLeft(double amount) {
  if (m_selected)
    m_selected->moveLeft(amount);
  else
    scrollBack(amount);
}

void Gpp_Graph::keyRight(double amount) {
  if (m_selected)
    m_selected->moveRight(amount);
  else
    scrollForward(amount);
}

void Gpp_Graph::scrollBack(double percent) {
  if (!m_timeRulers.empty()) scrollTime(*m_timeRulers.front(), true, percent);
}

void Gpp_Graph::scrollForward(double percent) {
  if (!m_timeRulers.empty()) scrollTime(*m_timeRulers.front(), false, percent);
}

// Call this with the object lock held. It hands ownership to the caller while the object is still
// alive, so onRemoved can run on it. The pane loses its count but stays in the list even when
// empty; removing it is up to the caller.
std::unique_ptr<Gpp_GraphObject> Gpp_Graph::takeObject(Gpp_GraphObject* object) {
  const auto it = std::find_if(m_objects.begin(), m_objects.end(), [object](auto& o) { return o.get() == object; });
  if (it == m_objects.end()) return nullptr;
  std::unique_ptr<Gpp_GraphObject> taken = std::move(*it);
  m_objects.erase(it);
  if (PriceRuler* pane = taken->pane()) pane->releaseObjectRef();
  // Nothing may point at the object once it is gone.
  for (auto& other : m_objects)
    if (other->owner() == object) other->setOwner(nullptr);
  if (m_selected == object) m_selected = nullptr;
  m_dragTool->forget(object);
  taken->onRemoved();
  return taken;
}

bool Gpp_Graph::deleteObject(Gpp_GraphObject* object, bool force) {
  std::lock_guard lock(m_lock);
  // The object is used here before the list is searched, so the pointer must be to a live object
  // or null.
  if (!object || !(force || object->isDeletable())) return false;
  // The pane is noted first because the object is gone by the time the pane is checked.
  PriceRuler* pane = object->pane();
  std::unique_ptr<Gpp_GraphObject> taken = takeObject(object);
  if (!taken) return false;
  taken.reset();
  if (pane) removePaneIfEmpty(pane);
  return true;
}

// A dependent object is not deleted by itself: a Yes deletes its owner instead, and only if the
// owner is deletable. Without a host the answer is No, so nothing happens.
bool Gpp_Graph::deleteSelected() {
  Gpp_GraphObject* selected = m_selected;
  if (!selected) return false;
  if (!selected->isDependent()) return deleteObject(selected, false);
  Gpp_GraphObject* owner = selected->owner();
  const std::string text = LocalizedText("Объект был создан: ", "Object was created by: ") + owner->descriptionText() +
                           LocalizedText(". Удалить родительский объект?", ". Delete parent object?");
  // Asked without the object lock: the box waits for a person.
  if (!askYesNo(LocalizedText("Удаление зависимого объекта", "Delete dependent oblect"), text)) return false;
  return deleteObject(owner, false);
}

bool Gpp_Graph::deleteObjects(std::int32_t classId, bool includeDependent) {
  std::vector<std::unique_ptr<Gpp_GraphObject>> taken;
  {
    std::lock_guard lock(m_lock);
    // The objects are chosen first and taken afterwards, because takeObject erases from the list
    // this loop walks. A negative classId matches every class.
    std::vector<Gpp_GraphObject*> chosen;
    for (auto& object : m_objects)
      if (object->isDeletable() && (classId < 0 || object->classId() == classId) &&
          (includeDependent || !object->isDependent()))
        chosen.push_back(object.get());
    // takeObject clears the owner only in objects still in the list. A dependent taken before its
    // owner keeps its pointer, which the loop after the lock clears.
    for (Gpp_GraphObject* object : chosen) taken.push_back(takeObject(object));
    if (!taken.empty()) removeEmptyPanes();
    // Deleting all classes drops the selection even when the selected object itself was kept.
    if (classId < 0) m_selected = nullptr;
  }
  // Taken out objects are destroyed: nothing refers to them any more. An
  // owner taken with them is not told.
  for (auto& object : taken)
    for (auto& other : taken)
      if (object->owner() == other.get()) object->setOwner(nullptr);
  const bool any = !taken.empty();
  // Destruction happens after this method's hold on the lock has ended; the result was noted
  // before because this empties the list.
  taken.clear();
  return any;
}

// A null pane counts in all panes and a negative classId counts all classes, so both together give
// the length of the list.
int Gpp_Graph::countObjects(std::int32_t classId, const PriceRuler* pane) {
  std::lock_guard lock(m_lock);
  return static_cast<int>(std::count_if(m_objects.begin(), m_objects.end(), [&](auto& o) {
    return (!pane || o->pane() == pane) && (classId < 0 || o->classId() == classId);
  }));
}

void Gpp_Graph::resetRulers() {
  std::lock_guard lock(m_lock);
  for (auto& ruler : m_timeRulers) ruler->resetScale();
  for (auto& pane : m_panes) pane->resetScale();
}

void Gpp_Graph::noteTimePlaces() {
  std::lock_guard lock(m_lock);
  for (auto& ruler : m_timeRulers) ruler->notePlace();
}

void Gpp_Graph::keepTimePlaces() {
  std::lock_guard lock(m_lock);
  for (auto& ruler : m_timeRulers) ruler->keepPlace();
}

void Gpp_Graph::setColorScheme(const Gpp_ColorScheme& scheme) { ensureContext().setScheme(scheme); }

Gpp_ColorScheme Gpp_Graph::colorScheme() { return ensureContext().scheme(); }

void Gpp_Graph::forEachObject(const std::function<void(Gpp_GraphObject&)>& visit) {
  std::lock_guard lock(m_lock);
  // Scripts run by the pass add and delete objects of the list: walk a copy
  // and skip those gone meanwhile.
  std::vector<Gpp_GraphObject*> objects;
  objects.reserve(m_objects.size());
  for (auto& object : m_objects) objects.push_back(object.get());
  // The check compares addresses only and never touches a deleted object. With A, B and C in the
  // list, if visiting A deletes B and adds D, then A and C are visited.
  for (Gpp_GraphObject* object : objects)
    if (std::any_of(m_objects.begin(), m_objects.end(), [object](auto& o) { return o.get() == object; })) visit(*object);
}

void Gpp_Graph::dataUpdatePass(EL_RunState* runState) {
  forEachObject([runState](Gpp_GraphObject& object) { object.onDataUpdate(runState); });
}

void Gpp_Graph::dataReloadPass(EL_RunState* runState) {
  forEachObject([runState](Gpp_GraphObject& object) { object.onDataReload(runState); });
}

void Gpp_Graph::dataResetPass() {
  forEachObject([](Gpp_GraphObject& object) { object.onDataReset(); });
}

// Adds a pane at the bottom with the average height of the others as its weight: next to panes of
// 200 and 100 it starts with 150, and relayout scales all three to fit. It has no objects yet, so
// attach one before anything calls removeEmptyPanes, which would delete it.
PriceRuler* Gpp_Graph::addPane() {
  std::lock_guard lock(m_lock);
  std::unique_ptr<PriceRuler> pane = createPane();
  int height = 0;
  if (m_panes.empty()) {
    // No pane to take the average of: the new one takes the whole height.
    height = std::max(1, static_cast<int>(m_availableHeight));
  } else {
    long long sum = 0;
    for (auto& p : m_panes) sum += p->strip().height;
    height = static_cast<int>(sum / static_cast<long long>(m_panes.size()));
  }
  pane->strip().height = std::max(1, height);
  PriceRuler* added = pane.get();
  m_panes.push_back(std::move(pane));
  relayout();
  return added;
}

// Takes ownership and keeps the pane's count in step with the object's pane pointer; the removal
// of empty panes relies on that count. The pane must belong to this graph or be null.
void Gpp_Graph::attachObject(PriceRuler* pane, std::unique_ptr<Gpp_GraphObject> object) {
  if (!object) return;
  std::lock_guard lock(m_lock);
  object->setPane(pane);
  if (pane) pane->addObjectRef();
  m_objects.push_back(std::move(object));
}

// Without a reference the object is not attached and is destroyed on return, as it is for an index
// out of range in attachObjectToPaneIndex.
void Gpp_Graph::addObjectToPaneOf(std::unique_ptr<Gpp_GraphObject> object, const Gpp_GraphObject* reference) {
  if (reference) attachObject(reference->pane(), std::move(object));
}

void Gpp_Graph::attachObjectToPaneIndex(int index, std::unique_ptr<Gpp_GraphObject> object) {
  std::lock_guard lock(m_lock);
  if (index >= 0 && index < static_cast<int>(m_panes.size())) attachObject(m_panes[static_cast<std::size_t>(index)].get(), std::move(object));
}

void Gpp_Graph::moveObjectToPane(Gpp_GraphObject* object, PriceRuler* pane) {
  std::lock_guard lock(m_lock);
  if (object->pane()) object->pane()->releaseObjectRef();
  object->setPane(pane);
  if (pane) pane->addObjectRef();
  // Empty panes go only after both counts are updated, so moving an object to the pane it is
  // already in takes the count from 1 to 0 and back to 1 and keeps the pane.
  removeEmptyPanes();
}

void Gpp_Graph::moveObjectToNewPane(Gpp_GraphObject* object) {
  std::lock_guard lock(m_lock);
  if (object->pane()) object->pane()->releaseObjectRef();
  object->setPane(nullptr);
  PriceRuler* pane = addPane();
  object->setPane(pane);
  // The new pane must have its count before the clean-up below, which would otherwise remove it
  // along with the old one.
  pane->addObjectRef();
  removeEmptyPanes();
}

// From the top pane the object wraps round to a new pane at the bottom. An object without a pane
// stays as it is.
void Gpp_Graph::moveObjectUp(Gpp_GraphObject* object) {
  std::lock_guard lock(m_lock);
  const int i = paneIndex(object->pane());
  if (i < 0) return;
  if (i == 0)
    moveObjectToNewPane(object);
  else
    moveObjectToPane(object, m_panes[static_cast<std::size_t>(i - 1)].get());
}

void Gpp_Graph::moveObjectDown(Gpp_GraphObject* object) {
  std::lock_guard lock(m_lock);
  const int i = paneIndex(object->pane());
  if (i < 0) return;
  if (i == static_cast<int>(m_panes.size()) - 1) {
    // In the bottom pane an object that shares it gets a new pane below. One that is alone wraps
    // round to the first pane and its old pane disappears; if that is the only pane, nothing
    // changes.
    if (object->pane()->objectCount() > 1)
      moveObjectToNewPane(object);
    else
      moveObjectToPane(object, m_panes.front().get());
  } else {
    moveObjectToPane(object, m_panes[static_cast<std::size_t>(i + 1)].get());
  }
}

TimeRuler* Gpp_Graph::timeRulerAt(int x) {
  std::lock_guard lock(m_lock);
  for (auto& ruler : m_timeRulers)
    if (ruler->strip().containsX(x)) return ruler.get();
  return nullptr;
}

PriceRuler* Gpp_Graph::paneAt(int y) {
  std::lock_guard lock(m_lock);
  for (auto& pane : m_panes)
    if (pane->strip().containsY(y)) return pane.get();
  return nullptr;
}

// Keeps at most one object selected. Any element that is not a selectable object, such as a pane,
// a splitter or the graph, clears the selection. The element is returned unchanged.
Gpp_GraphElement* Gpp_Graph::selectObject(Gpp_GraphElement* element) {
  std::lock_guard lock(m_lock);
  if (m_selected && m_selected != element) m_selected->deselect();
  auto* object = dynamic_cast<Gpp_GraphObject*>(element);
  if (object && object->isSelectable()) {
    object->select();
    m_selected = object;
  } else {
    m_selected = nullptr;
  }
  return element;
}

void Gpp_Graph::removeEmptyPanes() {
  std::lock_guard lock(m_lock);
  const auto before = m_panes.size();
  std::erase_if(m_panes, [this](auto& pane) {
    if (pane->objectCount() > 0) return false;
    // The drag tool has to drop its reference before the pane is destroyed.
    m_dragTool->forgetPane(pane.get());
    return true;
  });
  if (m_panes.size() != before) relayout();
}

void Gpp_Graph::removePaneIfEmpty(PriceRuler* pane) {
  std::lock_guard lock(m_lock);
  const int i = paneIndex(pane);
  if (i < 0 || pane->objectCount() > 0) return;
  m_dragTool->forgetPane(pane);
  m_panes.erase(m_panes.begin() + i);
  relayout();
}

// The first match wins and the graph itself is the fallback, so the result is never null. Among
// overlapping objects the one earlier in the list is found.
Gpp_GraphElement* Gpp_Graph::hitTestPoint(int x, int y) {
  std::lock_guard lock(m_lock);
  Gpp_HitPoint point;
  point.x = x, point.y = y;
  for (auto& pane : m_panes)
    if (pane->hitTest(point)) return pane.get();
  for (auto& ruler : m_timeRulers)
    if (ruler->hitTest(point)) return ruler.get();
  for (auto& ruler : m_timeRulers)
    for (std::size_t i = 1; i < m_panes.size(); ++i) {
      const Gpp_Rect& column = ruler->strip();
      PriceRuler* lower = m_panes[i].get();
      // The shared splitter is moved to each gap in turn and tested there. Returning at the first
      // hit leaves it between the two panes that a drag will then resize.
      m_paneSplitter.place(m_panes[i - 1].get(), lower,
                           {column.left, lower->strip().top - m_metrics.paneGap, column.width, m_metrics.paneGap});
      if (m_paneSplitter.hitTest(point)) return &m_paneSplitter;
    }
  for (auto& pane : m_panes)
    for (std::size_t i = 1; i < m_timeRulers.size(); ++i) {
      TimeRuler* right = m_timeRulers[i].get();
      m_rulerSplitter.place(m_timeRulers[i - 1].get(), right,
                            {right->strip().left - m_metrics.rulerGap, pane->strip().top, m_metrics.rulerGap, pane->strip().height});
      if (m_rulerSplitter.hitTest(point)) return &m_rulerSplitter;
    }
  for (auto& ruler : m_timeRulers) {
    if (!ruler->strip().containsX(x)) continue;
    point.bar = ruler->unmap(x);
    point.barTolerance = barTolerance(*ruler);
    for (auto& object : m_objects) {
      PriceRuler* pane = object->pane();
      if (pane) {
        if (!pane->strip().containsY(y)) continue;
        // An object with its own scale gets the pixel position instead of a pane value, because
        // the pane's scale does not apply to it.
        point.value = object->hasOwnScale() ? y : pane->unmap(y);
        point.valueTolerance = valueTolerance(*pane);
      } else {
        point.value = point.valueTolerance = 0;
      }
      if (object->hitTest(point)) return object.get();
    }
  }
  return this;
}

// A press in a gap between the columns finds no ruler, and drag then does nothing.
void Gpp_Graph::beginDrag(const Gpp_DragInfo& info) { m_dragRuler = timeRulerAt(info.startX); }

bool Gpp_Graph::drag(Gpp_GraphElement*, const Gpp_DragInfo& info) {
  if (info.x == info.lastX || !m_dragRuler) return false;
  const int width = m_dragRuler->strip().width;
  if (width <= 0) return false;
  // Rounds up to a whole percent, so even a small move scrolls: 3 pixels on a width of 500 are 0.6
  // percent and scroll by 1. Moving right scrolls back to older bars.
  const double percent = std::ceil(std::fabs((info.x - info.lastX) * 100.0 / width));
  scrollTime(*m_dragRuler, info.lastX < info.x, percent);
  return true;
}

// Unlike mouseDown, this accepts points outside the graph's strip, so a drag under way still gets
// its moves.
bool Gpp_Graph::mouseMove(int x, int y, std::string& tooltip, bool ctrl) {
  x -= m_strip.left, y -= m_strip.top;
  Gpp_GraphElement* hit = hitTestPoint(x, y);
  return m_currentTool->mouseMove(hit, x, y, tooltip, ctrl);
}

bool Gpp_Graph::mouseDown(int x, int y, bool ctrl) {
  if (!m_strip.contains(x, y)) return false;
  x -= m_strip.left, y -= m_strip.top;
  Gpp_GraphElement* hit = hitTestPoint(x, y);
  selectObject(hit);
  // The current tool may name another element to drag than the one hit, so the selection is made
  // again for its answer. From here until mouseUp the drag tool gets the moves.
  Gpp_GraphElement* dragged = m_currentTool->mouseDown(hit, x, y, ctrl);
  m_currentTool = m_dragTool.get();
  selectObject(dragged);
  m_dragTool->start(dragged, x, y);
  return true;
}

bool Gpp_Graph::mouseUp(int x, int y) {
  x -= m_strip.left, y -= m_strip.top;
  Gpp_GraphElement* hit = hitTestPoint(x, y);
  const bool result = m_currentTool->mouseUp(hit, x, y);
  // Back to the hover tool whatever the release returned, so the next move no longer drags.
  m_currentTool = m_hoverTool.get();
  return result;
}

bool Gpp_Graph::rightClickSelect(int x, int y) {
  if (!m_strip.contains(x, y)) return false;
  selectObject(hitTestPoint(x - m_strip.left, y - m_strip.top));
  return true;
}

bool Gpp_Graph::doubleClick(int x, int y, EL_RunState* runState) {
  if (!m_strip.contains(x, y)) return false;
  Gpp_GraphElement* hit = hitTestPoint(x - m_strip.left, y - m_strip.top);
  if (!hit) return false;
  setCursor(hit->cursor());
  return hit->editProperties(runState);
}

bool Gpp_Graph::editSelected(EL_RunState* runState) { return m_selected ? m_selected->editProperties(runState) : false; }

bool Gpp_Graph::cancelTool(int x, int y) {
  // Only a tool that creates something can be cancelled this way; a drag under way is left alone.
  if (!m_currentTool->isCreatingTool()) return false;
  m_currentTool = m_hoverTool.get();
  m_hoverTool->start(this, x, y);
  return true;
}
