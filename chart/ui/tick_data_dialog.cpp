/*
 * Shows rows built from a chart's tick data as a modal list whose rows can be copied or edited.
 * The rows live in m_rows and the list widget mirrors them by position, so a row number taken from
 * one indexes the other. Copies are made from m_rows with the list's selection, while an edit
 * writes the new texts to both, so later copies carry them. The dialog is opened through a viewer
 * callback that has to be installed first, and both dialogs can be run by a replaceable function
 * instead of exec().
 */
#include "chart/ui/tick_data_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/instrument_list.h"
#include "foundation/ui/clipboard_writer.h"
#include "shell/ui/velmora_view.h"
#include "trading/core/price_text.h"

namespace {

// Empty until SetTickDialogRunners() fills them, and an empty one means exec(). The result of this
// one is ignored, whereas the edit runner's result decides whether edit() goes on.
Gpp_TickDialogRunner g_dialogRunner;
Gpp_TickEditRunner g_editRunner;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Passing empty functions brings exec() back.
void SetTickDialogRunners(Gpp_TickDialogRunner dialog, Gpp_TickEditRunner edit) {
  g_dialogRunner = std::move(dialog);
  g_editRunner = std::move(edit);
}

// --- the edit dialogs ---

Gpp_EditTickDialog::Gpp_EditTickDialog(const std::vector<std::string>& labels, const std::vector<std::string>& texts,
                                       QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Edit tick");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    grid->addWidget(new QLabel(Q(labels[i]), this), 0, static_cast<int>(i));
    auto* edit = new QLineEdit(this);
    edit->setObjectName(Q(labels[i]));
    // A label without a text gets an empty field, which is how edit() opens the dialog when no row
    // has the focus.
    if (i < texts.size()) edit->setText(Q(texts[i]));
    grid->addWidget(edit, 1, static_cast<int>(i));
    // Kept in label order, since edit() matches the entered texts to the row's cells by position.
    // The fields are children of the dialog and live as long as it does.
    m_fields.push_back(edit);
  }
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
}

std::vector<std::string> Gpp_EditTickDialog::texts() const {
  std::vector<std::string> out;
  for (QLineEdit* field : m_fields) out.push_back(field->text().toStdString());
  return out;
}

// --- the tick data dialog ---

TickDataDlg::TickDataDlg(Gpp_TickData& data, int first, int last, QWidget* parent)
    : QDialog(parent), m_data(data), m_rows(Gpp_TickRows::Build(data, first, last)) {
  setWindowTitle("Тиковые данные");
  auto* layout = new QHBoxLayout(this);
  m_list = new QTreeWidget(this);
  // The same number as kList, written out as text.
  m_list->setObjectName("1051");
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(m_list, 1);
  auto* side = new QVBoxLayout;
  // Names the button by its control id, so kCopy is found as "1050". The connection has the dialog
  // as its context and ends with it.
  auto button = [&](const char* text, int id, auto action) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QString::number(id));
    connect(b, &QPushButton::clicked, this, action);
    side->addWidget(b);
    return b;
  };
  button("Выбрать все", kSelectAll, [this] { selectAll(); });
  button("Копировать", kCopy, [this] { copy(); });
  button("Редактировать", kEdit, [this] { edit(); });
  m_metaStock = button("Копировать в формат МS", kCopyMetaStock, [this] { copyMetaStock(); });
  m_metaStock->setEnabled(!m_rows.isTick());
  side->addStretch();
  button("Закрыть", 1, [this] { accept(); });
  layout->addLayout(side);
  fillList();
  resize(520, 360);
}

void TickDataDlg::fillList() {
  const std::vector<std::string> columns = m_rows.columns();
  QStringList headers;
  for (const std::string& c : columns) headers << Q(c);
  m_list->setHeaderLabels(headers);
  m_list->header()->resizeSection(0, 115);
  for (int c = 1; c < static_cast<int>(columns.size()); ++c) m_list->header()->resizeSection(c, 50);
  // Removes the rows but keeps the header labels set above.
  m_list->clear();
  for (const Gpp_TickRow& row : m_rows.rows()) {
    auto* item = new QTreeWidgetItem(m_list);
    for (std::size_t c = 0; c < row.cells.size(); ++c) item->setText(static_cast<int>(c), Q(row.cells[c]));
    item->setData(0, Qt::UserRole, row.itemData);
  }
}

