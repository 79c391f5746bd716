#pragma once
// A static splitter: a window cut into rows x columns of panes (at most
// 16 x 16), each holding one child window. Each row and column has an ideal
// and a minimum size; they are laid out in order, a pane whose ideal size
// is below its minimum takes no room, and the last row or column takes what
// is left, never less than 0. The bars between panes can be dragged (unless
// made inert), which changes the ideal size of the pane before the bar.
//
// A splitter with a pane floor keeps every pane that takes room at least
// that size: an ideal below it counts as the floor, and when the window is
// too small for the ideals in order (the last pane would get less than the
// floor) the panes share the room instead: the last keeps the floor, the
// others give up what they have above it in proportion, down to the floor
// each; a window smaller still is shared equally. The ideals stay as they
// were, so the layout comes back whole when the window grows again, and
// KeptRowSize/KeptColumnSize give them meanwhile.
#include <QPointer>
#include <QWidget>
#include <vector>

namespace platform::qt {

struct SplitterMetrics {
  int bar = 5;          // bar width and height
  int borderShare = 2;  // border share on either side of a bar
  int gap = 5;          // gap between panes
  int border = 2;       // border in the client area
  int paneFloor = 0;    // the smallest pane while the room allows (0: none)
};

class GridSplitter : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxPanes = 16;

  GridSplitter(int rows, int cols, SplitterMetrics metrics, QWidget* parent = nullptr);

  int GetRowCount() const { return static_cast<int>(m_rows.size()); }
  int GetColumnCount() const { return static_cast<int>(m_cols.size()); }
  const SplitterMetrics& Metrics() const { return m_metrics; }

  void SetRowInfo(int row, int ideal, int minimum);
  void SetColumnInfo(int col, int ideal, int minimum);
  // The size the row or column has now, and its minimum; false for a bad index.
  bool GetRowInfo(int row, int& current, int& minimum) const;
  bool GetColumnInfo(int col, int& current, int& minimum) const;
  // The size to keep for a row or column: the one it has, or while the
  // window is too small for the panes (see the pane floor) the one it had
  // before and will have again; 0 for a bad index.
  int KeptRowSize(int row) const;
  int KeptColumnSize(int col) const;

  // Puts a window in a pane (the splitter becomes its parent; a window
  // already there is deleted), takes one out (the caller owns it then), finds
  // the pane of a window.
  bool SetPane(int row, int col, QWidget* pane);
  QWidget* TakePane(int row, int col);
  QWidget* GetPane(int row, int col) const;
  bool FindPane(const QWidget* window, int& row, int& col) const;
  QRect PaneRect(int row, int col) const;

  // Bars that cannot be dragged (and swallow their presses).
  void SetBarsInert(bool inert) { m_inert = inert; }
  virtual void RecalcLayout();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  struct Info {
    int ideal = 0;
    int minimum = 0;
    int current = 0;
    int pos = 0;
  };
  // Lays the rows or columns out in `total` pixels; true when they had to
  // share a room too small for their ideals.
  static bool Layout(std::vector<Info>& infos, int total, const SplitterMetrics& m);
  static int Kept(const std::vector<Info>& infos, int index, bool squeezed, const SplitterMetrics& m);
  // The ideal a dragged bar may give the row or column before it: no more
  // than leaves the others what they want and the last its floor.
  int DragLimit(const std::vector<Info>& infos, int index, int total) const;
  // The bar under a point: the index of the row or column before it, or -1.
  int BarAt(const std::vector<Info>& infos, int coordinate) const;
  int Index(int row, int col) const { return row * GetColumnCount() + col; }
  bool Valid(int row, int col) const { return row >= 0 && col >= 0 && row < GetRowCount() && col < GetColumnCount(); }

  SplitterMetrics m_metrics;
  std::vector<Info> m_rows, m_cols;
  std::vector<QPointer<QWidget>> m_panes;
  bool m_inert = false;
  // A bar being dragged: the row (vertical drag) or column before it.
  int m_dragRow = -1, m_dragCol = -1;
  QPoint m_dragStart;
  int m_dragStartSize = 0;
  bool m_rowsSqueezed = false, m_colsSqueezed = false;
};

}  // namespace platform::qt
