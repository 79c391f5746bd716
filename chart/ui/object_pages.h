#pragma once
// The pages the drawing objects' property sheets are made of: the pen page,
// the position page (a price and a local date-time), the general pages of
// the trend line and the Fibonacci objects, and the Fibonacci levels page.
// Each page shows the values it was given and, after the sheet's OK, holds
// what the user confirmed. A field the user left as it was shown keeps the
// value it was opened with (the texts round and cut what they show).
#include <QString>
#include <cstdint>
#include <string>

#include "chart/fibo_levels.h"
#include "chart/graph_element.h"
#include "chart/ui/chart_properties_sheet.h"

class QCheckBox;
class QLineEdit;
class QTableWidget;
class KColorPickBtn;
class LineStyleCombo;
class LineWidthCombo;

// The range checks of the dialogs' fields: false after a box that names the
// range; the field then has the focus and the sheet stays open. A decimal
// field takes a comma or a point, as the chart may show either.
bool Gpp_ExchangeInt(QLineEdit* edit, int lower, int upper, int& value);
bool Gpp_ExchangeDouble(QLineEdit* edit, double lower, double upper, double& value);
// The number a decimal field holds (0 when it holds none: the range check
// has refused such a text before a page applies it).
double Gpp_FieldNumber(const QString& text);
// A value formatted in the "C" locale (printf's `format`) with the decimal
// separator the chart's labels show.
QString Gpp_ShownNumber(const char* format, double value);

// "Стиль": style, width and colour of one pen.
class Gpp_LinePropsPg : public Gpp_SheetPage {
  Q_OBJECT
 public:
  static constexpr int kWidths = 6;

  explicit Gpp_LinePropsPg(const Gpp_Pen& pen, QWidget* parent = nullptr);
  void apply() override;
  const Gpp_Pen& pen() const { return m_pen; }
  // "Стиль" unless the sheet gives the page a title of its own.
  static QString defaultTitle();

  LineStyleCombo* styleCombo() const { return m_style; }
  LineWidthCombo* widthCombo() const { return m_width; }
  KColorPickBtn* colorButton() const { return m_color; }

 private:
  Gpp_Pen m_pen;
  int m_openedStyle, m_openedWidth;  // the combos' selections when opened
  LineStyleCombo* m_style;
  LineWidthCombo* m_width;
  KColorPickBtn* m_color;
};

// "Позиция": a price (six decimals, rounded down) and a local date-time in
// six fields; either may be hidden.
class Gpp_PositionPropPg : public Gpp_SheetPage {
  Q_OBJECT
 public:
  Gpp_PositionPropPg(double price, std::int32_t time, bool hidePrice, bool hideTime, QWidget* parent = nullptr);
  bool validate() override;
  bool leave() override { return validate(); }
  void apply() override;
  double price() const { return m_price; }
  std::int32_t time() const { return m_time; }
  static QString defaultTitle();

 private:
  double m_price;
  std::int32_t m_time;
  bool m_hidePrice, m_hideTime;
  QLineEdit* m_priceEdit;
  QString m_priceShown;
  // Hour, minute, second, day, month, year.
  QLineEdit* m_parts[6];
  QString m_partsShown[6];
  int m_values[6] = {};
};

// "Общие" of the trend line: prolong to the left and to the right.
class Gpp_CLineGenPropsPg : public Gpp_SheetPage {
  Q_OBJECT
 public:
  Gpp_CLineGenPropsPg(std::int32_t prolongLeft, std::int32_t prolongRight, QWidget* parent = nullptr);
  std::int32_t prolongLeft() const;
  std::int32_t prolongRight() const;

 private:
  QCheckBox* m_left;
  QCheckBox* m_right;
};

// "Общие" of the retracement: the levels reach the pane's right edge.
class Gpp_FiboRetrGenPg : public Gpp_SheetPage {
  Q_OBJECT
 public:
  Gpp_FiboRetrGenPg(bool prolong, QWidget* parent = nullptr);
  bool prolong() const;

 private:
  QCheckBox* m_prolong;
};

// "Общие" of the arcs: whole ellipses, and the scale.
class Gpp_FiboArcsGenPg : public Gpp_SheetPage {
  Q_OBJECT
 public:
  Gpp_FiboArcsGenPg(std::int32_t ellipse, double scale, QWidget* parent = nullptr);
  bool validate() override;
  bool leave() override { return validate(); }
  void apply() override;
  std::int32_t ellipse() const;
  double scale() const { return m_scale; }

 private:
  QCheckBox* m_ellipse;
  QLineEdit* m_scaleEdit;
  QString m_scaleShown;
  double m_scale;
};

// "Уровни": the levels as rows of a value ("%.2f", shown as the chart shows
// numbers) and a label, edited in
// place by a double click. OK with a cell open commits the cell and keeps
// the sheet open; otherwise the levels become the rows, a later row
// replacing an earlier one of equal value.
class Gpp_FiboLevelsPg : public Gpp_SheetPage {
  Q_OBJECT
 public:
  explicit Gpp_FiboLevelsPg(Gpp_FiboLevels& levels, QWidget* parent = nullptr);
  bool validate() override;
  void apply() override;
  static QString defaultTitle();

  // Opens the in-place edit over a cell (what a double click does).
  void editCell(int row, int column);
  // Closes the in-place edit, taking its text (what leaving it does).
  void commitEdit();
  bool editing() const;
  QTableWidget* table() const { return m_table; }
  QLineEdit* cellEdit() const { return m_edit; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fill(const Gpp_FiboLevels& levels);
  void addRow();
  void deleteRow();

  Gpp_FiboLevels& m_levels;
  QTableWidget* m_table;
  QLineEdit* m_edit;
  int m_editRow = -1, m_editColumn = -1;
};
