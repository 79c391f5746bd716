/*
 * Lets the user change a chart's colours, drawing type and objects from sheet pages that work on
 * the live graph and repaint it through one shared callback. Colour changes reach the graph as
 * they are made, so that page holds both the working scheme and the one it opened with, which a
 * rejected sheet puts back. The type page gathers values in its own settings copy and hands them
 * to the chart only in apply(). The objects page keeps plain object pointers in its rows, so its
 * rows have to follow whatever the graph deletes. The installer at the end registers the maker
 * that builds these pages for a view's sheet.
 */
#include "chart/ui/chart_pages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <set>

#include "chart/color_scheme_store.h"
#include "chart/graph.h"
#include "chart/price_chart.h"
#include "chart/ui/chart_view.h"
#include "chart/ui/object_pages.h"
#include "foundation/localized_text.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"

namespace g = platform::gdi;

namespace {

// Returns the widget with its own type, so a control can be created, named and stored in one
// expression.
template <class W>
W* Named(W* widget, const char* id) {
  widget->setObjectName(id);
  return widget;
}

// The text comes back by value, so a c_str() taken from it lasts only to the end of the calling
// expression.
std::string Res(unsigned id) { return RuResString(id).GetText(); }

// Goes channel by channel: a COLORREF packs red in the lowest byte and QRgb packs blue there, so
// handing the number over whole would swap the two.
QColor ToQColor(g::COLORREF c) { return QColor(g::GetRValue(c), g::GetGValue(c), g::GetBValue(c)); }

// One asker serves all scheme pages. It is built on first use and stays empty until setNameAsker()
// fills it; while it is empty, saveScheme() shows an input box.
Gpp_ColorSchemeDlg::NameAsker& NameAskerSlot() {
  static Gpp_ColorSchemeDlg::NameAsker asker;
  return asker;
}

}  // namespace

// ---- Colour button ----

Gpp_ColorButton::Gpp_ColorButton(Gpp_ColorSchemeDlg* page, int index, QWidget* parent)
    : KColorPickBtn(page->scheme()[index], parent), m_page(page), m_index(index) {
  // The base class has already taken its starting colour from page->scheme(), so the page must
  // have its working scheme set before it creates a button.
  connect(this, &KColorPickBtn::ColorChanged, this, [this](g::COLORREF color) { m_page->setColor(m_index, color); });
}

void Gpp_ColorButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionButton option;
  option.initFrom(this);
  // initFrom() copies states such as enabled and focus but knows nothing of a press, so the raised
  // or sunken look is added by hand.
  option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
  style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
  // The arrow area as wide as a scroll bar at the right; the colour fills
  // the rest of the face.
  const int arrow = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // For a button 70 wide with a 16 pixel scroll bar, the colour covers x 3 to 50 and the arrow x
  // 52 to 67, which leaves a bevel edge around both.
  const QRect face = rect().adjusted(3, 3, -3 - arrow, -3);
  painter.fillRect(face, ToQColor(Color()));
  QStyleOption arrowOption;
  arrowOption.initFrom(this);
  arrowOption.rect = QRect(rect().right() - arrow - 1, rect().top() + 2, arrow, rect().height() - 4);
  style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrowOption, &painter, this);
}

// ---- Colour scheme page ----

void Gpp_ColorSchemeDlg::setNameAsker(NameAsker asker) { NameAskerSlot() = std::move(asker); }

