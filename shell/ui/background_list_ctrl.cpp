/*
 * Draws a multi-column list by its own rules and reports keys and clicks to an owner window as
 * posted messages. The setters keep fonts, colours, highlight mode and grid pen and ask for a
 * repaint; drawRow then paints the whole row without the base class's drawing. IsHighlighted
 * decides whether a row shows as selected and HighlightRect where its band lies. Offset is the
 * text margin that drawRow, HighlightRect and WidthToShow share, so a change to one must be
 * matched in the others.
 */
#include "shell/ui/background_list_ctrl.h"

#include <algorithm>

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "platform/gdi/qt/qt_dc.h"

namespace {

using platform::gdi::ToQColor;

QFont FontOf(int height, int width, int weight, const std::string& face, const QPaintDevice* device) {
  platform::gdi::LogFont log;
  log.height = height;
  log.width = width;
  log.weight = weight;
  log.face = face;
  log.charSet = platform::gdi::RUSSIAN_CHARSET;
  return platform::gdi::MakeQFont(log, device);
}

// The numbers follow GDI's pen styles; whatever lies outside 1 to 4 is drawn solid.
Qt::PenStyle PenStyleOf(int style) {
  switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
  }
}

}  // namespace

BackgroundListCtrl::BackgroundListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformRowHeights(true);
  // The last column keeps its width unless SetStretchLastColumn asks.
  header()->setStretchLastSection(false);
  SetBkColor(m_background);
}

// The later rule wins: the list's colour, then the column's, then that of the row's picture. A row
// whose picture has a colour therefore shows it in every column, even in one with a colour of its
// own.
platform::gdi::COLORREF BackgroundListCtrl::TextColorOf(int column, int image) const {
  platform::gdi::COLORREF color = m_text;
  if (auto it = m_columnColors.find(column); it != m_columnColors.end()) color = it->second;
  if (auto it = m_imageColors.find(image); it != m_imageColors.end()) color = it->second;
  return color;
}

void BackgroundListCtrl::SetTextColor(platform::gdi::COLORREF color) {
  m_text = color;
  viewport()->update();
}

void BackgroundListCtrl::SetBkColor(platform::gdi::COLORREF color) {
  m_background = color;
  // The area below the rows is erased in the same colour.
  QPalette p = palette();
  p.setColor(QPalette::Base, ToQColor(color));
  setPalette(p);
  viewport()->update();
}

void BackgroundListCtrl::SetItemFont(int height, int width, int weight, const std::string& face) {
  m_itemFont = FontOf(height, width, weight, face, this);
  // The widget's own font is set too, since row heights and the header-independent measuring in
  // HighlightRect go by it.
  setFont(*m_itemFont);
}

void BackgroundListCtrl::SetSelectedItemFont(int height, int width, int weight, const std::string& face) {
  m_selectedFont = FontOf(height, width, weight, face, this);
  viewport()->update();
}

void BackgroundListCtrl::SetHeaderFont(int height, int width, int weight, const std::string& face) {
  header()->setFont(FontOf(height, width, weight, face, this));
}

void BackgroundListCtrl::SetGridPen(int style, int width, platform::gdi::COLORREF color) {
  // A negative style removes the grid. Otherwise the width is at least 1, and flat caps keep the
  // dashes from growing at their ends.
  if (style < 0) {
    m_gridPen.reset();
  } else {
    QPen pen(ToQColor(color), std::max(1, width), PenStyleOf(style));
    pen.setCapStyle(Qt::FlatCap);
    m_gridPen = pen;
  }
  viewport()->update();
}

void BackgroundListCtrl::SetHighlightMode(int mode) {
  // A mode outside the known range falls back to the full-row highlight.
  m_mode = mode < kHighlightLabel || mode > kHighlightRow ? kHighlightRow : mode;
  viewport()->update();
}

void BackgroundListCtrl::SetStretchLastColumn(bool stretch) {
  m_stretchLast = stretch;
  StretchLast();
}

int BackgroundListCtrl::Offset(const QFont& font) const { return 2 * QFontMetrics(font).horizontalAdvance(' '); }

int BackgroundListCtrl::WidthToShow(int column, const QString& text) const {
  const QFont rows = m_itemFont ? *m_itemFont : font();
  int widest = 0;
  // The text is measured in both the normal and the selected font, so the column still fits when
  // its row becomes selected.
  for (const QFont& font : {rows, m_selectedFont ? *m_selectedFont : rows}) {
    const int offset = Offset(font);
    // As drawRow places the text: a half margin before it in the first
    // column (without a picture), a whole one elsewhere, one after it.
    const int margins = (column == 0 ? offset / 2 : offset) + offset + 1;
    widest = std::max(widest, QFontMetrics(font).horizontalAdvance(text) + margins);
  }
  return widest;
}

