/*
 * Turns registration data, an amount and payment details into the texts printed on three payment
 * forms. InitialFormData gives the starting values, and a PaymentFormJob keeps its own copy of
 * them. Prepare picks the template by form number and FieldValue answers each data field by name,
 * so numbers and names here must agree with the template files. InstallPrintTemplates supplies
 * those files where the folder lacks them.
 */
#include "account/core/payment_forms.h"

#include <cctype>

#include "foundation/log.h"
#include "platform/files/atomic_file.h"
#include "platform/profile/private_profile.h"
#include "resources/embedded_files.h"
#include "platform/text/text.h"
#include "shell/core/app_profile.h"

namespace account {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which the
// bytes of Cyrillic text have where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The printed form of a text joined from parts: one blank between words,
// none at either end (the words of an amount and the purpose are built with
// blanks on both sides of their parts).
std::string SingleSpaced(const std::string& text) {
  // A leading blank is dropped because `out` is still empty, and a run leaves just its first
  // blank, so at most one is left at the end to remove.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

// Any number but 1 and 2 means form 3, as in FieldValue's switch; a new form needs a case in both,
// or its fields are looked up under form 3's names.
PaymentFormTemplate FormTemplate(int form) {
  switch (form) {
    case 1: return {"order.prx", "page 1"};
    case 2: return {"perevod.prx", "page 1"};
    default: return {"perechisl.prx", "perechisl"};
  }
}

// Tries three readings in turn: the second line, the first number, the text from the first blank
// on. Lines are parted by LF then CR, in that order: "Name\n\r4230\n\rx" gives "4230". An empty
// second line falls through to the next reading.
std::string DepositAccountOf(const std::string& recipient) {
  std::size_t from = recipient.find("\n\r");
  if (from != std::string::npos) {
    from += 2;
    const std::size_t to = recipient.find("\n\r", from);
    const std::string second = recipient.substr(from, to == std::string::npos ? std::string::npos : to - from);
    if (!second.empty()) return second;
  }
  const std::size_t digit = recipient.find_first_of("0123456789");
  // A number at the very start does not count here, so such a text goes on to the last step, which
  // returns everything from the first blank, that blank included.
  if (digit != std::string::npos && digit != 0) {
    const std::size_t end = recipient.find_first_of(" \t\r\n", digit);
    return recipient.substr(digit, end == std::string::npos ? std::string::npos : end - digit);
  }
  const std::size_t blank = recipient.find_first_of(" \t\r\n");
  if (blank == std::string::npos || blank == 0) return {};
  return recipient.substr(blank);
}

// The order number keeps its default of 1 and the bank branch stays empty, as nothing here
// supplies them. The recipient text serves twice: as the sender's name on form 1 and as the source
// of form 3's deposit account.
PaymentFormData InitialFormData(const UserInfo& info, const std::string& account, double amount,
                                const OleDateTime& today) {
  PaymentFormData d;
  d.account = account;
  d.amount = amount;
  d.orderDate = today;
  d.senderName1 = info.bankInn;
  d.senderName2 = info.recipient;
  d.senderAccount = info.settlementAccount;
  d.senderBankCode = info.bankBik;
  d.senderBankAccount = info.correspondentAccount;
  d.senderBankName = info.bankName;
  d.clientName = info.fullName;
  d.depositAccount = DepositAccountOf(info.recipient);
  return d;
}

void InstallPrintTemplates(const std::filesystem::path& folder) {
  for (const resources::EmbeddedFile& file : resources::PrintTemplates()) {
    const std::filesystem::path path = folder / file.name;
    std::error_code error;
    // With an error code exists() gives false on failure instead of throwing, so a path that
    // cannot be examined is still tried; a failed write is logged and the loop goes on.
    if (std::filesystem::exists(path, error)) continue;
    platform::files::AtomicFile out;
    if (!(out.Open(path.string()) && out.Write(std::string(file.bytes)) && out.Commit()))
      Log("Cannot write the print template " + path.string());
  }
}

std::string FixedPayeeBik() {
  return platform::profile::PrivateProfile(ProfileFile()).GetString("Payments", "PayeeBik", "044525225");
}

PaymentFormJob::PaymentFormJob(int form, PaymentFormData data, PayDetails details, std::string fixedBik)
    : m_form(form), m_data(std::move(data)), m_details(std::move(details)), m_fixedBik(std::move(fixedBik)) {
  documentName = "Форма " + std::to_string(form);
}

bool PaymentFormJob::Prepare(const std::string& folder) {
  Clear();
  const PaymentFormTemplate t = FormTemplate(m_form);
  // The folder and the file name are joined as they are, so `folder` must end with a separator.
  return AddPage(folder + t.file, t.section, 1, 0);
}

std::string PaymentFormJob::FieldValue(const std::string& field) const {
  const std::string name = Lower(field);
  const auto bank = [this](PayDetails::Bank f) { return m_details.BankText(f); };
  // The purpose's beginning is read trimmed: the account follows it after a
  // blank, not glued to its last word.
  const std::string purpose =
      SingleSpaced(bank(PayDetails::kPurposeStart) + " " + m_data.account + bank(PayDetails::kPurposeEnd));
  // Without a printable amount `money` is zero only to have a value; the sum fields test `sum` and
  // print empty, not "0-00".
  const std::optional<RoublesKopecks> sum = SplitAmount(m_data.amount);
  const RoublesKopecks money = sum.value_or(RoublesKopecks{});
  using platform::text::FormatC;
  switch (m_form) {
    case 1:
      if (name == "m_id") return FormatC("%u", m_data.orderNumber);
      if (name == "m_day") return m_data.orderDate.Format("%d/%m/%Y");
      if (name == "m_payment") return "электронно";
      if (name == "m_sendername1") return m_data.senderName1;
      if (name == "m_sendername2") return m_data.senderName2;
      if (name == "m_senderacc") return m_data.senderAccount;
      if (name == "m_senderbankcode") return m_data.senderBankCode;
      if (name == "m_senderbankacc") return m_data.senderBankAccount;
      if (name == "m_senderbankname1") return m_data.senderBankName;
      if (name == "m_payeebankname1") return bank(PayDetails::kBankName);
      // The downloaded bank's own code; the fixed one only without it.
      if (name == "m_payeebankcode") return bank(PayDetails::kBik).empty() ? m_fixedBik : bank(PayDetails::kBik);
      if (name == "m_payeebankacc") return bank(PayDetails::kCorrAccount);
      if (name == "m_payeeacc") return bank(PayDetails::kSettlementAccount);
      if (name == "m_payeename1") return bank(PayDetails::kPayeeInn);
      if (name == "m_payeename2") return bank(PayDetails::kPayeeName);
      if (name == "m_reasontitle")
        return "Назначение платежа, наименование товара, выполненных работ, оказанных услуг,NN и даты товарных "
               "документов, договоров, НДС";
      if (name == "m_sumfull") return sum ? SingleSpaced(FormatAmountInWords(money)) : std::string();
      if (name == "m_sum") return sum ? FormatSum(money) : std::string();
      if (name == "m_reason") return purpose;
      if (name == "m_ocherpl") return "5";
      return {};
    case 2:
      if (name == "m_inn") return bank(PayDetails::kPayeeInn);
      if (name == "m_bankname") return bank(PayDetails::kBankName);
      if (name == "m_bik") return bank(PayDetails::kBik);
      if (name == "m_corracc") return bank(PayDetails::kCorrAccount);
      if (name == "m_bankaccount") return bank(PayDetails::kSettlementAccount);
      if (name == "m_orgname") return bank(PayDetails::kPayeeName);
      if (name == "m_vidpl") return purpose;
      if (name == "m_clientname") return m_data.clientName;
      if (name == "m_summa") return sum ? FormatSum(money) : std::string();
      return {};
    default:
      if (name == "m_bankcode") return m_data.bankBranch;
      if (name == "m_fio") return m_data.clientName;
      if (name == "m_vklaccount") return m_data.depositAccount;
      if (name == "m_vidpl") return purpose;
      // Form 3 has roubles and kopecks in separate fields: 2001.05 gives "2001" and, padded to two
      // digits, "05".
      if (name == "m_rub") return sum ? FormatC("%lld", money.roubles) : std::string();
      if (name == "m_cop") return sum ? FormatC("%02d", money.kopecks) : std::string();
      if (name == "m_account")
        return SingleSpaced("л/с " + bank(PayDetails::kSettlementAccount) + " БИК " + bank(PayDetails::kBik));
      if (name == "m_account1") return bank(PayDetails::kBankName);
      if (name == "m_account2") return "корр/сч. " + bank(PayDetails::kCorrAccount);
      if (name == "m_orgname") return bank(PayDetails::kPayeeName);
      return {};
  }
}

}  // namespace account
