#pragma once
// CGridCtrl: our own table grid, painted through the drawing layer so that
// the program's cell drawing (its subclasses' DrawCell and DrawFixedCell)
// keeps the GDI pixel rules. Rows and columns, the first of which may be
// fixed (headers); each cell has a text, a data word, colours (the default
// marker 0xFF000000 means "the grid's colour"), an image of the grid's
// image list, a DrawText format and a state. List mode selects whole rows;
// a click on a header cell sorts by its column (a new column ascending, the
// same one flips the order, on release); a header's right edge resizes its
// column by dragging. The arrows, Home and End move the focus cell (as a
// click does) and Enter acts on it as a double click does. Painting is
// double-buffered.
//
// Default sizes: a cell is (font height + 2 x margin) high, margin 2, and
// (average character width x 10 + 2 x margin) wide. A negative column width
// is kept as given and drawn as 0.
#include <QAbstractScrollArea>
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/dc.h"

namespace platform::qt {
class KImageList;
}
namespace platform::print {
class PrintDevice;
}

namespace platform::grid {

using gdi::COLORREF;
using gdi::RECT;

inline constexpr COLORREF CLR_DEFAULT = 0xFF000000;
// What the default marker stands for: the window's colours.
inline constexpr COLORREF kWindowColour = gdi::RGB(255, 255, 255);
inline constexpr COLORREF kWindowTextColour = gdi::RGB(0, 0, 0);
// Cell states.
inline constexpr unsigned GVIS_FOCUSED = 0x0001;
inline constexpr unsigned GVIS_SELECTED = 0x0002;
// Mouse messages forwarded to the parent, with the flags below.
inline constexpr unsigned WM_LBUTTONDOWN = 0x0201;
inline constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
inline constexpr unsigned MK_LBUTTON = 0x0001;
inline constexpr unsigned MK_SHIFT = 0x0004;
inline constexpr unsigned MK_CONTROL = 0x0008;

struct GridCell {
  std::string text;
  std::uintptr_t data = 0;
  COLORREF bkColour = CLR_DEFAULT;
  COLORREF fgColour = CLR_DEFAULT;
  int image = -1;
  unsigned format = gdi::DT_LEFT | gdi::DT_VCENTER | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX;
  unsigned state = 0;
};

struct CellID {
  int row = -1;
  int col = -1;
  bool IsValid() const { return row >= 0 && col >= 0; }
  bool operator==(const CellID&) const = default;
};

// Column widths the program gives in pixels (its own fixed widths, the
// default column of ten average characters, the widths of screen files) were
// chosen for the original fonts, whose average character width is the mean
// advance of their letters. Our fonts declare a narrower average than their
// letters' mean (DejaVu Sans at 9 pixels: 5 against 5.56), so headers and
// dates would be clipped: a given width is scaled by the cell font's letter
// mean (the 52 Latin letters, in hundredths of a pixel) over its declared
// average character width, and scaled back when it is written to a file, so
// a width read and written stays as it was.
int ScaleColumnWidth(int width, int letterWidth100, int aveCharWidth);
int UnscaleColumnWidth(int width, int letterWidth100, int aveCharWidth);

class CGridCtrl : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit CGridCtrl(QWidget* parent = nullptr);
  ~CGridCtrl() override;

  // Counts. Growing adds empty cells of the default size; false for a
  // negative count or fixed counts above the totals.
  bool SetRowCount(int rows);
  bool SetColumnCount(int cols);
  bool SetFixedRowCount(int rows);
  bool SetFixedColumnCount(int cols);
  int GetRowCount() const { return static_cast<int>(m_rows.size()); }
  int GetColumnCount() const { return static_cast<int>(m_widths.size()); }
  int GetFixedRowCount() const { return m_fixedRows; }
  int GetFixedColumnCount() const { return m_fixedCols; }
  bool IsValid(int row, int col) const { return row >= 0 && col >= 0 && row < GetRowCount() && col < GetColumnCount(); }

  // Cells; false (or an empty value) for a cell outside the grid.
  bool SetItemText(int row, int col, std::string_view text);
  std::string_view GetItemText(int row, int col) const;
  bool SetItemData(int row, int col, std::uintptr_t data);
  std::uintptr_t GetItemData(int row, int col) const;
  bool SetItemBkColour(int row, int col, COLORREF colour = CLR_DEFAULT);
  bool SetItemFgColour(int row, int col, COLORREF colour = CLR_DEFAULT);
  COLORREF GetItemBkColour(int row, int col) const;
  COLORREF GetItemFgColour(int row, int col) const;
  bool SetItemImage(int row, int col, int image);
  int GetItemImage(int row, int col) const;
  bool SetItemFormat(int row, int col, unsigned format);
  unsigned GetItemFormat(int row, int col) const;
  bool SetItemState(int row, int col, unsigned state);
  unsigned GetItemState(int row, int col) const;
  const GridCell* GetCell(int row, int col) const;

