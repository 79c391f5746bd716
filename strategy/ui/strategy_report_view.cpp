/*
 * Scrolls a trade table by whole trades and paints the part that fits. Keys become moves that end
 * in SetFirst, while scroll bar movements arrive through scrollContentsBy; both paths clamp
 * m_first and request a repaint. Each paint passes the page size on to later page moves and to the
 * bar's page step.
 */
#include "strategy/ui/strategy_report_view.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "platform/gdi/qt/qt_dc.h"
#include "strategy/ui/strategy_report_canvas.h"

StrategyReportView::StrategyReportView(const StrategyReportTable& table, QWidget* parent)
    : QAbstractScrollArea(parent), m_table(table) {
  setObjectName(QString::number(kId));
  setWindowTitle("Performance Report");
  setFrameShape(QFrame::Box);
  setFocusPolicy(Qt::StrongFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Painted whole into an off-screen canvas: nothing to erase first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  UpdateScrollBar();
}

void StrategyReportView::UpdateScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  // Bar values are trade indexes, not pixels: 10 trades give 0 to 9, and an empty table gives 0 to
  // 0.
  bar->setRange(0, std::max(0, Count() - 1));
  bar->setSingleStep(1);
  bar->setPageStep(std::max(1, m_pageSize));
  bar->setValue(m_first);
}

void StrategyReportView::SetFirst(int first) {
  if (Count() == 0) return;
  m_first = std::clamp(first, 0, Count() - 1);
  // Changing the value comes back through scrollContentsBy, which stores the same index again.
  if (verticalScrollBar()->value() != m_first) verticalScrollBar()->setValue(m_first);
  viewport()->update();
}

void StrategyReportView::Scroll(Move move) {
  // ResetPageSize leaves -1 until the next paint, hence the floor of one trade. SetFirst clamps
  // the targets: with 10 trades, a page of 4 and index 8 on top, PageDown asks for 12 and gets 9.
  const int page = std::max(1, m_pageSize);
  switch (move) {
    case Move::LineUp: return SetFirst(m_first - 1);
    case Move::LineDown: return SetFirst(m_first + 1);
    case Move::PageUp: return SetFirst(m_first - page);
    case Move::PageDown: return SetFirst(m_first + page);
    case Move::Home: return SetFirst(0);
    case Move::End: return SetFirst(Count() - 1);
  }
}

void StrategyReportView::scrollContentsBy(int, int) {
  // The scroll bar moved (its arrows, its page areas or its thumb).
  if (Count() == 0) return;
  m_first = std::clamp(verticalScrollBar()->value(), 0, Count() - 1);
  viewport()->update();
}

void StrategyReportView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up: return Scroll(Move::LineUp);
    case Qt::Key_Down: return Scroll(Move::LineDown);
    case Qt::Key_PageUp: return Scroll(Move::PageUp);
    case Qt::Key_PageDown: return Scroll(Move::PageDown);
    case Qt::Key_Home: return Scroll(Move::Home);
    case Qt::Key_End: return Scroll(Move::End);
    default: QAbstractScrollArea::keyPressEvent(event);
  }
}

void StrategyReportView::paintEvent(QPaintEvent*) {
  QWidget* surface = viewport();
  const int width = std::max(1, surface->width()), height = std::max(1, surface->height());
  platform::gdi::QImageDc target(width, height, surface->devicePixelRatioF());
  const int drawn = PaintStrategyReport(m_table, m_first, target, width, height, m_pageSize);
  QPainter(surface).drawImage(0, 0, target.image());
  verticalScrollBar()->setPageStep(std::max(1, m_pageSize));

  m_drawn.clear();
  for (int i = m_first; i < m_first + drawn; ++i) {
    const StrategyReportTable::Row& row = m_table.rows[static_cast<std::size_t>(i)];
    m_drawn.push_back(row.main.cells);
    for (const auto& sub : row.subRows) m_drawn.push_back(sub.cells);
  }
  // With 10 trades and index 7 on top, 3 drawn rows reach 10, so the totals were drawn too. An
  // empty table meets this as 0 >= 0.
  if (m_first + drawn >= Count()) m_drawn.push_back(m_table.totals.cells);
}
