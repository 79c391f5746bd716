/*
 * Two modal dialogs, one for a pending order and one for stop/limit levels, each showing a form
 * and reading it back. SetForm copies the form into m_form and the widgets; accept reads the
 * widgets into m_form, has RefusalOf check the raw texts and closes only when nothing is refused,
 * after ReadTyped. ExpiryEdits handles the expiry for both. Widgets carry their control number as
 * object name, which lets a refusal find its field. Some handlers hold references to dialog
 * members, so those must live as long as the widgets.
 */
#include "trading/ui/action_dialogs.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/localized_text.h"
#include "platform/ui/dialogs.h"
#include "trading/core/order_requests.h"
#include "trading/core/price_text.h"
#include "trading/ui/read_only_edit.h"

namespace trading_views {
namespace {

constexpr unsigned kAppTitle = 57344;

// The number becomes the object name that Refused searches for, so it must match the control
// number in the refusal and be unique within its dialog.
template <class W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

QLineEdit* Edit(int id, bool readOnly = false) {
  auto* edit = Named(new QLineEdit, id);
  if (readOnly) ShowAsReadOnly(edit);
  return edit;
}

QCheckBox* Check(int id, const char* text) { return Named(new QCheckBox(QString::fromUtf8(text)), id); }

QLabel* Label(const char* text) { return new QLabel(QString::fromUtf8(text)); }

// Push buttons in a dialog are auto-default, so a focused one would take Enter. Turning that off
// leaves Enter to the one button created with isDefault.
QPushButton* Button(int id, const char* text, bool isDefault = false) {
  auto* button = Named(new QPushButton(QString::fromUtf8(text)), id);
  button->setAutoDefault(isDefault);
  button->setDefault(isDefault);
  return button;
}

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }
void Put(QLineEdit* edit, const std::string& text) { edit->setText(QString::fromStdString(text)); }

// A price field shown as the dialogs show prices once the user leaves it
// (`whole`: its trailing box holds a distance in points); a text that is
// no number stays as typed, for "Применить" to refuse.
void NormalizeOnLeave(QLineEdit* edit, const int& digits, const QCheckBox* whole = nullptr) {
  // `digits` is held by reference: it is the dialog's m_form.digits, so a later SetForm changes
  // the format without connecting again. The box is likewise asked at the moment of leaving, not
  // now.
  QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, &digits, whole] {
    std::string text = Text(edit);
    trading::ShowTypedPrice(text, digits, whole && whole->isChecked());
    // setText drops the selection and the undo history, so an unchanged text is not written back.
    if (QString::fromStdString(text) != edit->text()) Put(edit, text);
  });
}

// "Применить" refused: the box, and the keys in the field to mend it.
bool Refused(QDialog& dialog, const std::optional<trading::FormRefusal>& refusal) {
  if (!refusal) return false;
  platform::ui::ShowNotice(RuResString(kAppTitle).GetText(), refusal->notice.text, refusal->notice.kind);
  // The field may be missing or disabled, such as the activation price of an active order; then
  // only the notice is shown.
  if (auto* edit = dialog.findChild<QLineEdit*>(QString::number(refusal->control)); edit && edit->isEnabled()) {
    edit->setFocus();
    edit->selectAll();
  }
  return true;
}

std::string Flag(const QCheckBox* check) { return check->isChecked() ? "1" : "0"; }

// Fills the widget pointers of `expiry` and keeps a reference to it in the toggle handler, so
// `expiry` must stay in place as long as the check box does.
void AddExpiry(QGridLayout* grid, int row, ExpiryEdits& expiry) {
  expiry.goodTill = Check(1099, "Годен до");
  expiry.date = Named(new QDateEdit(QDate::currentDate()), 1100);
  expiry.date->setDisplayFormat("dd/MM/yyyy");
  expiry.time = Named(new QTimeEdit(QTime::currentTime()), 1101);
  expiry.time->setDisplayFormat("HH:mm");
  grid->addWidget(expiry.goodTill, row, 0);
  grid->addWidget(expiry.date, row, 1);
  grid->addWidget(expiry.time, row, 2);
  QObject::connect(expiry.goodTill, &QCheckBox::toggled, expiry.goodTill, [&expiry] { expiry.Enable(); });
}