  // Sizes.
  bool SetRowHeight(int row, int height);
  int GetRowHeight(int row) const;
  bool SetColumnWidth(int col, int width);  // kept as given, drawn as max(width, 0)
  int GetColumnWidth(int col) const;
  int GetDefCellHeight() const { return m_defHeight; }
  int GetDefCellWidth() const { return m_defWidth; }
  void SetDefCellHeight(int h) { m_defHeight = h; }
  void SetDefCellWidth(int w) { m_defWidth = w; }
  int GetDefCellMargin() const { return m_margin; }
  // A width given for the original fonts, in this grid's pixels, and back
  // (see ScaleColumnWidth).
  int ScaleWidth(int width) const { return ScaleColumnWidth(width, m_letterWidth100, m_aveCharWidth); }
  int UnscaleWidth(int width) const { return UnscaleColumnWidth(width, m_letterWidth100, m_aveCharWidth); }
  // Widens each shown column (width above 0) to the text of `row` in the
  // cell font, with the margins and the cell's picture; narrows none.
  void FitColumnsToRow(int row);
  int GetVirtualWidth() const;
  int GetVirtualHeight() const;
  // Rows to fit their cells' texts, and columns likewise.
  void AutoSizeColumns();

  // Appearance. The cell font sets the default cell size anew.
  void SetGridFont(const gdi::LogFont& font);
  const gdi::LogFont& GetGridFont() const { return m_fontLog; }
  gdi::HFONT GetGridHFont() const { return m_font; }
  void SetFixedBkColor(COLORREF c) { m_fixedBk = c; }
  COLORREF GetFixedBkColor() const { return m_fixedBk; }
  void SetFixedTextColor(COLORREF c) { m_fixedFg = c; }
  COLORREF GetFixedTextColor() const { return m_fixedFg; }
  void SetTextBkColor(COLORREF c) { m_cellBk = c; }
  COLORREF GetTextBkColor() const { return m_cellBk; }
  void SetTextColor(COLORREF c) { m_cellFg = c; }
  COLORREF GetTextColor() const { return m_cellFg; }
  void SetGridLineColor(COLORREF c) { m_lineColour = c; }
  void SetImageList(const platform::qt::KImageList* images) { m_images = images; }
  const platform::qt::KImageList* GetImageList() const { return m_images; }
  // Drawing is suspended while redraw is off; turning it on repaints.
  void SetRedraw(bool redraw);
  bool GetRedraw() const { return m_redraw; }

  // Behaviour.
  void SetListMode(bool on) { m_listMode = on; }
  bool GetListMode() const { return m_listMode; }
  void SetHeaderSort(bool on) { m_headerSort = on; }
  bool GetHeaderSort() const { return m_headerSort; }
  // The last row is a totals row: sorting leaves it out.
  void SetTotalsRow(bool on) { m_totalsRow = on; }
  bool GetTotalsRow() const { return m_totalsRow; }
  int GetSortColumn() const { return m_sortColumn; }
  bool GetSortAscending() const { return m_sortAscending; }
  void SetSortColumn(int col, bool ascending) {
    m_sortColumn = col;
    m_sortAscending = ascending;
  }
  // Where presses and double clicks go before the grid handles them (the
  // parent window): message, MK_ flags, point in the grid's coordinates.
  using ParentNotify = std::function<void(unsigned message, unsigned flags, QPoint point)>;
  void SetParentNotify(ParentNotify notify) { m_notify = std::move(notify); }

  // Focus and selection.
  CellID GetFocusCell() const { return m_focus; }
  void SetFocusCell(int row, int col);
  // Makes the cell the focus cell as a click or a key does: in list mode
  // its row becomes the one selected. Nothing for a cell outside the grid.
  void FocusCell(int row, int col);
  // What Enter does: a double click on the focus cell (the parent hears of
  // it first), once the cell is scrolled into sight. False without a focus
  // cell among the data cells.
  bool ActivateFocusCell();
  void ResetSelectedRange();
  std::vector<int> GetSelectedRows() const;

  // Scrolling.
  int GetScrollPos32(Qt::Orientation bar) const;
  void SetScrollPos32(Qt::Orientation bar, int pos);
  void EnsureVisible(int row, int col);

  // Geometry, in viewport coordinates.
  CellID GetCellFromPt(QPoint point) const;
  bool GetCellRect(int row, int col, RECT& rect) const;

