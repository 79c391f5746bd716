// The real-account registration over the real pages against the local
// dealing server: what the pages hold goes out as query 1002's 31
// parameters, in order.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <optional>
#include <set>

#include "account/ui/account_commands.h"
#include "account/ui/qt_registration_pages.h"
#include "account/ui/reg_type_dialogs.h"
#include "data/client_data.h"
#include "data/records_account.h"
#include "foundation/ole_date_time.h"
#include "platform/net/address.h"
#include "platform/ui/dialogs.h"
#include "protocol/session_manager.h"
#include "protocol/web_folders.h"
#include "shell/core/promo_code.h"
#include "shell/ui/marlo_app.h"
#include "shell/core/update_files.h"
#include "tests/support/held_web.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_window_watch.h"
#include "tools/corvant-dealer/server/dealer.h"

namespace {

void Set(QWidget* page, int id, const char* text) {
  auto* edit = page->findChild<QLineEdit*>(QString::number(id));
  ASSERT_NE(edit, nullptr) << id;
  edit->setText(QString::fromUtf8(text));
}

void Click(QWidget* page, int id) {
  auto* button = page->findChild<QAbstractButton*>(QString::number(id));
  ASSERT_NE(button, nullptr) << id;
  button->click();
}

// Answers each page as a user would, once per showing.
void Answer(account::RegDialog* page) {
  switch (page->TemplateId()) {
    case 225:
      Click(page, 1059);  // a real account
      Click(page, 1);
      break;
    case 262:
      Set(page, 1066, "Иванов Иван Иванович");
      Set(page, 1067, "02/03/1980");
      Set(page, 1064, "4501");
      Set(page, 1065, "123456");
      Set(page, 1068, "ОВД Тверской");
      Set(page, 1069, "15/06/2001");
      Click(page, 1060);
      Click(page, 1052);
      Click(page, 1021);
      break;
    case 266:
      Click(page, 1052);
      Click(page, 1019);
      break;
    case 264:
      Set(page, 1075, "ivanov");
      Set(page, 1000, "online1");
      Set(page, 1005, "online1");
      Set(page, 1001, "phone1");
      Set(page, 1006, "phone1");
      Set(page, 1056, "Иванов");
      Set(page, 1055, "Иван");
      Set(page, 1117, "Иванович");
      Set(page, 1118, "4951234567");
      Set(page, 1004, "ivan@example.org");
      Click(page, 1019);
      break;
    default:
      page->reject();
  }
}

TEST(RegistrationPages, TheRealFlowSendsThePagesValuesInOrder) {
  testsupport::ScopedHome home;
  // The parameter update before the wizard asks a closed loopback port.
  const WebFolders savedFolders = WebFolders::Current();
  WebFolders folders;
  ASSERT_TRUE(folders.SetUpdateFolder("http://127.0.0.1:9/update/"));
  WebFolders::SetCurrent(folders);
  auto boxes = std::make_shared<platform::ui::ScriptedDialogs>();
  auto previous = platform::ui::SetDialogHandler(boxes);
  dealer::Dealer server{dealer::DealerData{}};
  ASSERT_TRUE(server.Start());
  SessionManager session;
  bool connected = false;
  testsupport::OffTheWindowThread(
      [&] { connected = session.SetServer(platform::net::kLoopback, server.Port(), 5000); });
  ASSERT_TRUE(connected);

  account::QtRegistrationPages pages;
  auto& personal = pages.PersonalPage();
  personal.m_postalPage.m_address = "ул. Ленина, 1";
  personal.m_postalPage.m_city = "Москва";
  personal.m_postalPage.m_region = "МО";
  personal.m_postalPage.m_country = "Россия";
  personal.m_postalPage.m_postalCode = "101000";
  personal.m_accountPage.m_bankName = "Банк";
  personal.m_accountPage.m_bik = "044525225";
  personal.m_accountPage.m_corrAccount = "30101";
  personal.m_accountPage.m_settlementAccount = "40817";
  personal.m_accountPage.m_bankInn = "7707083893";
  personal.m_accountPage.m_recipient = "Иванов\n\r40817\n\rОтделение 1";
  std::set<QWidget*> answered;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&answered] {
    auto* page = qobject_cast<account::RegDialog*>(QApplication::activeModalWidget());
    if (!page) {
      answered.clear();
      return;
    }
    if (answered.insert(page).second) Answer(page);
  });
  driver.start(20);
  const RegistrationResult result = RegisterAccount(session, pages, 5000);
  driver.stop();
  ASSERT_TRUE(result.made);
  EXPECT_EQ(result.login, "ivanov");

  std::vector<std::string> sent;
  for (const auto& r : server.Requests())
    if (r.queryNumber == 1002) sent = r.params;
  const std::string today = OleDateTime::GetCurrentTime().Format("%Y-%m-%d");
  const std::vector<std::string> expected = {
      "1", "Иванов Иван Иванович", "1980-03-02", "4501", "123456", "ОВД Тверской", "2001-06-15", "1", "", today,
      "0", "Банк", "044525225", "30101", "40817", "7707083893", "Иванов\n\r40817\n\rОтделение 1", "101000",
      "ул. Ленина, 1", "Москва" + PromoSuffix(), "МО", "Россия", "ivanov", "online1", "phone1", "Иван", "Иванович",
      "Иванов", "4951234567", "ivan@example.org", "10"};
  EXPECT_EQ(sent, expected);
  platform::ui::SetDialogHandler(previous);
  WebFolders::SetCurrent(savedFolders);
  server.Stop();
}