int BackgroundListCtrl::ImageOf(const QTreeWidgetItem& item) const {
  const QVariant image = item.data(0, kImageRole);
  // The number is kept on column 0 for the whole row; -1 stands for none.
  return image.isValid() ? image.toInt() : -1;
}

bool BackgroundListCtrl::IsHighlighted(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  if (!item || !item->isSelected()) return false;
  // A selected row looks plain while the list lacks the focus, unless m_showSelectionAlways is
  // set.
  return hasFocus() || m_showSelectionAlways;
}

QRect BackgroundListCtrl::HighlightRect(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return {};
  const QRect rowRect = visualItemRect(item);
  // Section positions are in viewport coordinates, so the band moves with horizontal scrolling.
  const int labelLeft = header()->sectionViewportPosition(0);
  const int labelRight = labelLeft + header()->sectionSize(0);
  switch (m_mode) {
    case kHighlightLabel: {
      // The label up to its text width plus the offset.
      const QFont font = IsHighlighted(row) && m_selectedFont ? *m_selectedFont : this->font();
      const int textWidth = QFontMetrics(font).horizontalAdvance(item->text(0)) + Offset(font);
      // With text and offset 48 wide, a 100 pixel column gives a band of 48 and a 30 pixel column
      // one of 30.
      return QRect(labelLeft, rowRect.top(), std::min(textWidth, labelRight - labelLeft), rowRect.height());
    }
    case kHighlightItem: {
      int right = labelLeft;
      // The furthest right edge is searched for, because the last column by number need not be the
      // last on screen.
      for (int c = 0; c < columnCount(); ++c)
        right = std::max(right, header()->sectionViewportPosition(c) + header()->sectionSize(c));
      return QRect(QPoint(labelLeft + 4, rowRect.top()), QPoint(right - 1, rowRect.bottom()));
    }
    default:
      return QRect(QPoint(labelLeft, rowRect.top()), QPoint(viewport()->width() - 1, rowRect.bottom()));
  }
}

void BackgroundListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const QTreeWidgetItem* item = itemFromIndex(index);
  if (!item) return;
  // An item below the top level gives -1 here, for which IsHighlighted answers false and
  // HighlightRect an empty rectangle.
  const int row = indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
  const bool highlighted = IsHighlighted(row);
  const QRect rowRect(0, option.rect.top(), viewport()->width(), option.rect.height());
  const QFont font = highlighted && m_selectedFont ? *m_selectedFont : m_itemFont ? *m_itemFont : this->font();
  const int offset = Offset(font);
  const int image = ImageOf(*item);
  painter->save();
  painter->setFont(font);
  // The background covers the full viewport width first, so nothing older shows through beside the
  // columns.
  painter->fillRect(rowRect, ToQColor(m_background));
  const QRect highlight = HighlightRect(row);
  if (highlighted) painter->fillRect(highlight, ToQColor(m_highlight));
  constexpr int kTextFlags = Qt::AlignVCenter | Qt::TextSingleLine;
  const QFontMetrics metrics(font);
  for (int c = 0; c < columnCount(); ++c) {
    const int left = header()->sectionViewportPosition(c);
    const int width = header()->sectionSize(c);
    if (header()->isSectionHidden(c) || width <= 0) continue;
    QRect cell(left, option.rect.top(), width, option.rect.height());
    // The clip, pen and opacity of one cell end with its restore and do not reach the next cell,
    // the focus frame or the grid line.
    painter->save();
    painter->setClipRect(cell);
    // Highlighted cells take the highlighted-text colour, except where a
    // label-only highlight leaves the other columns plain.
    const bool inHighlight = highlighted && (m_mode != kHighlightLabel || c == 0);
    painter->setPen(ToQColor(inHighlight ? m_highlightText : TextColorOf(c, image)));
    int textLeft = cell.left() + offset;
    int textRight = cell.right() - offset;
    if (c == 0) {
      const QIcon icon = item->icon(0);
      if (!icon.isNull()) {
        const QSize size = iconSize().isValid() ? iconSize() : QSize(16, 16);
        const QRect at(cell.left() + 2, cell.top() + (cell.height() - size.height()) / 2, size.width(), size.height());
        // A picture on a full-row highlight is blended half into it.
        if (highlighted && m_mode == kHighlightRow) painter->setOpacity(0.5);
        icon.paint(painter, at);
        painter->setOpacity(1.0);
        // With the cell at 0, a 16 pixel picture and an offset of 8, the picture fills 2 to 17 and
        // the text starts at 22.
        textLeft = at.right() + 1 + offset / 2;
      } else {
        textLeft = cell.left() + offset / 2;
      }
    }
    Qt::Alignment align = Qt::AlignLeft;
    const int format = item->textAlignment(c);
    if (format & Qt::AlignRight) align = Qt::AlignRight;
    else if (format & Qt::AlignHCenter) align = Qt::AlignHCenter;
    // The right edge never falls left of the text start. A 10 pixel column with an offset of 8
    // would put it at 1 while the text starts at 8; it is raised to 8, leaving one pixel to elide
    // into.
    const QRect textRect(QPoint(textLeft, cell.top()), QPoint(std::max(textLeft, textRight), cell.bottom()));
    painter->drawText(textRect, int(align) | kTextFlags,
                      metrics.elidedText(item->text(c), Qt::ElideRight, textRect.width()));
    painter->restore();
  }
  if (highlighted && currentIndex().row() == row && hasFocus()) {
    QPen focus(ToQColor(m_highlightText), 1, Qt::DotLine);
    painter->setPen(focus);
    painter->setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen reaches one pixel beyond the rectangle on the right and
    // bottom, hence the shrink.
    painter->drawRect(highlight.adjusted(0, 0, -1, -1));
  }
  // Drawn last, so the line lies on top of the highlight.
  if (m_gridPen) {
    painter->setPen(*m_gridPen);
    const int y = option.rect.bottom();
    painter->drawLine(rowRect.left() + 1, y, rowRect.right(), y);
  }
  painter->restore();
}

