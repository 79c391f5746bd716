/*
 * Builds the sheet that edits a placed strategy and carries its values between the request and the
 * widgets. Each page fills its widgets when constructed and keeps a reference to the request's
 * data, so that data must outlive the sheet. Edits stay in the widgets until
 * StrategyPropsSheet::accept() runs; it checks the spreads first and then has the pages write back
 * through their OnOK(). Params and View share one StrategyProps: View writes the two marker flags,
 * Params the mode, pyramiding and spreads. Rejecting the sheet runs no OnOK(), so the request
 * keeps its values.
 */
#include "strategy/ui/strategy_pages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <optional>

#include "chart/object_helpers.h"
#include "foundation/field_refusal.h"
#include "foundation/localized_text.h"
#include "platform/gdi/qt/qt_dc.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "shell/ui/small_controls.h"
#include "strategy/script_host_ui.h"
#include "strategy/ui/dlg_strategy_paredit.h"
#include "strategy/ui/user_script_dialogs.h"
// The strategy's header names a parameter "signals", a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "strategy/trading_strategy.h"
#pragma pop_macro("signals")

namespace strategy_dialogs {

namespace {

QString L(const char* russian, const char* english) { return QString::fromStdString(LocalizedText(russian, english)); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

// A group box named `id` holding one radio button per text; the group's ids
// are the button positions.
QButtonGroup* RadioGroup(QWidget& page, QLayout& layout, const char* id, const QString& title,
                         std::initializer_list<QString> texts) {
  auto* box = new QGroupBox(title, &page);
  box->setObjectName(id);
  auto* column = new QVBoxLayout(box);
  auto* group = new QButtonGroup(&page);
  int index = 0;
  for (const QString& text : texts) {
    auto* radio = new QRadioButton(text, box);
    // Ids count up from 0 in the order of the texts, and StrategyProps stores the same numbers.
    // Reordering the texts would therefore change what a stored mode or pyramiding value means;
    // mode 0 must stay the test mode, which OnMode() checks for.
    group->addButton(radio, index++);
    column->addWidget(radio);
  }
  layout.addWidget(box);
  return group;
}

QLineEdit* SpreadEdit(QWidget& page, QGridLayout& grid, int row, const char* id, const QString& title, int value) {
  grid.addWidget(new QLabel(title, &page), row, 0);
  // No validator: one that refuses keys would drop a decimal comma unseen
  // and read "0,5" as 5. The text is read whole when the sheet is left.
  auto* edit = new QLineEdit(QString::number(value), &page);
  edit->setObjectName(id);
  grid.addWidget(edit, row, 1);
  return edit;
}

// A spread as typed: a whole number of points, written with a decimal
// comma or point or none ("3", "3,0", " 3.0 "); nullopt for a fraction
// ("0,5"), a text that is no number and a value beyond the field.
std::optional<int> SpreadOf(const QLineEdit& edit) {
  // The whole-number test also stops a NaN, which is unequal even to itself. An infinity equals
  // its own truncation and is caught by the range test instead.
  const auto value = platform::text::ParseTypedNumber(edit.text().toStdString());
  if (!value || std::trunc(*value) != *value || *value < std::numeric_limits<int>::min() ||
      *value > std::numeric_limits<int>::max())
    return std::nullopt;
  // The range test has to come before this cast, since converting a double outside the range of
  // int is undefined behaviour.
  return static_cast<int>(*value);
}

}  // namespace

// ---- Params

Pg_StrategyProps_Params::Pg_StrategyProps_Params(StrategyProps& props, bool debugAllowed, QWidget* parent)
    : QWidget(parent), m_props(props), m_debugAllowed(debugAllowed) {
  auto* layout = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout;
  m_mode = RadioGroup(*this, *groups, "437", L("Режим", "Mode"),
                      {L("Тестовый", "Test"), L("Полуавтоматический", "Semi-automatic"), L("Автоматический", "Automatic")});
  m_pyramiding = RadioGroup(*this, *groups, "442", L("Пирамидинг", "Pyramiding"),
                            {L("Не разрешать", "Never"), L("Только для разных сигналов", "Different signals only"),
                             L("Разрешать", "Always")});
  layout->addLayout(groups);
  auto* grid = new QGridLayout;
  m_buySpread = SpreadEdit(*this, *grid, 0, "440", L("Спред покупки:", "Buy spread:"), props.buySpread);
  m_sellSpread = SpreadEdit(*this, *grid, 1, "441", L("Спред продажи:", "Sell spread:"), props.sellSpread);
  layout->addLayout(grid);
  m_debug = new QCheckBox(L("Отладка", "Debug"), this);
  m_debug->setObjectName("1274");
  layout->addWidget(m_debug);
  layout->addStretch();
  m_debug->setVisible(debugAllowed);
  // button() gives null for a stored value without a radio button, and then nothing is checked. A
  // mode of 7, for instance, leaves checkedId() at -1, and OnOK() keeps the 7 unless the user
  // picks a button.
  if (QAbstractButton* mode = m_mode->button(props.mode)) mode->setChecked(true);
  if (QAbstractButton* pyramiding = m_pyramiding->button(props.pyramiding)) pyramiding->setChecked(true);
  // idClicked fires on clicks, not on setChecked(), so the state of the debug box for the initial
  // mode has to be set by hand.
  OnMode(props.mode);
  connect(m_mode, &QButtonGroup::idClicked, this, &Pg_StrategyProps_Params::OnMode);
}

void Pg_StrategyProps_Params::OnMode(int mode) {
  // Debugging runs only in the test mode.
  if (mode != 0) m_debug->setChecked(false);
  // Going back to the test mode enables the box again but does not restore a tick: after modes 0,
  // 1, 0 it is enabled and unticked.
  m_debug->setEnabled(mode == 0);
}

bool Pg_StrategyProps_Params::Debug() const { return m_debugAllowed && m_debug->isChecked(); }

// Stops at the first spread that does not read, so the user gets one box at a time, the buy spread
// before the sell spread. It writes nothing, which lets accept() call it before any page stores
// its values.
bool Pg_StrategyProps_Params::Validate() {
  const std::pair<QLineEdit*, FieldName> spreads[] = {{m_buySpread, {"Спред покупки", "Buy spread"}},
                                                       {m_sellSpread, {"Спред продажи", "Sell spread"}}};
  for (const auto& [spread, name] : spreads) {
    if (SpreadOf(*spread)) continue;
    platform::ui::ShowNotice(LocalizedText("Параметры", "Parameters"),
                             NoWholeNumberText(name, spread->text().toStdString()), platform::ui::NoticeKind::Error);
    spread->setFocus();
    spread->selectAll();
    return false;
  }
  return true;
}

void Pg_StrategyProps_Params::OnOK() {
  // The copy is taken now, not at construction: accept() has already run the View page's OnOK(),
  // so the marker flags written there are part of it and survive the assignment of the whole
  // struct below.
  StrategyProps edited = m_props;
  edited.mode = m_mode->checkedId() < 0 ? m_props.mode : m_mode->checkedId();
  edited.pyramiding = m_pyramiding->checkedId() < 0 ? m_props.pyramiding : m_pyramiding->checkedId();
  // Validate has refused a spread that does not read; such a one keeps its value.
  edited.buySpread = SpreadOf(*m_buySpread).value_or(m_props.buySpread);
  edited.sellSpread = SpreadOf(*m_sellSpread).value_or(m_props.sellSpread);
  // Compares just the four values this page edits. New marker flags or colours from the View page
  // do not make Changed() true.
  m_changed = edited.mode != m_props.mode || edited.pyramiding != m_props.pyramiding ||
              edited.buySpread != m_props.buySpread || edited.sellSpread != m_props.sellSpread;
  if (m_changed) m_props = edited;
}

// ---- View

StrategyArrowSample::StrategyArrowSample(KColorPickBtn& button, bool down, bool withBase,
                                         platform::gdi::COLORREF background, QWidget* parent)
    : QFrame(parent), m_button(button), m_down(down), m_withBase(withBase), m_background(background) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setFixedSize(40, 24);
  // The colour is not stored here: paintEvent() asks the button for it each time, so a repaint is
  // enough to follow a new pick. The button must therefore live as long as the sample; the View
  // page gives both the same parent.
  connect(&button, &KColorPickBtn::ColorChanged, this, [this] { update(); });
}

void StrategyArrowSample::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  const QRect r = contentsRect();
  // The image is one pixel larger than the contents on each side, so contents pixel (0, 0) lies at
  // (1, 1) in it. That is the 1 in the arrow's coordinates and the shift back when the image is
  // drawn.
  platform::gdi::QImageDc dc(r.width() + 2, r.height() + 2, devicePixelRatioF());
  const platform::gdi::RECT all{0, 0, r.width() + 2, r.height() + 2};
  dc.FillRect(all, platform::gdi::CreateSolidBrush(m_background));
  dc.SelectObject(platform::gdi::CreatePen(platform::gdi::PS_SOLID, 1, m_button.Color()));
  // The arrow's tip at the bottom edge for a downward arrow, at the top for
  // an upward one; as tall as the sample.
  const double x = 1 + r.width() / 2;
  // For contents 38 wide and 22 high, x is 1 + 19 = 20, and the tip is at y 23 for a downward
  // arrow or y 1 for an upward one.
  const double y = m_down ? 1 + r.height() : 1;
  Gpp_DrawArrow(dc, x, y, r.height(), m_down, m_withBase, nullptr, true);
  QPainter painter(this);
  painter.drawImage(r.topLeft() - QPoint(1, 1), dc.image());
}

