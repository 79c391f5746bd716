/*
 * Shows a strategy's performance figures in a scrolling table and saves them as HTML. A position
 * book is first turned into a StrategyReportTable, and both constructors end in the one that takes
 * such a table; the view and Save then work from m_table, not from the book. Widgets are placed by
 * hand, without a layout: the constructor records the table's gaps to the right and bottom edges,
 * and resizeEvent uses them to stretch the view.
 */
#include "strategy/ui/dlg_strategy_performance_report.h"

#include <algorithm>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>

#include "foundation/localized_text.h"
#include "platform/gdi/qt/qt_dc.h"
#include "platform/ui/dialogs.h"
#include "strategy/position_book.h"
#include "strategy/strategy_report_html.h"
#include "strategy/ui/strategy_report_canvas.h"
#include "strategy/ui/report_save.h"
#include "strategy/ui/strategy_report_view.h"
#include "strategy/ui/user_script_dialogs.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

StrategyReportTable TableOf(const PositionBook& book) {
  StrategyReportTable table;
  WriteStrategyReport(book, table);
  return table;
}

constexpr int kMargin = 7;
constexpr int kTableTop = 36;

// The width the table's columns take on screen.
int TableWidth() {
  // A one-pixel image supplies a device context to measure with before anything is painted. The
  // last edge is the right side of the last column, hence the full width.
  platform::gdi::QImageDc probe(1, 1);
  return StrategyReportCanvas::MeasureEdges(probe).back();
}

}  // namespace

// The book is read only while the table is built; no reference to it is kept.
Dlg_Strategy_PerformanceReport::Dlg_Strategy_PerformanceReport(const std::string& strategy, const PositionBook& book,
                                                               QWidget* parent)
    : Dlg_Strategy_PerformanceReport(strategy, TableOf(book), parent) {}

Dlg_Strategy_PerformanceReport::Dlg_Strategy_PerformanceReport(const std::string& strategy, StrategyReportTable table,
                                                               QWidget* parent)
    : QDialog(parent), m_strategy(strategy), m_table(std::move(table)) {
  setWindowTitle(Q(PerformanceReportCaption()));
  setObjectName(QString::number(kIdd));
  setSizeGripEnabled(true);

  auto* caption = new QLabel(Q(LocalizedText("Стратегия", "Strategy")), this);
  caption->move(kMargin, 10);
  auto* name = new QLabel(Q(strategy), this);
  name->setObjectName("407");
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  name->move(kMargin + caption->sizeHint().width() + 8, 10);
  name->resize(std::max(name->sizeHint().width(), 200), name->sizeHint().height());

  // The table fits its columns and the scroll bar, as the dialog opens.
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // With columns ending at 500 and a scroll bar of 16, the table is 524 wide and the dialog 538.
  const int tableWidth = TableWidth() + scrollBar + 8;
  const int width = tableWidth + 2 * kMargin;
  const int height = 420;
  auto* save = new QPushButton(Q(LocalizedText("Сохранить", "Save")), this);
  save->setObjectName("1169");
  save->resize(std::max(save->sizeHint().width(), 90), save->sizeHint().height());
  save->move(width - kMargin - save->width(), 6);
  connect(save, &QPushButton::clicked, this, [this] { Save(); });

  m_placeholder = new QWidget(this);
  m_placeholder->setObjectName("406");
  m_placeholder->setGeometry(kMargin, kTableTop, tableWidth, height - kTableTop - kMargin);
  m_placeholder->hide();
  // Takes the member, because the table parameter has already been moved from.
  m_view = new StrategyReportView(m_table, this);
  m_view->setGeometry(m_placeholder->geometry());
  // QRect::right() is left + width - 1, hence the extra 1: for a 538 wide dialog, 538 - 530 - 1
  // gives a gap of 7, the margin.
  m_rightGap = width - m_placeholder->geometry().right() - 1;
  m_bottomGap = height - m_placeholder->geometry().bottom() - 1;

  // Never narrower than it opened; never so low that the scroll bar loses
  // its arrows and thumb.
  const int frame = m_view->frameWidth();
  const int arrow = scrollBar;
  const int thumb = style()->pixelMetric(QStyle::PM_ScrollBarSliderMin);
  setMinimumSize(width, kTableTop + 2 * frame + 2 * arrow + 2 * thumb + m_bottomGap);
  // The view and both gaps are set by now, as the resulting resize event depends on them.
  resize(width, height);
  m_view->setFocus();
}

void Dlg_Strategy_PerformanceReport::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // A resize event may come before the constructor has made the view.
  if (!m_view) return;
  const QRect at = m_view->geometry();
  // The top left corner stays put and the size follows the dialog: widened from 538 to 638, the
  // table goes from 524 to 638 - 7 - 7 = 624. The floor of 1 keeps the size positive.
  m_view->setGeometry(at.left(), at.top(), std::max(1, width() - m_rightGap - at.left()),
                      std::max(1, height() - m_bottomGap - at.top()));
  // Comes after setGeometry so that the view works from its new size.
  m_view->ResetPageSize();
}

void Dlg_Strategy_PerformanceReport::Save() {
  platform::ui::FileDialogRequest request;
  request.save = true;
  request.filter = "HTML file|*.html||";
  request.defaultExt = "html";
  request.fileName = "StrategyPerformanceReport";
  request.flags = platform::ui::OFN_OVERWRITEPROMPT | platform::ui::OFN_HIDEREADONLY | platform::ui::OFN_PATHMUSTEXIST;
  const std::string caption = windowTitle().toStdString();
  // The callback borrows caption and request's neighbours on the stack by reference, so it must
  // not be kept beyond this call.
  Gpp_SaveReport(request, caption, [&](const std::string& path, std::string& error) {
    return SaveStrategyReportHtml(m_table, path, caption, m_strategy, error);
  });
}

void Gpp_ShowPerformanceReport(const std::string& strategy, const StrategyReportTable& table, QWidget* parent) {
  Dlg_Strategy_PerformanceReport dialog(strategy, table, parent);
  script_dialogs::RunDialog(dialog);
}
