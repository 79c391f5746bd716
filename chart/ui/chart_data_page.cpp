/*
 * Lets the user choose a chart's instrument, period, data range and shared stream index, and hands
 * the choice back to the caller. The constructor fills the widgets from the parameters and
 * connects the handlers, which then enable fields and correct the bar count while it is typed.
 * validate reads the widgets into m_result and m_index without touching the caller's values; apply
 * then copies those out, so it has to follow a successful validate. The bar count has its own
 * state: m_barsAccepted is the text to fall back to, and m_checking keeps the handlers from
 * answering their own changes.
 */
#include "chart/ui/chart_data_page.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "chart/period_text.h"
#include "data/client_data.h"
#include "data/instrument_list.h"
#include "foundation/localized_text.h"
#include "platform/ui/dialogs.h"
#include "resources/string_ids.h"
#include "shell/core/stream_slot_table.h"
#include "shell/ui/table_filter_dlg.h"

namespace {

// The first entry, 0, stands for ticks, which validate refuses for historical data. It is also
// what the constructor selects when the given period is not in the list.
constexpr int kPeriods[] = {0, 1, 5, 15, 30, 60, 240, 1440};

std::string AppTitle() { return RuResString(IDS_APP_TITLE).GetText(); }

template <class W>
W* Named(W* widget, const char* id) {
  widget->setObjectName(id);
  return widget;
}

void ErrorBox(const std::string& caption, const std::string& text) {
  platform::ui::ShowNotice(caption, text, platform::ui::NoticeKind::Error);
}

QLineEdit* MaskedEdit(const char* id, const char* mask, QWidget* parent) {
  auto* edit = Named(new QLineEdit(parent), id);
  edit->setInputMask(mask);
  return edit;
}

// A masked edit returns its separators even when nothing was typed, so an empty time reads ":" and
// a plain test for an empty string would miss it.
bool HasDigits(const QString& text) {
  for (const QChar c : text)
    if (c.isDigit()) return true;
  return false;
}

QDate DateOf(const QLineEdit* edit) { return QDate::fromString(edit->text(), "dd.MM.yyyy"); }

// The edits' date and time; an empty time is midnight. Invalid without a
// whole date.
std::optional<OleDateTime> DateTimeOf(const QLineEdit* date, const QLineEdit* time) {
  const QDate day = DateOf(date);
  if (!day.isValid()) return std::nullopt;
  QTime at(0, 0);
  // Once any digit is typed the time must parse; a half-typed one makes the whole value invalid
  // instead of quietly counting as midnight.
  if (HasDigits(time->text())) {
    at = QTime::fromString(time->text(), "HH:mm");
    if (!at.isValid()) return std::nullopt;
  }
  return OleDateTime(day.year(), day.month(), day.day(), at.hour(), at.minute(), 0);
}

// Day zero counts as no date and leaves both fields blank. It is the value validate stores as the
// end of a range that runs up to now.
void Show(QLineEdit* date, QLineEdit* time, const OleDateTime& value) {
  if (value.GetStatus() != OleDateTime::valid || value.GetDays() == 0) {
    date->clear();
    time->clear();
    return;
  }
  date->setText(QString::fromStdString(value.Format("%d.%m.%Y")));
  time->setText(QString::fromStdString(value.Format("%H:%M")));
}

}  // namespace

