/*
 * Shows a scrolling list of text rows with animated pictures, and on top of it a chat message list
 * with a header strip. The list draws itself to an off-screen surface; changes mark that surface
 * stale, and the next paint renders it once and copies the exposed part to the viewport. The
 * list's top row is the master of the scroll position, and the scroll bar is set from it after a
 * move. Rows are filled in between clearRows and finishRows. The chat part adds column dragging,
 * cell selection and keys, and tells the view of right clicks and quoted text by messages.
 */
#include "chat/ui/smiley_text_wnd.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyleOptionButton>
#include <QWheelEvent>

#include "chat/core/chat_messages.h"
#include "data/tasks/view_messages.h"
#include "platform/ui/window_messages.h"

using platform::gdi::RECT;

SmileyTextWnd::SmileyTextWnd(QWidget* parent, COLORREF pictureBackground, COLORREF selectionBackground)
    : QAbstractScrollArea(parent), m_content(this, pictureBackground, selectionBackground) {
  // Qt does not erase the viewport before a paint with these attributes, so the paint code has to
  // cover the exposed area itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAttribute(Qt::WA_NoSystemBackground);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_timer.setInterval(10);
  connect(&m_timer, &QTimer::timeout, this, &SmileyTextWnd::onTimer);
  // The scroll bar's actions move the list by its own rules; the bar then
  // shows the list's top row.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
    RichListCtrl& l = list();
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd:
        l.scrollBy(1);
        break;
      case QAbstractSlider::SliderSingleStepSub:
        l.scrollBy(-1);
        break;
      case QAbstractSlider::SliderPageStepAdd:
        l.pageDown();
        break;
      case QAbstractSlider::SliderPageStepSub:
        l.pageUp();
        break;
      case QAbstractSlider::SliderMove:
        l.setTopRow(verticalScrollBar()->sliderPosition());
        break;
      default:
        break;
    }
    // Qt sends actionTriggered before the bar takes its new position as its value, so the position
    // set here replaces the one Qt computed and the bar ends on the row the list really reached.
    verticalScrollBar()->setSliderPosition(l.topRow());
    changed();
  });
}

SmileyTextWnd::~SmileyTextWnd() { m_timer.stop(); }

bool SmileyTextWnd::createContents() {
  m_content.createContents(m_reference);
  relayout();
  // Set after the contents exist, since showEvent starts the timer on this flag. A window created
  // hidden gets its timer when it is first shown.
  m_created = true;
  if (isVisible()) m_timer.start();
  return true;
}

void SmileyTextWnd::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  if (m_created && isVisible()) m_timer.start();
}

void SmileyTextWnd::hideEvent(QHideEvent* event) {
  QAbstractScrollArea::hideEvent(event);
  m_timer.stop();
}

void SmileyTextWnd::clearRows() {
  m_content.clearRows();
  changed();
}

void SmileyTextWnd::finishRows(bool scrollToTop) {
  RichListCtrl& l = list();
  // The range counts rows: 40 rows give 0 to 39, an empty list 0 to 0. It must be set before
  // syncScroll, because the bar clamps a value to its range.
  verticalScrollBar()->setRange(0, std::max(l.rowCount() - 1, 0));
  l.layoutRows();
  if (scrollToTop)
    l.scrollToTop();
  else
    l.scrollToEnd();
  syncScroll();
}

void SmileyTextWnd::relayout() {
  list().resize(m_reference, viewport()->width(), viewport()->height());
  changed();
}

void SmileyTextWnd::syncScroll() {
  // setValue does not trigger actionTriggered, so the list is not scrolled a second time.
  verticalScrollBar()->setValue(list().topRow());
  changed();
}

void SmileyTextWnd::changed() {
  m_needsRender = true;
  viewport()->update();
}

void SmileyTextWnd::invalidateRect(const RECT& rect, bool) {
  // While onTimer animates pictures, the rect is repainted from the surface as it stands; any
  // other call makes the next paint render the whole list again.
  if (!m_animating) m_needsRender = true;
  viewport()->update(QRect(rect.left, rect.top, rect.width(), rect.height()));
}

void SmileyTextWnd::onTimer() {
  if (!m_content.tick() || !isVisible()) return;
  m_animating = true;
  list().animateChanged([this](const AnimatedGif* picture) { return m_content.changed(picture); });
  m_animating = false;
}

void SmileyTextWnd::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

void SmileyTextWnd::paintList(QPainter& painter, const QRect& exposed) {
  RichListCtrl& l = list();
  const auto* surface = l.surface();
  if (!surface) {
    painter.fillRect(exposed, platform::gdi::ToQColor(0xFFFFFF));
    return;
  }
  if (m_needsRender) {
    l.render();
    m_needsRender = false;
  }
  const auto& canvas = static_cast<const platform::gdi::QImageDc&>(surface->dc());
  // The surface begins at the list's left and top, so the source rect is shifted back by them:
  // with a top of 5, a paint from y 0 draws at y 5 from canvas row 0.
  const QRect target = exposed.intersected(QRect(l.left(), l.top(), canvas.width(), canvas.height()));
  platform::gdi::DrawCanvas(painter, target.topLeft(), canvas, target.translated(-l.left(), -l.top()));
}

void SmileyTextWnd::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  paintList(painter, event->rect());
}

// --- ChatMessageWnd ---

ChatMessageWnd::ChatMessageWnd(QWidget* parent, platform::ui::WindowHandle view, QWidget* viewWidget)
    : SmileyTextWnd(parent, 0xFFFFFF, 0xFFF2F2), m_view(view), m_viewWidget(viewWidget) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
}

