// The login's server work against the local dealing server in-process:
// the parameter update from its web folders, registration before logon,
// and the two account changes.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/xml/parser.h"
#include "platform/net/address.h"
#include "platform/ui/dialogs.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "protocol/web_folders.h"
#include "shell/core/account_queries.h"
#include "shell/core/app_folders.h"
#include "shell/core/pay_details.h"
#include "shell/core/registration.h"
#include "shell/core/update_files.h"
#include "tests/support/test_support.h"
#include "tools/corvant-dealer/server/dealer.h"
#include "tools/corvant-dealer/web/web_server.h"

namespace {

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";

// The update folder on loopback, the program folder in a scratch folder.
struct UpdateFolder : ::testing::Test {
  testsupport::ScopedHome home;
  testsupport::TempDir folder;
  dealer::WebServer web;
  WebFolders saved = WebFolders::Current();

  void SetUp() override {
    web.AddFolder("/update/", folder.path());
    ASSERT_TRUE(web.Start());
    WebFolders folders;
    ASSERT_TRUE(folders.SetUpdateFolder(web.Url("/update/")));
    WebFolders::SetCurrent(folders);
    ResetParameterUpdateFlag();
  }
  void TearDown() override {
    WebFolders::SetCurrent(saved);
    web.Stop();
  }
  void Serve(const std::string& name, const std::string& body) {
    testsupport::WriteFile(folder.path() / name, kDeclaration + body);
  }
  std::filesystem::path Local() const { return home.path() / "qvparameters.xml"; }
  int Fetched(const std::string& name) const {
    int n = 0;
    for (const auto& r : web.Requests()) n += r.path == "/update/" + name ? 1 : 0;
    return n;
  }
};

}  // namespace

TEST_F(UpdateFolder, NewerParametersAreSavedOncePerProcess) {
  Serve("fx_version.xml", "<v>2</v>");
  Serve("qvparameters_r.xml", "<p ver=\"2\"><Rulez count=\"1\"><Rule1>R</Rule1></Rulez></p>");
  LoadParameters();
  const auto u = UpdateParameters();
  EXPECT_TRUE(u.ran);
  EXPECT_EQ(u.announced, 2);
  EXPECT_TRUE(u.saved);
  EXPECT_EQ(PayDetails::Current().Version(), 2);
  EXPECT_EQ(PayDetails::Current().Rules(), std::vector<std::string>{"R"});
  EXPECT_FALSE(UpdateParameters().ran);
  EXPECT_EQ(Fetched("fx_version.xml"), 1);

  // The same number again: nothing else is fetched.
  ResetParameterUpdateFlag();
  EXPECT_FALSE(UpdateParameters().downloaded);
  EXPECT_EQ(Fetched("qvparameters_r.xml"), 1);
}

TEST_F(UpdateFolder, CutMissingOrOlderParametersLeaveTheLocalFile) {
  testsupport::WriteFile(Local(), kDeclaration + "<p ver=\"1\"/>");
  const std::string before = testsupport::ReadFile(Local());
  Serve("fx_version.xml", "<v>3</v>");
  const std::string full = "<p ver=\"3\"><Rulez count=\"1\"><Rule1>" + std::string(3000, 'x') + "</Rule1></Rulez></p>";

  // 404: the error page parses as no file.
  LoadParameters();
  EXPECT_FALSE(UpdateParameters().downloaded);
  EXPECT_EQ(testsupport::ReadFile(Local()), before);

  // A reply cut after its first bytes, whose start parses.
  Serve("qvparameters_r.xml", full);
  web.SetStallAfter(200);
  ResetParameterUpdateFlag();
  EXPECT_FALSE(UpdateParameters(5000, 500).downloaded);
  EXPECT_EQ(testsupport::ReadFile(Local()), before);
  web.SetStallAfter(std::nullopt);

  // An older copy than announced.
  Serve("qvparameters_r.xml", "<p ver=\"2\"/>");
  ResetParameterUpdateFlag();
  const auto older = UpdateParameters();
  EXPECT_TRUE(older.downloaded);
  EXPECT_FALSE(older.saved);
  EXPECT_EQ(testsupport::ReadFile(Local()), before);
  EXPECT_EQ(PayDetails::Current().Version(), 1);
}

