/*
 * Shows an order ticket as a window and leaves the trading decisions to an OrderTicket. Both
 * constructors fill a setup and call Build, which makes the ticket, lays out widgets under their
 * control ids, connects them and opens the feeds. User input goes from the widgets to the ticket;
 * the ticket reports back through its callbacks, and Sync copies its state into the widgets. Rates
 * and trades arrive as messages on a window handle and are passed to the ticket. Leave takes all
 * this down once, whichever way the window ends.
 */
#include "trading/ui/dlg_order.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <ctime>
#include <map>

#include "data/data_manager.h"
#include "data/npp_table.h"
#include "data/rate_subscription_manager.h"
#include "data/tasks/task_params.h"
#include "data/tasks/view_messages.h"
#include "platform/qt/qt_message_loop.h"
#include "trading/core/ticket_clock.h"
#include "trading/ui/currency_flag_static.h"
#include "trading/ui/read_only_edit.h"

using namespace trading;
namespace ctl = trading::ticket_ctl;

namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.c_str()); }

// The amounts: read-only fields with room for a signed amount of eight
// digits.
void ShowAmount(QLineEdit* edit) {
  trading_views::ShowAsReadOnly(edit);
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-00000000")) + 12);
}

// Records the id twice: in the map for lookups by id, and as the object name, from which
// eventFilter reads the number back. Returning the widget lets a call create, register and place
// it in one expression.
template <class W>
W* Named(W* widget, int id, QMap<int, QWidget*>& controls) {
  widget->setObjectName(QString::number(id));
  controls[id] = widget;
  return widget;
}

}  // namespace

// Window timers of one second for the ticket's countdowns.
class Dlg_Order::Clock : public TicketClock {
 public:
  explicit Clock(QObject* owner) : m_owner(owner) {}
  ~Clock() override {
    // The timers are also children of the owner. Deleting them here removes them from its child
    // list, so the owner does not delete them a second time.
    for (auto& [id, timer] : m_timers) delete timer;
  }
  std::tm LocalNow() const override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
  }
  // An id that is already running keeps its timer and its old tick; the new tick is dropped and
  // the answer is false. The first tick comes after one second, not at once.
  bool SetTimer(int id, std::function<void()> tick) override {
    if (m_timers.count(id)) return false;
    auto* timer = new QTimer(m_owner);
    QObject::connect(timer, &QTimer::timeout, m_owner, std::move(tick));
    timer->start(1000);
    m_timers[id] = timer;
    return true;
  }
  // An unknown id is ignored. A tick may end its own timer, so the timer is stopped now but
  // deleted only from the event loop, after its signal has returned.
  void KillTimer(int id) override {
    const auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    it->second->stop();
    it->second->deleteLater();
    m_timers.erase(it);
  }

 private:
  QObject* m_owner;
  std::map<int, QTimer*> m_timers;
};

OrderDialogFeeds OrderDialogFeeds::Program() {
  OrderDialogFeeds feeds;
  feeds.subscribe = [](int instrument, bool on, bool publish) {
    on ? RateSubscriptionManager::instance().Subscribe(instrument, publish)
       : RateSubscriptionManager::instance().Unsubscribe(instrument, publish);
  };
  // Attaching and detaching build their keys the same way, from default parameters, so that what
  // was attached is what gets detached. The replies come to OnMessage.
  feeds.attach = [](platform::ui::WindowHandle window, bool on) {
    DataManager& manager = DataManager::Global();
    const auto each = [&](ViewTaskKey key) {
      on ? manager.Attach(window, std::move(key)) : manager.Detach(window, std::move(key));
    };
    each(ViewTaskKey(Npp_RatesParam(), task_kind::kRates));
    each(ViewTaskKey(Npp_TradesParam(), task_kind::kTrades));
  };
  return feeds;
}