Pg_StrategyProps_View::Pg_StrategyProps_View(StrategyProps& props, StrategyColors& colors,
                                             platform::gdi::COLORREF background, QWidget* parent)
    : QWidget(parent), m_props(props), m_colors(colors) {
  auto* layout = new QVBoxLayout(this);
  m_priceFlag = new QCheckBox(L("Показывать флажок цены ордера на баре", "Show the order's price flag on the bar"), this);
  m_priceFlag->setObjectName("445");
  // Any nonzero flag shows as ticked; OnOK() writes back exactly 1 or 0.
  m_priceFlag->setChecked(props.showPriceFlag != 0);
  m_orderName = new QCheckBox(L("Показывать название ордера на графике", "Show the order's name on the chart"), this);
  m_orderName->setObjectName("446");
  m_orderName->setChecked(props.showOrderName != 0);
  layout->addWidget(m_priceFlag);
  layout->addWidget(m_orderName);
  auto* colours = new QGroupBox(L("Цвета", "Colours"), this);
  auto* grid = new QGridLayout(colours);
  struct Marker {
    const char* title;
    const char* english;
    const char* button;
    const char* sample;
    const char* text;
    platform::gdi::COLORREF colour;
    bool down, withBase;
  };
  // The order of these entries is fixed by OnOK(), which reads the buttons by index: 0 buy, 1 long
  // exit, 2 sell, 3 short exit. Entries that buy point up and those that sell point down; only the
  // exits are drawn with a base.
  const Marker markers[] = {
      {"Покупка (длинная позиция)", "Buy (long position)", "426", "427", "LE", colors.buy, false, false},
      {"Выход из длинной возиции", "Long exit", "428", "429", "LX", colors.longExit, true, true},
      {"Продажа (короткая позиция)", "Sell (short position)", "430", "431", "SE", colors.sell, true, false},
      {"Выход из короткой возиции", "Short exit", "432", "433", "SX", colors.shortExit, false, true},
  };
  for (int i = 0; i < 4; ++i) {
    const Marker& m = markers[i];
    auto* group = new QGroupBox(L(m.title, m.english), colours);
    auto* row = new QHBoxLayout(group);
    m_buttons[i] = new KColorPickBtn(m.colour, group);
    m_buttons[i]->setObjectName(m.button);
    m_buttons[i]->setText(m.text);
    auto* sample = new StrategyArrowSample(*m_buttons[i], m.down, m.withBase, background, group);
    sample->setObjectName(m.sample);
    row->addWidget(sample);
    row->addWidget(m_buttons[i]);
    // Two per row: the long pair (0, 1) on top and the short pair (2, 3) below, entries left and
    // exits right. Index 2, for example, goes to row 1, column 0.
    grid->addWidget(group, i / 2, i % 2);
  }
  layout->addWidget(colours);
  layout->addStretch();
}