// A server that sends the version file slowly but without a pause as long
// as a wait: the download ends at its time-out for the whole exchange, as
// the login road must not wait on it longer.
TEST_F(UpdateFolder, AFileTakesItsTimeOutForTheWholeExchange) {
  Serve("fx_version.xml", "<v>2</v><!--" + std::string(400, ' ') + "-->");
  web.SetTrickle(10, std::chrono::milliseconds(50));
  LoadParameters();
  const auto u = UpdateParameters(300, 300);
  web.SetTrickle(0, std::chrono::milliseconds(0));
  EXPECT_TRUE(u.ran);
  EXPECT_EQ(u.announced, -1) << "taken after its time-out";
  EXPECT_EQ(Fetched("qvparameters_r.xml"), 0);
}

TEST_F(UpdateFolder, ServerList) {
  ServerSettings servers{{"1.1.1.1", "2.2.2.2"}, {10, 20}};
  EXPECT_FALSE(DownloadServerList(servers));  // none there: nothing changes
  EXPECT_EQ(servers.ports[0], 10u);

  Serve("ip.xml", "<ip><ip2><main>5.5.5.5</main><res>6.6.6.6</res></ip2></ip>");
  ASSERT_TRUE(DownloadServerList(servers));
  EXPECT_EQ(servers.addresses, (std::array<std::string, 2>{"5.5.5.5", "6.6.6.6"}));
  EXPECT_EQ(servers.ports, (std::array<std::uint32_t, 2>{10, 20}));  // no port2: kept

  Serve("ip.xml", "<ip><ip2><main>::1</main><res>evil.example</res></ip2><port2><main>7</main></port2></ip>");
  ASSERT_TRUE(DownloadServerList(servers));
  EXPECT_EQ(servers.addresses, (std::array<std::string, 2>{"5.5.5.5", "6.6.6.6"}));
  EXPECT_EQ(servers.ports, (std::array<std::uint32_t, 2>{7, 0}));
}

namespace {

// A dealer and a session before logon; the registration forms scripted.
struct Registration : ::testing::Test {
  std::shared_ptr<platform::ui::ScriptedDialogs> boxes = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> previous = platform::ui::SetDialogHandler(boxes);
  dealer::Dealer server{Data()};
  SessionManager session;

  static dealer::DealerData Data() {
    dealer::DealerData data;
    data.accounts.push_back({"1001", "secret", 123456, 10, 0, {}, {}});
    return data;
  }
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(session.SetServer(platform::net::kLoopback, server.Port(), 5000));
  }
  ~Registration() override { platform::ui::SetDialogHandler(previous); }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& r : boxes->Records()) out.push_back(r.text);
    return out;
  }
};

// The demo form answered from a list of logins (then cancelled).
class DemoPages : public RegistrationPages {
 public:
  explicit DemoPages(std::vector<std::string> logins) : m_logins(std::move(logins)) {}
  Kind ChooseKind() override { return Kind::kDemo; }
  int RunWizardPage(int) override { return 2; }
  RealAccountForm ReadRealForm() override { return {}; }
  bool RunDemoForm(DemoAccountForm& form) override {
    if (m_next >= m_logins.size()) return false;
    form.login = m_logins[m_next++];
    form.password = "pw";
    return true;
  }

 private:
  std::vector<std::string> m_logins;
  std::size_t m_next = 0;
};

}  // namespace

TEST_F(Registration, DemoAccountIsMadeAndLogsOn) {
  DemoPages pages({"1001", "newbie"});
  const auto result = RegisterAccount(session, pages);
  ASSERT_TRUE(result.made);
  EXPECT_EQ(result.login, "newbie");
  EXPECT_EQ(result.password, "pw");
  EXPECT_TRUE(server.WaitForLog("register: demo login=newbie params=7", 2000));
  // The taken login says so, then the form comes again.
  ASSERT_EQ(BoxTexts().size(), 2u);
  EXPECT_EQ(BoxTexts()[0], "Логин '1001' уже занят. Пожалуйста введите другой логин");
  EXPECT_EQ(BoxTexts()[1].rfind("Поздравляем! Номер Вашего счета:", 0), 0u);
  LogonInfo info;
  EXPECT_TRUE(session.Logon("newbie", "pw", 0, &info));
  const dealer::AccountBook book = server.Book("newbie");
  EXPECT_EQ(book.balance, 100000) << "a demo account comes with play money";
}

