/*
 * Takes the user through a demo or real account request and returns the new credentials.
 * RegisterAccount picks the flow; each flow collects a form, adds its values to a query by
 * position and sends it through Request. A refusal or missing reply shows an error and leads back
 * to the form, while a cancel returns a default RegistrationResult with made false. The real flow
 * passes its data through the shared ClientData, the demo flow through a local form.
 */
#include "shell/core/registration.h"

#include <memory>

#include "data/client_data.h"
#include "data/typed_requests.h"
#include "foundation/localized_text.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "protocol/session_manager.h"
#include "resources/string_ids.h"
#include "shell/core/promo_code.h"
#include "shell/core/update_files.h"

namespace {

std::string Caption() { return RuResString(IDS_APP_TITLE).GetText(); }

// The error of a failed round: a refusal says the login is taken; no reply
// at all is a connection problem, not the login's fault.
void ShowRegistrationError(RegistrationReply reply, const std::string& login) {
  const std::string text = reply == RegistrationReply::kNoReply
                               ? RuResString(IDS_INET_PROBLEMS).GetText()
                               : platform::text::FormatC(RuResString(IDS_LOGIN_TAKEN).GetText().c_str(), login.c_str());
  platform::ui::ShowNotice(Caption(), text, platform::ui::NoticeKind::Error);
}

void ShowAccountNumber(const std::string& account) {
  platform::ui::ShowNotice(Caption(), RuResString(IDS_ACCOUNT_NUMBER).GetText() + account,
                           platform::ui::NoticeKind::Warning);
}

// One request before logon; the account text of the first row when it was
// accepted.
template <class T>
RegistrationReply Request(SessionManager& session, RegistrationPages& pages, GenericQuery& query, int timeout_ms,
                          std::string& account) {
  CCommand<>* reply = nullptr;
  // The lambda writes to a local by reference and reply is read right after, so an override of
  // RunRequest must not return before the request has finished.
  pages.RunRequest([&] { reply = session.Request(query.request(), timeout_ms, true); });
  if (!reply) return RegistrationReply::kNoReply;
  auto table = ToTable<T>(session, reply);
  // A reply that came damaged is the line's fault, not the login's.
  if (table.IsNull())
    return SessionManager::LastRequestFailure() == RequestFailure::kDamaged ? RegistrationReply::kNoReply
                                                                            : RegistrationReply::kRefused;
  // An accepted reply without rows gives an empty account, and the number box then shows its label
  // alone.
  account = table->size() > 0 ? table->at(0).account : std::string();
  return RegistrationReply::kAccepted;
}

RegistrationResult RegisterReal(SessionManager& session, RegistrationPages& pages, int timeout_ms) {
  // The agreement shows the current rules.
  pages.RunDownload([](const std::function<bool()>& cancelled) {
    // Passing `cancelled` on lets the user stop the download. That does not cancel the
    // registration: the wizard opens next.
    UpdateParameters(kVersionFileTimeoutMs, kParametersFileTimeoutMs, cancelled);
  });
  for (;;) {
    // After an error the wizard starts again at page 0, and the pages still hold what was typed.
    if (!RunWizard(pages, 3)) return {};
    const RealAccountForm form = pages.ReadRealForm();
    // The shared user information is filled before the request goes out, so it holds the form's
    // data even after a refusal; the next pass overwrites it.
    ClientData::instance().UpdateUserInfo(
        [&](UserInfo& info) { CopyRegistrationData(form, OleDateTime::GetCurrentTime(), info); });
    const auto info = ClientData::instance().GetUserInfo();
    RealAccountQuery query;
    AddRealAccountParameters(query, *info, PromoSuffix());
    std::string account;
    const auto reply = Request<QueryResponse::REG_REALACC_RU>(session, pages, query, timeout_ms, account);
    if (reply != RegistrationReply::kAccepted) {
      ShowRegistrationError(reply, info->login);
      continue;
    }
    ShowAccountNumber(account);
    // The credentials come from the same info the query was built from, so they are the ones the
    // server accepted.
    return {true, info->login, info->onlinePassword, account};
  }
}

RegistrationResult RegisterDemo(SessionManager& session, RegistrationPages& pages, int timeout_ms) {
  // Declared outside the loop, so after a refusal the form opens with the values entered before.
  DemoAccountForm form;
  for (;;) {
    if (!pages.RunDemoForm(form)) return {};
    DemoAccountQuery query;
    AddDemoAccountParameters(query, form, PromoSuffix());
    std::string account;
    const auto reply = Request<QueryResponse::REG_DEMOACC>(session, pages, query, timeout_ms, account);
    if (reply != RegistrationReply::kAccepted) {
      ShowRegistrationError(reply, form.login);
      continue;
    }
    ShowAccountNumber(account);
    return {true, form.login, form.password, account};
  }
}

}  // namespace

