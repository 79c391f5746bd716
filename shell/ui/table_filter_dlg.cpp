/*
 * Loads a copied TableFilter into Qt controls and writes them back to that copy on OK. The
 * constructor builds the sections, hides those the mask names and ends with ShowDates. Date
 * buttons go through PickDate and m_picker, volume arrows through StepVolume, and both refuse a
 * value that would put a range out of order. The copy changes in accept alone, once both volume
 * texts have parsed, so a cancelled dialog leaves it as it came. The last clicked day sits in one
 * file-wide variable that outlives the pickers.
 */
#include "shell/ui/table_filter_dlg.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/client_data.h"
#include "foundation/field_refusal.h"
#include "foundation/localized_text.h"
#include "platform/ui/dialogs.h"
#include "resources/string_ids.h"

namespace {

constexpr int kVolumeStep = 100000;

QDate ToQDate(const OleDateTime& d) {
  if (d.GetStatus() != OleDateTime::valid) return {};
  return QDate(d.GetYear(), d.GetMonth(), d.GetDay());
}

QDate Beginning() { return ToQDate(ProgramBeginningDate()); }

QDate g_lastChosen;  // the last day chosen in any date picker (GUI thread)

template <class W>
W* Named(W* widget, const char* id) {
  widget->setObjectName(id);
  return widget;
}

void Box(const std::string& text) {
  platform::ui::ShowNotice(RuResString(IDS_APP_TITLE).GetText(), text, platform::ui::NoticeKind::Warning);
}

}  // namespace

Npp_CalenderDlg::Npp_CalenderDlg(const QDate& date, const QPoint& at, QWidget* parent)
    : QDialog(parent), m_date(date) {
  setWindowTitle("Выбор даты");
  m_calendar = Named(new QCalendarWidget(this), "1194");
  if (date.isValid()) m_calendar->setSelectedDate(date);
  connect(m_calendar, &QCalendarWidget::clicked, this, &Npp_CalenderDlg::OnClicked);
  auto* ok = Named(new QPushButton("OK", this), "1");
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton("Отмена", this), "2");
  // OK reads the calendar rather than m_date, because moving the selection by keyboard sends no
  // clicked signal and so does not pass through OnClicked.
  connect(ok, &QPushButton::clicked, this, [this] {
    m_date = m_calendar->selectedDate();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_calendar);
  layout->addLayout(buttons);
  move(at);
}

// The comparison must come before the store, or every click would look like a second one. Pickers
// of both date fields share the variable: 5 March clicked in one and then in the other confirms at
// once. A day taken by keyboard and OK is not remembered.
void Npp_CalenderDlg::OnClicked(const QDate& day) {
  m_date = day;
  const bool again = day == g_lastChosen;
  g_lastChosen = day;
  if (again) accept();
}

void Npp_CalenderDlg::ResetLastChosen() { g_lastChosen = QDate(); }