void Pg_StrategyProps_View::OnOK() {
  m_colors.buy = m_buttons[0]->Color();
  m_colors.longExit = m_buttons[1]->Color();
  m_colors.sell = m_buttons[2]->Color();
  m_colors.shortExit = m_buttons[3]->Color();
  m_props.showPriceFlag = m_priceFlag->isChecked() ? 1 : 0;
  m_props.showOrderName = m_orderName->isChecked() ? 1 : 0;
}

// ---- Inputs

Pg_StrategyProps_Inputs::Pg_StrategyProps_Inputs(StrategySignal& signal, QWidget* parent)
    : QWidget(parent), m_signal(signal) {
  m_list = script_dialogs::AddInputsList(*this, [this] { OnEdit(); });
  for (const auto& [name, text] : signal.InputTexts()) m_list->addTopLevelItem(new QTreeWidgetItem({Q(name), Q(text)}));
}

void Pg_StrategyProps_Inputs::OnEdit() {
  QTreeWidgetItem* row = m_list->currentItem();
  // In Qt an item can be current without being selected, so both are checked; otherwise the editor
  // could open for a row that is not highlighted.
  if (!row || !row->isSelected()) return;
  Dlg_Strategy_ParEdit dialog(row->text(0).toStdString(), row->text(1).toStdString(), this);
  if (script_dialogs::RunDialog(dialog) != QDialog::Accepted) return;
  row->setText(1, Q(dialog.ResultText()));
  // Set by accepting the editor, without comparing the old and new text. The new text is only in
  // the row so far; the signal gets it in OnOK().
  m_modified = true;
}

