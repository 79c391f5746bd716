/*
 * Shows the results of a strategy optimization as a table that can be sorted by a click on a
 * header and saved to a file. m_report holds the rows and their order, and the list is just a
 * picture of it: Fill rebuilds the list from the report, and SortBy sorts the report and then
 * fills again. Saving goes through the report too and takes nothing from the list's rows.
 */
#include "strategy/ui/dlg_strategy_optimization_report.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "foundation/dealing_centre_site.h"
#include "foundation/localized_text.h"
#include "platform/qt/shown_text.h"
#include "platform/ui/dialogs.h"
#include "strategy/ui/report_save.h"
#include "strategy/ui/user_script_dialogs.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A selected row on silver; a text beginning with "-" in red, others black;
// each text 3 pixels right of its column's edge.
class ReportCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString text = index.data().toString();
    // The view uses one painter for many cells, so the pen set here must not carry over to the
    // next.
    painter->save();
    painter->fillRect(option.rect, (option.state & QStyle::State_Selected) ? QColor(0xC0, 0xC0, 0xC0) : Qt::white);
    // Only the first character of the text decides: "-12.5" is red, and so is any other text that
    // starts with a minus.
    painter->setPen(text.startsWith('-') ? QColor(0xFF, 0, 0) : QColor(0, 0, 0));
    painter->drawText(option.rect.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    painter->restore();
  }
};

}  // namespace

Dlg_Strategy_OptimizationReport::Dlg_Strategy_OptimizationReport(const std::string& strategy,
                                                                 const OptimizationGrid& grid, QWidget* parent)
    : QDialog(parent), m_report(strategy, grid) {
  setWindowTitle(Q(LocalizedText("Результаты оптимизации торговой стратегии", "Strategy optimization results")));
  setObjectName(QString::number(kIdd));
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(Q(LocalizedText("Стратегия", "Strategy")), this));
  auto* name = new QLabel(Q(strategy), this);
  name->setObjectName("407");
  top->addWidget(name);
  top->addStretch();
  auto* save = new QPushButton(Q(LocalizedText("Сохранить", "Save")), this);
  save->setObjectName("1169");
  top->addWidget(save);
  layout->addLayout(top);
  m_list = new QTreeWidget(this);
  m_list->setObjectName("415");
  m_list->setRootIsDecorated(false);
  // The list doesn't take ownership of a delegate by itself; being its child is what gets the
  // delegate deleted with it.
  m_list->setItemDelegate(new ReportCellDelegate(m_list));
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  layout->addWidget(m_list);
  connect(save, &QPushButton::clicked, this, [this] { Save(); });
  connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortBy(column); });
  // The header sends sectionClicked only while its sections are clickable, so sorting depends on
  // this.
  m_list->header()->setSectionsClickable(true);
  Fill();
  resize(640, 360);
  setMinimumSize(320, 200);
}

// Can be called any number of times. Clearing deletes the old items, so a selection doesn't
// survive a sort.
void Dlg_Strategy_OptimizationReport::Fill() {
  m_list->clear();
  const int columns = m_report.ColumnCount();
  m_list->setColumnCount(columns);
  QStringList headers;
  for (int c = 0; c < columns; ++c) headers << Q(m_report.Header(c));
  m_list->setHeaderLabels(headers);
  // Each column as the report gives it, or as wide as its header and its
  // widest value need in our fonts (a pass number of five digits, an
  // input's long name).
  std::vector<int> widths(static_cast<std::size_t>(columns));
  // These are the starting widths, and the rows below can only raise them. If the report gives 50
  // and the header needs 64, the column starts at 64; a value 70 pixels wide then makes it 70 plus
  // the padding.
  for (int c = 0; c < columns; ++c)
    widths[static_cast<std::size_t>(c)] = std::max(m_report.Width(c), m_list->header()->sectionSizeHint(c));
  const QFontMetrics metrics(m_list->font());
  for (int r = 0; r < m_report.RowCount(); ++r) {
    auto* item = new QTreeWidgetItem(m_list);
    for (int c = 0; c < columns; ++c) {
      const QString text = Q(m_report.Cell(r, c));
      item->setText(c, text);
      // A reference, so the widest value found so far is kept in the vector from row to row.
      int& width = widths[static_cast<std::size_t>(c)];
      width = std::max(width, metrics.horizontalAdvance(text) + platform::qt::kCellTextPadding);
    }
  }
  // Set once after all rows have been measured, and again after each sort, which replaces widths
  // the user has dragged.
  for (int c = 0; c < columns; ++c) m_list->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
}

void Dlg_Strategy_OptimizationReport::SortBy(int column) {
  // Cells are fetched by row number, so the report must be sorted before the list is filled again.
  m_report.Sort(column);
  Fill();
}

void Dlg_Strategy_OptimizationReport::Save() {
  platform::ui::FileDialogRequest request;
  request.save = true;
  // Pairs of a label and a pattern split by "|", with "||" at the end. The default extension
  // matches the first pair.
  request.filter = "HTML file|*.html|TXT file|*.txt||";
  request.defaultExt = "html";
  request.fileName = "StrategyOptimizationReport";
  const std::string caption = windowTitle().toStdString();
  // The lambda refers to the local caption, so it may be called only before Gpp_SaveReport
  // returns. It passes the report's own success value and error text back to that function.
  Gpp_SaveReport(request, caption, [&](const std::string& path, std::string& error) {
    return m_report.Save(path, caption, kDealingCentreUrl, error);
  });
}

void Gpp_ShowOptimizationReport(const std::string& strategy, const OptimizationGrid& grid, QWidget* parent) {
  // The dialog lives on the stack, so the runner has to return only after it has closed.
  Dlg_Strategy_OptimizationReport dialog(strategy, grid, parent);
  script_dialogs::RunDialog(dialog);
}