Gpp_ColorSchemeDlg::Gpp_ColorSchemeDlg(Gpp_Graph& graph, Gpp_ColorSchemeStore& store, std::function<void()> redraw,
                                       QWidget* parent)
    : Gpp_SheetPage(parent), m_graph(graph), m_store(store), m_redraw(std::move(redraw)) {
  // Both copies are taken before the buttons exist, since each button reads its first colour from
  // m_working through scheme().
  m_opened = m_working = graph.colorScheme();
  // The row number is the colour's index in the scheme: row i names and labels the button that
  // edits colour i. Moving a row without the matching index would put a label beside the wrong
  // colour.
  static const struct {
    const char* id;
    const char* label;
  } kButtons[Gpp_ColorScheme::Count] = {{"1161", "Фон"},        {"1167", "Рамка"},      {"1162", "Сетка"},
                                        {"1170", "Сетка разд."}, {"1164", "Текст"},      {"1171", "Выд. текст"},
                                        {"1165", "График"},      {"1166", "Свеча вверх"}, {"1168", "Свеча вниз"}};
  auto* colors = new QGroupBox("Цвета", this);
  auto* grid = new QGridLayout(colors);
  for (int i = 0; i < Gpp_ColorScheme::Count; ++i) {
    m_buttons[static_cast<std::size_t>(i)] = Named(new Gpp_ColorButton(this, i, colors), kButtons[i].id);
    m_buttons[static_cast<std::size_t>(i)]->setMinimumWidth(70);
    grid->addWidget(new QLabel(kButtons[i].label, colors), i, 0);
    grid->addWidget(m_buttons[static_cast<std::size_t>(i)], i, 1);
  }
  auto* schemes = new QGroupBox("Стандартные схемы", this);
  m_list = Named(new QListWidget(schemes), "1163");
  auto* save = Named(new QPushButton("Сохранить схему...", schemes), "1169");
  auto* remove = Named(new QPushButton("Удалить схему", schemes), "1143");
  auto* schemeRows = new QVBoxLayout(schemes);
  schemeRows->addWidget(m_list, 1);
  schemeRows->addWidget(save);
  schemeRows->addWidget(remove);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(colors);
  layout->addWidget(schemes, 1);
  // The list reports an empty text when no row is current; that must not be looked up as a scheme
  // name.
  connect(m_list, &QListWidget::currentTextChanged, this, [this](const QString& name) {
    if (!name.isEmpty()) selectScheme(name);
  });
  connect(save, &QPushButton::clicked, this, &Gpp_ColorSchemeDlg::saveScheme);
  connect(remove, &QPushButton::clicked, this, &Gpp_ColorSchemeDlg::deleteScheme);
  // The list shows what the store holds, so the load has to come before fillList().
  m_store.load();
  fillList();
}

void Gpp_ColorSchemeDlg::fillList() {
  // Without the blocker, clearing and refilling could report a new current row, and selectScheme()
  // would then replace the colours on the chart. The working scheme therefore survives a refill.
  const QSignalBlocker block(m_list);
  m_list->clear();
  for (const auto& [name, scheme] : m_store.presets()) m_list->addItem(QString::fromStdString(name));
  for (const auto& [name, scheme] : m_store.userSchemes()) m_list->addItem(QString::fromStdString(name));
}

// The whole scheme goes to the graph on each change, so this page needs no apply(): when OK is
// pressed the chart already has the colours. An empty redraw callback is allowed.
void Gpp_ColorSchemeDlg::applyWorking() {
  m_graph.setColorScheme(m_working);
  if (m_redraw) m_redraw();
}

// Changes one colour and leaves the others as they are, so a picked colour builds on the scheme
// chosen last. An index outside the scheme is ignored.
void Gpp_ColorSchemeDlg::setColor(int index, g::COLORREF color) {
  if (index < 0 || index >= Gpp_ColorScheme::Count) return;
  m_working[index] = color;
  applyWorking();
}

// Replaces all the working colours at once, so single colours picked before and not saved are
// lost. The buttons are brought into step here because they keep their own copy of the colour.
void Gpp_ColorSchemeDlg::selectScheme(const QString& name) {
  m_working = m_store.lookup(name.toStdString());
  for (int i = 0; i < Gpp_ColorScheme::Count; ++i) {
    m_buttons[static_cast<std::size_t>(i)]->SetColor(m_working[i]);
    m_buttons[static_cast<std::size_t>(i)]->update();
  }
  applyWorking();
}

// Stores the working colours, not those of the selected row, so a scheme with a few colours
// changed can be saved under a new name.
void Gpp_ColorSchemeDlg::saveScheme() {
  const QListWidgetItem* current = m_list->currentItem();
  std::string suggested = Res(282);
  // Only a user scheme's own name is offered, so that confirming it saves under the same name.
  // With a preset or no row selected, the general resource text is suggested.
  if (current && m_store.isUserScheme(current->text().toStdString())) suggested = current->text().toStdString();
  std::optional<std::string> name;
  if (NameAskerSlot()) {
    name = NameAskerSlot()(Res(283), Res(284), suggested);
  } else {
    bool ok = false;
    const QString typed = QInputDialog::getText(this, QString::fromStdString(Res(283)), QString::fromStdString(Res(284)),
                                                QLineEdit::Normal, QString::fromStdString(suggested), &ok);
    if (ok) name = typed.toStdString();
  }
  // No value means the question was cancelled, which ends quietly. An empty string is an answer
  // and goes on to the error notice.
  if (!name) return;
  // A name the store's file cannot hold is refused; nothing is stored.
  if (name->empty() || !m_store.setUserScheme(*name, m_working)) {
    platform::ui::ShowNotice(Res(286),
                             LocalizedText("Схему нельзя сохранить под этим названием.", "The scheme cannot be saved under this name."),
                             platform::ui::NoticeKind::Error);
    return;
  }
  fillList();
}

