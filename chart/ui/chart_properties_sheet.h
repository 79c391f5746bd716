#pragma once
// The chart's property sheets: "Chart Initialization" of a new chart (the
// data page alone) and "Chart Properties" (the data page, then, once the
// chart has bars, the pages other parts add). No Apply button: OK checks
// every page, keeps the sheet open on the first that refuses, then applies
// them all in order.
#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QTabWidget;
class Gpp_ChartView;

// One page of a chart property sheet.
class Gpp_SheetPage : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  // False keeps the sheet open on this page (the page has told the user why).
  virtual bool validate() { return true; }
  // After every page validated, in page order.
  virtual void apply() {}
  // Leaving the page for another one: its field checks only (ranges).
  virtual bool leave() { return true; }
};

class Gpp_ChartPropertiesSheet : public QDialog {
  Q_OBJECT
 public:
  Gpp_ChartPropertiesSheet(const QString& caption, QWidget* parent);

  // The sheet owns its pages; they are added in a fixed order.
  void addPage(Gpp_SheetPage* page, const QString& title);
  int pageCount() const;
  Gpp_SheetPage* page(int index) const;
  void setActivePage(int index);
  int activePage() const;
  QTabWidget* tabs() const { return m_tabs; }

  // Validates, then applies every page and closes with OK.
  void accept() override;

 private:
  QTabWidget* m_tabs;
  int m_shown = 0;  // the page the user is on, until a change is allowed
};

// The pages that follow the data page in "Chart Properties" once the chart
// has bars (colour scheme, chart style, objects): the part that builds them
// installs one function that adds them. None installed: the data page alone.
using Gpp_ChartPagesMaker = std::function<void(Gpp_ChartPropertiesSheet& sheet, Gpp_ChartView& view)>;
void SetChartPagesMaker(Gpp_ChartPagesMaker maker);
const Gpp_ChartPagesMaker& ChartPagesMaker();

// How the sheets are run: the result of exec() by default; the harness and
// tests script them.
using Gpp_SheetRunner = std::function<int(Gpp_ChartPropertiesSheet& sheet)>;
void SetChartSheetRunner(Gpp_SheetRunner runner);
int RunChartSheet(Gpp_ChartPropertiesSheet& sheet);