void TickDataDlg::selectAll() { m_list->selectAll(); }

std::vector<bool> TickDataDlg::selection() const {
  // Sized by the rows, not the list, so the result lines up with m_rows: of three rows with the
  // middle one selected it gives false, true, false.
  std::vector<bool> selected(m_rows.rows().size(), false);
  for (int r = 0; r < m_list->topLevelItemCount() && r < static_cast<int>(selected.size()); ++r)
    selected[static_cast<std::size_t>(r)] = m_list->topLevelItem(r)->isSelected();
  return selected;
}

void TickDataDlg::putOnClipboard(const std::string& text) {
  // Windows-1251 on the clipboard is the writer's business; it takes UTF-8.
  ClipboardWriter(0).SetText(text);
}

std::string TickDataDlg::copy() {
  const std::string text = m_rows.copyText(selection());
  putOnClipboard(text);
  return text;
}

std::string TickDataDlg::copyMetaStock() {
  // The instrument may not be found; the text is then made with an empty currency.
  const auto instrument = ClientData::instance().Instruments().GetById(m_data.instrument());
  const std::string text = m_rows.metaStockText(selection(), instrument ? instrument->m_currency : std::string());
  putOnClipboard(text);
  return text;
}

void TickDataDlg::setFocusedRow(int row) {
  // A row out of range clears the focus, so a following edit() finds no current item. The focus
  // picks the row to edit; the copies go by the selection.
  m_list->setCurrentItem(row >= 0 && row < m_list->topLevelItemCount() ? m_list->topLevelItem(row) : nullptr);
}

bool TickDataDlg::edit() {
  QTreeWidgetItem* current = m_list->currentItem();
  // Works on the current item, which need not be the one selected row; -1 stands for none.
  const int row = current ? m_list->indexOfTopLevelItem(current) : -1;
  const std::vector<std::string> labels =
      m_rows.isTick() ? std::vector<std::string>{"Bid", "Ask"} : std::vector<std::string>{"Open", "High", "Low", "Close"};
  // The old prices without cell 0, which the edit fields leave out. It stays empty without a
  // focused row.
  std::vector<std::string> texts;
  if (row >= 0)
    texts.assign(m_rows.rows()[static_cast<std::size_t>(row)].cells.begin() + 1,
                 m_rows.rows()[static_cast<std::size_t>(row)].cells.end());
  Gpp_EditTickDialog dialog(labels, texts, this);
  const int result = g_editRunner ? g_editRunner(dialog) : dialog.exec();
  // Without a row even an accepted dialog changes nothing and counts as not edited.
  if (result != QDialog::Accepted || row < 0) return false;
  Gpp_TickRow& target = m_rows.rows()[static_cast<std::size_t>(row)];
  std::vector<std::string> entered = dialog.texts();
  std::string joined;
  // Field i belongs to cell i + 1. A bar row of five cells takes its four fields into cells 1 to
  // 4; the second condition stops the loop at a row with fewer cells.
  for (std::size_t i = 0; i < entered.size() && i + 1 < target.cells.size(); ++i) {
    trading::NormalizePriceText(entered[i], 1);
    // Row and list item are changed together, or the copied text would differ from what is shown.
    target.cells[i + 1] = entered[i];
    current->setText(static_cast<int>(i + 1), Q(entered[i]));
    // Prices are joined by commas with none in front, as in "1.10,1.20".
    joined += (i ? "," : "") + entered[i];
  }
  // The data manager takes no edits and says so; only an accepted one
  // would repaint the chart.
  if (CVelmoraView::Data().ChangeTickData(m_data.instrument(), m_data.period(), target.itemData, target.cells[0],
                                           texts.empty() ? std::string() : texts[0], target.cells[0], joined))
    m_data.invalidateChart();
  // Tells that the row was edited in the list, whatever the data manager answered.
  return true;
}

void InstallTickDataDialog() {
  Gpp_ChartDialogs::setTickDataViewer([](Gpp_TickData& data, int first, int last) {
    // The dialog holds a reference to data, which must stay alive until the run returns.
    TickDataDlg dialog(data, first, last, QApplication::activeWindow());
    if (g_dialogRunner) g_dialogRunner(dialog);
    else dialog.exec();
  });
}