// Removes the scheme from the store only: the chart and the buttons keep their present colours
// even if they came from it. Presets are refused with a notice.
void Gpp_ColorSchemeDlg::deleteScheme() {
  const QListWidgetItem* current = m_list->currentItem();
  if (!current) {
    platform::ui::ShowNotice(Res(286), Res(285), platform::ui::NoticeKind::Information);
    return;
  }
  const std::string name = current->text().toStdString();
  if (m_store.isPreset(name)) {
    platform::ui::ShowNotice(Res(286), Res(287), platform::ui::NoticeKind::Information);
    return;
  }
  m_store.deleteUserScheme(name);
  fillList();
}

// Restores the graph but not the store: schemes saved or deleted while the page was open stay that
// way. The working copy and the buttons are left alone.
void Gpp_ColorSchemeDlg::cancel() {
  m_graph.setColorScheme(m_opened);
  if (m_redraw) m_redraw();
}

// ---- Chart type page ----

namespace {

struct TypeTexts {
  const char* group;
  const char* labelA;
  const char* labelB;  // null: no second value
  bool points;         // "в ПУНКТАХ" shown
};

// Types 3 to 6 take parameters and map to rows 0 to 3, so type 5 gives the third row. Null for
// other types is what tells showFields() and validate() that there is nothing to fill in.
const TypeTexts* TextsOf(int type) {
  static const TypeTexts kTexts[4] = {
      {"Кресты-нули", "Масштаб клетки (в ПУНКТАХ)", "Порог разворота (в КЛЕТКАХ)", false},
      {"Ренко", "Высота кирпичика", nullptr, true},
      {"Каги", "Коэффициент реверсировки", nullptr, true},
      {"Линейный прорыв", "Количество линий", nullptr, false}};
  return type >= 3 && type <= 6 ? &kTexts[type - 3] : nullptr;
}

// An edit with its two spin buttons: up adds one, down takes one, within
// the limits.
QWidget* SpinRow(QLineEdit* edit, const char* spinId, int lower, int upper, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(edit);
  // Text that is no number counts as 0, so with limits 1 to 10 a press of up turns "abc" into 1. A
  // typed 25 becomes 10 on either button, and down from 1 stays at 1.
  for (int delta : {1, -1}) {
    auto* button = new QToolButton(row);
    button->setObjectName(QString(spinId) + (delta > 0 ? "-up" : "-down"));
    button->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
    button->setAutoRepeat(true);
    QObject::connect(button, &QToolButton::clicked, edit, [edit, delta, lower, upper] {
      edit->setText(QString::number(std::clamp(edit->text().trimmed().toInt() + delta, lower, upper)));
    });
    layout->addWidget(button);
  }
  return row;
}

}  // namespace

