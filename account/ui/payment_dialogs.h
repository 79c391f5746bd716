#pragma once
// "Внесение средств на счет" (dialog 1076) and "Снятие средств со счета"
// (230): modeless over the main frame, one request each with the amount,
// then the answer's meaning; the dialog stays open until "Закрыть".
//
// The request waits (up to its time-out) on a worker of its own: the rest
// of the program stays at the trader's hand meanwhile. The dialog shows the
// wait (inputs and OK off, the busy cursor, a line with the seconds waited
// and the most it waits). "Закрыть", Esc and the close box still close it:
// the answer then comes in a box of its own, so that none is lost. Once a
// lost frame may have been the answer, the dialog looks in the account
// (which the program asks again after any loss) whether it moved by the
// amount, and tells such a move (which another session or request may have
// made) once that look is over; the answer is told lost after the look,
// not after the whole time-out.
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <QString>
#include <string>

#include "account/core/payment_requests.h"
#include "shell/ui/npp_self_destroy_dlg.h"
#include "trading/core/answer_look.h"

class LookFeed;
class QComboBox;
class QLabel;
class QTimer;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace account {

struct PaymentEnd;

class PaymentDlg : public Npp_SelfDestroyDlg {
  Q_OBJECT
 public:
  // How the request is sent (the tests and the probe may shorten the wait).
  static void SetTimeoutMs(int ms);
  // Waits until no payment request of any dialog is on its way; false on
  // time-out. The answers are then posted to the dialogs' thread, not yet
  // shown.
  static bool WaitForRequests(int timeoutMs);
  ~PaymentDlg() override;

  // The request went out and its answer has not been shown yet.
  bool Waiting() const { return m_waiting; }
  void OnCancel() override;

  const std::string& AccountText() const { return m_account; }
  double Amount() const { return m_amount; }
  int ResultCode() const { return m_result; }
  PaymentOutcome Outcome() const { return m_outcome; }
  // The account as the data manager sends it (the tests feed it).
  void OnAccountRows(std::vector<trading::LookRow> rows);
  // On the dialog's thread: a lost frame may have been the answer.
  void OnMaybeLost();

 protected:
  PaymentDlg(PaymentKind kind, int templateId, QWidget* parent);
  void OnOK() override;
  // Reads the amount; false (after the number prompt) when it is no number
  // or no amount a payment form can print: not above 0, below one kopeck,
  // 10^9 roubles or more.
  bool ReadAmount();
  // Shows the result text (a box, or the dialog's own field); `failed` for
  // anything but the server's success.
  virtual void ShowResult(const std::string& text, bool failed) = 0;
  void EnableInputs(bool enabled);
  void ShowWaiting();
  // Grows the window to the height its wrapped texts need at its width (a
  // window's least size does not follow a text wrapped to its width).
  void FitHeight();
  // The answer, on the dialog's thread.
  void OnAnswer(const PaymentResult& result);

  // The waiting line (object name "waiting"), hidden while nothing waits.
  QLabel* m_waitLine;
  QComboBox* m_accountBox;
  QLineEdit* m_amountEdit;
  QPushButton* m_ok;
  QPushButton* m_cancel;

 private:
  PaymentKind m_kind;
  std::string m_account;
  double m_amount = 0;
  int m_result = 0;
  PaymentOutcome m_outcome = PaymentOutcome::kAnswer;
  bool m_waiting = false;
  QTimer* m_waitTimer;
  std::optional<std::vector<trading::LookRow>> m_accountRows;  // the account as last seen
  std::optional<trading::AnswerWatch> m_watch;  // while the request waits
  std::unique_ptr<LookFeed> m_accountFeed;
  // The request's end as it is told (the worker's too); set when it goes.
  std::shared_ptr<const PaymentEnd> m_end;
  // Set when the trader closed the dialog while its request waited: the
  // answer is then shown in a box.
  std::shared_ptr<bool> m_answerInABox = std::make_shared<bool>(false);
  QString m_cancelText;  // "Отмена", given back when the request never went out
  // The request's worker finds the dialog through this token; the
  // destructor drops it, so an answer that comes later finds nothing.
  std::shared_ptr<PaymentDlg*> m_self;
};

class Dlg_Deposit : public PaymentDlg {
  Q_OBJECT
 public:
  explicit Dlg_Deposit(QWidget* parent = nullptr);
  // How a payment form is opened (1, 2 or 3); without one the form
  // buttons stay off.
  using FormOpener = std::function<void(int form, const std::string& account, double amount)>;
  static void SetFormOpener(FormOpener open);

 protected:
  void ShowResult(const std::string& text, bool failed) override;
};

class WithdrawDlg : public PaymentDlg {
  Q_OBJECT
 public:
  explicit WithdrawDlg(QWidget* parent = nullptr);

 protected:
  void ShowResult(const std::string& text, bool failed) override;

 private:
  QPlainTextEdit* m_resultEdit;
};

}  // namespace account
