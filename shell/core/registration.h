#pragma once
// Account registration before any logon: the demo form (query 1003) and the
// three-page real-account wizard (query 1002), each repeated until the
// server accepts or the user cancels. The forms themselves are the
// registration dialogs'; they are reached through RegistrationPages.
#include <cstdint>
#include <functional>
#include <string>

#include "data/npp_query.h"
#include "data/user_info.h"
#include "foundation/ole_date_time.h"

class SessionManager;

// The fields of the real-account pages, as the pages give them.
struct RealAccountForm {
  // Personal data page.
  std::int32_t organisationType = 0;
  bool russianCitizen = true;
  OleDateTime passportDate = UserInfo::EmptyDate();
  OleDateTime birthDate = UserInfo::EmptyDate();
  std::string fullName, passportSeries, passportNumber, passportIssuer, foreignCountry;
  // Account data page.
  std::int32_t paymentRoute = 0;  // 0 bank, 1 cashier's office, 2 purse
  std::string bankName, bankInn, bankBik, correspondentAccount, settlementAccount, purseNumber, recipient;
  // Postal address page.
  std::string city, region, country, address, postalCode;
  // User page.
  std::string login, onlinePassword, phonePassword, phone, email, lastName, firstName, middleName;
};

// The demo form's fields.
struct DemoAccountForm {
  std::string email, firstName, lastName, login, password;
  std::string unused;  // the text the form never fills
  bool contest = false;
};

class RegistrationPages {
 public:
  enum class Kind { kCancelled, kDemo, kReal };
  enum PageResult { kBack = 1000, kNext = 1001 };
  virtual ~RegistrationPages() = default;
  virtual Kind ChooseKind() = 0;
  // Runs wizard page 0..2 (personal data, agreement, user page); kBack,
  // kNext or anything else (cancel). The pages keep what was typed.
  virtual int RunWizardPage(int index) = 0;
  virtual RealAccountForm ReadRealForm() = 0;
  // The demo form; false when cancelled. It keeps what was typed.
  virtual bool RunDemoForm(DemoAccountForm& form) = 0;
  // Runs the request to the server; a window keeps painting meanwhile.
  virtual void RunRequest(const std::function<void()>& request) { request(); }
  // Runs a download of the update folder; a window shows it, and its cancel
  // makes `cancelled` say true (empty: never).
  virtual void RunDownload(const std::function<void(const std::function<bool()>& cancelled)>& download) {
    download({});
  }
};

// The wizard: back from the first page or any other result cancels.
bool RunWizard(RegistrationPages& pages, int count);

// The pages into the user information (request constant 10, form date
// `today`; the user id is not touched).
void CopyRegistrationData(const RealAccountForm& form, const OleDateTime& today, UserInfo& info);
// The 31 parameters of query 1002; `promo_suffix` follows the city.
void AddRealAccountParameters(GenericQuery& query, const UserInfo& info, const std::string& promo_suffix);
void AddDemoAccountParameters(GenericQuery& query, const DemoAccountForm& form, const std::string& promo_suffix);

// The outcome of one request, for the error box and the probe.
enum class RegistrationReply { kAccepted, kRefused, kNoReply };

// The flows. True when the server made the account; `login` and `password`
// then hold the new credentials.
struct RegistrationResult {
  bool made = false;
  std::string login;
  std::string password;
  std::string account;
};
inline constexpr int kRegistrationTimeoutMs = 30000;
RegistrationResult RegisterAccount(SessionManager& session, RegistrationPages& pages,
                                   int timeout_ms = kRegistrationTimeoutMs);