void BackgroundListCtrl::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  // The base class goes first; the width left for the last column is taken from the viewport.
  StretchLast();
}

// A full-row highlight runs past the columns to the client edge, and the
// highlight depends on the focus: the whole client area repaints.
void BackgroundListCtrl::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QTreeWidget::selectionChanged(selected, deselected);
  viewport()->update();
}

void BackgroundListCtrl::focusInEvent(QFocusEvent* event) {
  QTreeWidget::focusInEvent(event);
  viewport()->update();
}

void BackgroundListCtrl::focusOutEvent(QFocusEvent* event) {
  QTreeWidget::focusOutEvent(event);
  viewport()->update();
}

void BackgroundListCtrl::StretchLast() {
  if (!m_stretchLast || columnCount() < 1) return;
  int others = 0;
  for (int c = 0; c + 1 < columnCount(); ++c) others += header()->sectionSize(c);
  const int rest = viewport()->width() - others;
  // A viewport of 400 with 300 taken gives the last column 100. With 395 taken only 5 remain, and
  // the column keeps its width instead of nearly vanishing.
  if (rest > 10) header()->resizeSection(columnCount() - 1, rest);
}

void BackgroundListCtrl::Notify(platform::ui::UINT message, platform::ui::WPARAM wparam, platform::ui::LPARAM lparam) {
  // Posted, not sent: the owner handles the message after this event handler has gone on. Without
  // an owner nothing happens.
  if (m_owner) platform::ui::PostMessage(m_owner, message, wparam, lparam);
}

void BackgroundListCtrl::keyPressEvent(QKeyEvent* event) {
  const bool keypad = event->modifiers() & Qt::KeypadModifier;
  if (event->key() == Qt::Key_Left) {
    // Left is a Down press here.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, event->modifiers() & ~Qt::KeypadModifier);
    // The nested call moves the row and notifies as for Down; returning afterwards keeps Left from
    // reaching the base class and the owner from hearing twice.
    keyPressEvent(&down);
    return;
  }
  // The base class moves the current row before the owner is told. The message goes out for each
  // of these keys, even when the row could not move, such as Up on the first row.
  QTreeWidget::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
      Notify(kItemChanged);
      break;
    case Qt::Key_Plus:
      if (keypad) Notify(kKeypadPlus);
      break;
    case Qt::Key_Minus:
      if (keypad) Notify(kKeypadMinus);
      break;
    default:
      break;
  }
}

void BackgroundListCtrl::scrollTo(const QModelIndex& index, ScrollHint hint) {
  QScrollBar* bar = horizontalScrollBar();
  const int x = bar->value();
  QTreeWidget::scrollTo(index, hint);
  // The base class may also scroll sideways to bring the index's column into view; putting the old
  // value back leaves only the vertical move.
  bar->setValue(x);
}

void BackgroundListCtrl::mousePressEvent(QMouseEvent* event) {
  QTreeWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::RightButton) {
    // The point goes through screen coordinates into those of the owner widget; without one it
    // stays in viewport coordinates.
    const QPoint p = m_ownerWidget ? m_ownerWidget->mapFromGlobal(viewport()->mapToGlobal(at)) : at;
    Notify(platform::ui::WM_RBUTTONDOWN, platform::ui::MK_RBUTTON, platform::ui::MakePointLParam(p.x(), p.y()));
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex hit = indexAt(at);
  // A click on the empty area leaves m_lastClicked as it was and sends no kItemChanged.
  if (!hit.isValid()) return;
  m_lastClicked = hit.row();
  setCurrentIndex(hit);
  scrollTo(hit);
  Notify(kItemChanged);
}
