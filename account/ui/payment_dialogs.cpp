#include "account/ui/payment_dialogs.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "account/core/amount_words.h"
#include "account/ui/reg_dialog.h"
#include "data/data_manager.h"
#include "foundation/localized_text.h"
#include "platform/text/text.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/ui/dialogs.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "resources/string_ids.h"
#include "shell/ui/look_feed.h"
#include "trading/core/one_shot_worker.h"
#include "trading/core/request_ledger.h"

namespace account {

namespace {

// The least height of the withdrawal's answer box.
constexpr int kResultLeastHeight = 60;

int& TimeoutMs() {
  static int ms = kPaymentTimeoutMs;
  return ms;
}

// The payment requests on their way, for whoever must wait for them.
trading::WorkerFlight& Flight() {
  static trading::WorkerFlight& flight = trading::WorkerFlight::Make();
  return flight;
}

// A payment request as another's look compares it: the kind and the sum.
struct PaymentShape {
  PaymentKind kind = PaymentKind::kDeposit;
  long long kopecks = 0;
  bool operator==(const PaymentShape&) const = default;
};
PaymentShape ShapeOf(PaymentKind kind, double amount) { return {kind, std::llround(amount * 100)}; }

// The payment requests of each logon whose outcome is not known.
trading::RequestLedger<PaymentShape>& Ledger() {
  static trading::RequestLedger<PaymentShape>& ledger = *new trading::RequestLedger<PaymentShape>;
  return ledger;
}

Dlg_Deposit::FormOpener& Opener() {
  static Dlg_Deposit::FormOpener open;
  return open;
}

QPushButton* Button(QWidget* parent, int id, const char* text) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(QString::number(id));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

void PaymentDlg::SetTimeoutMs(int ms) { TimeoutMs() = ms; }

bool PaymentDlg::WaitForRequests(int timeoutMs) { return Flight().WaitForAll(timeoutMs); }

PaymentDlg::PaymentDlg(PaymentKind kind, int templateId, QWidget* parent)
    : Npp_SelfDestroyDlg(templateId, parent), m_kind(kind), m_self(std::make_shared<PaymentDlg*>(this)) {
  m_accountBox = new QComboBox(this);
  m_accountBox->setObjectName("1002");
  m_account = LogonInfo::Global().AccountText();
  m_accountBox->addItem(QString::fromStdString(m_account));
  m_accountBox->setCurrentIndex(0);
  m_amountEdit = new QLineEdit("0", this);
  m_amountEdit->setObjectName("1000");
  m_ok = Button(this, 1, kind == PaymentKind::kDeposit ? "Внести" : "Снять");
  m_ok->setDefault(true);
  m_cancel = Button(this, 2, "Отмена");
  connect(m_ok, &QPushButton::clicked, this, &PaymentDlg::OnOK);
  connect(m_cancel, &QPushButton::clicked, this, &PaymentDlg::OnCancel);
  m_waitLine = new QLabel(this);
  m_waitLine->setObjectName("waiting");
  // A narrow dialog (the withdrawal's) takes it on two lines rather than
  // cutting off the time it waits at most.
  m_waitLine->setWordWrap(true);
  m_waitLine->hide();
  m_waitTimer = new QTimer(this);
  m_waitTimer->setInterval(1000);
  connect(m_waitTimer, &QTimer::timeout, this, [this] {
    if (!m_watch) return;
    m_watch->Tick();
    ShowWaiting();
  });
  m_accountFeed = std::make_unique<LookFeed>(
      &DataManager::Global(), trading::LookPlace::kAccount,
      [this](std::vector<trading::LookRow> rows) { OnAccountRows(std::move(rows)); });
}

void PaymentDlg::ShowWaiting() {
  if (!m_watch) return;
  m_waitLine->setText(QString::fromStdString(m_watch->Text()));
  m_waitLine->show();
  FitHeight();
}

void PaymentDlg::FitHeight() {
  if (!layout()) return;
  layout()->activate();
  if (const int need = layout()->totalHeightForWidth(width()); need > height()) resize(width(), need);
}

void PaymentDlg::OnAccountRows(std::vector<trading::LookRow> rows) {
  if (m_watch) m_watch->OnRows(rows);
  m_accountRows = std::move(rows);
}

void PaymentDlg::OnMaybeLost() {
  if (!m_watch) return;
  m_watch->OnMaybeLost();
  ShowWaiting();
}

namespace {

// How the account would show the payment booked: its sum of deposits (or
// of withdrawals) moved by the amount, or else the balance. Anyone may move
// them so: what is seen is a candidate only.
trading::LookTarget PaymentLook(PaymentKind kind, double amount) {
  namespace v = trading::look_value;
  trading::LookTarget target;
  target.place = trading::LookPlace::kAccount;
  target.moves = true;
  target.candidate = true;
  target.asked.assign(v::kAccountCount, std::nullopt);
  target.orAsked.assign(v::kAccountCount, std::nullopt);
  const bool deposit = kind == PaymentKind::kDeposit;
  target.asked[deposit ? v::kDeposit : v::kWithdraw] = amount;
  target.orAsked[v::kBalance] = deposit ? amount : -amount;
  target.found = PaymentMovedText(kind, amount, false);
  return target;
}

}  // namespace

// The request's end as told: the account's move in the lost answer's place,
// shared with every like request of the logon whose outcome is not known.
struct PaymentEnd {
  PaymentKind kind;
  double amount;
  std::uint64_t logon;
  std::uint64_t key;

