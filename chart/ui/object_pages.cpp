/*
 * Builds the pages of a property sheet for chart objects: pen, position, line extension and
 * Fibonacci settings. A page's constructor copies the object's values into widgets, validate()
 * checks the typed text without storing it, and apply() stores it. That order matters, because
 * apply() parses again without checking ranges. Several pages remember what they first showed and
 * write back only what differs, so a value shown in shortened form is not lost by pressing OK. The
 * levels page works on its table instead and rebuilds the caller's levels from it.
 */
#include "chart/ui/object_pages.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "foundation/localized_text.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "resources/string_ids.h"
#include "shell/ui/line_combos.h"
#include "shell/ui/small_controls.h"

namespace {

// Returns the same pointer with its own type, so it can be wrapped around a new widget inside an
// assignment.
template <class W>
W* Named(W* widget, const char* id) {
  widget->setObjectName(id);
  return widget;
}

QString Res(unsigned id) { return QString::fromStdString(RuResString(id).GetText()); }

// Focus and selection come after the notice, so the user is back in the wrong field and typing
// replaces its text.
void RangeBox(const std::string& text, QLineEdit* edit) {
  platform::ui::ShowNotice(RuResString(IDS_APP_TITLE).GetText(), text, platform::ui::NoticeKind::Warning);
  edit->setFocus();
  edit->selectAll();
}

}  // namespace

// Writes value only on success; on failure it shows the allowed range, puts the user back in the
// field and returns false. Empty text, letters and a number too large for int fail like one out of
// range. With 0 to 23, " 7 " gives 7 and "24" is refused.
bool Gpp_ExchangeInt(QLineEdit* edit, int lower, int upper, int& value) {
  bool ok = false;
  const int v = edit->text().trimmed().toInt(&ok);
  if (!ok || v < lower || v > upper) {
    char text[160];
    std::snprintf(text, sizeof text, LocalizedText("Введите целое число от %d до %d.", "Please enter an integer between %d and %d.").c_str(),
                  lower, upper);
    RangeBox(text, edit);
    return false;
  }
  value = v;
  return true;
}

bool Gpp_ExchangeDouble(QLineEdit* edit, double lower, double upper, double& value) {
  const auto typed = platform::text::ParseTypedNumber(edit->text().toStdString());
  const double v = typed.value_or(0);
  // Written as a negated "inside the range" so that NaN is refused too: its comparisons are false,
  // and a test for below or above would let it through.
  if (!typed || !(v >= lower && v <= upper)) {
    char text[160];
    std::snprintf(text, sizeof text, LocalizedText("Введите число от %g до %g.", "Please enter a number between %g and %g.").c_str(),
                  lower, upper);
    RangeBox(text, edit);
    return false;
  }
  value = v;
  return true;
}

// Gives 0 for text that is not a number, without a message or a range check. Pages that care call
// Gpp_ExchangeDouble in validate() first.
double Gpp_FieldNumber(const QString& text) { return platform::text::ParseTypedNumber(text.toStdString()).value_or(0); }

// The format must hold exactly one conversion for a double, since value is the one argument
// passed.
QString Gpp_ShownNumber(const char* format, double value) {
  return QString::fromStdString(platform::text::ShownDecimal(platform::text::FormatC(format, value)));
}

// ---- Pen page ----

QString Gpp_LinePropsPg::defaultTitle() { return "Стиль"; }

Gpp_LinePropsPg::Gpp_LinePropsPg(const Gpp_Pen& pen, QWidget* parent) : Gpp_SheetPage(parent), m_pen(pen) {
  m_width = Named(new LineWidthCombo(this), "1002");
  // Tops the combo up to kWidths entries, so that index i stands for width i + 1 throughout this
  // page.
  for (int i = m_width->count(); i < kWidths; ++i) m_width->addItem(QString(), i);
  m_style = Named(new LineStyleCombo(this), "1043");
  m_color = Named(new KColorPickBtn(pen.color, this), "1042");
  // A width of 3 opens at index 2. A width outside 1 to kWidths gives -1, which leaves the combo
  // without a selection, and apply() then keeps the odd value unless the user picks another.
  m_openedWidth = pen.width >= 1 && pen.width <= kWidths ? pen.width - 1 : -1;
  m_openedStyle = pen.style >= 0 && pen.style <= 3 ? pen.style : -1;
  m_width->setCurrentIndex(m_openedWidth);
  m_style->setCurrentIndex(m_openedStyle);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Толщина", this), 0, 0);
  grid->addWidget(m_width, 0, 1);
  grid->addWidget(new QLabel("Тип", this), 1, 0);
  grid->addWidget(m_style, 1, 1);
  grid->addWidget(new QLabel("Цвет", this), 2, 0);
  grid->addWidget(m_color, 2, 1);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(2, 1);
}

