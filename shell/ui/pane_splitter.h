#pragma once
// The splitters of a screen: PaneSplitter makes a view in a pane and finds
// the pane of a window; KMainSplitter is a screen's root (the content row
// over the 37-pixel tab strip, a bar nobody can move); KSplitter splits a
// pane into rows or columns with 5-pixel bars.
#include <functional>

#include "platform/qt/grid_splitter.h"

class PaneSplitter : public platform::qt::GridSplitter {
  Q_OBJECT
 public:
  using GridSplitter::GridSplitter;
  using ViewFactory = std::function<QWidget*()>;
  // The view made by `make` in the pane, at the ideal size given; null when
  // it could not be made (the pane is left as it was).
  QWidget* CreateViewInPane(int row, int col, const ViewFactory& make, int width, int height);
};

// The one program-wide full-screen state of the views, and the layout pause
// of the application.
namespace shell {
bool FullScreenActive();
void SetFullScreenActive(bool on);
bool LayoutSuspended();
void SetLayoutSuspended(bool on);
}  // namespace shell

class KMainSplitter : public PaneSplitter {
  Q_OBJECT
 public:
  static constexpr int kTabRowHeight = 37;
  explicit KMainSplitter(QWidget* parent = nullptr);
  // The content row takes all but the tab strip's 37 pixels; nothing moves
  // while a view is full screen or the application holds the layout.
  void RecalcLayout() override;

 protected:
  // Tab and Shift+Tab go round the screen's panes (shell/ui/pane_focus.h).
  bool focusNextPrevChild(bool next) override;
};

class KSplitter : public PaneSplitter {
  Q_OBJECT
 public:
  // No pane gets less while the window has room for it: a view's caption
  // bar and two lines of its content, so that a run in a small window
  // neither hides a view nor saves it hidden.
  static constexpr int kPaneFloor = 48;
  KSplitter(int rows, int cols, QWidget* parent = nullptr);
  // The pane with the focus; none while a view is full screen.
  QWidget* GetActivePane() const;
};