// Activation is typed only for an order that is not active yet.
void FollowActive(QCheckBox* active, QLineEdit* activation) {
  activation->setEnabled(!active->isChecked());
  QObject::connect(active, &QCheckBox::toggled, activation, [active, activation] {
    activation->setEnabled(!active->isChecked());
  });
}

// Date and time are written even when good till is not ticked; the 1099 flag tells whether they
// count.
void AddExpiryFields(DialogFields& fields, const ExpiryEdits& expiry) {
  fields.emplace_back(1099, Flag(expiry.goodTill));
  fields.emplace_back(1100, expiry.date->date().toString("dd/MM/yyyy").toStdString());
  fields.emplace_back(1101, expiry.time->time().toString("HH:mm").toStdString());
}

}  // namespace

void ExpiryEdits::Put(bool on, const OleDateTime& expiry) {
  goodTill->setChecked(on);
  // The date of none (what an ending without good till reads) and the zero
  // date are no dates to show: the edits keep what they hold, what was typed
  // or today, so that ticking good till never offers an expiry in the past.
  if (!trading::IsNoExpiry(expiry) && expiry.GetDays() != 0 && expiry.GetStatus() == OleDateTime::valid) {
    date->setDate(QDate(expiry.GetYear(), expiry.GetMonth(), expiry.GetDay()));
    // Seconds are lost here: 14:30:45 is shown as 14:30 and read back as 14:30:00.
    time->setTime(QTime(expiry.GetHour(), expiry.GetMinute()));
  }
  // setChecked signals only a change: on a fresh, unticked box, a Put with `on` false would
  // otherwise leave the edits enabled.
  Enable();
}

OleDateTime ExpiryEdits::Read() const {
  if (!goodTill->isChecked()) return trading::NoExpiryDate();
  const QDate d = date->date();
  const QTime t = time->time();
  return OleDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), 0);
}

void ExpiryEdits::Enable() {
  date->setEnabled(goodTill->isChecked());
  time->setEnabled(goodTill->isChecked());
}

// --- pending order ---

Dlg_PendingOrder::Dlg_PendingOrder(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(kId));
  setWindowTitle(QString::fromUtf8("Управление Отложенным Ордером"));
  setModal(true);
  // The fields and the buttons beside them stand apart, so that Tab goes
  // through the fields first and then to the buttons.
  auto* fields = new QWidget(this);
  auto* grid = new QGridLayout(fields);
  grid->setContentsMargins(0, 0, 0, 0);
  m_ticket = Edit(1070, true);
  m_currency = Edit(1033, true);
  m_price = Edit(1004);
  m_trailingEntry = Check(1152, "Трейлинг");
  m_stop = Edit(1024);
  m_trailingStop = Check(1153, "Трейлинг");
  m_limit = Edit(1025);
  m_active = Check(1052, "Активный");
  m_activation = Edit(1104);
  m_group = Edit(1102);
  grid->addWidget(Label("№ ордера"), 0, 0);
  grid->addWidget(m_ticket, 0, 1);
  grid->addWidget(Label("Валюта"), 0, 2);
  grid->addWidget(m_currency, 0, 3);
  grid->addWidget(Label("Цена открытия"), 1, 0);
  grid->addWidget(m_price, 1, 1);
  grid->addWidget(m_trailingEntry, 1, 2);
  grid->addWidget(Label("Стоп"), 2, 0);
  grid->addWidget(m_stop, 2, 1);
  grid->addWidget(m_trailingStop, 2, 2);
  grid->addWidget(Label("Лимит"), 3, 0);
  grid->addWidget(m_limit, 3, 1);
  AddExpiry(grid, 4, m_expiry);
  grid->addWidget(m_active, 5, 0);
  grid->addWidget(Label("Активизировать"), 5, 1);
  grid->addWidget(m_activation, 5, 2);
  grid->addWidget(Label("№ группы"), 6, 0);
  grid->addWidget(m_group, 6, 1);
  auto* apply = Button(1, "Применить", true);
  auto* close = Button(2, "Закрыть");
  auto* cancelOrder = Button(1069, "Отменить\nордер");
  auto* buttons = new QWidget(this);
  auto* column = new QVBoxLayout(buttons);
  column->setContentsMargins(0, 0, 0, 0);
  for (QPushButton* button : {apply, close, cancelOrder}) column->addWidget(button);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(fields);
  layout->addWidget(buttons, 0, Qt::AlignTop);
  connect(apply, &QPushButton::clicked, this, &Dlg_PendingOrder::accept);
  connect(close, &QPushButton::clicked, this, &Dlg_PendingOrder::reject);
  // The cancellation ends the dialog as it stands: edits are not read.
  connect(cancelOrder, &QPushButton::clicked, this, [this] { done(kCancelOrder); });
  NormalizeOnLeave(m_price, m_form.digits, m_trailingEntry);
  FollowActive(m_active, m_activation);
  // Brings the widgets in line with the default form, so that the expiry and activation edits are
  // enabled to match it before any other form is set.
  SetForm(m_form);
}