void Gpp_LinePropsPg::apply() {
  // A combo left without a selection, or as it was, keeps the pen's value.
  if (m_style->currentIndex() >= 0 && m_style->currentIndex() != m_openedStyle)
    m_pen.style = m_style->currentData().toInt();
  // The width is derived from the index, the reverse of the constructor's - 1, while the style is
  // read from the item's data. The color has no such test and is taken as the button holds it.
  if (m_width->currentIndex() >= 0 && m_width->currentIndex() != m_openedWidth) m_pen.width = m_width->currentIndex() + 1;
  m_pen.color = m_color->Color();
}

// ---- Position page ----

QString Gpp_PositionPropPg::defaultTitle() { return "Позиция"; }

Gpp_PositionPropPg::Gpp_PositionPropPg(double price, std::int32_t time, bool hidePrice, bool hideTime, QWidget* parent)
    : Gpp_SheetPage(parent), m_price(price), m_time(time), m_hidePrice(hidePrice), m_hideTime(hideTime) {
  m_priceEdit = Named(new QLineEdit(this), "1167");
  // Shown rounded down to six decimals.
  m_priceShown = Gpp_ShownNumber("%.15g", std::floor(price * 1000000) / 1000000);
  // The shown text is kept so that apply() can tell an edited field from an untouched one. A price
  // of 1.23456789 shows as 1.234567 and -1.23456789 as -1.234568, since floor goes towards minus
  // infinity.
  m_priceEdit->setText(m_priceShown);
  static const char* kIds[6] = {"1136", "1164", "1165", "1166", "1070", "1061"};
  const std::time_t t = time;
  std::tm local{};
  localtime_r(&t, &local);
  // tm counts months from 0 and years from 1900: March 2024 is held as 2 and 124 and shown as 3
  // and 2024. The order hour, minute, second, day, month, year is shared by m_parts, m_values and
  // the ranges in validate().
  const int values[6] = {local.tm_hour, local.tm_min, local.tm_sec, local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
  for (int i = 0; i < 6; ++i) {
    m_parts[i] = Named(new QLineEdit(this), kIds[i]);
    m_parts[i]->setMaximumWidth(48);
    m_values[i] = values[i];
    m_partsShown[i] = QString::number(values[i]);
    m_parts[i]->setText(m_partsShown[i]);
  }
  auto* priceBox = new QGroupBox("Цена", this);
  auto* priceRow = new QHBoxLayout(priceBox);
  priceRow->addWidget(m_priceEdit);
  auto* timeBox = new QGroupBox("Время", this);
  auto* timeGrid = new QGridLayout(timeBox);
  auto* timeLabel = Named(new QLabel("Часы :  Минуты : Секунды", timeBox), "1177");
  auto* dateLabel = Named(new QLabel("День. Месяц. Год", timeBox), "1178");
  timeGrid->addWidget(timeLabel, 0, 0, 1, 3);
  timeGrid->addWidget(dateLabel, 2, 0, 1, 3);
  for (int i = 0; i < 3; ++i) {
    // Parts 0 to 2 make the time row and parts 3 to 5 the date row below it.
    timeGrid->addWidget(m_parts[i], 1, i);
    timeGrid->addWidget(m_parts[i + 3], 3, i);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(priceBox);
  layout->addWidget(timeBox);
  layout->addStretch(1);
  // Hidden fields are still created and filled, so the pointers stay valid; validate() and apply()
  // pass over them by the same two flags.
  if (hidePrice) priceBox->hide();
  if (hideTime) timeBox->hide();
}

// The parsed values are thrown away: this only checks, and stops at the first wrong field so that
// one message appears at a time.
bool Gpp_PositionPropPg::validate() {
  if (!m_hidePrice) {
    double price = 0;
    if (!Gpp_ExchangeDouble(m_priceEdit, -1e300, 1e300, price)) return false;
  }
  if (!m_hideTime) {
    // Rows follow the order of m_parts. The day is checked against 31 whatever the month; mktime
    // in apply() carries the excess over, so 31 April becomes 1 May.
    static const int kRanges[6][2] = {{0, 23}, {0, 60}, {0, 60}, {1, 31}, {1, 12}, {1970, 3000}};
    for (int i = 0; i < 6; ++i) {
      int value = 0;
      if (!Gpp_ExchangeInt(m_parts[i], kRanges[i][0], kRanges[i][1], value)) return false;
    }
  }
  return true;
}

void Gpp_PositionPropPg::apply() {
  // Only what the user changed: an untouched price keeps its decimals.
  if (!m_hidePrice && m_priceEdit->text() != m_priceShown) m_price = Gpp_FieldNumber(m_priceEdit->text());
  if (m_hideTime) return;
  // Edited parts replace their values from the opening and the others stay. If no text differs,
  // m_time is not rebuilt and keeps exactly what it was.
  bool changed = false;
  for (int i = 0; i < 6; ++i)
    if (m_parts[i]->text() != m_partsShown[i]) {
      changed = true;
      m_values[i] = m_parts[i]->text().trimmed().toInt();
    }
  if (!changed) return;
  std::tm local{};
  local.tm_hour = m_values[0], local.tm_min = m_values[1], local.tm_sec = m_values[2];
  local.tm_mday = m_values[3], local.tm_mon = m_values[4] - 1, local.tm_year = m_values[5] - 1900;
  // -1 lets mktime find out whether summer time holds on the typed date. An entry of 10:60:00
  // comes out as 11:00:00.
  local.tm_isdst = -1;  // a 60th minute or second rolls over
  m_time = static_cast<std::int32_t>(std::mktime(&local));
}

// ---- General pages ----

Gpp_CLineGenPropsPg::Gpp_CLineGenPropsPg(std::int32_t left, std::int32_t right, QWidget* parent) : Gpp_SheetPage(parent) {
  auto* group = new QGroupBox("Продлевать", this);
  m_left = Named(new QCheckBox("Влево", group), "1192");
  m_right = Named(new QCheckBox("Вправо", group), "1193");
  m_left->setChecked(left != 0);
  m_right->setChecked(right != 0);
  auto* rows = new QVBoxLayout(group);
  rows->addWidget(m_left);
  rows->addWidget(m_right);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addStretch(1);
}

// Gives strictly 0 or 1: a flag that came in as another nonzero value opens checked and reads back
// as 1.
std::int32_t Gpp_CLineGenPropsPg::prolongLeft() const { return m_left->isChecked() ? 1 : 0; }

std::int32_t Gpp_CLineGenPropsPg::prolongRight() const { return m_right->isChecked() ? 1 : 0; }

Gpp_FiboRetrGenPg::Gpp_FiboRetrGenPg(bool prolong, QWidget* parent) : Gpp_SheetPage(parent) {
  m_prolong = Named(new QCheckBox("Продлевать линию", this), "1181");
  m_prolong->setChecked(prolong);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_prolong);
  layout->addStretch(1);
}

// Read straight from the box, so this page needs no apply() of its own.
bool Gpp_FiboRetrGenPg::prolong() const { return m_prolong->isChecked(); }

Gpp_FiboArcsGenPg::Gpp_FiboArcsGenPg(std::int32_t ellipse, double scale, QWidget* parent)
    : Gpp_SheetPage(parent), m_scale(scale) {
  m_ellipse = Named(new QCheckBox("Эллипс", this), "1190");
  m_ellipse->setChecked(ellipse != 0);
  m_scaleEdit = Named(new QLineEdit(this), "1191");
  // Fifteen digits can be fewer than the double holds, so the text is remembered and apply()
  // parses the field only after an edit.
  m_scaleShown = Gpp_ShownNumber("%.15g", scale);
  m_scaleEdit->setText(m_scaleShown);
  auto* layout = new QGridLayout(this);
  layout->addWidget(m_ellipse, 0, 0, 1, 2);
  layout->addWidget(new QLabel("Масштаб", this), 1, 0);
  layout->addWidget(m_scaleEdit, 1, 1);
  layout->setRowStretch(2, 1);
}

bool Gpp_FiboArcsGenPg::validate() {
  double scale = 0;
  return Gpp_ExchangeDouble(m_scaleEdit, -1e300, 1e300, scale);
}

void Gpp_FiboArcsGenPg::apply() {
  if (m_scaleEdit->text() != m_scaleShown) m_scale = Gpp_FieldNumber(m_scaleEdit->text());
}

std::int32_t Gpp_FiboArcsGenPg::ellipse() const { return m_ellipse->isChecked() ? 1 : 0; }

// ---- Levels page ----

QString Gpp_FiboLevelsPg::defaultTitle() { return "Уровни"; }

namespace {

// apply() reads the levels back from this text, so two decimals are what a level keeps after OK:
// 38.246 becomes 38.25.
QString LevelText(double value) { return Gpp_ShownNumber("%.2f", value); }

}  // namespace

Gpp_FiboLevelsPg::Gpp_FiboLevelsPg(Gpp_FiboLevels& levels, QWidget* parent) : Gpp_SheetPage(parent), m_levels(levels) {
  m_table = Named(new QTableWidget(0, 2, this), "1179");
  m_table->setHorizontalHeaderLabels({Res(401), Res(402)});
  m_table->setColumnWidth(0, 100);
  m_table->setColumnWidth(1, 110);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::SingleSelection);
  // The table's own editor is off; one line edit, m_edit, is laid over the cell instead, so that
  // commitEdit() decides what an entry does to the row.
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->verticalHeader()->hide();
  m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
  m_edit = Named(new QLineEdit(this), "1182");
  m_edit->hide();
  // The filter lets the page see m_edit lose the focus, which commits the entry.
  m_edit->installEventFilter(this);
  auto* add = Named(new QPushButton("Добавить", this), "1028");
  auto* remove = Named(new QPushButton("Удалить", this), "1143");
  auto* standard = Named(new QPushButton("Стандартные", this), "1180");
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addWidget(standard);
  buttons->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_table, 1);
  layout->addLayout(buttons);
  connect(m_table, &QTableWidget::cellDoubleClicked, this, &Gpp_FiboLevelsPg::editCell);
  connect(add, &QPushButton::clicked, this, &Gpp_FiboLevelsPg::addRow);
  connect(remove, &QPushButton::clicked, this, &Gpp_FiboLevelsPg::deleteRow);
  // The standard levels into the list only: the object's levels change on OK.
  connect(standard, &QPushButton::clicked, this, [this] { fill(Gpp_FiboLevels()); });
  fill(levels);
}