Dlg_Order::Dlg_Order(long long amount, int instrument, bool sell, bool pending, int tradeToClose, QWidget* parent,
                     OrderTicketContext context, OrderDialogFeeds feeds)
    : Npp_SelfDestroyDlg(kTemplateId, parent), m_feeds(std::move(feeds)) {
  OrderTicketSetup setup;
  setup.amount = amount;
  setup.instrument = instrument;
  setup.sell = sell;
  setup.pending = pending;
  setup.tradeToClose = tradeToClose;
  Build(setup, std::move(context));
}

// The quantity goes into the strategy's own field, and the setup's plain amount keeps its default.
// Side 0 means sell; any other value leaves sell false.
Dlg_Order::Dlg_Order(const std::string& strategyName, std::uint8_t side, int instrument, int quantity,
                     int strategyOrderId, int tradeToClose, QWidget* parent, OrderTicketContext context,
                     OrderDialogFeeds feeds)
    : Npp_SelfDestroyDlg(kTemplateId, parent), m_feeds(std::move(feeds)) {
  OrderTicketSetup setup;
  setup.instrument = instrument;
  setup.sell = side == 0;
  setup.tradeToClose = tradeToClose;
  setup.strategyName = strategyName;
  setup.strategyOrderId = strategyOrderId;
  setup.strategyQuantity = quantity;
  Build(setup, std::move(context));
}

// Runs while the ticket and the handle still exist, for a window that is deleted without having
// been cancelled.
Dlg_Order::~Dlg_Order() { Leave(); }

