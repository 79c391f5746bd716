#pragma once
// The three sample bank payment forms of a deposit, each in a top-level
// window of its own: the form's values prefilled from the registration data
// and the deposit dialog, which the client may correct, then a preview or a
// print of the form's template.
#include <QWidget>
#include <string>

#include "account/core/payment_forms.h"
#include "account/core/payment_requests.h"

class QLineEdit;

namespace account {

class CPlatFormView : public QWidget {
  Q_OBJECT
 public:
  // Form 1, 2 or 3 for the client's account and the amount of the deposit.
  CPlatFormView(int form, const std::string& account, double amount, QWidget* parent = nullptr);
  int Form() const { return m_form; }
  // The window's size on the screen (form 1 600 x 500, 2 500 x 200, 3 400 x 300).
  static QSize FrameSize(int form);
  // Sized, centred on the screen and shown.
  void ShowCentred();

  // The controls into the form's values; false (after the number prompt)
  // when a value cannot be read.
  bool ReadControls();
  // Prints through the print dialog; preview shows the print preview.
  void Print();
  void Preview();
  const PaymentFormData& Data() const { return m_data; }

 private:
  QLineEdit* Edit(int id, const std::string& text);
  PaymentFormJob MakeJob() const;

  int m_form;
  PaymentFormData m_data;
};

// Opens form 1, 2 or 3 in its window (what the deposit dialog's buttons do).
void OpenPaymentForm(int form, const std::string& account, double amount);

}  // namespace account