void Gpp_FiboLevelsPg::fill(const Gpp_FiboLevels& levels) {
  // An open cell is closed without commitEdit(), because its row is about to go.
  if (editing()) m_edit->hide();
  m_table->setRowCount(0);
  for (const auto& [value, label] : levels.entries()) {
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setItem(row, 0, new QTableWidgetItem(LevelText(value)));
    m_table->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(label)));
  }
}

// Asks for the field's own hidden flag. isVisible() would also be false while the whole page is
// hidden, and an open cell would then pass for closed.
bool Gpp_FiboLevelsPg::editing() const { return !m_edit->isHidden(); }

void Gpp_FiboLevelsPg::editCell(int row, int column) {
  if (row < 0 || row >= m_table->rowCount() || column < 0 || column > 1) return;
  // There is one edit field and one remembered cell, so a cell still open has to be finished
  // before the next one takes them over.
  if (editing()) commitEdit();
  if (row >= m_table->rowCount()) return;  // the commit took the row away
  m_editRow = row, m_editColumn = column;
  QTableWidgetItem* item = m_table->item(row, column);
  // Scrolling comes before the rectangle is read, because visualItemRect changes with the scroll
  // position.
  m_table->scrollToItem(item);
  const QRect cell = m_table->visualItemRect(item);
  const int valueWidth = m_table->columnWidth(0);
  // The label cell is cut to what the viewport has left beside the value column. With columns of
  // 100 and 110 in a viewport of 180, the width is min(110, 80) = 80.
  const int width = column == 0 ? valueWidth : std::min(m_table->columnWidth(1), m_table->viewport()->width() - valueWidth);
  // The cell's rectangle is in viewport coordinates, but m_edit is a child of the page, so its
  // corner has to be converted. For the same reason it is raised above the table below.
  const QPoint at = m_table->viewport()->mapTo(this, cell.topLeft());
  m_edit->setGeometry(at.x() + 1, at.y(), width + 4, cell.height() + 4);
  m_edit->setText(item->text());
  m_edit->show();
  m_edit->raise();
  m_edit->setFocus();
  m_edit->selectAll();
}

