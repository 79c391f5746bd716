#pragma once
// The keyboard's road through a screen's panes. Tab goes from window to
// window of the views in pane order (row by row, a split pane's views where
// it stands) and from the last back to the first; Shift+Tab goes back. A
// view is reached through its own windows that take the focus (a grid, an
// editor), or as itself when it has none. A window that keeps Tab for
// itself (a text that takes tabs) is left with Ctrl+Tab for the next pane
// and Ctrl+Shift+Tab for the previous one.
#include <QKeyCombination>
#include <vector>

class CVelmoraView;
class QWidget;

namespace platform::qt {
class GridSplitter;
}

namespace shell {

// The views of a splitter tree in pane order.
std::vector<CVelmoraView*> ViewsInPaneOrder(const platform::qt::GridSplitter* root);
// The windows of a view that Tab stops at, as they stand in it (top to
// bottom, then left to right): the view's own windows that take the focus
// by Tab, else the view itself.
std::vector<QWidget*> TabStopsOf(CVelmoraView* view);
// Moves the focus from `from` (a window of the screen whose root is
// `root`) to the next or the previous stop of the screen; false when the
// screen has none.
bool FocusNextStop(const platform::qt::GridSplitter* root, QWidget* from, bool forward);
// Moves the focus from `from` to the next or the previous pane of its
// screen: to the window of that view that had the focus last, else its
// first stop. False when `from` is in no screen.
bool FocusNextPane(QWidget* from, bool forward);
// Gives a view the keys as the road between panes does: to the window of
// it that had them last, else its first window that takes the focus by
// Tab (the script editor's text, not the view around it), else the view
// itself. A view not on screen yet gets them when it shows.
void GiveKeysTo(CVelmoraView* view, Qt::FocusReason reason = Qt::OtherFocusReason);
// Whether a window keeps Tab for itself: an editable text that takes tabs.
bool TakesTab(const QWidget* window);
// Ctrl+Tab (1), Ctrl+Shift+Tab (-1), or another key (0).
int PaneKeyDirection(QKeyCombination key);

}  // namespace shell