// The order matters: the ticket comes first because the instrument list is read from it, then the
// widgets, then the connections and callbacks, and the feeds last, when there is something to
// receive their messages.
void Dlg_Order::Build(const OrderTicketSetup& setup, OrderTicketContext context) {
  m_clock = std::make_unique<Clock>(this);
  // A clock given by the caller wins. Otherwise the ticket borrows this window's clock through a
  // bare pointer, so m_clock must stay alive as long as the ticket uses it.
  if (!context.clock) context.clock = m_clock.get();
  // Without a poster from the caller, answers are queued on the GUI loop, so they touch the ticket
  // and its widgets on that thread.
  if (!context.post)
    context.post = [loop = platform::qt::QtMessageLoop::Gui()](std::function<void()> answer) {
      loop->Post(std::move(answer));
    };
  m_ticket = std::make_unique<OrderTicket>(std::move(context), setup);

  auto& c = m_controls;
  auto* grid = new QGridLayout(this);
  // Instrument, flags, amount.
  auto* combo = Named(new QComboBox, ctl::kInstrument, c);
  // Each line carries its instrument id as item data; choosing and syncing go by that id, never by
  // the position in the list.
  for (const TicketInstrument& line : m_ticket->instruments()) combo->addItem(Q(line.label), line.id);
  m_leftFlag = Named(new CurrencyFlagStatic, ctl::kLeftFlag, c);
  m_rightFlag = Named(new CurrencyFlagStatic, ctl::kRightFlag, c);
  auto* amount = Named(new QLineEdit, ctl::kAmount, c);
  ShowAmount(amount);
  auto* spin = Named(new QWidget, ctl::kAmountSpin, c);
  auto* spinLayout = new QVBoxLayout(spin);
  spinLayout->setContentsMargins(0, 0, 0, 0);
  spinLayout->setSpacing(0);
  // The arrows are named after the spin's id with "up" or "down" added. Wire finds them by exactly
  // these names, so both places must change together.
  for (const char* name : {"up", "down"}) {
    auto* arrow = new QToolButton(spin);
    arrow->setObjectName(QString("%1%2").arg(ctl::kAmountSpin).arg(name));
    arrow->setArrowType(name[0] == 'u' ? Qt::UpArrow : Qt::DownArrow);
    arrow->setFixedHeight(11);
    spinLayout->addWidget(arrow);
  }
  auto* counter = Named(new QLineEdit, ctl::kCounterAmount, c);
  ShowAmount(counter);
  auto* top = new QHBoxLayout;
  top->addWidget(combo);
  top->addWidget(m_leftFlag);
  top->addWidget(m_rightFlag);
  top->addWidget(amount);
  top->addWidget(spin);
  top->addWidget(counter);
  for (auto [id, text] : {std::pair{ctl::kTimes1, "x1"}, {ctl::kTimes5, "x5"}, {ctl::kTimes10, "x10"}})
    top->addWidget(Named(new QPushButton(text), id, c));
  // Adding the row to the dialog's grid also makes the dialog the parent of the widgets in it,
  // which were created without one.
  grid->addLayout(top, 0, 0, 1, 2);

  // The market order.
  auto* market = new QGroupBox(Q("Рыночный ордер"));
  auto* m = new QGridLayout(market);
  m->addWidget(Named(new QRadioButton(Q("Рыночный ордер")), ctl::kMarket, c), 0, 0, 1, 4);
  m->addWidget(Named(new QLabel("Bid"), ctl::kBidLabel, c), 1, 0);
  m->addWidget(Named(new QLabel, ctl::kBid, c), 1, 1);
  m->addWidget(Named(new QLabel(Q("Новая цена")), ctl::kNewBid, c), 2, 1);
  m->addWidget(Named(new QLabel("Ask"), ctl::kAskLabel, c), 1, 2);
  m->addWidget(Named(new QLabel, ctl::kAsk, c), 1, 3);
  m->addWidget(Named(new QLabel(Q("Новая цена")), ctl::kNewAsk, c), 2, 3);
  m->addWidget(Named(new QPushButton(Q("Запросить цену")), ctl::kQuote, c), 3, 0, 1, 2);
  m->addWidget(Named(new QPushButton(Q("ПРОДАТЬ")), ctl::kSell, c), 4, 0, 1, 2);
  m->addWidget(Named(new QPushButton(Q("КУПИТЬ")), ctl::kBuy, c), 4, 2, 1, 2);
  // The waiting line grows long ("Ответ брокера мог быть потерян: ордер
  // ищется в открытых позициях, еще до 30 сек."): it wraps within the width
  // its group has, or the window would widen while it waits. A wrapping label
  // still asks for a width of its own liking, which would widen the group and
  // squeeze the pending order beside it: its width is left to the layout.
  auto* waiting = Named(new QLabel(Q("Была предложена новая цена.")), ctl::kCountdown, c);
  waiting->setWordWrap(true);
  waiting->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  m->addWidget(waiting, 5, 0, 1, 4);
  m->addWidget(Named(new QLabel(Q("Закрытие позиции")), ctl::kClosing, c), 6, 0, 1, 4);
  grid->addWidget(market, 1, 0);

  // The pending order and the levels.
  auto* pending = new QGroupBox(Q("Отложенный ордер"));
  auto* p = new QGridLayout(pending);
  p->addWidget(Named(new QRadioButton(Q("Отложенный ордер")), ctl::kPending, c), 0, 0, 1, 3);
  p->addWidget(new QLabel(Q("Цена ордера")), 1, 0);
  p->addWidget(Named(new QLineEdit, ctl::kOrderPrice, c), 1, 1);
  p->addWidget(Named(new QCheckBox(Q("Трейлинг")), ctl::kTrailingEntry, c), 1, 2);
  p->addWidget(new QLabel(Q("Номер Группы")), 2, 0);
  auto* group = Named(new QLineEdit, ctl::kGroup, c);
  group->setValidator(new QIntValidator(0, 1000000000, group));
  p->addWidget(group, 2, 1);
  p->addWidget(Named(new QCheckBox("Stop/Limit"), ctl::kStopLimit, c), 3, 0);
  p->addWidget(new QLabel(Q("Лимит")), 4, 0);
  p->addWidget(Named(new QLineEdit, ctl::kLimit, c), 4, 1);
  p->addWidget(new QLabel(Q("Стоп")), 5, 0);
  p->addWidget(Named(new QLineEdit, ctl::kStop, c), 5, 1);
  p->addWidget(Named(new QCheckBox(Q("Трейлинг")), ctl::kTrailingStop, c), 5, 2);
  p->addWidget(Named(new QCheckBox(Q("Активный")), ctl::kActive, c), 6, 0);
  p->addWidget(new QLabel(Q("Активизировать:")), 6, 1);
  p->addWidget(Named(new QLineEdit, ctl::kActivation, c), 6, 2);
  p->addWidget(Named(new QCheckBox(Q("Срок действия до:")), ctl::kExpiryOn, c), 7, 0);
  auto* date = Named(new QDateEdit(QDate::currentDate()), ctl::kExpiryDate, c);
  date->setDisplayFormat("dd/MM/yyyy");
  auto* time = Named(new QTimeEdit(QTime::currentTime()), ctl::kExpiryTime, c);
  time->setDisplayFormat("HH:mm");
  p->addWidget(date, 7, 1);
  p->addWidget(time, 7, 2);
  p->addWidget(Named(new QCheckBox(Q("Только для открытия")), ctl::kOpenOnly, c), 8, 0, 1, 3);
  grid->addWidget(pending, 1, 1);

  auto* log = Named(new QPlainTextEdit, ctl::kLog, c);
  log->setReadOnly(true);
  grid->addWidget(log, 2, 0, 1, 2);

  // Otherwise Enter could press one of these buttons, Sell or Buy included, instead of leaving the
  // decision to OnOK. This has to follow the layout, since only buttons that already belong to the
  // dialog are found.
  for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
  // The two radio buttons sit in different group boxes, where Qt's own exclusion would not link
  // them. The ticket holds the choice and Sync sets both from it.
  for (int id : {ctl::kMarket, ctl::kPending}) static_cast<QRadioButton*>(Control(id))->setAutoExclusive(false);
  for (int id : {ctl::kNewBid, ctl::kNewAsk}) Control(id)->setStyleSheet("color: rgb(255, 0, 0);");

  setWindowTitle(Q(m_ticket->caption()));
  // A ticket that is not valid gets no connections, no callbacks and no feeds: the window keeps
  // its caption, and OnOK merely closes it.
  if (!m_ticket->IsValid()) return;
  Wire();
  // The callbacks are in place before the expiry is set and the ticket opened, so changes reported
  // by those calls reach the window.
  m_ticket->onChanged = [this] { Sync(); };
  // Calls the base directly: this class's OnOK would hand the request back to the ticket instead
  // of closing.
  m_ticket->onClose = [this] { Npp_SelfDestroyDlg::OnOK(); };
  m_ticket->onState = [this](int, int) { show(); };
  // A refused price keeps what was typed, with the keys in it to mend it.
  m_ticket->onRefused = [this](int id) {
    // Ids of other kinds of control, and edits that are disabled, are left alone.
    if (auto* edit = qobject_cast<QLineEdit*>(Control(id)); edit && edit->isEnabled()) {
      edit->setFocus();
      edit->selectAll();
    }
  };
  // The edits signal only changes, so their starting date and time must be handed over once by
  // hand.
  SetExpiryFromEdits();
  m_ticket->Open();

  // The handler holds a bare pointer to this window, which is why Leave must destroy the handle
  // before the window is gone.
  m_handle = platform::ui::CreateWindowHandle(
      platform::qt::QtMessageLoop::Gui(),
      [this](platform::ui::UINT message, platform::ui::WPARAM wparam, platform::ui::LPARAM lparam) {
        return OnMessage(message, wparam, lparam);
      });
  // Remembers whose rates were asked for, so that a later switch or Leave releases that same
  // instrument.
  m_subscribed = m_ticket->instrument();
  if (m_feeds.subscribe) m_feeds.subscribe(m_subscribed, true, true);
  if (m_feeds.attach) m_feeds.attach(m_handle, true);
  Sync();
}