void Dlg_PendingOrder::SetForm(const trading::PendingOrderForm& form) {
  // Copies the whole form, since Read replaces only what the trader can edit; the ticket, the
  // currency and the digits are kept from here.
  m_form = form;
  Put(m_ticket, form.ticket);
  Put(m_price, form.price);
  Put(m_currency, form.currency);
  Put(m_limit, form.limit);
  Put(m_stop, form.stop);
  Put(m_group, form.group);
  Put(m_activation, form.activation);
  m_active->setChecked(form.active);
  m_trailingEntry->setChecked(form.trailingEntry);
  m_trailingStop->setChecked(form.trailingStop);
  m_expiry.Put(form.goodTill, form.expiry);
  m_activation->setEnabled(!form.active);
}

void Dlg_PendingOrder::Read() {
  m_form.price = Text(m_price);
  m_form.limit = Text(m_limit);
  m_form.stop = Text(m_stop);
  m_form.activation = Text(m_activation);
  m_form.group = Text(m_group);
  m_form.active = m_active->isChecked();
  m_form.trailingEntry = m_trailingEntry->isChecked();
  m_form.trailingStop = m_trailingStop->isChecked();
  m_form.goodTill = m_expiry.goodTill->isChecked();
  m_form.expiry = m_expiry.Read();
}

void Dlg_PendingOrder::accept() {
  // Read comes first because RefusalOf looks at m_form, not at the widgets. On a refusal the
  // dialog stays open with the typed values in both.
  Read();
  // Checked as typed, so that the box quotes the field as the trader sees it.
  if (Refused(*this, trading::RefusalOf(m_form))) return;
  trading::ReadTyped(m_form);
  QDialog::accept();
}

// Pairs of control number and value, taken from the widgets rather than m_form, so they show what
// stands in the dialog even after ReadTyped. A check box gives "1" or "0": an unticked active box
// is {1052, "0"}.
DialogFields Dlg_PendingOrder::Fields() const {
  DialogFields fields{{1070, Text(m_ticket)},         {1004, Text(m_price)},
                      {1152, Flag(m_trailingEntry)},  {1033, Text(m_currency)},
                      {1024, Text(m_stop)},           {1153, Flag(m_trailingStop)},
                      {1025, Text(m_limit)}};
  AddExpiryFields(fields, m_expiry);
  fields.insert(fields.end(), {{1052, Flag(m_active)}, {1104, Text(m_activation)}, {1102, Text(m_group)}});
  return fields;
}

// --- stop/limit ---

StopLimitDlg::StopLimitDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(kId));
  setWindowTitle(QString::fromUtf8("Изменение Стоп/Лимит"));
  setModal(true);
  auto* grid = new QGridLayout(this);
  m_currency = Edit(1033, true);
  m_stop = Edit(1024);
  // Here 1152 is the trailing box of the stop; in the pending-order dialog it belongs to the entry
  // price and the stop has 1153.
  m_trailing = Check(1152, "Трейлинг");
  m_limit = Edit(1025);
  m_group = Edit(1000);
  m_active = Check(1052, "Активный");
  m_activation = Edit(1104);
  grid->addWidget(Label("Валюта"), 0, 0);
  grid->addWidget(m_currency, 0, 1);
  grid->addWidget(Label("Стоп"), 1, 0);
  grid->addWidget(m_stop, 1, 1);
  grid->addWidget(m_trailing, 1, 2);
  grid->addWidget(Label("Лимит"), 2, 0);
  grid->addWidget(m_limit, 2, 1);
  AddExpiry(grid, 3, m_expiry);
  grid->addWidget(Label("№ группы"), 4, 0);
  grid->addWidget(m_group, 4, 1);
  grid->addWidget(m_active, 5, 0);
  grid->addWidget(Label("Активизировать"), 5, 1);
  grid->addWidget(m_activation, 5, 2);
  // What an empty field removes, right above "Применить".
  m_note = new QLabel;
  m_note->setObjectName("note");
  m_note->setWordWrap(true);
  m_note->setStyleSheet("color: #B00000");
  m_note->hide();
  grid->addWidget(m_note, 6, 0, 1, 3);
  auto* apply = Button(1, "Применить", true);
  auto* cancel = Button(2, "Отменить");
  grid->addWidget(apply, 7, 1);
  grid->addWidget(cancel, 7, 2);
  connect(apply, &QPushButton::clicked, this, &StopLimitDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &StopLimitDlg::reject);
  // textChanged also fires for setText, so SetForm and the rewriting on leave refresh the note
  // just as typing does.
  connect(m_stop, &QLineEdit::textChanged, this, &StopLimitDlg::ShowNote);
  connect(m_limit, &QLineEdit::textChanged, this, &StopLimitDlg::ShowNote);
  NormalizeOnLeave(m_stop, m_form.digits, m_trailing);
  // No trailing box is passed: the one in this dialog concerns the stop only, so the limit is
  // treated as a price.
  NormalizeOnLeave(m_limit, m_form.digits);
  FollowActive(m_active, m_activation);
  SetForm(m_form);
}

