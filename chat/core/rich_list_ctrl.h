#pragma once
// RichListCtrl: the layout and drawing engine of the chat's message window
// and the smiley picker. It is not a window: its host forwards painting,
// sizing, scrolling, mouse and timer events and feeds it rows. A row has
// the defined columns plus one more that reaches to the right end; a cell
// holds runs (texts in one colour, or animated pictures) that flow left to
// right and wrap when the cell is too narrow. Rows are drawn into an
// off-screen surface that is then copied to the window.
//
// A text wider than a whole line of its cell is broken between characters
// over as many lines as it needs, and a picture wider than the line has a
// line of its own: every run of a row is shown, and the row grows with its
// lines.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/colorref.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/memory_canvas.h"

class AnimatedGif;

// What the list asks of its host window.
class RichListOwner {
 public:
  virtual ~RichListOwner() = default;
  // A part of the window (window coordinates) must be painted again.
  virtual void invalidateRect(const platform::gdi::RECT& rect, bool erase) = 0;
};

class RichListRun {
 public:
  RichListRun(std::string text, COLORREF colour, int width, int height)
      : text(std::move(text)), colour(colour), width(width), height(height) {}
  virtual ~RichListRun() = default;
  virtual void draw(platform::gdi::Dc& dc, int rowTop) const = 0;
  // The run's area must be painted again (pictures only).
  virtual void invalidate(RichListOwner* owner, int rowTop) const {}
  virtual const AnimatedGif* picture() const { return nullptr; }

  std::string text;  // a picture run's text is the smiley code it stands for
  COLORREF colour;
  int x = 0;  // surface x
  int y = 0;  // relative to the row's top
  int width;
  int height;
  bool placed = false;
  // A text broken over lines: its first pieces, each on a line of its own
  // (x and y as the run's); the run's own x and y place the rest of the
  // text, from `restBegin`, on the line it shares with the runs after it.
  struct Piece {
    std::size_t begin = 0;
    std::size_t length = 0;
    int x = 0;
    int y = 0;
    int width = 0;
  };
  std::vector<Piece> pieces;
  std::size_t restBegin = 0;
  int restWidth = 0;
};

class TextRun : public RichListRun {
 public:
  using RichListRun::RichListRun;
  void draw(platform::gdi::Dc& dc, int rowTop) const override;
};

class PictureRun : public RichListRun {
 public:
  PictureRun(const AnimatedGif* picture, std::string text);
  void draw(platform::gdi::Dc& dc, int rowTop) const override;
  void invalidate(RichListOwner* owner, int rowTop) const override;
  const AnimatedGif* picture() const override { return m_picture; }

 private:
  const AnimatedGif* m_picture;  // not owned
};

struct RichListCell {
  platform::gdi::RECT rect;  // set by layout; top 0, relative to the row
  std::vector<std::unique_ptr<RichListRun>> runs;
};

struct RichListRow {
  std::vector<std::unique_ptr<RichListCell>> cells;
  int top = 0;     // surface y where it is shown
  int bottom = 0;
  int height = 0;
};

class RichListCtrl {
 public:
  static constexpr int kMaxColumns = 25;

  RichListCtrl(RichListOwner* owner, COLORREF background, COLORREF selectionBackground);

  void addColumn(int width);
  int addRow();
  // Row -1 is the last row. False (the run dropped) for a missing row or a
  // column beyond the last one.
  bool addTextRun(const std::string& text, int width, int height, int row, int column, COLORREF colour);
  bool addPictureRun(const AnimatedGif* picture, int row, int column, const std::string& text);
  void clear();

  // The row area is the client size less the margins; the surface is made
  // again (compatible with the reference), every row laid out and placed.
  void resize(const platform::gdi::Dc& reference, int clientWidth, int clientHeight);
  void layoutRows();
  void positionRows();
  // Draws the shown rows into the surface and copies it to the window at
  // the margins (straight into the window while there is no surface).
  void paint(platform::gdi::Dc& window);
  // Draws the shown rows into the surface only.
  void render();
  // Draws the shown picture runs whose picture changed into the surface
  // again and invalidates them: what a timer tick needs when only some
  // pictures moved on to another frame.
  void animateChanged(const std::function<bool(const AnimatedGif*)>& changed);

  bool scrollBy(int rows);
  void scrollToTop();
  bool scrollToShow(int row);
  void scrollToEnd();
  bool setTopRow(int row);
  void pageUp();
  void pageDown();

  struct CellHit {
    int row;
    int column;
  };
  // Window coordinates.
  std::optional<CellHit> hitCell(int x, int y) const;
  const RichListRun* hitRun(int x, int y) const;
  void select(int row, int column);

  std::string cellText(int row, int column) const;
  std::string selectedText() const { return cellText(m_selRow, m_selColumn); }

  // One timer tick: the picture runs from the top row on are invalidated.
  void animate();

  void setMargins(int left, int top) { m_left = left, m_top = top; }
  void setGaps(int horizontal, int vertical) { m_hGap = horizontal, m_vGap = vertical; }
  void setGridMode(bool grid) { m_gridMode = grid; }
  void setFont(int height, int width, int weight, const std::string& face) { m_font.create(height, width, weight, face); }
  void setSeparatorPen(COLORREF colour, int width, int style) { m_separatorPen.create(colour, width, style); }

  platform::gdi::GdiFont& font() { return m_font; }
  int rowCount() const { return static_cast<int>(m_rows.size()); }
  const RichListRow& row(int i) const { return *m_rows[static_cast<std::size_t>(i)]; }
  int topRow() const { return m_topRow; }
  int lastShownRow() const { return m_lastShownRow; }
  int columnCount() const { return m_columnCount; }
  int columnWidth(int i) const { return m_columnWidths[static_cast<std::size_t>(i)]; }
  void setColumnWidth(int i, int width) { m_columnWidths[static_cast<std::size_t>(i)] = width; }
  int left() const { return m_left; }
  int top() const { return m_top; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  int selectedRow() const { return m_selRow; }
  int selectedColumn() const { return m_selColumn; }
  const platform::gdi::MemoryCanvas* surface() const { return m_surface.get(); }

 private:
  bool addRun(std::unique_ptr<RichListRun> run, int row, int column);
  void layoutRow(RichListRow& row);
  int layoutCell(RichListCell& cell, int left, int right);
  // Breaks a text run that does not fit on a whole line, its first piece at
  // (left, top); the top of the line its last piece stands on.
  int breakRun(RichListRun& run, int left, int right, int top);
  // The width of a text in the list's font (none: no surface to measure on).
  std::optional<int> measure(std::string_view text);
  void drawRows(platform::gdi::Dc& dc);
  // Left and right edge of a column (the last one reaches to the end).
  std::pair<int, int> columnEdges(int column) const;
  void invalidateCell(int row, int column);

  RichListOwner* m_owner;
  std::vector<std::unique_ptr<RichListRow>> m_rows;
  std::unique_ptr<platform::gdi::MemoryCanvas> m_surface;
  int m_topRow = 0;
  int m_lastShownRow = -1;
  bool m_gridMode = false;
  int m_hGap = 1;
  int m_vGap = 1;
  std::array<int, kMaxColumns> m_columnWidths{};
  int m_columnCount = 0;
  int m_left = 0;
  int m_top = 0;
  int m_width = 0;
  int m_height = 0;
  int m_selRow = -1;
  int m_selColumn = -1;
  platform::gdi::GdiFont m_font;
  platform::gdi::GdiPen m_separatorPen;
  COLORREF m_background;
  COLORREF m_selectionBackground;
  platform::gdi::HBRUSH m_backgroundBrush;
};