// The casts here are unchecked: each id must keep the widget type Build created for it. Where Qt
// offers a signal sent only for user actions, that one is used, so Sync does not trigger the
// handlers.
void Dlg_Order::Wire() {
  auto button = [this](int id) { return static_cast<QAbstractButton*>(Control(id)); };
  auto edit = [this](int id) { return static_cast<QLineEdit*>(Control(id)); };
  // The activated signal comes only from the user's choice, so the index set in Sync does not
  // select the instrument again.
  connect(static_cast<QComboBox*>(Control(ctl::kInstrument)), &QComboBox::activated, this,
          &Dlg_Order::OnInstrumentChosen);
  connect(findChild<QToolButton*>(QString("%1up").arg(ctl::kAmountSpin)), &QToolButton::clicked, this,
          [this] { m_ticket->Spin(true); });
  connect(findChild<QToolButton*>(QString("%1down").arg(ctl::kAmountSpin)), &QToolButton::clicked, this,
          [this] { m_ticket->Spin(false); });
  // The arrow keys in the amount step it through its up-down, while the
  // up-down takes steps (a closing or a sent order's window refuses them).
  trading_views::StepWithArrowKeys(edit(ctl::kAmount), [this](bool up) {
    if (m_ticket->control(ctl::kAmountSpin).enabled) m_ticket->Spin(up);
  });
  // The pressed look marks the last factor used: after x5, that button stays down while x1 and x10
  // come up. Sync does not touch this look.
  for (auto [id, factor] : {std::pair{ctl::kTimes1, 1}, {ctl::kTimes5, 5}, {ctl::kTimes10, 10}})
    connect(button(id), &QAbstractButton::clicked, this, [this, id = id, factor = factor] {
      m_ticket->Multiply(factor);
      for (int other : {ctl::kTimes1, ctl::kTimes5, ctl::kTimes10})
        static_cast<QPushButton*>(Control(other))->setDown(other == id);
    });
  connect(button(ctl::kMarket), &QAbstractButton::clicked, this, [this] { m_ticket->ChooseMarket(); });
  connect(button(ctl::kPending), &QAbstractButton::clicked, this, [this] { m_ticket->ChoosePending(); });
  const std::pair<int, void (OrderTicket::*)(bool)> checks[] = {
      {ctl::kStopLimit, &OrderTicket::SetStopLimit},         {ctl::kExpiryOn, &OrderTicket::SetExpiryOn},
      {ctl::kActive, &OrderTicket::SetActive},               {ctl::kOpenOnly, &OrderTicket::SetOpenOnly},
      {ctl::kTrailingEntry, &OrderTicket::SetTrailingEntry}, {ctl::kTrailingStop, &OrderTicket::SetTrailingStop}};
  // Unlike clicked, toggled also fires when Sync sets a box. The m_syncing flag keeps the ticket's
  // own state from being sent back to it as a user's change.
  for (const auto& [id, set] : checks)
    connect(button(id), &QAbstractButton::toggled, this, [this, set = set](bool on) {
      if (!m_syncing) (m_ticket.get()->*set)(on);
    });
  for (int id : {ctl::kOrderPrice, ctl::kLimit, ctl::kStop, ctl::kGroup, ctl::kActivation}) {
    // Sent for typing only, not for setText, so text written by Sync does not return to the
    // ticket.
    connect(edit(id), &QLineEdit::textEdited, this,
            [this, id](const QString& text) { m_ticket->SetText(id, text.toUtf8().toStdString()); });
    // The filter reports when the focus leaves the field, so the ticket hears of a finished entry
    // as well as of each keystroke.
    edit(id)->installEventFilter(this);
  }
  connect(button(ctl::kSell), &QAbstractButton::clicked, this, [this] { m_ticket->Sell(); });
  connect(button(ctl::kBuy), &QAbstractButton::clicked, this, [this] { m_ticket->Buy(); });
  connect(button(ctl::kQuote), &QAbstractButton::clicked, this, [this] { m_ticket->Quote(); });
  for (int id : {ctl::kSell, ctl::kBuy}) Control(id)->installEventFilter(this);
  connect(static_cast<QDateEdit*>(Control(ctl::kExpiryDate)), &QDateEdit::dateChanged, this,
          &Dlg_Order::SetExpiryFromEdits);
  connect(static_cast<QTimeEdit*>(Control(ctl::kExpiryTime)), &QTimeEdit::timeChanged, this,
          &Dlg_Order::SetExpiryFromEdits);
}