Npp_ChartFilterDlg::Npp_ChartFilterDlg(Npp_ChartParams& params, int& refid, const StreamSlotTable* slots,
                                       const Gpp_ChartView* view, QWidget* parent)
    : Gpp_SheetPage(parent), m_params(params), m_refid(refid), m_slots(slots), m_view(view), m_result(params) {
  setObjectName("393");
  // Cancelling the calendar yields a null QDate, which PickDate recognises as invalid and ignores.
  // The function receives the date to show first and the screen position for the dialog.
  m_picker = [this](const QDate& shown, const QPoint& at) {
    Npp_CalenderDlg dialog(shown, at, this);
    return dialog.exec() == QDialog::Accepted ? dialog.Date() : QDate();
  };
  auto* filter = new QGroupBox("Фильтр", this);
  m_instrument = Named(new QComboBox(filter), "102");
  m_period = Named(new QComboBox(filter), "103");
  m_live = Named(new QRadioButton("Актуальные данные", filter), "1211");
  m_historical = Named(new QRadioButton("Исторические данные", filter), "1212");
  m_bars = Named(new QLineEdit(filter), "1213");
  auto* up = Named(new QToolButton(filter), "1214");
  up->setArrowType(Qt::UpArrow);
  auto* down = Named(new QToolButton(filter), "1214down");
  down->setArrowType(Qt::DownArrow);
  m_fromDate = MaskedEdit("1013", "99.99.9999", filter);
  m_fromTime = MaskedEdit("1015", "99:99", filter);
  m_toDate = MaskedEdit("1014", "99.99.9999", filter);
  m_toTime = MaskedEdit("1016", "99:99", filter);
  m_fromButton = Named(new QPushButton("...", filter), "1195");
  m_toButton = Named(new QPushButton("...", filter), "1196");
  m_tillNow = Named(new QCheckBox("По настоящее время", filter), "1225");
  auto* streams = new QGroupBox("Индекс потока данных", this);
  m_share = Named(new QCheckBox("Сделать доступными из других окон на этой странице", streams), "1257");
  m_streamIndex = Named(new QLineEdit(streams), "1258");

  auto* grid = new QGridLayout(filter);
  grid->addWidget(new QLabel("Инструмент", filter), 0, 0);
  grid->addWidget(m_instrument, 0, 1, 1, 3);
  grid->addWidget(new QLabel("Период", filter), 1, 0);
  grid->addWidget(m_period, 1, 1, 1, 3);
  grid->addWidget(m_live, 2, 0, 1, 4);
  auto* barsRow = new QHBoxLayout;
  barsRow->addWidget(new QLabel("Последние", filter));
  barsRow->addWidget(m_bars);
  barsRow->addWidget(up);
  barsRow->addWidget(down);
  barsRow->addWidget(new QLabel("баров", filter));
  barsRow->addStretch();
  grid->addLayout(barsRow, 3, 0, 1, 4);
  grid->addWidget(m_historical, 4, 0, 1, 4);
  grid->addWidget(new QLabel("С", filter), 5, 0);
  grid->addWidget(m_fromDate, 5, 1);
  grid->addWidget(m_fromTime, 5, 2);
  grid->addWidget(m_fromButton, 5, 3);
  grid->addWidget(new QLabel("По", filter), 6, 0);
  grid->addWidget(m_toDate, 6, 1);
  grid->addWidget(m_toTime, 6, 2);
  grid->addWidget(m_toButton, 6, 3);
  grid->addWidget(m_tillNow, 7, 1, 1, 3);
  auto* streamRows = new QVBoxLayout(streams);
  streamRows->addWidget(m_share);
  streamRows->addWidget(m_streamIndex);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(filter);
  layout->addWidget(streams);
  layout->addStretch();

  // The page's starting values.
  Show(m_fromDate, m_fromTime, params.m_from);
  Show(m_toDate, m_toTime, params.m_to);
  const InstrumentList& instruments = ClientData::instance().Instruments();
  for (int i = 0; i < instruments.GetCount(); ++i)
    if (const auto instrument = instruments.GetAt(i))
      m_instrument->addItem(QString::fromStdString(instrument->m_label), instrument->m_id);
  // findData returns -1 for an instrument that is not in the list; max turns that into the first
  // entry, so the box does not end up without a selection.
  m_instrument->setCurrentIndex(std::max(0, m_instrument->findData(params.m_instrument)));
  for (const int period : kPeriods) m_period->addItem(QString::fromStdString(Gpp_PeriodLongText(period)), period);
  m_period->setCurrentIndex(std::max(0, m_period->findData(params.m_period)));
  (params.m_isHistorical ? m_historical : m_live)->setChecked(true);
  m_bars->setText(QString::number(params.m_barsCount));
  m_barsAccepted = m_bars->text();
  m_tillNow->setChecked(params.m_isUpTillNow != 0);
  // A refid above 1 means the stream is shared, while 1 means it is private. The index field still
  // needs a valid number in the private case, so it then shows 2, the lowest index allowed.
  m_share->setChecked(refid > 1);
  m_streamIndex->setText(QString::number(std::max(refid, 2)));
  // The handlers below listen to clicked, which setChecked does not emit, so the starting enabled
  // states have to be set by hand.
  ApplyStates();

  connect(m_live, &QRadioButton::clicked, this, &Npp_ChartFilterDlg::ApplyStates);
  connect(m_historical, &QRadioButton::clicked, this, &Npp_ChartFilterDlg::ApplyStates);
  connect(m_share, &QCheckBox::clicked, this, &Npp_ChartFilterDlg::ApplyStates);
  connect(m_tillNow, &QCheckBox::clicked, this, &Npp_ChartFilterDlg::OnTillNow);
  connect(m_bars, &QLineEdit::textChanged, this, &Npp_ChartFilterDlg::CheckBarsCount);
  connect(m_bars, &QLineEdit::editingFinished, this, &Npp_ChartFilterDlg::AcceptBars);
  // setText runs CheckBarsCount before AcceptBars sees the text. At kMaxBars a further step up is
  // reported and put back to kMaxBars; an empty field reads as 0 and becomes 1.
  connect(up, &QToolButton::clicked, this, [this] {
    m_bars->setText(QString::number(m_bars->text().toInt() + 1));
    AcceptBars();
  });
  // Stepping down from 1 writes 0, which CheckBarsCount replaces by 1 at once and without a
  // message.
  connect(down, &QToolButton::clicked, this, [this] {
    m_bars->setText(QString::number(m_bars->text().toInt() - 1));
    AcceptBars();
  });
  // The result is dropped here: this early check just informs the user, and validate repeats it
  // before anything is applied.
  connect(m_streamIndex, &QLineEdit::editingFinished, this, [this] { CheckStreamIndex(); });
  connect(m_fromButton, &QPushButton::clicked, this, [this] { PickDate(true); });
  connect(m_toButton, &QPushButton::clicked, this, [this] { PickDate(false); });
}

