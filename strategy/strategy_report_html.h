#pragma once
// The performance report of a strategy as an HTML page: the page head, the
// heading with the strategy's name and the dealing centre's links, then the
// table. Lines end in CR LF; the file is windows-1251. Texts from scripts
// (entry, exit and signal names) and the strategy's name are escaped.
#include <filesystem>
#include <string>

#include "strategy/strategy_report.h"

class StrategyReportHtml : public StrategyReportWriter {
 public:
  // The page head titled `title` and the heading; `site` is the dealing
  // centre's address the links go to (no final slash).
  StrategyReportHtml(const std::string& title, const std::string& strategy, const std::string& site);

  void Cell(int column, const std::string& text) override;
  void BeginRow(int index) override;
  void EndRow(int index) override;
  void BeginSubRow(int index) override;
  void EndSubRow(int index) override;
  void BeginTable() override;
  void BeginTotals() override;
  void IntCell(int value, bool bold) override;
  void MoneyCells(double money, double points, bool bold) override;

  // The page closed (UTF-8, no line break at the end).
  std::string Finish();

  // The HTML width of each column in percent (they add up to 105).
  static int ColumnPercent(int column);

 private:
  // A sub-row's cells wait until their row ends: they follow its main cells.
  std::string& Out() { return m_subRow ? m_subRows : m_page; }
  const char* Border() const { return m_subRow ? "dotted" : "solid"; }

  std::string m_page;
  std::string m_subRows;
};

// The report of `table` written to `path` as "Сохранить" writes it, whole
// through a temporary file beside it; the page is titled `title` and links
// to the dealing centre's site. False with the reason when it could not be
// written (nothing is left behind then).
bool SaveStrategyReportHtml(const StrategyReportTable& table, const std::filesystem::path& path,
                            const std::string& title, const std::string& strategy, std::string& error);