void Gpp_FiboLevelsPg::commitEdit() {
  if (!editing()) return;
  // Hidden first on purpose: hiding takes the focus away, the event filter then calls this method
  // again, and that second call finds editing() false and leaves.
  m_edit->hide();
  const int row = m_editRow, column = m_editColumn;
  m_editRow = m_editColumn = -1;
  if (row < 0 || row >= m_table->rowCount()) return;
  const QString text = m_edit->text();
  if (column == 1) {
    m_table->item(row, 1)->setText(text);
    return;
  }
  // A level without a value is no level, so its row goes, including one just made by addRow() and
  // left empty. The selection moves to the row now in its place, or to the last: removing row 3 of
  // rows 0 to 3 selects row 2.
  if (text.trimmed().isEmpty()) {
    m_table->removeRow(row);
    if (m_table->rowCount() > 0) m_table->selectRow(std::min(row, m_table->rowCount() - 1));
    return;
  }
  // Not a number: 0.00.
  m_table->item(row, 0)->setText(LevelText(Gpp_FieldNumber(text)));
}

bool Gpp_FiboLevelsPg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_edit && event->type() == QEvent::FocusOut) commitEdit();
  // The event goes on to the base class after the commit, so m_edit still handles its own loss of
  // focus.
  return Gpp_SheetPage::eventFilter(watched, event);
}

