/*
 * Fills panes with views, sizes a screen's two root rows and finds the focused pane, under two
 * process-wide flags. Either flag freezes the root's layout, and full screen also leaves no active
 * pane.
 */
#include "shell/ui/pane_splitter.h"

#include <QApplication>
#include <atomic>

#include "shell/ui/pane_focus.h"

namespace shell {
namespace {
std::atomic<bool> g_fullScreen{false};
std::atomic<bool> g_layoutSuspended{false};
}  // namespace
bool FullScreenActive() { return g_fullScreen; }
void SetFullScreenActive(bool on) { g_fullScreen = on; }
bool LayoutSuspended() { return g_layoutSuspended; }
// Only stores the flag: after clearing it, a layout still has to be requested through
// RecalcLayout.
void SetLayoutSuspended(bool on) { g_layoutSuspended = on; }
}  // namespace shell

QWidget* PaneSplitter::CreateViewInPane(int row, int col, const ViewFactory& make, int width, int height) {
  if (row < 0 || col < 0 || row >= GetRowCount() || col >= GetColumnCount() || !make) return nullptr;
  QWidget* view = make();
  if (!view) return nullptr;
  SetRowInfo(row, height, 0);
  SetColumnInfo(col, width, 0);
  SetPane(row, col, view);
  return view;
}

KMainSplitter::KMainSplitter(QWidget* parent) : PaneSplitter(2, 1, {3, 0, 3, 2}, parent) { SetBarsInert(true); }

void KMainSplitter::RecalcLayout() {
  if (shell::FullScreenActive() || shell::LayoutSuspended()) return;
  // The tab strip keeps exactly its 37 pixels: the bar's gap comes out of
  // the content row.
  const int content = height() - kTabRowHeight - Metrics().gap;
  // With a gap of 3, a height of 600 leaves 560; below 40 the difference is negative and becomes
  // 0.
  SetRowInfo(0, content > 0 ? content : 0, 0);
  SetRowInfo(1, kTabRowHeight, 0);
  PaneSplitter::RecalcLayout();
}

bool KMainSplitter::focusNextPrevChild(bool next) {
  // The base gets Tab only when the screen has no stop.
  return shell::FocusNextStop(this, QApplication::focusWidget(), next) || PaneSplitter::focusNextPrevChild(next);
}

KSplitter::KSplitter(int rows, int cols, QWidget* parent)
    : PaneSplitter(rows, cols, {5, 2, 5, 2, kPaneFloor}, parent) {}

QWidget* KSplitter::GetActivePane() const {
  if (shell::FullScreenActive()) return nullptr;
  // Focus may sit deep inside a pane, so this climbs the parents until FindPane accepts one.
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    int row = 0, col = 0;
    if (FindPane(w, row, col)) return w;
  }
  return nullptr;
}
