/*
 * Runs a form and a list of price alerts, and carries out what a triggered alert asks for. Add
 * passes the form's values to m_alerts and gives the new row the id it gets back; that id is the
 * one link between a row and its alert. Rates tables come through a message handle attached to the
 * rates task and go to OnRates, which lets m_alerts decide what has fired, then notifies the user
 * and drops the matching rows. The instrument list, rates subscriptions, alert windows, sound and
 * order window are reached through PriceAlertServices, so they can be replaced together.
 */
#include "trading/ui/dlg_price_alert.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/instrument_list.h"
#include "data/rate_subscription_manager.h"
#include "data/tasks/rates_task.h"
#include "data/tasks/task_params.h"
#include "data/tasks/view_messages.h"
#include "data/tasks/view_task_key.h"
#include "foundation/field_refusal.h"
#include "foundation/localized_text.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/sound/play_sound.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window_messages.h"
#include "shell/ui/npp_self_destroy_dlg.h"
#include "shell/ui/velmora_view.h"
#include "trading/core/price_text.h"
#include "trading/ui/open_order_dialog.h"

namespace trading_views {

namespace {

constexpr unsigned kInstrumentColumn = 200, kRateColumn = 201, kWhenColumn = 202, kOrderColumn = 203;
constexpr unsigned kAbove = 204, kBelow = 205, kOpen = 206;
constexpr unsigned kAppTitle = 57344;
constexpr int kAlertTemplate = 157;

QString Text(unsigned id) { return QString::fromStdString(RuResString(id).GetText()); }

// The small window of one triggered alert: two centred lines and OK.
void ShowAlertWindow(const std::string& line1, const std::string& line2) {
  // No parent is given, so the alert window is not tied to the alerts dialog and can show while
  // that is hidden. The pointer is not kept: the window disposes of itself once closed.
  auto* window = new Npp_SelfDestroyDlg(kAlertTemplate, nullptr);
  window->setWindowTitle("Оповещение");
  auto* layout = new QVBoxLayout(window);
  for (const std::string* line : {&line1, &line2}) {
    auto* label = new QLabel(QString::fromStdString(*line), window);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
  }
  auto* ok = new QPushButton("OK", window);
  QObject::connect(ok, &QPushButton::clicked, window, [window] { window->OnOK(); });
  layout->addWidget(ok, 0, Qt::AlignCenter);
  window->Create();
}

// The instrument list is a snapshot: each bid text is formatted when the function is called and
// does not follow the rates afterwards.
PriceAlertServices ProgramServices() {
  PriceAlertServices s;
  s.instruments = [] {
    std::vector<PriceAlertServices::Instrument> list;
    const InstrumentList& all = ClientData::instance().Instruments();
    for (int i = 0; i < all.GetCount(); ++i) {
      const auto instrument = all.GetAt(i);
      if (!instrument) continue;
      std::string bid, ask;
      // The call fills both prices; only the bid is kept, as the starting threshold offered in the
      // form.
      CVelmoraView::Data().FormatBidAsk(instrument->m_id, bid, ask);
      list.push_back({instrument->m_id, instrument->m_label, bid});
    }
    return list;
  };
  s.subscribe = [](int instrument, bool on) {
    if (on)
      RateSubscriptionManager::instance().Subscribe(instrument, true);
    else
      RateSubscriptionManager::instance().Unsubscribe(instrument, true);
  };
  s.showAlert = ShowAlertWindow;
  // SND_ASYNC returns without waiting for the sound to end, so OnRates can go on to the next alert
  // at once.
  s.playSound = [](const std::string& file) { platform::sound::PlaySound(file, platform::sound::SND_ASYNC | platform::sound::SND_FILENAME); };
  s.openOrder = [](int instrument) { OpenOrderDialog(nullptr, instrument, 0, false, false, 0); };
  return s;
}

}  // namespace

// Only `instruments` decides whose services are used: a caller that sets it must fill in the other
// functions too, since calling an empty std::function throws. The callbacks given to m_alerts read
// m_services and m_instruments when called, not now, so m_instruments may be filled later in the
// body. Both are declared before m_alerts and so are destroyed after it.
Dlg_PriceAlert::Dlg_PriceAlert(PriceAlertServices services, QWidget* parent)
    : QDialog(parent),
      m_services(services.instruments ? std::move(services) : ProgramServices()),
      m_alerts([this](int instrument, bool on) { m_services.subscribe(instrument, on); },
               [this](int instrument) {
                 for (const auto& i : m_instruments)
                   if (i.id == instrument) return i.label;
                 // An id that is not in the list gives an empty label, not an error.
                 return std::string();
               }) {
  setWindowTitle("Оповещение");
  auto* grid = new QGridLayout(this);
  m_combo = new QComboBox(this);
  m_threshold = new QLineEdit(this);
  auto* up = new QToolButton(this);
  up->setArrowType(Qt::UpArrow);
  auto* down = new QToolButton(this);
  down->setArrowType(Qt::DownArrow);
  auto* above = new QRadioButton(Text(kAbove), this);
  auto* below = new QRadioButton(Text(kBelow), this);
  m_direction = new QButtonGroup(this);
  // The button ids carry the meaning: 1 is above, 0 is below. SetForm picks the button by them and
  // Add reads them back with checkedId().
  m_direction->addButton(above, 1);
  m_direction->addButton(below, 0);
  m_openOrder = new QCheckBox(Text(kOpen), this);
  auto* add = new QPushButton("Добавить", this);
  auto* remove = new QPushButton("Удалить", this);
  auto* close = new QPushButton("Закрыть", this);
  m_list = new BackgroundListCtrl(this);
  m_list->setObjectName("1030");
  m_list->setHeaderLabels({Text(kInstrumentColumn), Text(kRateColumn), Text(kWhenColumn), Text(kOrderColumn)});
  // 50 pixels each, or as wide as the header needs in our fonts; the values
  // widen them further as alerts are added.
  for (int c = 0; c < 4; ++c) m_list->setColumnWidth(c, std::max(50, m_list->header()->sectionSizeHint(c)));
  m_list->SetShowSelectionAlways(true);
  grid->addWidget(m_combo, 0, 0);
  grid->addWidget(m_threshold, 0, 1);
  grid->addWidget(up, 0, 2);
  grid->addWidget(down, 0, 3);
  grid->addWidget(above, 1, 0);
  grid->addWidget(below, 1, 1);
  grid->addWidget(m_openOrder, 1, 2, 1, 2);
  grid->addWidget(m_list, 2, 0, 1, 4);
  grid->addWidget(add, 3, 0);
  grid->addWidget(remove, 3, 1);
  grid->addWidget(close, 3, 3);

  m_instruments = m_services.instruments();
  for (const auto& i : m_instruments) m_combo->addItem(QString::fromStdString(i.label));
  // With no instruments the combo box stays at index -1, and Add then returns without doing
  // anything.
  SetForm(0, m_instruments.empty() ? std::string() : m_instruments.front().bidText, true, false);

  // `activated` is sent for the user's choice only, not for setCurrentIndex, so a threshold passed
  // to SetForm is not overwritten by the instrument's bid.
  connect(m_combo, &QComboBox::activated, this, [this](int line) {
    if (line >= 0 && line < static_cast<int>(m_instruments.size()))
      m_threshold->setText(QString::fromStdString(m_instruments[line].bidText));
  });
  connect(up, &QToolButton::clicked, this, [this] { StepThreshold(true); });
  connect(down, &QToolButton::clicked, this, [this] { StepThreshold(false); });
  connect(add, &QPushButton::clicked, this, [this] { Add(); });
  connect(remove, &QPushButton::clicked, this, [this] { DeleteCurrent(); });
  // Closing hides the window; the alerts stay.
  connect(close, &QPushButton::clicked, this, &QWidget::hide);

  // The handler holds a guarded pointer, not `this`: once the dialog is gone it reads as null and
  // a late message is ignored.
  QPointer<Dlg_PriceAlert> self(this);
  m_handle = platform::ui::CreateWindowHandle(
      platform::qt::QtMessageLoop::Gui(),
      [self](platform::ui::UINT m, platform::ui::WPARAM, platform::ui::LPARAM l) -> platform::ui::LRESULT {
        // The cumulative table, and every tick of a pass of several
        // messages, so a price that crossed and came back is not missed.
        if ((m != view_msg::kTable && m != RatesTask::kFreshTicks) || !self) return 0;
        if (const auto* rates = view_msg::TableOf<QueryResponse::TICK>(l)) self->OnRates(*rates);
        return 0;
      });
  // Attached last, when the list, the alerts and the handle exist, because OnRates uses them as
  // soon as a table arrives. The destructor must detach with the same key.
  CVelmoraView::Data().Attach(m_handle, ViewTaskKey(Npp_RatesParam(), task_kind::kRates));
  m_attached = true;
}

// Detaches before the handle is destroyed, so that the data manager is not left sending to a
// handle that no longer exists.
Dlg_PriceAlert::~Dlg_PriceAlert() {
  if (m_attached) CVelmoraView::Data().Detach(m_handle, ViewTaskKey(Npp_RatesParam(), task_kind::kRates));
  platform::ui::DestroyWindowHandle(m_handle);
}

void Dlg_PriceAlert::SetForm(int line, const std::string& threshold, bool above, bool openOrder) {
  m_combo->setCurrentIndex(line);
  m_threshold->setText(QString::fromStdString(threshold));
  m_direction->button(above ? 1 : 0)->setChecked(true);
  m_openOrder->setChecked(openOrder);
}

// Steps whatever text is in the field now, typed or offered, and writes the result back as text;
// nothing is checked as an alert price until Add.
void Dlg_PriceAlert::StepThreshold(bool up) {
  m_threshold->setText(QString::fromStdString(trading::StepPriceText(m_threshold->text().toStdString(), up)));
}

// The alert is stored first and the row is made only if that succeeds, so a refused price leaves
// no row behind.
void Dlg_PriceAlert::Add() {
  const int line = m_combo->currentIndex();
  if (line < 0 || line >= static_cast<int>(m_instruments.size())) return;
  const std::string typed = m_threshold->text().toStdString();
  const bool above = m_direction->checkedId() == 1;
  const bool openOrder = m_openOrder->isChecked();
  const int id = m_alerts.Add(m_instruments[line].id, above, typed, openOrder);
  if (id < 0) {
    // Not a positive price: the order window's box, naming the field by
    // its column in the list, and no alert.
    platform::ui::ShowNotice(RuResString(kAppTitle).GetText(), WrongPriceText({"Цена", "Rate"}, typed),
                             platform::ui::NoticeKind::Error);
    return;
  }
  auto* item = new QTreeWidgetItem(m_list);
  item->setText(0, QString::fromStdString(m_instruments[line].label));
  item->setText(1, QString::fromStdString(typed));
  item->setText(2, Text(above ? kAbove : kBelow));
  item->setText(3, openOrder ? Text(kOpen) : QString());
  // DeleteCurrent and OnRates find the alert by this id. Row numbers would not do: with ids 3, 5
  // and 7 in the list, removing 5 moves 7 from row 2 to row 1.
  item->setData(0, Qt::UserRole, id);
  // A column shows its widest value whole (a price is wider than 50 pixels).
  for (int c = 0; c < m_list->columnCount(); ++c)
    m_list->setColumnWidth(c, std::max(m_list->columnWidth(c), m_list->WidthToShow(c, item->text(c))));
}

void Dlg_PriceAlert::DeleteCurrent() {
  QTreeWidgetItem* item = m_list->currentItem();
  if (!item) return;
  // The row's own alert: triggered alerts may have removed rows above it.
  if (m_alerts.Delete(item->data(0, Qt::UserRole).toInt())) delete item;
}

// Works in two passes over its own copy of the triggered alerts: first window, sound and order for
// each one, then removal of their rows.
void Dlg_PriceAlert::OnRates(const Npp_Table<QueryResponse::TICK>& rates) {
  const std::vector<trading::TriggeredAlert> fired = m_alerts.Check(rates);
  for (const trading::TriggeredAlert& t : fired) {
    m_services.showAlert(t.line1, t.line2);
    m_services.playSound(kAlarm);
    if (t.alert.openOrder) m_services.openOrder(t.alert.instrument);
  }
  for (auto it = fired.rbegin(); it != fired.rend(); ++it) {
    // Counts down because taking row r out shifts only the rows below it, which have already been
    // looked at.
    for (int r = m_list->topLevelItemCount() - 1; r >= 0; --r)
      if (m_list->topLevelItem(r)->data(0, Qt::UserRole).toInt() == it->alert.id) delete m_list->takeTopLevelItem(r);
  }
}

}  // namespace trading_views
