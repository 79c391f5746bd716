#include "shell/ui/pane_focus.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>

#include "shell/ui/pane_splitter.h"
#include "shell/ui/velmora_view.h"

namespace shell {
namespace {

void CollectViews(const platform::qt::GridSplitter* splitter, std::vector<CVelmoraView*>& views) {
  for (int r = 0; r < splitter->GetRowCount(); ++r)
    for (int c = 0; c < splitter->GetColumnCount(); ++c) {
      QWidget* pane = splitter->GetPane(r, c);
      if (auto* view = qobject_cast<CVelmoraView*>(pane))
        views.push_back(view);
      else if (auto* nested = qobject_cast<platform::qt::GridSplitter*>(pane))
        CollectViews(nested, views);
    }
}

// A window Tab can stop at, whether or not it is on show.
bool TakesTabStop(const QWidget* w) {
  return w->isEnabled() && !w->isWindow() && !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

bool IsStop(const QWidget* w) { return w->isVisible() && TakesTabStop(w); }

CVelmoraView* ViewHolding(QWidget* w) {
  for (; w; w = w->parentWidget())
    if (auto* view = qobject_cast<CVelmoraView*>(w)) return view;
  return nullptr;
}

const platform::qt::GridSplitter* ScreenRoot(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (auto* root = qobject_cast<const KMainSplitter*>(w)) return root;
  return nullptr;
}

void Focus(QWidget* w, bool forward) { w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason); }

// A view's stops as they stand in it: top to bottom, then left to right,
// in the order the view made them where two stand at one place (before the
// first layout). The order of its children is no guide: a splitter or a
// raised window reorders them (the news list came after its story pane).
// `showing`: only those on show now, else those that will show with it.
std::vector<QWidget*> LaidOutStops(CVelmoraView* view, bool showing) {
  std::vector<QWidget*> stops;
  for (QWidget* w : view->findChildren<QWidget*>())
    if ((showing ? w->isVisible() : w->isVisibleTo(view)) && TakesTabStop(w)) stops.push_back(w);
  std::stable_sort(stops.begin(), stops.end(), [view](const QWidget* a, const QWidget* b) {
    const QPoint pa = a->mapTo(view, QPoint(0, 0)), pb = b->mapTo(view, QPoint(0, 0));
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
  });
  return stops;
}

}  // namespace

std::vector<CVelmoraView*> ViewsInPaneOrder(const platform::qt::GridSplitter* root) {
  std::vector<CVelmoraView*> views;
  if (root) CollectViews(root, views);
  return views;
}

std::vector<QWidget*> TabStopsOf(CVelmoraView* view) {
  std::vector<QWidget*> stops;
  if (!view || !view->isVisible() || !view->isEnabled()) return stops;
  // As laid out (a window's focus chain follows the order windows were
  // made in only for those made inside it, not for those moved in).
  stops = LaidOutStops(view, true);
  if (stops.empty() && IsStop(view)) stops.push_back(view);
  return stops;
}

bool FocusNextStop(const platform::qt::GridSplitter* root, QWidget* from, bool forward) {
  // Every stop of the screen in order, and where `from` stands among them:
  // on a stop; just before its view's stops when it is a view reached
  // through its windows; just after them when it is some other window of a
  // view; before all of them when it is in no view of the screen.
  std::vector<QWidget*> stops;
  double at = -0.5;
  for (CVelmoraView* view : ViewsInPaneOrder(root)) {
    const std::vector<QWidget*> own = TabStopsOf(view);
    const double first = static_cast<double>(stops.size());
    stops.insert(stops.end(), own.begin(), own.end());
    const auto found = std::find(own.begin(), own.end(), from);
    if (found != own.end())
      at = first + static_cast<double>(found - own.begin());
    else if (from == view)
      at = first - 0.5;
    else if (from && view->isAncestorOf(from))
      at = static_cast<double>(stops.size()) - 0.5;
  }
  if (stops.empty()) return false;
  const int count = static_cast<int>(stops.size());
  int next = forward ? static_cast<int>(at + 1.0) : static_cast<int>(at + 0.5) - 1;
  if (at < 0 && forward) next = 0;
  next = (next % count + count) % count;
  Focus(stops[static_cast<std::size_t>(next)], forward);
  return true;
}

bool FocusNextPane(QWidget* from, bool forward) {
  const std::vector<CVelmoraView*> views = ViewsInPaneOrder(ScreenRoot(from));
  if (views.empty()) return false;
  const auto here = std::find(views.begin(), views.end(), ViewHolding(from));
  const int count = static_cast<int>(views.size());
  const int start = here == views.end() ? (forward ? -1 : 0) : static_cast<int>(here - views.begin());
  for (int step = 1; step <= count; ++step) {
    CVelmoraView* view = views[static_cast<std::size_t>(((start + (forward ? step : -step)) % count + count) % count)];
    if (TabStopsOf(view).empty()) continue;
    GiveKeysTo(view, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return false;
}

void GiveKeysTo(CVelmoraView* view, Qt::FocusReason reason) {
  if (!view) return;
  // The view's stops as they will stand once it shows.
  const std::vector<QWidget*> stops = LaidOutStops(view, false);
  // Back where the focus was in that view, when that window is a stop.
  QWidget* last = view->focusWidget();
  QWidget* keys = std::find(stops.begin(), stops.end(), last) != stops.end() ? last
                  : stops.empty()                                            ? static_cast<QWidget*>(view)
                                                                             : stops.front();
  keys->setFocus(reason);
}

bool TakesTab(const QWidget* window) {
  if (const auto* text = qobject_cast<const QPlainTextEdit*>(window))
    return !text->isReadOnly() && !text->tabChangesFocus();
  if (const auto* text = qobject_cast<const QTextEdit*>(window)) return !text->isReadOnly() && !text->tabChangesFocus();
  return false;
}

int PaneKeyDirection(QKeyCombination key) {
  const Qt::KeyboardModifiers modifiers = key.keyboardModifiers() & ~Qt::KeypadModifier;
  const Qt::Key code = key.key();
  if (code == Qt::Key_Tab && modifiers == Qt::ControlModifier) return 1;
  // Shift+Tab comes as Backtab, with or without Shift among the modifiers.
  if ((code == Qt::Key_Backtab || code == Qt::Key_Tab) &&
      (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) ||
       (code == Qt::Key_Backtab && modifiers == Qt::ControlModifier)))
    return -1;
  return 0;
}

}  // namespace shell