// Lists, one per line, the form's note for each level whose field is empty. A field of blanks
// counts as empty, and a level without a note text adds nothing; with no lines the label is
// hidden.
void StopLimitDlg::ShowNote() {
  const auto empty = [](const QLineEdit* edit) { return edit->text().trimmed().isEmpty(); };
  QStringList lines;
  if (empty(m_stop) && !m_form.emptyStopNote.empty()) lines << QString::fromStdString(m_form.emptyStopNote);
  if (empty(m_limit) && !m_form.emptyLimitNote.empty()) lines << QString::fromStdString(m_form.emptyLimitNote);
  m_note->setText(lines.join('\n'));
  m_note->setVisible(!lines.isEmpty());
}

// isHidden is asked, not isVisible, because a child of a dialog that is not shown yet is not
// visible even when its note is due.
std::string StopLimitDlg::Note() const { return m_note->isHidden() ? std::string() : m_note->text().toStdString(); }

void StopLimitDlg::SetForm(const trading::StopLimitForm& form) {
  // Must come before the edits are filled: their textChanged runs ShowNote, which reads the note
  // texts from m_form.
  m_form = form;
  Put(m_stop, form.stop);
  Put(m_limit, form.limit);
  Put(m_currency, form.currency);
  Put(m_group, form.group);
  Put(m_activation, form.activation);
  m_active->setChecked(form.active);
  m_trailing->setChecked(form.trailing);
  m_expiry.Put(form.goodTill, form.expiry);
  m_activation->setEnabled(!form.active);
  // Needed although the edits signal changes: setText with an equal text emits nothing, and the
  // new form may carry other notes.
  ShowNote();
}

void StopLimitDlg::Read() {
  m_form.stop = Text(m_stop);
  m_form.limit = Text(m_limit);
  m_form.activation = Text(m_activation);
  m_form.group = Text(m_group);
  m_form.active = m_active->isChecked();
  m_form.trailing = m_trailing->isChecked();
  m_form.goodTill = m_expiry.goodTill->isChecked();
  m_form.expiry = m_expiry.Read();
}

void StopLimitDlg::accept() {
  Read();
  // Checked as typed, so that the box quotes the field as the trader sees it.
  if (Refused(*this, trading::RefusalOf(m_form))) return;
  trading::ReadTyped(m_form);
  QDialog::accept();
}

DialogFields StopLimitDlg::Fields() const {
  DialogFields fields{{1024, Text(m_stop)}, {1152, Flag(m_trailing)}, {1025, Text(m_limit)}, {1033, Text(m_currency)}};
  AddExpiryFields(fields, m_expiry);
  fields.insert(fields.end(), {{1000, Text(m_group)}, {1052, Flag(m_active)}, {1104, Text(m_activation)}});
  return fields;
}

// The bare double is wrapped as an answered request, the form in which StopLimitResult takes an
// outcome; when that returns nothing, no box is shown.
void ShowStopLimitChangeResult(double result) {
  if (const auto notice = trading::StopLimitResult({trading::RequestOutcome::kAnswer, result}))
    platform::ui::ShowNotice(RuResString(kAppTitle).GetText(), notice->text, notice->kind);
}

}  // namespace trading_views