// The parameter update before the real wizard waits for the update folder
// on a worker under the "Downloading..." window, which has the keys while
// the windows paint; Esc on it ends the wait, and the wizard comes while
// the server still holds its answer.
TEST(RegistrationPages, TheParameterUpdateBeforeTheWizardWaitsBehindItsWindow) {
  testsupport::ScopedHome home;
  const WebFolders savedFolders = WebFolders::Current();
  testsupport::HeldWeb web;
  ASSERT_TRUE(web.Start());
  web.Put("fx_version.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<v>7</v>");
  web.Hold("fx_version.xml");
  WebFolders folders;
  ASSERT_TRUE(folders.SetUpdateFolder(web.Base() + "update/"));
  WebFolders::SetCurrent(folders);
  ResetParameterUpdateFlag();
  struct Pages : account::QtRegistrationPages {
    explicit Pages(const testsupport::HeldWeb& held) : web(held) {}
    const testsupport::HeldWeb& web;
    int heldAtWizard = -1;
    Kind ChooseKind() override { return Kind::kReal; }
    int RunWizardPage(int) override {
      heldAtWizard = web.Held();
      return 2;  // cancelled
    }
  } pages(web);
  testsupport::WaitWindowWatch watch([&web] { return web.Held() == 1; }, &testsupport::WaitWindowWatch::PressEsc);
  watch.giveUp = [&web] { web.Release(); };
  SessionManager session;  // the wizard ends before anything is sent
  EXPECT_FALSE(RegisterAccount(session, pages).made);
  EXPECT_FALSE(watch.forced) << "no live wait window in time";
  EXPECT_EQ(watch.name, "548");
  EXPECT_TRUE(watch.hadTheKeys);
  EXPECT_TRUE(watch.painted);
  EXPECT_EQ(pages.heldAtWizard, 1);
  EXPECT_EQ(web.Asked("qvparameters_r.xml"), 0);
  WebFolders::SetCurrent(savedFolders);
}

// The demo form keeps what it is given whole and refuses, with a box naming
// the limit, a login or password the logon record cannot carry: longer than
// its 19 characters (a value the form was given, which typing could never
// reach) or with a character that has no windows-1251 byte.
TEST(RegistrationPages, TheDemoFormRefusesWhatTheLogonCannotCarry) {
  auto boxes = std::make_shared<platform::ui::ScriptedDialogs>();
  auto previous = platform::ui::SetDialogHandler(boxes);
  struct Case {
    const char* login;
    const char* password;
    const char* box;  // nullptr: accepted
  };
  const Case cases[] = {
      {"abcdefghijklmnopqrstu", "pw", "Please enter no more than 19 characters."},  // 21 bytes
      {"nick", "пароль-из-двадцати-б", "Please enter no more than 19 characters."},  // 20 Cyrillic bytes
      {"nick\xe2\x98\x85", "pw",
       "Логин и пароль: не более 19 символов, только латинские и русские буквы, цифры и знаки."},
      {"abcdefghijklmnopqrs", "пароль", nullptr},  // 19 each: the most
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login);
    account::Dlg_OnlineRegistration form;
    form.m_login = c.login;
    form.m_password = form.m_password2 = c.password;
    QTimer::singleShot(0, &form, [&form] { Click(&form, 1); if (form.isVisible()) form.reject(); });
    const std::size_t before = boxes->Records().size();
    const int result = form.DoModal();
    if (c.box) {
      EXPECT_EQ(result, 2) << "refused: the form stays until cancelled";
      ASSERT_EQ(boxes->Records().size(), before + 1);
      EXPECT_EQ(boxes->Records().back().text, c.box);
      EXPECT_EQ(form.findChild<QLineEdit*>("1003")->text().toStdString(), c.login) << "nothing cut";
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(boxes->Records().size(), before);
    }
  }
  platform::ui::SetDialogHandler(previous);
}