// The ticket is asked afterwards which instrument it holds, rather than trusting the choice; if
// that is the one already subscribed, the feeds stay as they are.
void Dlg_Order::OnInstrumentChosen(int index) {
  const int instrument = static_cast<QComboBox*>(Control(ctl::kInstrument))->itemData(index).toInt();
  m_ticket->SelectInstrument(instrument);
  if (m_ticket->instrument() == m_subscribed) return;
  if (m_feeds.subscribe) {
    // The old instrument is dropped without publishing and the new one added with it, so a switch
    // publishes once instead of twice.
    m_feeds.subscribe(m_subscribed, false, false);
    m_feeds.subscribe(m_ticket->instrument(), true, true);
  }
  m_subscribed = m_ticket->instrument();
}

// A change in either edit sends the complete moment, date and time together.
void Dlg_Order::SetExpiryFromEdits() {
  const QDate d = static_cast<QDateEdit*>(Control(ctl::kExpiryDate))->date();
  const QTime t = static_cast<QTimeEdit*>(Control(ctl::kExpiryTime))->time();
  m_ticket->SetExpiry(OleDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()));
}

// Copies one way, from ticket to widgets. Ids without a widget are skipped, so the id list may be
// longer than what this window shows.
void Dlg_Order::Sync() {
  m_syncing = true;
  for (int id : ctl::All()) {
    QWidget* w = Control(id);
    if (!w) continue;
    const TicketControl& model = m_ticket->control(id);
    w->setVisible(model.shown);
    w->setEnabled(model.enabled);
    // Plain push buttons are not checkable and are passed over.
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable()) b->setChecked(model.checked);
    const QString text = Q(model.text);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      // Setting a text moves the cursor to the end and drops the selection. Skipping equal texts
      // lets the user type in the middle of a price: the ticket already has the same text after
      // each key.
      if (e->text() != text) e->setText(text);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      // Only these labels take their text from the ticket. The others keep the wording given in
      // Build, and just their visibility and enabled state follow it.
      if (id == ctl::kBid || id == ctl::kAsk || id == ctl::kCountdown) l->setText(text);
    } else if (auto* log = qobject_cast<QPlainTextEdit*>(w)) {
      // Both sides are compared trimmed, as the log is stored. An unchanged log keeps the place
      // the user scrolled to; a new text jumps to its last line.
      if (log->toPlainText() != text.trimmed()) {
        log->setPlainText(text.trimmed());
        log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
      }
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      // An instrument missing from the list gives index -1, which leaves the box with nothing
      // selected.
      combo->setCurrentIndex(combo->findData(m_ticket->instrument()));
    }
  }
  // An offered price stands out: red on white.
  const QString offered = m_ticket->PricesHighlighted() ? "color: rgb(255, 0, 0); background: white;" : "color: black;";
  for (int id : {ctl::kBid, ctl::kAsk}) Control(id)->setStyleSheet(offered);
  const auto [left, right] = m_ticket->Flags();
  m_leftFlag->SetIndex(left);
  m_rightFlag->SetIndex(right);
  m_syncing = false;
}

