#pragma once
// A static splitter: a window cut into rows x columns of panes (at most
// 16 x 16), each holding one child window. Each row and column has an ideal
// and a minimum size; they are laid out in order, a pane whose ideal size
// is below its minimum takes no room, and the last row or column takes what
// is left, never less than 0. The bars between panes can be dragged (unless
// made inert), which changes the ideal size of the pane before the bar.
#include <QPointer>
#include <QWidget>
#include <vector>

namespace platform::qt {

struct SplitterMetrics {
  int bar = 5;          // bar width and height
  int borderShare = 2;  // border share on either side of a bar
  int gap = 5;          // gap between panes
  int border = 2;       // border in the client area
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
  static void Layout(std::vector<Info>& infos, int total, const SplitterMetrics& m);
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
};

}  // namespace platform::qt