// The stored application shown for reading ("Личная информация") from what
// the server sent: a date the server sends as 0 (nobody gave it) is an
// empty field, not the first day of the date count (30/12/1899); a real
// date shows as day/month/year.
TEST(RegistrationPages, PersonalInfoShowsAZeroDateFromTheServerAsAnEmptyField) {
  struct Case {
    OleDateTime sent;
    const char* shown;
  };
  const Case cases[] = {{OleDateTime(0.0), ""}, {OleDateTime(1980, 3, 2, 0, 0, 0), "02/03/1980"}};
  const auto saved = ClientData::instance().GetUserInfo();
  g_appStarted = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    QueryResponse::GET_USER_INFO record{};
    record.birthdate = record.paspwhen = record.date = c.sent;
    ClientData::instance().UpdateUserInfo([&record](UserInfo& info) { info.CopyFromServer(record); });
    // The personal page's two dates, then the rules page's application date.
    std::vector<std::string> dates;
    account::SetPageRunner([&dates](account::RegDialog& page) {
      page.show();
      const auto text = [&page](int id) {
        auto* edit = page.findChild<QLineEdit*>(QString::number(id));
        return edit ? edit->text().toStdString() : std::string("(no field ") + std::to_string(id) + ")";
      };
      if (page.TemplateId() == 262)
        dates = {text(1067), text(1069)};
      else
        dates.push_back(text(1001));
      page.hide();
      return 1001;
    });
    account::ShowPersonalInfo(nullptr);
    account::SetPageRunner({});
    // The masked edits show their mask's separators around an empty date.
    for (std::string& date : dates)
      if (date == "//") date.clear();
    EXPECT_EQ(dates, (std::vector<std::string>{c.shown, c.shown, c.shown}));
  }
  g_appStarted = false;
  ClientData::instance().UpdateUserInfo([&saved](UserInfo& info) { info = *saved; });
}

// The change of password goes on a worker once its page ends with Next: a
// small window says so while the terminal stays live, and the answer comes
// in a box, the logon password kept from then on.
TEST(ChangePassword, TheChangeGoesOnAWorkerAndItsAnswerComesInABox) {
  std::string error;
  auto data = dealer::ParseDealerData("account 1001 secret number=123456\n", error);
  ASSERT_TRUE(data) << error;
  dealer::Dealer server(std::move(*data));
  ASSERT_TRUE(server.Start());
  bool loggedOn = false;
  testsupport::OffTheWindowThread([&] {
    loggedOn = SessionManager::Global().SetServer(platform::net::kLoopback, server.Port(), 5000) &&
               SessionManager::Global().Logon("1001", "secret", 0, nullptr);
  });
  ASSERT_TRUE(loggedOn);
  auto boxes = std::make_shared<platform::ui::ScriptedDialogs>();
  const auto previous = platform::ui::SetDialogHandler(boxes);
  account::SetPageRunner([](account::RegDialog&) { return 1001; });
  account::PasswordChange change;
  change.logonPassword = [] { return std::string("secret"); };
  std::string kept;
  change.keepLogonPassword = [&kept](const std::string& password) { kept = password; };
  std::optional<bool> told;
  account::ChangePassword(nullptr, change, [&told](bool ok) { told = ok; });
  account::SetPageRunner({});
  EXPECT_FALSE(told.has_value());
  const auto sending = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "sending" && w->isVisible()) return true;
    return false;
  };
  EXPECT_TRUE(sending());
  ASSERT_TRUE(QTest::qWaitFor([&] { return told.has_value(); }, 10000));
  EXPECT_TRUE(*told);
  EXPECT_FALSE(sending());
  EXPECT_EQ(kept, "secret");
  ASSERT_EQ(boxes->Records().size(), 1u);
  EXPECT_EQ(boxes->Records()[0].text, "User info was successfully updated.");
  platform::ui::SetDialogHandler(previous);
  SessionManager::Global().Disconnect();
}

}  // namespace