Gpp_PriceChartPropsDlg::Gpp_PriceChartPropsDlg(PriceChart& chart, std::function<void()> redraw, QWidget* parent)
    : Gpp_SheetPage(parent), m_chart(chart), m_redraw(std::move(redraw)), m_type(chart.type()) {
  // The settings must be read before showFields() runs at the end, as it fills the fields from
  // them.
  chart.drawer().getSettings(m_settings);
  static const struct {
    const char* id;
    const char* text;
  } kRadios[7] = {{"1237", "Линия"}, {"1238", "Бары"},   {"1239", "Свечи"},          {"1249", "Кресты-нули"},
                  {"1250", "Ренко"}, {"1252", "Каги"}, {"1253", "Линейный прорыв"}};
  auto* types = new QGroupBox("Тип", this);
  auto* typeRows = new QVBoxLayout(types);
  // The radio's position is the type number used throughout this page, so the order of kRadios
  // must match the chart's types.
  for (int i = 0; i < 7; ++i) {
    m_radios[i] = Named(new QRadioButton(kRadios[i].text, types), kRadios[i].id);
    typeRows->addWidget(m_radios[i]);
    // clicked comes only from the user; the setChecked() inside chooseType() does not raise it, so
    // the two cannot call each other in a loop.
    connect(m_radios[i], &QRadioButton::clicked, this, [this, i] { chooseType(i); });
  }
  m_width = Named(new QLineEdit(QString::number(chart.width()), this), "1241");
  auto* widthRow = new QHBoxLayout;
  widthRow->addWidget(new QLabel("Толщина", this));
  widthRow->addWidget(SpinRow(m_width, "1242", 1, 10, this));
  m_group = Named(new QGroupBox(this), "1240");
  m_labelA = Named(new QLabel(m_group), "1245");
  m_a = Named(new QLineEdit(m_group), "1243");
  m_rowA = SpinRow(m_a, "1244", 1, 100000, m_group);
  m_labelB = Named(new QLabel(m_group), "1246");
  m_b = Named(new QLineEdit(m_group), "1247");
  m_rowB = SpinRow(m_b, "1248", 1, 100000, m_group);
  m_points = Named(new QLabel("в ПУНКТАХ", m_group), "1251");
  auto* groupRows = new QGridLayout(m_group);
  groupRows->addWidget(m_labelA, 0, 0);
  groupRows->addWidget(m_rowA, 0, 1);
  groupRows->addWidget(m_points, 0, 2);
  groupRows->addWidget(m_labelB, 1, 0);
  groupRows->addWidget(m_rowB, 1, 1);
  auto* right = new QVBoxLayout;
  right->addLayout(widthRow);
  right->addWidget(m_group);
  right->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(types);
  layout->addLayout(right, 1);
  if (m_type >= 0 && m_type < 7) m_radios[m_type]->setChecked(true);
  // showFields() is called directly rather than chooseType(), which would first store the still
  // empty fields as zeros over the settings just read.
  showFields(m_type);
}

// Copies the fields into the settings of the given type; types without parameters store nothing.
// Text that is no number reads as 0, which is outside the range validate() accepts for the type
// shown.
void Gpp_PriceChartPropsDlg::storeValues(int type) {
  const int a = m_a->text().trimmed().toInt(), b = m_b->text().trimmed().toInt();
  switch (type) {
    case 3: m_settings.boxSize = a, m_settings.reversal = b; break;
    case 4: m_settings.brickSize = a; break;
    case 5: m_settings.kagiReversal = a; break;
    case 6: m_settings.lineCount = a; break;
    default: break;
  }
}

// The reverse of storeValues(): loads the type's own values and shows only the controls it needs.
// A field without a meaning for the type gets 1, and storeValues() does not read it back for that
// type.
void Gpp_PriceChartPropsDlg::showFields(int type) {
  int a = 1, b = 1;
  switch (type) {
    case 3: a = m_settings.boxSize, b = m_settings.reversal; break;
    case 4: a = m_settings.brickSize; break;
    case 5: a = m_settings.kagiReversal; break;
    case 6: a = m_settings.lineCount; break;
    default: break;
  }
  const TypeTexts* texts = TextsOf(type);
  m_group->setVisible(texts != nullptr);
  if (texts) {
    m_group->setTitle(texts->group);
    m_labelA->setText(texts->labelA);
    m_labelB->setText(texts->labelB ? texts->labelB : "");
    m_labelB->setVisible(texts->labelB != nullptr);
    m_rowB->setVisible(texts->labelB != nullptr);
    m_points->setVisible(texts->points);
  }
  m_a->setText(QString::number(a));
  m_b->setText(QString::number(b));
}

void Gpp_PriceChartPropsDlg::chooseType(int type) {
  if (type < 0 || type >= 7) return;
  // Must run while m_type is still the old type, because both types share the same two fields.
  // Going from type 3 with 10 and 3 to type 4 keeps 10 and 3 as box size and reversal, then shows
  // the brick size; coming back finds them again.
  storeValues(m_type);
  m_type = type;
  m_radios[type]->setChecked(true);
  showFields(type);
}

// Checks only the fields on show, and the second one only for type 3. The number read is dropped,
// since apply() reads the texts again. The width is not refused here: readWidth() corrects it.
bool Gpp_PriceChartPropsDlg::validate() {
  if (!TextsOf(m_type)) return true;
  int value = 0;
  if (!Gpp_ExchangeInt(m_a, 1, 100000, value)) return false;
  return m_type != 3 || Gpp_ExchangeInt(m_b, 1, 100000, value);
}