Npp_TableFilterDlg::Npp_TableFilterDlg(const std::string& view_title, int hide_mask, const TableFilter& filter,
                                       QWidget* parent)
    : QDialog(parent), m_filter(filter) {
  setWindowTitle(QString::fromStdString(view_title) + " : Настройки Фильтра");
  // Both hooks are set before ShowDates runs at the end of the constructor: it may call m_today,
  // and an empty std::function would throw.
  m_today = [] { return QDate::currentDate(); };
  m_picker = [this](const QDate& shown, const QPoint& at) {
    Npp_CalenderDlg dialog(shown, at, this);
    // Date() can hold a day clicked before Cancel, so the result code decides, and an invalid date
    // stands for no choice.
    return dialog.exec() == QDialog::Accepted ? dialog.Date() : QDate();
  };

  auto* instruments = new QGroupBox("Валюта", this);
  m_instruments = Named(new QListWidget(instruments), "1010");
  // Multiple selection must be on before the loop selects rows; in single selection mode each
  // newly selected row would clear the one before.
  m_instruments->setSelectionMode(QAbstractItemView::MultiSelection);
  auto* all = Named(new QPushButton("Выбрать все", instruments), "1154");
  auto* none = Named(new QPushButton("Снять выделение", instruments), "1153");
  const auto& list = ClientData::instance().Instruments();
  for (int i = 0; i < list.GetCount(); ++i) {
    const auto instrument = list.GetAt(i);
    if (!instrument) continue;
    // Passing the list as parent inserts the item at once, which setSelected needs to take effect.
    // accept reads the id back from UserRole.
    auto* item = new QListWidgetItem(QString::fromStdString(instrument->m_currency), m_instruments);
    item->setData(Qt::UserRole, instrument->m_id);
    item->setSelected(m_filter.Instruments().Contains(instrument->m_id));
  }
  connect(all, &QPushButton::clicked, m_instruments, &QListWidget::selectAll);
  connect(none, &QPushButton::clicked, m_instruments, &QListWidget::clearSelection);
  auto* instrumentsLayout = new QVBoxLayout(instruments);
  instrumentsLayout->addWidget(m_instruments);
  auto* instrumentButtons = new QHBoxLayout;
  instrumentButtons->addWidget(all);
  instrumentButtons->addWidget(none);
  instrumentsLayout->addLayout(instrumentButtons);

  auto* dates = new QGroupBox("Период", this);
  auto* fromLabel = Named(new QLabel("С", dates), "1038");
  auto* toLabel = Named(new QLabel("По", dates), "1170");
  m_from = Named(new QDateEdit(dates), "1013");
  m_to = Named(new QDateEdit(dates), "1014");
  for (QDateEdit* e : {m_from, m_to}) e->setDisplayFormat("dd/MM/yyyy");
  m_fromButton = Named(new QPushButton("...", dates), "1195");
  m_toButton = Named(new QPushButton("...", dates), "1196");
  m_tillToday = Named(new QCheckBox("По сегодня включительно", dates), "1047");
  m_fromBeginning = Named(new QCheckBox("С начала", dates), "1200");
  auto* datesLayout = new QGridLayout(dates);
  datesLayout->addWidget(fromLabel, 0, 0);
  datesLayout->addWidget(m_from, 0, 1);
  datesLayout->addWidget(m_fromButton, 0, 2);
  datesLayout->addWidget(m_fromBeginning, 0, 3);
  datesLayout->addWidget(toLabel, 1, 0);
  datesLayout->addWidget(m_to, 1, 1);
  datesLayout->addWidget(m_toButton, 1, 2);
  datesLayout->addWidget(m_tillToday, 1, 3);

  auto* side = new QGroupBox("Сторона", this);
  m_buy = Named(new QCheckBox("Купить", side), "1006");
  m_sell = Named(new QCheckBox("Продать", side), "1007");
  m_buy->setChecked(m_filter.BuySell().Buy());
  m_sell->setChecked(m_filter.BuySell().Sell());
  auto* sideLayout = new QHBoxLayout(side);
  sideLayout->addWidget(m_buy);
  sideLayout->addWidget(m_sell);

  auto* volume = new QGroupBox("Объем", this);
  auto* volumeFromLabel = Named(new QLabel("От", volume), "1197");
  auto* volumeToLabel = Named(new QLabel("До", volume), "1198");
  m_volumeFrom = Named(new QLineEdit(QString::number(m_filter.Volume().From()), volume), "1018");
  m_volumeTo = Named(new QLineEdit(QString::number(m_filter.Volume().To()), volume), "1017");
  // The validator restricts typing, yet a field can still be left empty, so accept checks the
  // texts again. Each validator is a child of its field and goes with it.
  for (QLineEdit* e : {m_volumeFrom, m_volumeTo}) e->setValidator(new QIntValidator(0, 2000000000, e));
  auto* volumeLayout = new QGridLayout(volume);
  volumeLayout->addWidget(volumeFromLabel, 0, 0);
  volumeLayout->addWidget(m_volumeFrom, 0, 1);
  volumeLayout->addWidget(volumeToLabel, 1, 0);
  volumeLayout->addWidget(m_volumeTo, 1, 1);
  QWidget* spins[2];
  for (int i = 0; i < 2; ++i) {
    const bool from = i == 0;
    auto* spin = new QWidget(volume);
    spin->setObjectName(from ? "1011" : "1012");
    auto* up = Named(new QToolButton(spin), from ? "1011+" : "1012+");
    auto* down = Named(new QToolButton(spin), from ? "1011-" : "1012-");
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    // The up arrow sends -1 and the down arrow +1, matching StepVolume, where a negative change
    // raises the bound. The bound is captured by value, as the loop variable is gone when a click
    // comes.
    connect(up, &QToolButton::clicked, this, [this, from] { StepVolume(from, -1); });
    connect(down, &QToolButton::clicked, this, [this, from] { StepVolume(from, +1); });
    auto* spinLayout = new QVBoxLayout(spin);
    spinLayout->setContentsMargins(0, 0, 0, 0);
    spinLayout->setSpacing(0);
    spinLayout->addWidget(up);
    spinLayout->addWidget(down);
    volumeLayout->addWidget(spin, i, 2);
    spins[i] = spin;
  }

  auto* ok = Named(new QPushButton("Готово", this), "1");
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton("Отмена", this), "2");
  connect(ok, &QPushButton::clicked, this, &Npp_TableFilterDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // setChecked does not send clicked, unlike toggled, so ShowDates can set the boxes without
  // running these handlers.
  connect(m_tillToday, &QCheckBox::clicked, this, &Npp_TableFilterDlg::OnTillToday);
  connect(m_fromBeginning, &QCheckBox::clicked, this, &Npp_TableFilterDlg::OnFromBeginning);
  connect(m_fromButton, &QPushButton::clicked, this, [this] { PickDate(m_fromButton, m_from, m_to, true); });
  connect(m_toButton, &QPushButton::clicked, this, [this] { PickDate(m_toButton, m_to, m_from, false); });

  auto* top = new QHBoxLayout;
  top->addWidget(instruments);
  auto* right = new QVBoxLayout;
  right->addWidget(dates);
  right->addWidget(side);
  right->addWidget(volume);
  top->addLayout(right);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);

  // The sections the view does not use are hidden (their group boxes stay).
  if (hide_mask & kHideInstruments)
    for (QWidget* w : {static_cast<QWidget*>(m_instruments), static_cast<QWidget*>(all), static_cast<QWidget*>(none)})
      w->hide();
  // Hidden controls keep their values and accept reads them like visible ones, so a hidden volume
  // range is stored again as it was loaded.
  if (hide_mask & kHideVolume)
    for (QWidget* w : {static_cast<QWidget*>(m_volumeFrom), static_cast<QWidget*>(m_volumeTo), spins[0], spins[1],
                       static_cast<QWidget*>(volumeFromLabel), static_cast<QWidget*>(volumeToLabel)})
      w->hide();
  if (hide_mask & kHideBuySell) {
    m_buy->hide();
    m_sell->hide();
  }
  if (hide_mask & kHideDates)
    for (QWidget* w : {static_cast<QWidget*>(m_from), static_cast<QWidget*>(m_to),
                       static_cast<QWidget*>(fromLabel), static_cast<QWidget*>(toLabel),
                       static_cast<QWidget*>(m_tillToday), static_cast<QWidget*>(m_fromBeginning),
                       static_cast<QWidget*>(m_fromButton), static_cast<QWidget*>(m_toButton)})
      w->hide();
  ShowDates();
}

