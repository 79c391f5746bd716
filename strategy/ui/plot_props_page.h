#pragma once
// A user indicator's plot page: the colour palette, the line sample, the
// plot type (line, histogram, symbol) and the width steps, and the symbol
// picker the "Точки" type opens.
#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "platform/gdi/gdi_types.h"
#include "script/el_library_file.h"

class QRadioButton;

namespace indicator_sheet {

using platform::gdi::COLORREF;

// A sheet page whose edits are written back on the sheet's OK.
class SheetPage : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  virtual void OnOK() = 0;
};

// The line sample (1132): the plot's colour, width and type drawn as one and
// a quarter periods of a sine (a line or a histogram) or as its symbol.
class PlotSample : public QFrame {
  Q_OBJECT
 public:
  explicit PlotSample(QWidget* parent = nullptr);
  COLORREF Color() const { return m_color; }
  int Width() const { return m_width; }
  int Type() const { return m_type; }
  void SetColor(COLORREF color);
  // A new width drops the symbol font (it is made for a width).
  void SetWidth(int width);
  void SetType(int type);
  // "type=N width=N color=0xBBGGRR" (the harness's dump).
  Q_INVOKABLE QString DumpText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  COLORREF m_color = 0;
  int m_width = 1;
  int m_type = 0;
  std::optional<QFont> m_symbolFont;
};

// The palette (1131): 16 standard colours in 8 rows of 2 and a custom cell
// below them, 19-pixel cells. A click selects a cell; the custom cell asks
// for a colour first.
class PlotColorPalette : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRows = 8, kColumns = 2, kCell = 19, kInset = 3, kCustom = 16;
  static const std::array<COLORREF, 16>& StandardColors();
  // How the custom colour is asked: the current one in, the chosen one out
  // (none: cancelled). The default is the standard colour dialog; tests and
  // the harness install their own.
  using ColorChooser = std::function<std::optional<COLORREF>(COLORREF current, QWidget* parent)>;
  static void SetColorChooser(ColorChooser chooser);

  // Starts on `color`: its standard cell, else the custom cell holding it.
  PlotColorPalette(COLORREF color, PlotSample* sample, QWidget* parent = nullptr);
  int Selected() const { return m_selected; }
  COLORREF Custom() const { return m_custom; }
  COLORREF SelectedColor() const;
  // A click at (x, y) of the palette.
  void ClickAt(int x, int y);
  // "selected=I custom=0xBBGGRR".
  Q_INVOKABLE QString DumpText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QRect CellSquare(int index) const;
  PlotSample* m_sample;
  int m_selected = 0;
  COLORREF m_custom = 0x0080FF;
};

// The width steps (1134): an up-down control without a shown value; each
// step asks for one more (+1) or one less (-1).
class WidthSteps : public QWidget {
  Q_OBJECT
 public:
  explicit WidthSteps(QWidget* parent = nullptr);
 public Q_SLOTS:
  void stepUp() { Q_EMIT stepped(+1); }
  void stepDown() { Q_EMIT stepped(-1); }
 Q_SIGNALS:
  void stepped(int delta);
};

// The symbol grid (1228): codes 32..255 in 16 columns of 14 rows; pressing,
// dragging and releasing the left button choose the code under the pointer.
class SymbolGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kColumns = 16, kRows = 14;
  explicit SymbolGrid(int code, QWidget* parent = nullptr);
  int Code() const { return m_code; }
  // Chooses the code under (x, y); nothing before the grid was first shown
  // or outside the cells.
  void ChooseAt(int x, int y);
  // "code=N".
  Q_INVOKABLE QString DumpText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QRect CellRect(int row, int column) const;
  // The cells and the font, once the grid has its size.
  void LayOut();
  int m_code;
  int m_cellWidth = 0, m_cellHeight = 0;
  bool m_layoutPending = true;
  bool m_tracking = false;
  QFont m_font;
};

// 549 "Точечный график": the symbol picker.
class Dlg_UserInd_PlotSymbol : public QDialog {
  Q_OBJECT
 public:
  explicit Dlg_UserInd_PlotSymbol(int code, QWidget* parent = nullptr);
  int Code() const { return m_grid->Code(); }

 private:
  SymbolGrid* m_grid;
};

// 283: one plot's page, titled with the plot's label.
class CUserIndPlotProps : public SheetPage {
  Q_OBJECT
 public:
  explicit CUserIndPlotProps(script::EL_PlotSettings& plot, QWidget* parent = nullptr);
  void OnOK() override;
  PlotSample* Sample() const { return m_sample; }
  PlotColorPalette* Palette() const { return m_palette; }
  void OnLine();
  void OnHistogram();
  void OnSymbols();
  void OnWidthStep(int delta);

 private:
  script::EL_PlotSettings& m_plot;
  PlotColorPalette* m_palette;
  PlotSample* m_sample;
  int m_lastSymbol = 158;
};

}  // namespace indicator_sheet
