#pragma once
// The performance report painted on screen: one paint of the report window
// draws the header, the trades from the first shown one while lines fit,
// and the totals once the last trade is drawn, into an off-screen canvas
// the size of the window that goes to the window in one copy.
#include <array>

#include "platform/gdi/memory_canvas.h"
#include "strategy/strategy_report.h"

class StrategyReportCanvas : public StrategyReportWriter {
 public:
  // A white canvas of `width` x `height` of the target's backend.
  StrategyReportCanvas(platform::gdi::Dc& target, int width, int height);
  // Copies the canvas to the target's top-left corner.
  ~StrategyReportCanvas() override;
  StrategyReportCanvas(const StrategyReportCanvas&) = delete;
  StrategyReportCanvas& operator=(const StrategyReportCanvas&) = delete;

  void Cell(int column, const std::string& text) override;
  void BeginRow(int index) override;
  void EndRow(int index) override;
  void BeginSubRow(int index) override;
  void BeginTable() override;
  void IntCell(int value, bool bold) override;
  void MoneyCells(double money, double points, bool bold) override;

  // Moves the current line down by its own height.
  void NextLine();
  // Another row starts only while the current line ends above the bottom.
  bool HasRoom() const { return m_line.bottom < m_canvas.height(); }
  // Column edges: running sums of the screen widths, in widths of a bold "X".
  int ColumnLeft(int column) const;
  int ColumnRight(int column) const { return ColumnLeft(column + 1); }
  // The screen width of each column in widths of a bold "X".
  static int ColumnUnits(int column);
  using Edges = std::array<int, ColumnCount + 1>;
  // The column edges in the bold font of `dc` (which keeps it selected). A
  // column is also never narrower than its title and half an "X", so no
  // title runs into its neighbour's in a font wider than the design's.
  static Edges MeasureEdges(platform::gdi::Dc& dc);
  const platform::gdi::RECT& Line() const { return m_line; }

 private:
  void TextAt(const platform::gdi::RECT& cell, const std::string& text);
  platform::gdi::RECT CellRect(int column) const;
  void RuleAcross(int y, int fromColumn);

  platform::gdi::Dc& m_target;
  platform::gdi::MemoryCanvas m_canvas;
  platform::gdi::HFONT m_bold;
  platform::gdi::HFONT m_normal;
  platform::gdi::HPEN m_solid;
  platform::gdi::HPEN m_dotted;
  Edges m_edges{};
  platform::gdi::RECT m_line{};
  // Where the current row's money cells go when they come after its sub-rows.
  std::array<platform::gdi::RECT, 2> m_moneyCells{};
};

// One paint of the report over `table` from row `first`: the rows drawn.
// The page size grows to the rows drawn less one (at least 1).
int PaintStrategyReport(const StrategyReportTable& table, int first, platform::gdi::Dc& target, int width, int height,
                        int& pageSize);
