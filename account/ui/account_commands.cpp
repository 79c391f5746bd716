/*
 * Connects the main frame's account commands and the login dialog's registration to the flows that
 * carry them out. InstallAccountCommands registers the callbacks; the page flows run through
 * RunSequence and RunPage, which lets an installed runner stand in for the modal loop. A password
 * change continues after its page has closed: the request goes out on a worker, and the answer is
 * posted back to the GUI loop, where the windows and callbacks are handled.
 */
#include "account/ui/account_commands.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "account/core/password_change.h"
#include "account/ui/payment_dialogs.h"
#include "account/ui/plat_forms.h"
#include "account/ui/qt_registration_pages.h"
#include "data/client_data.h"
#include "foundation/localized_text.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/ui/dialogs.h"
#include "protocol/session_manager.h"
#include "resources/string_ids.h"
#include "shell/core/account_queries.h"
#include "shell/ui/login_windows.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/marlo_app.h"
#include "trading/core/one_shot_worker.h"

namespace account {

namespace {

// A function's static is built on first use, so a runner can be set at any time, even during
// static initialisation. An empty one means modal pages.
PageRunner& Runner() {
  static PageRunner run;
  return run;
}

// Pages in order: Back goes to the previous one (or ends on the first),
// Next to the following one (or ends after the last), anything else ends.
bool RunSequence(std::initializer_list<RegDialog*> pages) {
  const std::vector<RegDialog*> list(pages);
  int i = 0;
  while (i >= 0 && i < static_cast<int>(list.size())) {
    const int result = RunPage(*list[i]);
    if (result == 1000)
      --i;
    else if (result == 1001)
      ++i;
    else
      return false;
  }
  // Back on the first page leaves i at -1, so only Next on the last page makes this true.
  return i == static_cast<int>(list.size());
}

void FillPersonalPage(Dlg_RegPersonalData& p, const UserInfo& info) {
  p.m_orgType = info.organisationType;
  p.m_fullName = info.fullName;
  p.m_birthDate = UserInfo::Shown(info.birthDate);
  p.m_passportSeries = info.passportSeries;
  p.m_passportNumber = info.passportNumber;
  p.m_passportIssuer = info.passportIssuer;
  p.m_passportDate = UserInfo::Shown(info.passportDate);
  p.m_citizen = info.russianCitizen;
  p.m_otherCountry = info.foreignCountry;
  Dlg_RegAccountData& a = p.m_accountPage;
  // The stored record has one account field for both kinds: route 2 shows it as the purse, any
  // other route as the settlement account, and the other box is not filled.
  a.m_route = info.paymentRoute;
  a.m_bankName = info.bankName;
  a.m_bankInn = info.bankInn;
  a.m_bik = info.bankBik;
  a.m_corrAccount = info.correspondentAccount;
  (info.paymentRoute == 2 ? a.m_purse : a.m_settlementAccount) = info.settlementAccount;
  a.m_recipient = info.recipient;
  Dlg_RegPostalAddressPage& post = p.m_postalPage;
  post.m_address = info.address;
  post.m_city = info.city;
  post.m_region = info.region;
  post.m_country = info.country;
  post.m_postalCode = info.postalCode;
}

std::string Title() { return RuResString(IDS_APP_TITLE).GetText(); }

}  // namespace

void SetPageRunner(PageRunner run) { Runner() = std::move(run); }

int RunPage(RegDialog& page) { return Runner() ? Runner()(page) : page.DoModal(); }

void ShowPersonalInfo(QWidget* parent) {
  Dlg_RegPersonalData personal(parent);
  Dlg_RegAgreement agreement(parent);
  FillPersonalPage(personal, *ClientData::instance().GetUserInfo());
  RunSequence({&personal, &agreement});
}

void ChangePassword(QWidget* parent, const PasswordChange& change, std::function<void(bool)> told) {
  const auto info = ClientData::instance().GetUserInfo();
  Dlg_RegQuestionnaire page(true, parent);
  // Both passwords start as kKeepPassword, so one the user leaves alone reaches
  // ApplyPasswordChange as that marker and not as an empty text.
  page.m_onlinePassword = page.m_phonePassword = kKeepPassword;
  page.m_login = info->login;
  page.m_lastName = info->lastName;
  page.m_firstName = info->firstName;
  page.m_middleName = info->middleName;
  page.m_phone = info->phone;
  page.m_email = info->email;
  // Nothing is sent unless the page ends with Next.
  if (!RunSequence({&page})) {
    if (told) told(false);
    return;
  }
  const std::string logon = change.logonPassword ? change.logonPassword() : std::string();
  const UserInfo next =
      ApplyPasswordChange(*info, PasswordFields{page.m_login, page.m_onlinePassword, page.m_phonePassword}, logon);
  // Only these three fields are written; the names, phone and e-mail shown on the page are not
  // taken back from it.
  ClientData::instance().UpdateUserInfo([&next](UserInfo& stored) {
    stored.login = next.login;
    stored.onlinePassword = next.onlinePassword;
    stored.phonePassword = next.phonePassword;
  });
  // The change goes on a worker; a small window says so until the answer
  // comes, and the terminal stays live meanwhile.
  auto* sending = new QDialog(parent);
  sending->setObjectName("sending");
  sending->setAttribute(Qt::WA_DeleteOnClose);
  sending->setWindowTitle(QString::fromStdString(Title()));
  auto* layout = new QVBoxLayout(sending);
  layout->addWidget(new QLabel(QString::fromStdString(LocalizedText("Изменение данных пользователя...",
                                                                    "Changing the user info...")),
                               sending));
  sending->setModal(false);
  sending->show();
  // The user may close the window before the answer comes, and WA_DeleteOnClose then destroys it.
  // The QPointer turns null in that case, where a plain pointer would dangle.
  const QPointer<QDialog> shown(sending);
  const auto gui = platform::qt::QtMessageLoop::Gui();
  // ChangePassword returns while the worker still runs, so everything is captured by value; a
  // reference to change or next would outlive its object. SendUserInfoUpdate gets the time limit,
  // 100000 ms (100 seconds) unless the caller sets another.
  trading::RunOneShot("User Info", [next, change, told = std::move(told), shown, gui] {
    const bool ok = SendUserInfoUpdate(SessionManager::Global(), next, change.timeoutMs);
    // Qt widgets may be touched only on the GUI thread, so the worker hands over the result and
    // leaves the closing, the notice and the callbacks to this function.
    gui->Post([ok, next, change, told, shown] {
      if (shown) shown->close();
      if (!ok) {
        platform::ui::ShowNotice(Title(), "User info was not updated!", platform::ui::NoticeKind::Error);
      } else {
        // The session's password is replaced only after the server's yes; after a refusal the
        // terminal keeps the one it logged on with.
        if (change.keepLogonPassword) change.keepLogonPassword(next.onlinePassword);
        platform::ui::ShowNotice(Title(), "User info was successfully updated.",
                                 platform::ui::NoticeKind::Information);
      }
      if (told) told(ok);
    });
  });
}

void InstallAccountCommands() {
  CMainFrame::SetCommandRunner(frame_cmd::kPersonalInfo, [](QWidget* frame) { ShowPersonalInfo(frame); }, false);
  CMainFrame::SetCommandRunner(
      frame_cmd::kChangePassword,
      [](QWidget* frame) {
        // Both functions look the application up when they are called and capture nothing, so the
        // copies the worker carries stay usable after this command returns. Login and mode are
        // passed back unchanged, so only the password is replaced.
        PasswordChange change;
        change.logonPassword = [] { return CMarloApp::Instance() ? CMarloApp::Instance()->Password() : std::string(); };
        change.keepLogonPassword = [](const std::string& password) {
          if (CMarloApp* app = CMarloApp::Instance()) app->SetCredentials(app->Login(), password, app->Mode());
        };
        ChangePassword(frame, change);
      },
      true);
  CMainFrame::SetCommandRunner(frame_cmd::kDeposit, [](QWidget* frame) { (new Dlg_Deposit(frame))->Create(); }, true);
  CMainFrame::SetCommandRunner(frame_cmd::kWithdraw, [](QWidget* frame) { (new WithdrawDlg(frame))->Create(); }, true);
  Dlg_Deposit::SetFormOpener(OpenPaymentForm);
  // When no account was made the login state is left as it was; otherwise it receives the new
  // login and password.
  QtLoginDialogs::SetRegistration([](LoginState& state) {
    QtRegistrationPages pages;
    const RegistrationResult result = RegisterAccount(SessionManager::Global(), pages);
    if (!result.made) return false;
    state.login = result.login;
    state.password = result.password;
    return true;
  });
}

}  // namespace account
