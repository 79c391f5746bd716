#pragma once
// The report of a strategy optimisation: one row per pass (pass number,
// profit, points, trades and the value of every optimised input), sortable
// by any column, written as HTML or as TAB-separated text (windows-1251).
// The report keeps its own copy of the results: the strategy's grid goes
// with its next recalculation while the report may still be open.
#include <filesystem>
#include <string>
#include <vector>

#include "strategy/optimisation.h"

class OptimizationReport {
 public:
  // No best pass in the grid: no columns and no rows.
  OptimizationReport(std::string strategy, const OptimizationGrid& grid);

  const std::string& Strategy() const { return m_strategy; }
  int ColumnCount() const { return static_cast<int>(m_headers.size()); }
  const std::string& Header(int column) const { return m_headers[static_cast<std::size_t>(column)]; }
  int Width(int column) const { return m_widths[static_cast<std::size_t>(column)]; }
  int RowCount() const { return static_cast<int>(m_order.size()); }
  // Row `row` in the current order.
  const PassResult& Row(int row) const { return m_results[m_order[static_cast<std::size_t>(row)]]; }
  std::string Cell(int row, int column) const;

  // Column 0 by ascending pass number, every other column by descending
  // value (compared as doubles); rows that compare equal keep pass order.
  void Sort(int column);
  int SortColumn() const { return m_sortColumn; }

  // The HTML report titled `caption`; `site` is the dealing centre's web
  // address the heading links to. UTF-8; written in windows-1251.
  std::string Html(const std::string& caption, const std::string& site) const;
  // Headers TAB-separated, then CR LF and a row's cells per row.
  std::string Text() const;
  // Text for a name whose extension is TXT (any case), else HTML, through
  // a temporary file beside it. False with the reason when it could not be
  // written (nothing is left behind then).
  bool Save(const std::filesystem::path& path, const std::string& caption, const std::string& site,
            std::string& error) const;

 private:
  double Value(const PassResult& pass, int column) const;

  std::string m_strategy;
  std::vector<PassResult> m_results;  // pass order
  std::vector<std::string> m_headers;
  std::vector<int> m_widths;
  std::vector<std::size_t> m_order;
  int m_sortColumn = 1;
};