void Npp_ChartFilterDlg::ApplyStates() {
  const bool historical = m_historical->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(m_fromDate), static_cast<QWidget*>(m_fromTime),
                     static_cast<QWidget*>(m_fromButton), static_cast<QWidget*>(m_tillNow)})
    w->setEnabled(historical);
  // The end of the range can be edited only for historical data that does not run up to now; in
  // the other cases its fields are greyed.
  const bool to = historical && !m_tillNow->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(m_toDate), static_cast<QWidget*>(m_toTime), static_cast<QWidget*>(m_toButton)})
    w->setEnabled(to);
  m_bars->setEnabled(!historical);
  // The two arrow buttons are not kept as members, so they are found by type. Any other
  // QToolButton added to this page would be switched along with them.
  for (QWidget* w : findChildren<QToolButton*>()) w->setEnabled(!historical);
  m_streamIndex->setEnabled(m_share->isChecked());
}

// Ticking the box empties the end fields, which also removes the limit PickDate would take from
// them. Unticking fills in the current date and time, so that the range has a valid end again.
void Npp_ChartFilterDlg::OnTillNow() {
  ApplyStates();
  if (m_tillNow->isChecked()) {
    m_toDate->clear();
    m_toTime->clear();
  } else {
    const QDateTime now = QDateTime::currentDateTime();
    m_toDate->setText(now.date().toString("dd.MM.yyyy"));
    m_toTime->setText(now.time().toString("HH:mm"));
  }
}