void ChatMessageWnd::paintList(QPainter& painter, const QRect& exposed) {
  // The header strip: a flat button frame per defined column, one more for
  // the rest of the row.
  const RichListCtrl& l = list();
  if (l.top() > 0 && exposed.top() < l.top()) {
    auto frame = [&](int left, int right) {
      const QRect r(left, 0, right - left, l.top());
      painter.fillRect(r, palette().button());
      painter.setPen(palette().light().color());
      painter.drawLine(r.topLeft(), r.topRight());
      painter.drawLine(r.topLeft(), r.bottomLeft());
      painter.setPen(palette().dark().color());
      painter.drawLine(r.bottomLeft(), r.bottomRight());
      painter.drawLine(r.topRight(), r.bottomRight());
    };
    int x = l.left();
    for (int i = 0; i < l.columnCount(); ++i) {
      frame(x, x + l.columnWidth(i));
      x += l.columnWidth(i);
    }
    // With columns of 60 and 90 in a list 400 wide starting at 0, the frames run 0 to 60, 60 to
    // 150, and here 150 to 400.
    if (x < l.left() + l.width()) frame(x, l.left() + l.width());
  }
  SmileyTextWnd::paintList(painter, exposed);
}

// Gives the column whose right edge lies under the point within the header strip, or -1. An edge
// at 60 is caught from x 58 to 61.
int ChatMessageWnd::borderAt(int x, int y) const {
  const RichListCtrl& l = const_cast<ChatMessageWnd*>(this)->list();
  if (y >= l.top()) return -1;
  int edge = l.left();
  for (int i = 0; i < l.columnCount(); ++i) {
    edge += l.columnWidth(i);
    if (x >= edge - 2 && x < edge + 2) return i;
  }
  return -1;
}

void ChatMessageWnd::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::RightButton) {
    setFocus();
    if (m_viewWidget) {
      // The view gets the point in its own widget's coordinates, not the viewport's.
      const QPoint at = viewport()->mapTo(m_viewWidget, p);
      platform::ui::SendMessage(m_view, chat_msg::kRightButton, 0, chat_msg::PointParam(at.x(), at.y()));
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  setFocus();
  if (!m_dragging) {
    if (const int column = borderAt(p.x(), p.y()); column >= 0) {
      m_dragging = true;
      m_dragColumn = column;
      m_dragStartX = p.x();  // the button held, the mouse stays with this window
      return;
    }
  }
  RichListCtrl& l = list();
  if (const auto hit = l.hitCell(p.x(), p.y())) l.select(hit->row, hit->column);
}

void ChatMessageWnd::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  viewport()->setCursor(m_dragging || borderAt(p.x(), p.y()) >= 0 ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

// The column takes its new width when the button is released, not during the drag. In a list 400
// wide with columns 60 and 90, 250 is free, so a drag right is capped at 240 and leaves 10 for the
// last column; dragging the first column left by 80 stops at a width of 10.
void ChatMessageWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_dragging || event->button() != Qt::LeftButton) return;
  m_dragging = false;
  RichListCtrl& l = list();
  int delta = static_cast<int>(event->position().x()) - m_dragStartX;
  int defined = 0;
  for (int i = 0; i < l.columnCount(); ++i) defined += l.columnWidth(i);
  const int free = l.width() - defined;
  if (delta >= free - 10) delta = free - 10;
  l.setColumnWidth(m_dragColumn, std::max(l.columnWidth(m_dragColumn) + delta, 10));
  relayout();
}

// Joins the cells from the selected one to the third with spaces: a selection in column 1 gives
// cells 1 and 2. Without a selected column the text is empty.
std::string ChatMessageWnd::quoteText() const {
  const RichListCtrl& l = m_content.list();
  const int row = l.selectedRow(), column = l.selectedColumn();
  if (column < 0 || column > 2) return {};
  std::string text;
  for (int c = column; c <= 2; ++c) text += (c == column ? "" : " ") + l.cellText(row, c);
  return text;
}

void ChatMessageWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Qt delivers a press before the double click, so the cell under the mouse has been selected by
  // then.
  const std::string text = quoteText();
  const view_msg::Envelope envelope(text);
  // The envelope is a local, so the message has to be handled before this call returns; posting it
  // would leave the receiver a dead pointer.
  platform::ui::SendMessage(m_view, chat_msg::kQuoteText, 0, envelope.lparam());
}

void ChatMessageWnd::keyPressEvent(QKeyEvent* event) {
  RichListCtrl& l = list();
  switch (event->key()) {
    case Qt::Key_PageUp:
      l.pageUp();
      break;
    case Qt::Key_PageDown:
      l.pageDown();
      break;
    case Qt::Key_End:
      l.scrollToEnd();
      break;
    case Qt::Key_Home:
      l.scrollToTop();
      break;
    case Qt::Key_Up:
      // At the end of the list nothing moved, so there is nothing to sync or repaint.
      if (!l.scrollBy(-1)) return;
      break;
    case Qt::Key_Down:
      if (!l.scrollBy(1)) return;
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  syncScroll();
}

void ChatMessageWnd::wheelEvent(QWheelEvent* event) {
  // Accepted even when the list cannot move, so the wheel does not go on to scroll a parent
  // widget.
  event->accept();
  if (list().scrollBy(event->angleDelta().y() < 0 ? 5 : -5)) syncScroll();
}