// True once i reaches count. With three pages, the answers next, back, next, next, next take i
// through 1, 0, 1, 2, 3.
bool RunWizard(RegistrationPages& pages, int count) {
  int i = 0;
  while (i < count) {
    const int result = pages.RunWizardPage(i);
    if (result == RegistrationPages::kBack)
      --i;
    else if (result == RegistrationPages::kNext)
      ++i;
    else
      return false;
    // Back on page 0 makes i -1; leaving here keeps RunWizardPage from being asked for that page.
    if (i < 0) return false;
  }
  return true;
}

// Assigns field by field into the existing object, so a member not named here keeps its earlier
// value. A new form field needs a line here to reach the query.
void CopyRegistrationData(const RealAccountForm& f, const OleDateTime& today, UserInfo& info) {
  info.requestConstant = UserInfo::kRealAccountRequest;
  info.birthDate = f.birthDate;
  info.foreignCountry = f.foreignCountry;
  info.formDate = today;
  info.fullName = f.fullName;
  info.organisationType = f.organisationType;
  info.passportNumber = f.passportNumber;
  info.passportIssuer = f.passportIssuer;
  info.passportSeries = f.passportSeries;
  info.passportDate = f.passportDate;
  info.russianCitizen = f.russianCitizen ? 1 : 0;
  info.city = f.city;
  info.country = f.country;
  info.postalCode = f.postalCode;
  info.region = f.region;
  info.address = f.address;
  info.phonePassword = f.phonePassword;
  info.onlinePassword = f.onlinePassword;
  info.login = f.login;
  info.firstName = f.firstName;
  info.middleName = f.middleName;
  info.lastName = f.lastName;
  info.phone = f.phone;
  info.email = f.email;
  info.bankBik = f.bankBik;
  info.bankName = f.bankName;
  info.bankInn = f.bankInn;
  info.paymentRoute = f.paymentRoute;
  info.correspondentAccount = f.correspondentAccount;
  // Route 2 is the purse: its number travels in the settlement account field, as the query has no
  // parameter of its own for it. The other routes send the settlement account typed.
  info.settlementAccount = f.paymentRoute == 2 ? f.purseNumber : f.settlementAccount;
  info.recipient = f.recipient;
}

// AddParam gets values without names, so a value's place in the sequence is all that identifies
// it. Moving, adding or dropping one call shifts each parameter after it.
void AddRealAccountParameters(GenericQuery& q, const UserInfo& i, const std::string& promo_suffix) {
  // Dates go out as year, month and day text: 5 March 1980 becomes "1980-03-05".
  const auto date = [](const OleDateTime& d) { return d.Format("%Y-%m-%d"); };
  q.AddParam(i.organisationType).AddParam(i.fullName).AddParam(date(i.birthDate));
  q.AddParam(i.passportSeries).AddParam(i.passportNumber).AddParam(i.passportIssuer);
  q.AddParam(date(i.passportDate)).AddParam(i.russianCitizen).AddParam(i.foreignCountry);
  q.AddParam(date(i.formDate)).AddParam(i.paymentRoute).AddParam(i.bankName).AddParam(i.bankBik);
  q.AddParam(i.correspondentAccount).AddParam(i.settlementAccount).AddParam(i.bankInn).AddParam(i.recipient);
  // The suffix is joined to the city, not sent as a separate parameter: "Omsk" with the code AB1
  // goes out as "Omsk|AB1", and without a code as "Omsk|".
  q.AddParam(i.postalCode).AddParam(i.address).AddParam(i.city + promo_suffix).AddParam(i.region);
  q.AddParam(i.country).AddParam(i.login).AddParam(i.onlinePassword).AddParam(i.phonePassword);
  q.AddParam(i.firstName).AddParam(i.middleName).AddParam(i.lastName).AddParam(i.phone).AddParam(i.email);
  q.AddParam(i.requestConstant);
}

// Seven parameters, again told apart by order alone.
void AddDemoAccountParameters(GenericQuery& q, const DemoAccountForm& f, const std::string& promo_suffix) {
  q.AddParam(f.login).AddParam(f.password).AddParam(f.email).AddParam(f.firstName).AddParam(f.lastName);
  // The sixth parameter carries the promotion suffix, as the city does in the real-account query.
  // The contest flag is sent as 1 or 0.
  q.AddParam(f.unused + promo_suffix).AddParam(f.contest ? 1 : 0);
}

RegistrationResult RegisterAccount(SessionManager& session, RegistrationPages& pages, int timeout_ms) {
  switch (pages.ChooseKind()) {
    case RegistrationPages::Kind::kCancelled:
      return {};
    case RegistrationPages::Kind::kReal:
      return RegisterReal(session, pages, timeout_ms);
    case RegistrationPages::Kind::kDemo:
      return RegisterDemo(session, pages, timeout_ms);
  }
  // Reached only if ChooseKind returns a value outside its enumerators, which then counts as a
  // cancel.
  return {};
}
