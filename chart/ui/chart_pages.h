#pragma once
// The pages of "Chart Properties" that follow the data page once the chart
// has bars: the colour scheme (live on the chart, Cancel puts the old one
// back), the chart type and the objects list.
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "chart/color_scheme.h"
#include "chart/series/chart_type_settings.h"
#include "chart/ui/chart_properties_sheet.h"
#include "shell/ui/small_controls.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTableWidget;
class Gpp_ColorSchemeStore;
class Gpp_ColorSchemeDlg;
class Gpp_Graph;
class Gpp_GraphObject;
class PriceChart;
namespace script {
class EL_RunState;
}

// One colour of the scheme page: its colour fills the face, a drop-down
// arrow at the right; a picked colour goes to the page at once.
class Gpp_ColorButton : public KColorPickBtn {
  Q_OBJECT
 public:
  Gpp_ColorButton(Gpp_ColorSchemeDlg* page, int index, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Gpp_ColorSchemeDlg* m_page;
  int m_index;
};

// "Цветовая схема". `redraw` repaints the chart after each change.
class Gpp_ColorSchemeDlg : public Gpp_SheetPage {
  Q_OBJECT
 public:
  Gpp_ColorSchemeDlg(Gpp_Graph& graph, Gpp_ColorSchemeStore& store, std::function<void()> redraw,
                     QWidget* parent = nullptr);
  // Puts the scheme the page was opened with back on the chart.
  void cancel();

  // A colour picked on button `index`.
  void setColor(int index, platform::gdi::COLORREF color);
  // A name chosen in the list.
  void selectScheme(const QString& name);
  void saveScheme();
  void deleteScheme();
  const Gpp_ColorScheme& scheme() const { return m_working; }
  QListWidget* list() const { return m_list; }
  Gpp_ColorButton* button(int index) const { return m_buttons[static_cast<std::size_t>(index)]; }

  // How the name of a scheme to save is asked: nothing when cancelled
  // (an input box by default).
  using NameAsker = std::function<std::optional<std::string>(const std::string& title, const std::string& prompt,
                                                             const std::string& suggested)>;
  static void setNameAsker(NameAsker asker);

 private:
  void fillList();
  void applyWorking();

  Gpp_Graph& m_graph;
  Gpp_ColorSchemeStore& m_store;
  std::function<void()> m_redraw;
  Gpp_ColorScheme m_opened;
  Gpp_ColorScheme m_working;
  QListWidget* m_list;
  std::array<Gpp_ColorButton*, Gpp_ColorScheme::Count> m_buttons{};
};

// "Вид": the chart type, the pen width and the box types' parameters,
// kept per type while the page is open.
class Gpp_PriceChartPropsDlg : public Gpp_SheetPage {
  Q_OBJECT
 public:
  Gpp_PriceChartPropsDlg(PriceChart& chart, std::function<void()> redraw, QWidget* parent = nullptr);
  bool validate() override;
  void apply() override;

  // A type chosen with the radios.
  void chooseType(int type);
  int type() const { return m_type; }

 private:
  void storeValues(int type);
  void showFields(int type);
  int readWidth() const;

  PriceChart& m_chart;
  std::function<void()> m_redraw;
  int m_type;
  Gpp_ChartTypeSettings m_settings;
  QRadioButton* m_radios[7];
  QLineEdit* m_width;
  QGroupBox* m_group;
  QLabel* m_labelA;
  QLabel* m_labelB;
  QLabel* m_points;
  QLineEdit* m_a;
  QLineEdit* m_b;
  QWidget* m_rowA;
  QWidget* m_rowB;
};

// "Объекты": the graph's objects (dependent ones left out), the last one
// first; sorted by a column's texts in their windows-1251 byte order;
// Properties and Delete on the selected rows. An object's properties are
// edited with the chart's run state, so an indicator or a strategy whose
// inputs changed recalculates its whole history (none: the chart runs no
// scripts).
class Gpp_ObjectsListDlg : public Gpp_SheetPage {
  Q_OBJECT
 public:
  Gpp_ObjectsListDlg(Gpp_Graph& graph, script::EL_RunState* runState, std::function<void()> redraw,
                     QWidget* parent = nullptr);

  void refill();
  void sortByColumn(int column);
  // Asks, then deletes the selected rows' objects from the last row up;
  // stops at an object the graph keeps.
  void deleteSelected();
  void editRow(int row);
  QTableWidget* table() const { return m_table; }
  Gpp_GraphObject* objectAt(int row) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Gpp_Graph& m_graph;
  script::EL_RunState* m_runState;
  std::function<void()> m_redraw;
  QTableWidget* m_table;
};

// Adds the three pages to the chart view's properties sheet. The store is
// the program's one.
void InstallChartPages(Gpp_ColorSchemeStore& store);
