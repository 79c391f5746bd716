#pragma once
// The performance report of a strategy (dialog 401): the strategy's name,
// "Сохранить", and the table window in the place of placeholder 406. The
// dialog keeps its own copy of the report's rows, taken when it opens: the
// strategy's next run replaces its position book while the dialog may
// still be open. Resizing keeps the table's distance to the right and
// bottom edges; the dialog cannot get narrower than it opened, nor too low
// for the table's scroll bar.
#include <QDialog>
#include <string>

#include "strategy/strategy_report.h"

class PositionBook;
class QWidget;
class StrategyReportView;

class Dlg_Strategy_PerformanceReport : public QDialog {
 public:
  static constexpr int kIdd = 401;

  Dlg_Strategy_PerformanceReport(const std::string& strategy, StrategyReportTable table, QWidget* parent = nullptr);
  // The rows of the book as they are now.
  Dlg_Strategy_PerformanceReport(const std::string& strategy, const PositionBook& book, QWidget* parent = nullptr);

  StrategyReportView& View() const { return *m_view; }
  const StrategyReportTable& Table() const { return m_table; }
  // "Сохранить": asks for the file, writes it, opens it; a file that cannot
  // be written is reported and nothing is opened.
  void Save();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::string m_strategy;
  StrategyReportTable m_table;
  StrategyReportView* m_view = nullptr;
  QWidget* m_placeholder = nullptr;
  int m_rightGap = 0;   // from the table's right edge to the dialog's
  int m_bottomGap = 0;  // from the table's bottom edge to the dialog's
};

// Runs the report modally (through the script dialogs' runner).
void Gpp_ShowPerformanceReport(const std::string& strategy, const StrategyReportTable& table, QWidget* parent = nullptr);