// Writes by input name, not by position, so the order of the rows does not matter. Column 0 must
// keep the exact name, as it is the key into the signal's texts.
void Pg_StrategyProps_Inputs::OnOK() {
  auto& texts = m_signal.InputTexts();
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = m_list->topLevelItem(i);
    texts[row->text(0).toStdString()] = row->text(1).toStdString();
  }
}

// ---- the strategy's sheet

StrategyPropsSheet::StrategyPropsSheet(StrategySheetRequest& request, QWidget* parent) : QDialog(parent) {
  setObjectName("StrategyPropsSheet");
  setWindowTitle(Q(request.caption));
  auto* layout = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName("tabs");
  layout->addWidget(m_tabs);
  // The debug box is offered only when the request is for a new strategy. For others Debug()
  // returns false whatever the hidden box holds.
  m_params = new Pg_StrategyProps_Params(request.props, request.isNew, m_tabs);
  m_tabs->addTab(m_params, L("Параметры", "Parameters"));
  m_view = new Pg_StrategyProps_View(request.props, request.colors, request.background, m_tabs);
  m_tabs->addTab(m_view, L("Вид", "View"));
  for (StrategySignal* signal : request.strategySignals) {
    // Null entries get no page, so an index into m_inputs need not match one in strategySignals:
    // for A, null, B the second page belongs to B.
    if (!signal) continue;
    auto* page = new Pg_StrategyProps_Inputs(*signal, m_tabs);
    m_tabs->addTab(page, Q(signal->Name()));
    m_inputs.push_back(page);
  }
  script_dialogs::AddOkCancel(*this, *layout);
  resize(520, 380);
  // The keys start in the first field of the first page: on the tab bar,
  // typing would go nowhere and Enter would accept the sheet unseen.
  for (QWidget* w = m_params->nextInFocusChain(); w != m_params && m_params->isAncestorOf(w); w = w->nextInFocusChain())
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->isHidden()) {
      // The loop tests isHidden() rather than isVisible() because the sheet is not shown yet and
      // no child counts as visible. It ends when the focus chain leaves the Params page or comes
      // back to it.
      w->setFocus(Qt::OtherFocusReason);
      break;
    }
}

// The pages set their flag while editing, so this can be true after a cancelled sheet too,
// although no text was written then.
bool StrategyPropsSheet::InputsModified() const {
  for (const Pg_StrategyProps_Inputs* page : m_inputs)
    if (page->Modified()) return true;
  return false;
}

// Validation comes before the first write, so a refused spread leaves the whole request as it was,
// with the sheet open and the Params page in front.
void StrategyPropsSheet::accept() {
  if (!m_params->Validate()) {
    m_tabs->setCurrentWidget(m_params);
    return;
  }
  m_view->OnOK();
  m_params->OnOK();
  for (Pg_StrategyProps_Inputs* page : m_inputs) page->OnOK();
  QDialog::accept();
}

}  // namespace strategy_dialogs