void Npp_ChartFilterDlg::CheckBarsCount() {
  // The corrections below call setText, which emits textChanged and enters this method again
  // before returning; the flag ends that inner call.
  if (m_checking) return;
  const QString text = m_bars->text().trimmed();
  if (text.isEmpty() || text == "-") return;  // still being typed
  const bool negative = text[0] == '-';
  const bool digits = std::all_of(text.begin() + (negative ? 1 : 0), text.end(),
                                  [](QChar c) { return c >= '0' && c <= '9'; });
  bool fits = false;
  const long long read = text.toLongLong(&fits);
  // A number too long for 64 bits is sent to the matching correction instead of being taken as 0:
  // twenty nines count as kMaxBars + 1 and are cut to the maximum, while the same with a minus
  // sign counts as 0 and becomes 1.
  const long long count = fits ? read : negative ? 0 : kMaxBars + 1;
  m_checking = true;
  if (!digits) {
    // Read as far as it goes, "1,08,20" would become 120 key by key and
    // "5O0" 10: what is no whole number is put back and told. The box comes
    // while the trader types, so the digits before the wrong key are half a
    // number: the count accepted before the typing comes back, selected, so
    // that the next keys replace it and Enter applies nothing half-typed.
    RefuseBars(text.toStdString());
  } else if (count > kMaxBars) {
    m_bars->setText(QString::number(kMaxBars));
    m_barsAccepted = m_bars->text();
    char message[128];
    std::snprintf(message, sizeof message, "%s %d",
                  LocalizedText("Число баров не может привышать", "Bar number can't exceed").c_str(), kMaxBars);
    ErrorBox(AppTitle() + " Error", message);
  } else if (count <= 0) {
    m_bars->setText("1");
    m_barsAccepted = m_bars->text();
  }
  m_checking = false;
}

// Shared by CheckBarsCount, for a wrong character, and validate, for an empty field or a lone
// minus; typed chooses between the two messages. The text is restored before the box is shown, and
// focus and selection are set after it has closed.
void Npp_ChartFilterDlg::RefuseBars(const std::string& typed) {
  m_bars->setText(m_barsAccepted);
  const std::string range = std::to_string(kMaxBars) + ".";
  ErrorBox(AppTitle(), typed.empty()
                           ? LocalizedText("Поле «Последние … баров» пусто. Введите целое число от 1 до " + range,
                                           "The field \"Last ... bars\" is empty. Enter a whole number from 1 to " + range)
                           : LocalizedText("Поле «Последние … баров»: «" + typed +
                                               "» — не целое число. Введите целое число от 1 до " + range,
                                           "The field \"Last ... bars\": \"" + typed +
                                               "\" is no whole number. Enter a whole number from 1 to " + range));
  m_bars->setFocus(Qt::OtherFocusReason);
  m_bars->selectAll();
}

// Makes the present text the one to fall back to once editing ends. An empty field or a lone "-"
// does not parse and leaves the earlier text in place. The range needs no test here, as
// CheckBarsCount has already corrected the text on each change.
void Npp_ChartFilterDlg::AcceptBars() {
  if (m_checking) return;
  bool whole = false;
  m_bars->text().trimmed().toInt(&whole);
  if (whole) m_barsAccepted = m_bars->text();
}

// Stores the index in m_index only when it is a whole number that the slot table accepts, so a
// failed call leaves the previous m_index unchanged.
bool Npp_ChartFilterDlg::ExchangeIndex() {
  bool ok = false;
  const int index = m_streamIndex->text().trimmed().toInt(&ok);
  if (!ok || !StreamSlotTable::isValid(index)) {
    platform::ui::ShowNotice(AppTitle(), LocalizedText("Введите целое число от 2 до 50.", "Please enter an integer between 2 and 50."),
                             platform::ui::NoticeKind::Warning);
    m_streamIndex->setFocus();
    return false;
  }
  m_index = index;
  return true;
}

// Asks whether another view holds the index; m_view is passed so that the chart's own slot does
// not count against it. Without a slot table, or with sharing off, there is nothing to clash with
// and the check succeeds.
bool Npp_ChartFilterDlg::CheckStreamIndex() {
  if (!m_slots || !m_share->isChecked()) return true;
  const int index = m_streamIndex->text().trimmed().toInt();
  if (!m_slots->isTakenByOther(index, m_view)) return true;
  char message[160];
  std::snprintf(message, sizeof message, "%d %s", index,
                LocalizedText("уже используется. Выберите другой индекс", "is taken already. Select a different one").c_str());
  ErrorBox(LocalizedText("Индекс потока данных", "Data stream index"), message);
  return false;
}

bool Npp_ChartFilterDlg::leave() { return ExchangeIndex(); }