// A typed 25 gives 10 and a typed 0 gives 1, while text that is no number keeps the chart's
// present width.
int Gpp_PriceChartPropsDlg::readWidth() const {
  // A typed width is held to what the spin allows.
  bool ok = false;
  const int width = m_width->text().trimmed().toInt(&ok);
  return ok ? std::clamp(width, 1, 10) : m_chart.width();
}

void Gpp_PriceChartPropsDlg::apply() {
  // Picks up what was typed since the last change of type; values of types left earlier are
  // already in m_settings and go along with it.
  storeValues(m_type);
  m_chart.applyType(m_type, m_settings);
  m_chart.setWidth(readWidth());
  if (m_redraw) m_redraw();
}

// ---- Objects list page ----

namespace {

// The order is shared by the header labels, the width table and ColumnText(), so a new column has
// to be added to each, before kColumns.
enum Column { kType, kFrom, kTo, kName, kInstrument, kColumns };

// Asks the object afresh each time, so refill() and sortByColumn() show its present texts.
std::string ColumnText(Gpp_GraphObject* object, int column) {
  switch (column) {
    case kType: return object->displayName();
    case kFrom: return object->firstTimeText();
    case kTo: return object->lastTimeText();
    case kName: return object->descriptionText();
    case kInstrument: return object->instrumentName();
    default: return {};
  }
}

}  // namespace

Gpp_ObjectsListDlg::Gpp_ObjectsListDlg(Gpp_Graph& graph, script::EL_RunState* runState, std::function<void()> redraw,
                                       QWidget* parent)
    : Gpp_SheetPage(parent), m_graph(graph), m_runState(runState), m_redraw(std::move(redraw)) {
  m_table = Named(new QTableWidget(0, kColumns, this), "1201");
  m_table->setHorizontalHeaderLabels({QString::fromStdString(Res(460)), QString::fromStdString(Res(458)),
                                      QString::fromStdString(Res(459)), QString::fromStdString(Res(461)),
                                      QString::fromStdString(LocalizedText("Инструмент", "Instrument"))});
  const int widths[kColumns] = {150, 150, 150, 250, 100};
  for (int i = 0; i < kColumns; ++i) m_table->setColumnWidth(i, widths[i]);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->verticalHeader()->hide();
  m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
  m_table->horizontalHeader()->setSectionsClickable(true);
  m_table->setMinimumSize(640, 240);
  // The filter lets the page see the Delete key before the table handles it.
  m_table->installEventFilter(this);
  auto* properties = Named(new QPushButton("Свойства...", this), "1146");
  auto* remove = Named(new QPushButton("Удалить", this), "1143");
  auto* close = Named(new QPushButton("Закрыть", this), "2");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(properties);
  buttons->addWidget(remove);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_table, 1);
  layout->addLayout(buttons);
  connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, &Gpp_ObjectsListDlg::sortByColumn);
  connect(m_table, &QTableWidget::cellActivated, this, [this](int row, int) { editRow(row); });
  connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { editRow(row); });
  connect(properties, &QPushButton::clicked, this, [this] {
    const auto rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    int first = rows.front().row();
    // selectedRows() does not promise table order, so the topmost selected row is searched for.
    for (const QModelIndex& index : rows) first = std::min(first, index.row());
    editRow(first);
  });
  connect(remove, &QPushButton::clicked, this, &Gpp_ObjectsListDlg::deleteSelected);
  connect(close, &QPushButton::clicked, this, [this] {
    // The page sits inside the sheet, and window() finds the dialog around it. Closing is a
    // reject, so in the sheet built below the opening colours return too; objects already deleted
    // stay deleted.
    if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->reject();
  });
  refill();
}

// The pointer is kept as an integer in the first column's user data and is not owned by the table.
// It is good only while the graph keeps the object, and a row without an item gives null.
Gpp_GraphObject* Gpp_ObjectsListDlg::objectAt(int row) const {
  const QTableWidgetItem* item = m_table->item(row, 0);
  return item ? reinterpret_cast<Gpp_GraphObject*>(item->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

// Rebuilds the table from the graph, so any sorting and selection are lost.
void Gpp_ObjectsListDlg::refill() {
  m_table->setRowCount(0);
  for (const auto& object : m_graph.objects()) {
    if (object->isDependent()) continue;
    // Each row goes on top: the graph's last object is the first row.
    m_table->insertRow(0);
    for (int column = 0; column < kColumns; ++column)
      m_table->setItem(0, column, new QTableWidgetItem(QString::fromStdString(ColumnText(object.get(), column))));
    // Only the first column carries the pointer, as that is where objectAt() looks.
    m_table->item(0, 0)->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(object.get())));
  }
}