// Watches the typed fields and the Sell and Buy buttons, and tells them apart by the number in the
// object name. Events are only observed: each goes on to the base class.
bool Dlg_Order::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  const int id = widget ? widget->objectName().toInt() : 0;
  // This also comes when the whole window loses the focus, not just on a move to another field.
  if (event->type() == QEvent::FocusOut && id != ctl::kSell && id != ctl::kBuy) m_ticket->LeaveEdit(id);
  // Resting the pointer on a button tells the ticket which side to preview; leaving it takes the
  // preview away.
  if (event->type() == QEvent::Enter && (id == ctl::kSell || id == ctl::kBuy))
    m_ticket->Hover(id == ctl::kSell ? PreviewSide::kSell : PreviewSide::kBuy);
  if (event->type() == QEvent::Leave && (id == ctl::kSell || id == ctl::kBuy)) m_ticket->Hover(PreviewSide::kNone);
  return QDialog::eventFilter(watched, event);
}

platform::ui::LRESULT Dlg_Order::OnMessage(platform::ui::UINT message, platform::ui::WPARAM,
                                           platform::ui::LPARAM lparam) {
  if (lparam == 0) return 0;  // a refused reply
  // Every tick in the table is passed on, whatever its instrument; there is no filtering here.
  if (message == view_msg::kTable) {
    // The table is the task's, valid only during this call.
    if (const auto* ticks = view_msg::TableOf<QueryResponse::TICK>(lparam))
      for (std::uint32_t i = 0; i < ticks->size(); ++i)
        m_ticket->OnRate(ticks->at(i).InstrumentId, ticks->at(i).Bid, ticks->at(i).Ask);
  } else if (message == view_msg::kTrades) {
    if (const auto* trades = view_msg::TableOf<QueryResponse::TRADES>(lparam)) {
      // The rows are copied into a list of their own that is moved to the ticket, so nothing
      // points into the table after the call. An empty table still passes an empty list, which
      // tells the ticket that no trades are open.
      std::vector<TicketTrade> rows;
      rows.reserve(trades->size());
      for (std::uint32_t i = 0; i < trades->size(); ++i) {
        const QueryResponse::TRADES& t = trades->at(i);
        // Side 1 becomes true and any other side false.
        rows.push_back({t.ID, t.INSTRUMENT, t.SIDE == 1, t.LOTS, t.OPENRATE});
      }
      m_ticket->OnTrades(std::move(rows));
    }
  }
  return 0;
}