void Gpp_FiboLevelsPg::addRow() {
  // Committing may remove a row, so it has to come before the row count is read.
  if (editing()) commitEdit();
  const int row = m_table->rowCount();
  m_table->insertRow(row);
  // Both cells get an item, even if empty, because editCell(), commitEdit() and apply() use the
  // items without testing for null.
  m_table->setItem(row, 0, new QTableWidgetItem);
  m_table->setItem(row, 1, new QTableWidgetItem);
  m_table->selectRow(row);
  editCell(row, 0);
}

void Gpp_FiboLevelsPg::deleteRow() {
  if (editing()) commitEdit();
  const int row = m_table->currentRow();
  // A table can keep a current row with nothing selected; without the second test a row that is
  // not highlighted could be removed.
  if (row < 0 || m_table->selectionModel()->selectedRows().isEmpty()) return;
  m_table->removeRow(row);
  if (m_table->rowCount() > 0) m_table->selectRow(std::min(row, m_table->rowCount() - 1));
}

bool Gpp_FiboLevelsPg::validate() {
  // OK (or Enter) with a cell open only closes the cell.
  if (!editing()) return true;
  // The commit may change or remove the row, so the user sees the result before the next OK, which
  // finds no cell open and passes.
  commitEdit();
  return false;
}

void Gpp_FiboLevelsPg::apply() {
  // The levels are rebuilt from the table, so rows deleted there vanish from the object.
  // validate() does not pass while a cell is open, so the table already holds the last entry.
  m_levels.clear();
  for (int row = 0; row < m_table->rowCount(); ++row)
    m_levels.set(Gpp_FieldNumber(m_table->item(row, 0)->text()), m_table->item(row, 1)->text().toStdString());
}
