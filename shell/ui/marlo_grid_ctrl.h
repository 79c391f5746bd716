#pragma once
// CMarloGridCtrl: the grid of every table view - its pens, fonts, six font
// sizes, alternate-row stripes, bold columns, a taller header for two-line
// titles, a totals row, its own header and data cell drawing, and the typed
// sort order of the cell texts.
#include <map>

#include "platform/grid/grid_ctrl.h"

class CMarloGridCtrl : public platform::grid::CGridCtrl {
  Q_OBJECT
 public:
  using COLORREF = platform::gdi::COLORREF;
  explicit CMarloGridCtrl(QWidget* parent = nullptr);

  void SetStripeColor(COLORREF colour);
  void SetColumnLinePen(COLORREF colour);
  void SetRowLinePen(COLORREF colour);
  void SetBoldColumn(int col, bool bold = true) { m_boldColumns[col] = bold; }
  bool IsBoldColumn(int col) const;
  void SetHeaderHeightFactor(int factor) { m_headerHeightFactor = factor; }
  int GetHeaderHeightFactor() const { return m_headerHeightFactor; }

  // Font size index 0..5 ("Smallest" .. "Huge"). The header row becomes
  // the factor x the cell height, or taller where its text needs it
  // (HeaderHeight), every other row the cell height.
  void ApplyFontSize(int index);
  // The header row's height for the current font: room for the factor's
  // lines of text below the header's lines, whatever the screen's scale.
  int HeaderHeight() const;
  void IncreaseFontSize();
  void DecreaseFontSize();
  int GetFontSizeIndex() const { return m_fontSize; }
  const platform::gdi::LogFont& GetBoldFont() const { return m_boldLog; }

  // The background a data cell is drawn with (stripes included); the
  // default marker when nothing is filled.
  COLORREF CellBackground(int row, int col, bool printing) const;

  bool DrawCell(platform::gdi::Dc& dc, int row, int col, platform::gdi::RECT rect, bool erase,
                bool printing) override;
  bool DrawFixedCell(platform::gdi::Dc& dc, int row, int col, platform::gdi::RECT rect, bool erase,
                     bool printing) override;
  // A data cell with a background is filled whole before anything is drawn
  // on it.
  bool PaintsWholeCell(int row, int col) const override;
  // A header made taller for two-line titles shows a title's line break.
  bool DrawsTextAsLines(int row, int col) const override;
  int CompareTexts(std::string_view a, std::string_view b) const override;
  bool SortTextItems(int col, bool ascending) override;
  bool SortTextItems(int col, bool ascending, int low, int high) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  platform::gdi::HPEN m_highlightPen, m_shadowPen, m_headerLinePen;
  platform::gdi::HPEN m_columnLinePen, m_rowLinePen;  // null: no such lines
  platform::gdi::LogFont m_boldLog;
  platform::gdi::HFONT m_boldFont;
  COLORREF m_stripeColour = 0;
  bool m_stripes = false;
  std::map<int, bool> m_boldColumns;
  int m_fontSize = 2;
  int m_headerHeightFactor = 1;
  // What a header cell takes besides its lines of text: the border above
  // and below, the 3 pixels the text stands lower, and 2 for a scaled
  // screen, where a small font comes out up to 2 pixels taller than its
  // measure.
  static constexpr int kHeaderTextSpace = 7;
};