void Gpp_ObjectsListDlg::sortByColumn(int column) {
  if (column < 0 || column >= kColumns) return;
  // The rows' objects are gathered before the table is emptied, since the table is the only place
  // that holds them in their shown order. As the sort is stable, sorting by name and then by type
  // leaves the names in order within each type. Keys compare as text, so "10" comes before "9".
  std::vector<std::pair<std::string, Gpp_GraphObject*>> rows;
  for (int row = 0; row < m_table->rowCount(); ++row)
    if (Gpp_GraphObject* object = objectAt(row))
      rows.emplace_back(platform::text::ToCp1251(ColumnText(object, column)), object);
  // Byte by byte, as the texts are stored.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return std::strcmp(a.first.c_str(), b.first.c_str()) < 0; });
  m_table->setRowCount(0);
  for (const auto& [key, object] : rows) {
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    for (int c = 0; c < kColumns; ++c)
      m_table->setItem(row, c, new QTableWidgetItem(QString::fromStdString(ColumnText(object, c))));
    m_table->item(row, 0)->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
  }
}

// Repaints only when the object reports a change; a row without an object is ignored.
void Gpp_ObjectsListDlg::editRow(int row) {
  Gpp_GraphObject* object = objectAt(row);
  if (!object) return;
  try {
    if (object->editProperties(m_runState) && m_redraw) m_redraw();
  } catch (const std::exception&) {
    // After a failed edit the rows are read from the graph again, so the table matches what it
    // holds now.
    refill();
  }
}

void Gpp_ObjectsListDlg::deleteSelected() {
  // The set holds each row once and in ascending order, which the count in the question and the
  // backward walk below rely on.
  std::set<int> selected;
  for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) selected.insert(index.row());
  if (selected.empty()) return;
  char question[160];
  // The resource text serves as the format, so it must contain exactly one integer placeholder. A
  // text too long for the buffer is cut.
  std::snprintf(question, sizeof question, Res(462).c_str(), static_cast<int>(selected.size()));
  if (platform::ui::AskQuestion(Res(463), question, platform::ui::QuestionButtons::YesNo) != platform::ui::BoxAnswer::Yes)
    return;
  // Going upwards keeps the remaining row numbers valid: with rows 2 and 5 selected, removing 5
  // first leaves 2 in place. The row goes only after the graph has deleted its object, because the
  // pointer is read from it.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    if (!m_graph.deleteObject(objectAt(*it), false)) {
      platform::ui::ShowNotice(Res(463), LocalizedText("Нельзя удалить объект", "Can't delete object"),
                               platform::ui::NoticeKind::Error);
      refill();
      break;
    }
    m_table->removeRow(*it);
  }
  // Also reached after a refusal, since objects from lower rows may already be gone from the
  // chart.
  if (m_redraw) m_redraw();
}

bool Gpp_ObjectsListDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_table && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    // Returning true keeps the key from the table; other events take the normal way.
    deleteSelected();
    return true;
  }
  return Gpp_SheetPage::eventFilter(watched, event);
}

// ---- The view's sheet ----

void InstallChartPages(Gpp_ColorSchemeStore& store) {
  // The maker keeps a reference to the store, which must outlive each sheet built later.
  SetChartPagesMaker([&store](Gpp_ChartPropertiesSheet& sheet, Gpp_ChartView& view) {
    // Each page gets its own copy of this callback, and all of them refer to the view, so the view
    // must outlive the sheet.
    auto redraw = [&view] { view.InvalidateChart(); };
    Gpp_Graph& graph = view.Graph();
    auto* colors = new Gpp_ColorSchemeDlg(graph, store, redraw, &sheet);
    // Only the colour page needs to undo on a reject: the type page has changed nothing before
    // apply(), and object edits are not taken back.
    QObject::connect(&sheet, &QDialog::rejected, colors, &Gpp_ColorSchemeDlg::cancel);
    sheet.addPage(colors, "Цветовая схема");
    sheet.addPage(new Gpp_PriceChartPropsDlg(view.Graph().priceChart(), redraw, &sheet), "Вид");
    sheet.addPage(new Gpp_ObjectsListDlg(graph, &view.RunState(), redraw, &sheet), "Объекты");
  });
}
