#pragma once
// The three sample bank payment forms of a deposit: their templates, the
// values the client may correct on the form, and the print job that fills
// the templates' data fields from them, from the dealing centre's payment
// details and from fixed texts.
#include <filesystem>
#include <string>

#include "account/core/amount_words.h"
#include "account/core/print_job.h"
#include "data/user_info.h"
#include "foundation/ole_date_time.h"
#include "shell/core/pay_details.h"

namespace account {

// 1: payment order of a company or entrepreneur; 2: cash notice without a
// bank account; 3: transfer from a savings account.
struct PaymentFormTemplate {
  const char* file;
  const char* section;
};
PaymentFormTemplate FormTemplate(int form);

struct PaymentFormData {
  std::string account;  // the client's account number
  double amount = 0;
  // Form 1.
  unsigned orderNumber = 1;
  OleDateTime orderDate;
  std::string senderName1;       // taxpayer number
  std::string senderName2;       // legal form and name
  std::string senderAccount;     // settlement account (or purse)
  std::string senderBankCode;    // identification code
  std::string senderBankAccount; // correspondent account
  std::string senderBankName;
  // Forms 2 and 3.
  std::string clientName;
  std::string bankBranch;      // form 3: the savings bank's branch
  std::string depositAccount;  // form 3
};

// The form's values as the registration data gives them (the order date
// is `today`).
PaymentFormData InitialFormData(const UserInfo& info, const std::string& account, double amount,
                                const OleDateTime& today);
// Form 3's deposit account out of the recipient text: its second line, else
// the first number in it.
std::string DepositAccountOf(const std::string& recipient);

// Writes the templates that come with the program into `folder` where
// they are missing (a template the user changed is kept).
void InstallPrintTemplates(const std::filesystem::path& folder);

// The payee's bank code printed when the payment details have none:
// "Velmora.ini" [Payments] "PayeeBik".
std::string FixedPayeeBik();

class PaymentFormJob : public PrintJob {
 public:
  PaymentFormJob(int form, PaymentFormData data, PayDetails details, std::string fixedBik);
  // The job's one page.
  bool Prepare(const std::string& folder);
  // A data field's value; empty for a name the form does not know.
  std::string FieldValue(const std::string& name) const;

 protected:
  void GetFieldValue(const std::string& name, std::string& value) override { value = FieldValue(name); }

 private:
  int m_form;
  PaymentFormData m_data;
  PayDetails m_details;
  std::string m_fixedBik;
};

}  // namespace account