// Loads the dates again from m_filter, so date edits not yet stored by accept are replaced.
void Npp_TableFilterDlg::SetToday(std::function<QDate()> today) {
  m_today = std::move(today);
  ShowDates();
}

void Npp_TableFilterDlg::ShowDates() {
  const DatePeriodFilter& period = m_filter.Period();
  // A stored period may hold an invalid date (an element without "Y", "M"
  // or "D"): it shows as the beginning date or today, never as garbage,
  // and OK then stores that valid date.
  QDate from = ToQDate(period.GetFrom());
  if (!from.isValid()) from = Beginning();
  // For a period that runs till today the stored end is ignored: a filter saved last week opens
  // with the current day.
  QDate to = period.IsTillToday() ? m_today() : ToQDate(period.GetTo());
  if (!to.isValid()) to = m_today();
  m_from->setDate(from);
  m_to->setDate(to);
  m_tillToday->setChecked(period.IsTillToday());
  // The tick is worked out from the date, not read from a flag: a start equal to the program's
  // beginning date sets it. accept stores the date alone, and the tick comes back through this
  // comparison.
  m_fromBeginning->setChecked(from == Beginning());
  m_to->setEnabled(!m_tillToday->isChecked());
  m_toButton->setEnabled(!m_tillToday->isChecked());
  m_from->setEnabled(!m_fromBeginning->isChecked());
  m_fromButton->setEnabled(!m_fromBeginning->isChecked());
}

