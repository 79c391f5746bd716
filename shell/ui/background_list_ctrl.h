#pragma once
// BackgroundListCtrl: the owner-drawn report list of the news view, the tick
// list and the price alerts. It paints every row itself: its own text, row
// and highlight colours, per-column and per-picture text colours, an item
// font and a font for highlighted rows, an optional grid line under each
// row, and one of three highlight shapes. It tells its owner window when
// the current item moves (WM_USER+102), when keypad + or - is pressed
// (WM_USER+103, WM_USER+104) and when the right button is pressed
// (WM_RBUTTONDOWN with the point in the owner's coordinates). Left moves
// like Down. A row brought into view never moves the columns sideways.
#include <QFont>
#include <QPen>
#include <QHeaderView>
#include <QPointer>
#include <QTreeWidget>
#include <map>
#include <optional>
#include <string>

#include "platform/gdi/gdi_types.h"
#include "platform/ui/mouse_messages.h"
#include "platform/ui/program_messages.h"

class BackgroundListCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  static constexpr platform::ui::UINT kItemChanged = platform::ui::msg::kListItemChanged;
  static constexpr platform::ui::UINT kKeypadPlus = platform::ui::msg::kListKeypadPlus;
  static constexpr platform::ui::UINT kKeypadMinus = platform::ui::msg::kListKeypadMinus;
  // The item data role that holds an item's picture index (-1: none).
  static constexpr int kImageRole = Qt::UserRole + 1;

  // How far a highlighted row is filled: the label of column 0 only, from
  // 4 pixels into the label to the item's right, or to the client edge.
  enum HighlightMode { kHighlightLabel = 0, kHighlightItem = 1, kHighlightRow = 2 };

  explicit BackgroundListCtrl(QWidget* parent = nullptr);

  // The window that gets the notifications (0: none) and the widget whose
  // coordinates a right click is reported in (null: the list's own).
  void SetOwnerWindow(platform::ui::WindowHandle owner, QWidget* coordinates = nullptr) {
    m_owner = owner;
    m_ownerWidget = coordinates;
  }
  // Text colours by column and by item picture (the picture's wins).
  void SetColumnColor(int column, platform::gdi::COLORREF color) { m_columnColors[column] = color; }
  void SetImageColor(int image, platform::gdi::COLORREF color) { m_imageColors[image] = color; }
  platform::gdi::COLORREF TextColorOf(int column, int image) const;
  // The colours of plain rows and of highlighted ones.
  void SetTextColor(platform::gdi::COLORREF color);
  void SetBkColor(platform::gdi::COLORREF color);
  void SetHighlightTextColor(platform::gdi::COLORREF color) { m_highlightText = color; viewport()->update(); }
  void SetHighlightColor(platform::gdi::COLORREF color) { m_highlight = color; viewport()->update(); }
  platform::gdi::COLORREF TextColor() const { return m_text; }
  platform::gdi::COLORREF BkColor() const { return m_background; }
  platform::gdi::COLORREF HighlightTextColor() const { return m_highlightText; }
  platform::gdi::COLORREF HighlightColor() const { return m_highlight; }
  // Fonts by pixel height (negative: the character height, as the
  // platform's fonts take it), average width (0: the face's own), weight and
  // face, in the Russian character set.
  void SetItemFont(int height, int width, int weight, const std::string& face);
  void SetSelectedItemFont(int height, int width, int weight, const std::string& face);
  void SetHeaderFont(int height, int width, int weight, const std::string& face);
  const std::optional<QFont>& ItemFont() const { return m_itemFont; }
  // The width column COLUMN needs to show TEXT whole, in the rows' font and
  // in the highlighted rows' font, with the margins the rows are drawn with.
  int WidthToShow(int column, const QString& text) const;
  const std::optional<QFont>& SelectedItemFont() const { return m_selectedFont; }
  // The line under every row; a negative style removes it. Styles are the
  // platform's pen styles (0 solid, 1 dash, 2 dot, 3 dash-dot).
  void SetGridPen(int style, int width, platform::gdi::COLORREF color);
  bool HasGridPen() const { return m_gridPen.has_value(); }
  void SetHighlightMode(int mode);
  int HighlightMode() const { return m_mode; }
  // Selected rows stay highlighted while the list has no focus.
  void SetShowSelectionAlways(bool always) { m_showSelectionAlways = always; viewport()->update(); }
  int LastClicked() const { return m_lastClicked; }
  void SetStretchLastColumn(bool stretch);
  // The header drawn by another header object (the news view's own).
  void SubclassHeader(QHeaderView* header) { setHeader(header); }

  // The rectangle a row's highlight fills (viewport coordinates).
  QRect HighlightRect(int row) const;
  // Whether the row is drawn highlighted now.
  bool IsHighlighted(int row) const;
  // A row's picture index (-1: none).
  int ImageOf(const QTreeWidgetItem& item) const;
  // Brings a row into view by scrolling up or down only: a report list's
  // columns stay where the user scrolled them, whichever cell was clicked.
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Notify(platform::ui::UINT message, platform::ui::WPARAM wparam = 0, platform::ui::LPARAM lparam = 0);
  void StretchLast();
  int Offset(const QFont& font) const;

  platform::ui::WindowHandle m_owner = 0;
  QPointer<QWidget> m_ownerWidget;
  std::map<int, platform::gdi::COLORREF> m_columnColors;
  std::map<int, platform::gdi::COLORREF> m_imageColors;
  // The system's window colours until the owner sets its own.
  platform::gdi::COLORREF m_text = 0x000000;
  platform::gdi::COLORREF m_background = 0xFFFFFF;
  platform::gdi::COLORREF m_highlightText = 0xFFFFFF;
  platform::gdi::COLORREF m_highlight = 0x6A350A;
  std::optional<QFont> m_itemFont;
  std::optional<QFont> m_selectedFont;
  std::optional<QPen> m_gridPen;
  int m_mode = kHighlightRow;
  bool m_showSelectionAlways = false;
  bool m_stretchLast = false;
  int m_lastClicked = 0;
};