TEST_F(Registration, TheDealerRefusesLoginsTheLogonCannotCarry) {
  // 21 bytes, 100 000 bytes and a control character: each refused (the box
  // comes again), then a login of the logon's full 20 bytes is made and
  // logs on.
  const std::string twenty(20, 'a');
  DemoPages pages({std::string(21, 'b'), std::string(100000, 'c'), "a\tb", twenty});
  const auto result = RegisterAccount(session, pages);
  ASSERT_TRUE(result.made);
  EXPECT_EQ(result.login, twenty);
  EXPECT_TRUE(server.WaitForLog("register: demo login=" + std::string(21, 'b') + " refused (login longer than 20 bytes)",
                                2000));
  EXPECT_TRUE(server.WaitForLog("refused (login with a character the logon cannot carry)", 2000));
  EXPECT_EQ(BoxTexts().size(), 4u);
  LogonInfo info;
  EXPECT_TRUE(session.Logon(twenty, "pw", 0, &info));
}

TEST_F(Registration, NoReplyIsAConnectionProblemNotATakenLogin) {
  server.SetSilent(true);
  DemoPages pages({"newbie"});
  // A short wait stands in for the 30 s of a real round.
  EXPECT_FALSE(RegisterAccount(session, pages, 300).made);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Возникли проблемы с интернет соединением"});
}

TEST_F(Registration, AReplyThatCannotBeReadIsAConnectionProblemNotATakenLogin) {
  // One record cut short (its rights lack two bytes): the reply came
  // damaged, which says nothing of the login.
  dealer::QueryReply damaged;
  damaged.number = 1003;
  damaged.count = 1;
  damaged.bytes = std::string("\x01\x00\x00\x00" "A\0" "\x02\x00", 8);
  server.SetQueryReply(damaged);
  DemoPages pages({"newbie"});
  EXPECT_FALSE(RegisterAccount(session, pages, 5000).made);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Возникли проблемы с интернет соединением"});
}

TEST_F(Registration, ABytePastTheRecordIsLeftUnreadAndTheAccountIsMade) {
  // The record whole and one byte after it: the record is read as it
  // stands, the byte ignored.
  dealer::QueryReply answered;
  answered.number = 1003;
  answered.count = 1;
  answered.bytes = std::string("\x01\x00\x00\x00" "A\0" "\x02\x00\x00\x00" "\xff", 11);
  server.SetQueryReply(answered);
  DemoPages pages({"newbie"});
  EXPECT_TRUE(RegisterAccount(session, pages, 5000).made);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0].rfind("Поздравляем! Номер Вашего счета:A", 0), 0u) << BoxTexts()[0];
}

TEST_F(Registration, AccountChangesAfterLogon) {
  LogonInfo info;
  ASSERT_TRUE(session.Logon("1001", "secret", 0, &info));
  UserInfo user;
  user.email = "a@b";
  user.onlinePassword = "fresh";
  EXPECT_TRUE(SendUserInfoUpdate(session, user, 5000));
  EXPECT_TRUE(SendAccessPasswords(session, "t", "v", 5000));
  // A scripted empty reply is success too.
  dealer::QueryReply empty;
  empty.number = 134;
  server.SetQueryReply(empty);
  EXPECT_TRUE(SendAccessPasswords(session, "t", "v", 5000));
  dealer::QueryReply refused;
  refused.number = 118;
  refused.status = 6;
  server.SetQueryReply(refused);
  EXPECT_FALSE(SendUserInfoUpdate(session, user, 5000));

  SessionManager again;
  ASSERT_TRUE(again.SetServer(platform::net::kLoopback, server.Port(), 5000));
  EXPECT_TRUE(again.Logon("1001", "fresh", 0, &info));
}