void Dlg_Order::OnOK() {
  // A further Enter while the window is already going away must not reach the ticket.
  if (IsDestroying()) return;
  if (!m_ticket->IsValid()) return Npp_SelfDestroyDlg::OnOK();
  // Enter: the ticket decides (send, confirm, or close in a final state).
  m_ticket->Ok();
}

void Dlg_Order::OnCancel() {
  // Feeds and ticket stop before the base starts closing, so no message meets a window that is
  // half gone.
  Leave();
  Npp_SelfDestroyDlg::OnCancel();
}

void Dlg_Order::PostNcDestroy() {
  Leave();
  Npp_SelfDestroyDlg::PostNcDestroy();
}

// Reached from OnCancel, PostNcDestroy and the destructor, of which several may run for one
// window; only the first call does the work.
void Dlg_Order::Leave() {
  if (m_left) return;
  // Set before anything else, so a call that comes back here while the ticket closes returns at
  // once.
  m_left = true;
  m_ticket->Close();
  // Feeds are released only if a handle was made. Detaching needs the handle, so it comes before
  // the handle is destroyed; the rates are released with publishing, as no new subscription
  // follows to do it.
  if (m_handle != platform::ui::kNoWindow) {
    if (m_feeds.subscribe) m_feeds.subscribe(m_subscribed, false, true);
    if (m_feeds.attach) m_feeds.attach(m_handle, false);
    platform::ui::DestroyWindowHandle(m_handle);
    m_handle = platform::ui::kNoWindow;
  }
}
