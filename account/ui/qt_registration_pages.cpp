/*
 * Runs the registration dialogs modally and copies what they hold into the plain forms that the
 * caller works with. A dialog keeps its values in its own fields after it closes, so ReadRealForm
 * can gather them from several pages at once, but makes sense only after those pages have run.
 */
#include "account/ui/qt_registration_pages.h"

#include <QLabel>
#include <QVBoxLayout>

#include "platform/qt/run_blocking.h"
#include "platform/ui/server_waits.h"
#include "shell/ui/login_windows.h"

namespace account {

QtRegistrationPages::QtRegistrationPages() = default;

RegistrationPages::Kind QtRegistrationPages::ChooseKind() {
  if (m_type.DoModal() != QDialog::Accepted) return Kind::kCancelled;
  return m_type.m_kind == 1 ? Kind::kReal : Kind::kDemo;
}

// The page's own code goes back unchanged: the agreement and the questionnaire give 1001 for
// onward, 1000 for back and 2 for cancel. An unknown index therefore reads as a cancel.
int QtRegistrationPages::RunWizardPage(int index) {
  switch (index) {
    case 0: return m_personal.DoModal();
    case 1: return m_agreement.DoModal();
    case 2: return m_questionnaire.DoModal();
    default: return 2;
  }
}

RealAccountForm QtRegistrationPages::ReadRealForm() {
  RealAccountForm f;
  // The account and postal pages are members of this page, so their values are reached through it.
  const Dlg_RegPersonalData& p = m_personal;
  f.organisationType = p.m_orgType;
  f.russianCitizen = p.m_citizen != 0;
  f.passportDate = p.m_passportDate;
  f.birthDate = p.m_birthDate;
  f.fullName = p.m_fullName;
  f.passportSeries = p.m_passportSeries;
  f.passportNumber = p.m_passportNumber;
  f.passportIssuer = p.m_passportIssuer;
  f.foreignCountry = p.m_otherCountry;
  const Dlg_RegAccountData& a = p.m_accountPage;
  f.paymentRoute = a.m_route;
  f.bankName = a.m_bankName;
  f.bankInn = a.m_bankInn;
  f.bankBik = a.m_bik;
  f.correspondentAccount = a.m_corrAccount;
  f.settlementAccount = a.m_settlementAccount;
  f.purseNumber = a.m_purse;
  f.recipient = a.m_recipient;
  const Dlg_RegPostalAddressPage& post = p.m_postalPage;
  f.city = post.m_city;
  f.region = post.m_region;
  f.country = post.m_country;
  f.address = post.m_address;
  f.postalCode = post.m_postalCode;
  // The repeated passwords are left out: the questionnaire compares them before it ends with 1001.
  const Dlg_RegQuestionnaire& q = m_questionnaire;
  f.login = q.m_login;
  f.onlinePassword = q.m_onlinePassword;
  f.phonePassword = q.m_phonePassword;
  f.phone = q.m_phone;
  f.email = q.m_email;
  f.lastName = q.m_lastName;
  f.firstName = q.m_firstName;
  f.middleName = q.m_middleName;
  return f;
}

// On a cancel the caller's form is left as it was.
bool QtRegistrationPages::RunDemoForm(DemoAccountForm& form) {
  if (m_demo.DoModal() != QDialog::Accepted) return false;
  form.email = m_demo.m_email;
  form.firstName = m_demo.m_firstName;
  form.lastName = m_demo.m_lastName;
  form.login = m_demo.m_login;
  form.password = m_demo.m_password;
  form.unused = m_demo.m_extra;
  form.contest = m_demo.m_contest != 0;
  return true;
}

void QtRegistrationPages::RunRequest(const std::function<void()>& request) {
  QDialog wait;
  wait.setWindowTitle("Corvant");
  auto* layout = new QVBoxLayout(&wait);
  layout->addWidget(new QLabel("Регистрация...", &wait));
  wait.show();
  // Must be a named object, so that it lives until RunBlocking returns.
  const platform::ui::ProgressShown waiting;
  platform::qt::RunBlocking(request, &wait);
}

// The leading :: picks the free function; the bare name would find this method.
void QtRegistrationPages::RunDownload(const std::function<void(const std::function<bool()>& cancelled)>& download) {
  ::RunDownload(nullptr, download);
}

}  // namespace account
