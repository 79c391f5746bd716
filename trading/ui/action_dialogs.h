#pragma once
// The modal dialogs of the action views: changing or cancelling one pending
// order, and setting the stop and limit of a position or a trade. They send
// nothing: the caller puts a form in, runs the dialog and reads the form
// back after "Применить".
#include <QDialog>
#include <string>
#include <utility>
#include <vector>

#include "trading/core/action_views.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTimeEdit;

namespace trading_views {

// The good-till date and time (controls 1100 and 1101), enabled with 1099.
struct ExpiryEdits {
  QCheckBox* goodTill = nullptr;
  QDateEdit* date = nullptr;
  QTimeEdit* time = nullptr;
  // The date of none (or the zero date) leaves the date and time as they are.
  void Put(bool on, const OleDateTime& expiry);
  // The date with its time when good till is on, else the date of none.
  OleDateTime Read() const;
  void Enable();
};

// The fields of a dialog as the harness prints them: control id and value.
using DialogFields = std::vector<std::pair<int, std::string>>;

class Dlg_PendingOrder : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kId = 169;
  static constexpr int kCancelOrder = 10;  // the ending of button 1069

  explicit Dlg_PendingOrder(QWidget* parent = nullptr);
  // Before the dialog runs: the form into the controls.
  void SetForm(const trading::PendingOrderForm& form);
  // After "Применить": the controls read back, decimal commas as points. A
  // price that is no number (or a price not above 0) keeps the dialog open
  // after the wrong-price box, the texts as typed.
  const trading::PendingOrderForm& Form() const { return m_form; }
  DialogFields Fields() const;
  void accept() override;

 private:
  void Read();
  trading::PendingOrderForm m_form;
  QLineEdit *m_ticket, *m_price, *m_currency, *m_limit, *m_stop, *m_group, *m_activation;
  QCheckBox *m_active, *m_trailingEntry, *m_trailingStop;
  ExpiryEdits m_expiry;
};

class StopLimitDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kId = 172;

  explicit StopLimitDlg(QWidget* parent = nullptr);
  void SetForm(const trading::StopLimitForm& form);
  const trading::StopLimitForm& Form() const { return m_form; }
  DialogFields Fields() const;
  // The note above "Применить" as shown (empty while hidden): what the
  // empty stop or limit removes (the form's empty-field notes).
  std::string Note() const;
  void accept() override;

 private:
  void Read();
  void ShowNote();
  trading::StopLimitForm m_form;
  QLineEdit *m_stop, *m_limit, *m_currency, *m_group, *m_activation;
  QCheckBox *m_active, *m_trailing;
  QLabel* m_note;
  ExpiryEdits m_expiry;
};

// The server's answer to a stop/limit change in a box of its own (nothing
// for a value without a text).
void ShowStopLimitChangeResult(double result);

}  // namespace trading_views