  // Sorting by the texts of a column, ascending or not; with the totals row
  // left out. The two-range form sorts rows low..high (high -1: the last).
  virtual bool SortTextItems(int col, bool ascending);
  virtual bool SortTextItems(int col, bool ascending, int low, int high);
  // The order of two cell texts in a sort (plain byte order here).
  virtual int CompareTexts(std::string_view a, std::string_view b) const;
  // Swaps two rows whole: cells and heights.
  void SwapRows(int a, int b);

  // Draws the visible part as the viewport shows it.
  void PaintTo(gdi::Dc& dc);
  // The same on a device at least that large, as a viewport of
  // `width` x `height` shows it (the device's pixels past it are left).
  void PaintTo(gdi::Dc& dc, int width, int height);
  // The viewport's picture as painted.
  QImage RenderImage();

  // Prints every row, the columns scaled to the page, repeating the
  // header rows on each page. False when the job failed.
  bool Print(platform::print::PrintDevice& device, const std::string& title);

  // The cell drawing. Each is called with the device state saved around it.
  virtual bool DrawCell(gdi::Dc& dc, int row, int col, RECT rect, bool erase, bool printing);
  virtual bool DrawFixedCell(gdi::Dc& dc, int row, int col, RECT rect, bool erase, bool printing);
  // Whether the drawing of a cell on screen sets every pixel of its
  // rectangle (right and bottom edges included) whatever was there before:
  // a paint of such cells alone fills no background under them. False here;
  // a grid whose drawing says so answers for its own.
  virtual bool PaintsWholeCell(int row, int col) const;
  // Whether the cell's text is drawn as lines at its line breaks (else on
  // one line): what fitting a column to the text measures.
  virtual bool DrawsTextAsLines(int row, int col) const;

 signals:
  // A left double click on a cell, after the parent has heard of it.
  void cellDoubleClicked(int row, int col);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  // Scroll ranges after a change of sizes or counts.
  void ResetScrollBars();
  // Header clicked and released on the same column.
  virtual void OnHeaderClick(int col);
  void Redraw();

 private:
  struct Row {
    std::vector<GridCell> cells;
    int height = 0;
  };
  GridCell* Cell(int row, int col);
  int FixedRowsHeight() const;
  int FixedColsWidth() const;
  int ColumnX(int col) const;  // viewport x of the column's left edge
  int RowY(int row) const;
  int DividerAt(QPoint point) const;  // column whose right edge is under a header point, or -1
  // The next column of some width from `from` by `step` (+1 or -1) among
  // the scrolling ones; `from` when there is none.
  int ShownColumn(int from, int step) const;
  // Puts the focus cell on the first data cell that shows; false when the
  // grid has none.
  bool FocusFirstDataCell();
  void MeasureFont();
  static unsigned Flags(const QMouseEvent* event);

  std::vector<Row> m_rows;
  std::vector<int> m_widths;
  int m_fixedRows = 0;
  int m_fixedCols = 0;
  int m_defHeight = 0;
  int m_defWidth = 0;
  int m_letterWidth100 = 0;  // the cell font's mean letter advance, 1/100 pixel
  int m_aveCharWidth = 0;    // the cell font's declared average character width
  int m_margin = 2;
  gdi::LogFont m_fontLog;
  gdi::HFONT m_font;
  COLORREF m_fixedBk = gdi::RGB(212, 208, 200);
  COLORREF m_fixedFg = gdi::RGB(0, 0, 0);
  COLORREF m_cellBk = CLR_DEFAULT;
  COLORREF m_cellFg = CLR_DEFAULT;
  COLORREF m_lineColour = gdi::RGB(192, 192, 192);
  const platform::qt::KImageList* m_images = nullptr;
  bool m_redraw = true;
  bool m_listMode = false;
  bool m_headerSort = true;
  bool m_totalsRow = false;
  int m_sortColumn = -1;
  bool m_sortAscending = true;
  CellID m_focus;
  std::vector<bool> m_selectedRows;
  ParentNotify m_notify;
  // Mouse: a header press waiting for its release, or a column being resized.
  int m_pressedHeaderCol = -1;
  int m_resizingCol = -1;
  int m_resizeStartX = 0;
  int m_resizeStartWidth = 0;
  // The surface the viewport's changed parts are painted on before they are
  // copied to it: one for all the grids of the program, as wide and as high
  // as the widest and the highest of their viewports, since a paint copies
  // only what it painted and the grids paint one after another on the GUI
  // thread. It goes with the last grid.
  struct PaintSurface {
    std::unique_ptr<gdi::Dc> dc;
  };
  std::shared_ptr<PaintSurface> m_surface;
  // The cells a paint draws, kept between paints for their memory.
  struct PaintCell {
    int row, col;
    RECT rect;
  };
  std::vector<PaintCell> m_paintCells;
};

}  // namespace platform::grid
