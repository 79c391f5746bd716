#pragma once
// The table window of the performance report: the trades from the first
// shown one down as far as they fit, the totals once the last trade shows.
// A vertical scroll bar and the keys move the first shown trade, one trade
// or a page at a time, within the trades (the last one can be at the top).
#include <QAbstractScrollArea>
#include <array>
#include <string>
#include <vector>

#include "strategy/strategy_report.h"

class StrategyReportView : public QAbstractScrollArea {
 public:
  static constexpr int kId = 1001;

  // Shows `table`, which must outlive the view.
  explicit StrategyReportView(const StrategyReportTable& table, QWidget* parent = nullptr);

  int First() const { return m_first; }
  int PageSize() const { return m_pageSize; }
  int Count() const { return m_table.RowCount(); }
  // After a resize: measured again at the next paint.
  void ResetPageSize() { m_pageSize = -1; }

  // The line and page moves and the jumps to either end; nothing without
  // trades. The first shown trade stays within 0 ... count - 1.
  enum class Move { LineUp, LineDown, PageUp, PageDown, Home, End };
  void Scroll(Move move);
  void SetFirst(int first);

  // The texts of every line the last paint drew, top to bottom (the totals
  // last when they were drawn).
  const std::vector<std::array<std::string, StrategyReportWriter::ColumnCount>>& DrawnLines() const {
    return m_drawn;
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void UpdateScrollBar();

  const StrategyReportTable& m_table;
  int m_first = 0;
  int m_pageSize = 1;
  std::vector<std::array<std::string, StrategyReportWriter::ColumnCount>> m_drawn;
};