// The tests run in order and the first failure shows its message and returns false. m_result is
// written after the last test, so a refused page leaves it as it was.
bool Npp_ChartFilterDlg::validate() {
  if (!ExchangeIndex() || !CheckStreamIndex()) return false;
  const bool historical = m_historical->isChecked();
  const int period = m_period->currentData().toInt();
  if (historical && period == 0) {
    ErrorBox(AppTitle() + " Error", LocalizedText("История по тикам недоступна!", "Tick history is not available"));
    return false;
  }
  bool whole = false;
  const int bars = m_bars->text().trimmed().toInt(&whole);
  if (!historical && !whole) {
    // An empty field (or a lone "-", still being typed) is no count: as
    // for a wrong key, nothing is applied.
    RefuseBars(m_bars->text().trimmed().toStdString());
    return false;
  }
  if (!historical && bars <= 0) {
    ErrorBox(AppTitle(), LocalizedText("Слишком мало баров!", "Please increase bars number!"));
    return false;
  }
  const std::optional<OleDateTime> from = DateTimeOf(m_fromDate, m_fromTime);
  std::optional<OleDateTime> to;
  bool passes = true;
  if (!m_tillNow->isChecked()) {
    to = DateTimeOf(m_toDate, m_toTime);
    // The dates can refuse the page only for historical data with a fixed end. Then both must be
    // complete and the start must lie before the end: from 05.03 to 01.03 is refused, and so is a
    // missing end date.
    if (historical) passes = from && to && from->GetDays() < to->GetDays();
  }
  if (!passes) {
    ErrorBox(AppTitle(), LocalizedText("Начальная дата должна быть меньше конечной!", "Wrong time interval!"));
    return false;
  }
  // Starting from the current parameters keeps whatever the page has no field for, as well as a
  // date that could not be read.
  m_result = m_params;
  m_result.m_instrument = m_instrument->currentData().toInt();
  m_result.m_period = period;
  // For historical data the count field is disabled and its text was not checked above, so the
  // earlier count is kept.
  m_result.m_barsCount = historical ? m_params.m_barsCount : bars;
  m_result.m_isHistorical = historical ? 1 : 0;
  m_result.m_isUpTillNow = m_tillNow->isChecked() ? 1 : 0;
  if (from) m_result.m_from = *from;
  // A zero date stands for an open end, and Show turns it back into blank fields when the page is
  // next opened.
  if (m_tillNow->isChecked()) m_result.m_to = OleDateTime(0.0);
  else if (to) m_result.m_to = *to;
  return true;
}

// Writes to the caller's variables for the first time. With sharing off, refid becomes 1 whatever
// the index field holds, which the constructor reads back as not shared.
void Npp_ChartFilterDlg::apply() {
  m_params.assign(m_result);
  m_refid = m_share->isChecked() ? m_index : 1;
}

void Npp_ChartFilterDlg::PickDate(bool from) {
  QLineEdit* target = from ? m_fromDate : m_toDate;
  QLineEdit* other = from ? m_toDate : m_fromDate;
  QPushButton* button = from ? m_fromButton : m_toButton;
  const QDate chosen = m_picker(DateOf(target), button->mapToGlobal(QPoint(0, button->height())));
  if (!chosen.isValid()) return;
  const QDate limit = DateOf(other);
  // A start after the end, or an end before the start, leaves the field as it was. Equal dates
  // pass here, and an empty or half-typed other date sets no limit; validate still compares both
  // ends later.
  if (limit.isValid() && (from ? chosen > limit : chosen < limit)) {
    platform::ui::ShowNotice(AppTitle(), RuResString(from ? IDS_FROM_AFTER_TO : IDS_TO_BEFORE_FROM).GetText(), platform::ui::NoticeKind::Warning);
    return;
  }
  target->setText(chosen.toString("dd.MM.yyyy"));
}

// Runs the page in a sheet of its own. params and refid must live until this returns, because the
// page's apply writes to them. The sheet is the page's parent and so deletes it.
bool RunChartInitSheet(QWidget* parent, Npp_ChartParams& params, int& refid, const StreamSlotTable* slots,
                       const Gpp_ChartView* view) {
  Gpp_ChartPropertiesSheet sheet(QString::fromStdString(LocalizedText("Создание графика", "Chart Initialization")), parent);
  sheet.addPage(new Npp_ChartFilterDlg(params, refid, slots, view, &sheet), "Данные");
  return RunChartSheet(sheet) == QDialog::Accepted;
}