// Ticking puts today in the end field and locks it; unticking unlocks it with that date left
// there, as the earlier one is not remembered.
void Npp_TableFilterDlg::OnTillToday() {
  const bool on = m_tillToday->isChecked();
  if (on) m_to->setDate(m_today());
  m_to->setEnabled(!on);
  m_toButton->setEnabled(!on);
}

void Npp_TableFilterDlg::OnFromBeginning() {
  const bool on = m_fromBeginning->isChecked();
  if (on) m_from->setDate(Beginning());
  m_from->setEnabled(!on);
  m_fromButton->setEnabled(!on);
}

// Opens the picker just under its button. target_is_from tells which end moves, and so which way
// the comparison goes and which notice appears.
void Npp_TableFilterDlg::PickDate(QPushButton* button, QDateEdit* target, QDateEdit* other, bool target_is_from) {
  const QDate chosen = m_picker(target->date(), button->mapToGlobal(QPoint(0, button->height())));
  if (!chosen.isValid()) return;
  const QDate limit = other->date();
  if (!limit.isValid()) {
    target->setDate(chosen);
  } else if (target_is_from ? chosen <= limit : chosen >= limit) {
    target->setDate(chosen);
  } else {
    Box(RuResString(target_is_from ? IDS_FROM_AFTER_TO : IDS_TO_BEFORE_FROM).GetText());
  }
}

// Moves one volume bound by kVolumeStep if the bounds stay in order; otherwise a notice appears
// and the field keeps its text. An empty field counts as 0.
void Npp_TableFilterDlg::StepVolume(bool from, int change) {
  const int volumeFrom = m_volumeFrom->text().toInt();
  const int volumeTo = m_volumeTo->text().toInt();
  const int current = from ? volumeFrom : volumeTo;
  int v = current;
  // A change of zero or less raises the bound; a positive one lowers it, except that 0 stays 0.
  if (change <= 0)
    v = current + kVolumeStep;
  else if (current != 0)
    v = current - kVolumeStep;
  if (from) {
    // With bounds 300000 and 350000, raising the lower one gives 400000, which is refused. With an
    // upper bound of 400000 it is taken, since equal bounds are allowed.
    if (volumeTo < v)
      Box(RuResString(IDS_VOLUME_FROM_ABOVE_TO).GetText());
    else
      m_volumeFrom->setText(QString::number(v));
  } else {
    if (v < volumeFrom)
      Box(RuResString(IDS_VOLUME_TO_BELOW_FROM).GetText());
    else
      m_volumeTo->setText(QString::number(v));
  }
}

void Npp_TableFilterDlg::accept() {
  bool okFrom = false, okTo = false;
  const int volumeFrom = m_volumeFrom->text().toInt(&okFrom);
  const int volumeTo = m_volumeTo->text().toInt(&okTo);
  // Both texts are checked before the first Set call, so a refusal leaves the filter untouched and
  // the dialog open. If both fail, the notice speaks of the lower bound.
  if (!okFrom || !okTo) {
    Box(okFrom ? NoWholeNumberText({"Объем до", "Volume to"}, m_volumeTo->text().toStdString())
               : NoWholeNumberText({"Объем от", "Volume from"}, m_volumeFrom->text().toStdString()));
    return;
  }
  m_filter.Volume().Set(volumeFrom, volumeTo);
  m_filter.BuySell().Set(m_buy->isChecked(), m_sell->isChecked());
  const QDate from = m_from->date();
  const QDate to = m_to->date();
  m_filter.Period().SetFromDate(from.year(), from.month(), from.day());
  m_filter.Period().SetToDate(m_tillToday->isChecked(), to.year(), to.month(), to.day());
  // With no instrument list there was no instrument to choose: the filter
  // keeps its own, rather than becoming a filter of none.
  if (m_instruments->count() > 0) {
    std::vector<int> ids;
    for (int row = 0; row < m_instruments->count(); ++row)
      if (m_instruments->item(row)->isSelected()) ids.push_back(m_instruments->item(row)->data(Qt::UserRole).toInt());
    m_filter.Instruments().SetIds(std::move(ids));
  }
  // The class name is needed: a plain accept() would call this override again without end.
  QDialog::accept();
}