  std::string Text(const PaymentResult& result, const std::optional<std::string>& moved) const {
    if (result.outcome != PaymentOutcome::kUnknown || !moved) return PaymentResultText(kind, result);
    return PaymentMovedText(kind, amount, Ledger().Rivals(logon, key, ShapeOf(kind, amount)) > 0);
  }
};

namespace {

// Only the server's own word of success is told as such.
bool Succeeded(const PaymentResult& result) { return result.outcome == PaymentOutcome::kAnswer && result.code == 0; }

}  // namespace

bool PaymentDlg::ReadAmount() {
  const std::optional<double> typed = ParseAmount(m_amountEdit->text().toStdString());
  // An amount the payment forms could not print (not above 0, 10^9 roubles
  // or more) is refused as they refuse it, before anything is sent; so is
  // one below a kopeck. Any other is rounded to whole kopecks, which the
  // edit then shows: the forms print and the request sends that sum.
  const std::optional<double> amount = typed ? RoundToKopecks(*typed) : std::nullopt;
  if (!amount || !(*typed >= 0.01)) {
    ShowBox("Please enter a number.");
    m_amountEdit->setFocus();
    return false;
  }
  if (*amount != *typed) m_amountEdit->setText(QString::fromStdString(platform::text::FormatC("%.2f", *amount)));
  m_amount = *amount;
  return true;
}

PaymentDlg::~PaymentDlg() { m_self.reset(); }

void PaymentDlg::OnOK() {
  if (m_waiting || !m_ok->isEnabled() || !ReadAmount()) return;
  // One request per dialog: the inputs go off before it is sent.
  m_cancelText = m_cancel->text();
  EnableInputs(false);
  m_cancel->setText(QString::fromStdString(RuResString(IDS_CLOSE).GetText()));
  m_waiting = true;
  m_watch.emplace(PaymentLook(m_kind, m_amount), m_accountRows, TimeoutMs() / 1000);
  ShowWaiting();
  m_waitTimer->start();
  setCursor(Qt::WaitCursor);
  PaymentContext context = PaymentContext::Program();
  context.timeoutMs = TimeoutMs();
  const std::uint64_t logon = context.session ? context.session->LogonSerial() : 0;
  m_end = std::make_shared<const PaymentEnd>(
      PaymentEnd{m_kind, m_amount, logon, Ledger().Open(logon, ShapeOf(m_kind, m_amount))});
  const auto loop = platform::qt::QtMessageLoop::Gui();
  const auto self = std::weak_ptr<PaymentDlg*>(m_self);
  const std::shared_ptr<trading::AnswerWatchState> state = m_watch->state();
  context.watch.maybeLost = [loop, self] {
    loop->Post([self] {
      if (const auto alive = self.lock()) (*alive)->OnMaybeLost();
    });
  };
  context.watch.settled = [state] { return state->settled.load(); };
  context.watch.everyMs = trading::kSettledLookMs;
  trading::RunOneShot(
      "Payment Request",
      [context, end = m_end, self, inABox = m_answerInABox, loop, state] {
        const PaymentResult result = RequestPayment(context, end->kind, end->amount);
        // Known, it is no other request's rival any more; lost, it stays one.
        if (result.outcome != PaymentOutcome::kUnknown) Ledger().Resolve(end->key);
        loop->Post([self, inABox, end, result, state] {
          if (const auto alive = self.lock()) return (*alive)->OnAnswer(result);
          // Closed by the trader while it waited: the answer still comes.
          if (*inABox)
            platform::ui::ShowNotice(RuResString(IDS_APP_TITLE).GetText(), end->Text(result, state->Found()),
                                     Succeeded(result) ? platform::ui::NoticeKind::Information
                                                       : platform::ui::NoticeKind::Warning);
        });
      },
      &Flight());
}

void PaymentDlg::OnAnswer(const PaymentResult& result) {
  std::optional<std::string> moved = m_watch ? m_watch->found() : std::nullopt;
  // The time-out came with no answer: what the account shows is told, as
  // the look would have at that moment.
  if (!moved && m_watch && m_watch->lost() && result.outcome == PaymentOutcome::kUnknown) moved = m_watch->Seen();
  m_watch.reset();
  m_waiting = false;
  m_waitTimer->stop();
  m_waitLine->hide();
  unsetCursor();
  m_result = result.code;
  m_outcome = result.outcome;
  if (result.outcome == PaymentOutcome::kNotSent) {
    // Nothing reached the server: the same request may go once the
    // connection is back, from this dialog. (An answer that was lost keeps
    // the dialog closed to a second request: the first may have been booked.)
    EnableInputs(true);
    m_cancel->setText(m_cancelText);
  }
  ShowResult(m_end->Text(result, moved), !Succeeded(result));
}

void PaymentDlg::OnCancel() {
  // The answer on its way then comes in a box.
  if (m_waiting) *m_answerInABox = true;
  Npp_SelfDestroyDlg::OnCancel();
}

void PaymentDlg::EnableInputs(bool enabled) {
  m_accountBox->setEnabled(enabled);
  m_amountEdit->setEnabled(enabled);
  m_ok->setEnabled(enabled);
}

// --- deposit ---

void Dlg_Deposit::SetFormOpener(FormOpener open) { Opener() = std::move(open); }

Dlg_Deposit::Dlg_Deposit(QWidget* parent) : PaymentDlg(PaymentKind::kDeposit, 1076, parent) {
  setWindowTitle("Внесение средств на счет");
  auto* form = new QFormLayout;
  // In Russian as the rest of the dialog and the withdrawal's label.
  form->addRow(new QLabel("Счет", this), m_accountBox);
  form->addRow(new QLabel("Сумма", this), m_amountEdit);
  auto* group = new QGroupBox("Пример заполнения бланка", this);
  auto* forms = new QGridLayout(group);
  const char* captions[3] = {"Перечислением с расч. счета юр. лица или ПБОЮЛ",
                             "Стандартным извещением без открытия счета в банке",
                             "Перечислением с рачетного (лицевого) счета физического лица"};
  for (int i = 0; i < 3; ++i) {
    auto* button = Button(group, 1019 + i, ("Форма " + std::to_string(i + 1)).c_str());
    button->setEnabled(static_cast<bool>(Opener()));
    forms->addWidget(button, i, 0);
    forms->addWidget(new QLabel(QString::fromUtf8(captions[i]), group), i, 1);
    connect(button, &QPushButton::clicked, this, [this, i] {
      if (Opener() && ReadAmount()) Opener()(i + 1, AccountText(), Amount());
    });
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(group);
  layout->addWidget(m_waitLine);
  layout->addLayout(buttons);
}

void Dlg_Deposit::ShowResult(const std::string& text, bool failed) {
  platform::ui::ShowNotice(RuResString(IDS_APP_TITLE).GetText(), text,
                           failed ? platform::ui::NoticeKind::Warning : platform::ui::NoticeKind::Information);
}

// --- withdrawal ---

WithdrawDlg::WithdrawDlg(QWidget* parent) : PaymentDlg(PaymentKind::kWithdraw, 230, parent) {
  setWindowTitle("Снятие средств со счета");
  auto* form = new QFormLayout;
  form->addRow(new QLabel("Счет", this), m_accountBox);
  form->addRow(new QLabel("Сумма", this), m_amountEdit);
  auto* note = new QLabel(
      "Для успешного снятия средств со счета необходимо, чтобы введенные Вами банковские реквизиты были "
      "правильными.",
      this);
  note->setWordWrap(true);
  m_resultEdit = new QPlainTextEdit(this);
  m_resultEdit->setObjectName("1001");
  m_resultEdit->setReadOnly(true);
  m_resultEdit->setMaximumHeight(kResultLeastHeight);
  m_resultEdit->hide();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(note);
  layout->addWidget(m_resultEdit);
  layout->addWidget(m_waitLine);
  layout->addLayout(buttons);
}

void WithdrawDlg::ShowResult(const std::string& text, bool) {
  const QString shown = QString::fromStdString(text);
  m_resultEdit->setPlainText(shown);
  // The box is as tall as its text wrapped in the window's width (a lost
  // answer's text runs to six lines), never behind a scroll bar; then the
  // answer takes its room under the note: the window grows by it, rather
  // than the wrapped note losing its last line.
  // Measured a scroll bar narrower than the box, so that the text never
  // wraps to more lines than counted.
  const QMargins margins = layout()->contentsMargins();
  const int frame = 2 * (m_resultEdit->frameWidth() + static_cast<int>(m_resultEdit->document()->documentMargin()));
  const int wrapWidth = width() - margins.left() - margins.right() - frame -
                        m_resultEdit->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_resultEdit);
  const QFontMetrics metrics(m_resultEdit->font());
  const QRect wrapped = metrics.boundingRect(QRect(0, 0, std::max(wrapWidth, 1), 100000), Qt::TextWordWrap, shown);
  const int lines = std::max(1, (wrapped.height() + metrics.height() - 1) / metrics.height());
  m_resultEdit->setMaximumHeight(std::max(kResultLeastHeight, lines * metrics.lineSpacing() + frame + 2));
  m_resultEdit->setMinimumHeight(m_resultEdit->maximumHeight());
  m_resultEdit->show();
  FitHeight();
}

}  // namespace account
