#pragma once
// The results of a strategy optimisation: one row per pass in list 415,
// sorted by profit to begin with and by any column whose header is clicked;
// "Сохранить" writes the report as HTML or as text and opens the file. The
// dialog keeps its own copy of the results.
#include <QDialog>
#include <string>

#include "strategy/optimisation_report.h"

class QTreeWidget;

class Dlg_Strategy_OptimizationReport : public QDialog {
 public:
  static constexpr int kIdd = 399;

  Dlg_Strategy_OptimizationReport(const std::string& strategy, const OptimizationGrid& grid, QWidget* parent = nullptr);

  const OptimizationReport& Report() const { return m_report; }
  // The header of `column` clicked.
  void SortBy(int column);
  // The save button: asks for the file, writes it, opens it; a file that
  // cannot be written is reported and nothing is opened.
  void Save();

 private:
  void Fill();

  OptimizationReport m_report;
  QTreeWidget* m_list;
};

// Runs the report modally (through the script dialogs' runner).
void Gpp_ShowOptimizationReport(const std::string& strategy, const OptimizationGrid& grid, QWidget* parent = nullptr);
