// The downloads of the update folder that the login and the connection
// settings wait for run on a worker under the "Downloading..." window: while
// the web server holds its answer, that window is on screen with the keys
// and the windows paint; the answer is taken when it comes, and Esc ends the
// wait at once, as a download that failed. None of it waits on the window's
// thread: the suites fail a test that does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/session_manager.h"
#include "protocol/web_folders.h"
#include "shell/core/pay_details.h"
#include "shell/core/update_files.h"
#include "shell/ui/dlg_connection_settings.h"
#include "shell/ui/ip_address_edit.h"
#include "tests/support/held_web.h"
#include "tests/support/offline_terminal.h"
#include "tests/support/wait_window_watch.h"
#include "tools/corvant-dealer/server/dealer.h"

namespace {

using testsupport::WaitWindowWatch;

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";
// Servers other than those the tests open with.
const std::string kServerList = kDeclaration +
                                "<ip><ip2><main>10.9.0.1</main><res>10.9.0.2</res></ip2>"
                                "<port2><main>3001</main><res>3002</res></port2></ip>";

// Whether the test lets the held answer go or presses Esc on the window.
enum class Ending { kAnswered, kEsc };

struct Case {
  const char* name;
  Ending ending;
};
const Case kEndings[] = {{"the answer comes", Ending::kAnswered}, {"Esc on the window", Ending::kEsc}};

std::function<void(platform::qt::WaitWindow&)> Act(Ending ending, testsupport::HeldWeb& web) {
  if (ending == Ending::kAnswered) return [&web](platform::qt::WaitWindow&) { web.Release(); };
  return &WaitWindowWatch::PressEsc;
}

void ExpectSeenLive(const WaitWindowWatch& watch) {
  EXPECT_FALSE(watch.forced) << "no live wait window in time";
  EXPECT_TRUE(watch.acted);
  EXPECT_EQ(watch.name, "548");
  EXPECT_EQ(watch.title, "Downloading...");
  EXPECT_TRUE(watch.hadTheKeys) << "the window was shown without the keys";
  EXPECT_TRUE(watch.painted) << "the windows did not paint during the wait";
}

bool WaitWindowShown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<platform::qt::WaitWindow*>(w) && w->isVisible()) return true;
  return false;
}

// The login dialog accepted as it stands (offline, as "-F" says); what it
// showed, and whether the server still held its answer then.
class RecordingLogin : public LoginDialogs {
 public:
  explicit RecordingLogin(const testsupport::HeldWeb& web) : m_web(web) {}
  std::vector<LoginForm> forms;
  std::vector<int> heldThen;
  bool RunLogin(LoginForm& form) override {
    forms.push_back(form);
    heldThen.push_back(m_web.Held());
    return true;
  }
  void ShowCantConnect() override {}
  bool Register(LoginState&) override { return false; }

 private:
  const testsupport::HeldWeb& m_web;
};

struct UpdateDownloads : ::testing::Test {
  WebFolders savedFolders = WebFolders::Current();

  void TearDown() override {
    WebFolders::SetCurrent(savedFolders);
    SessionManager::Global().Disconnect();
  }
};

}  // namespace

TEST_F(UpdateDownloads, TheServerListBeforeTheLoginDialog) {
  for (const Case& c : kEndings) {
    SCOPED_TRACE(c.name);
    testsupport::HeldWeb held;
    ASSERT_TRUE(held.Start());
    held.Put("ip.xml", kServerList);
    held.Hold("ip.xml");
    test_support::OfflineTerminal terminal("corvant_server_list");
    std::ofstream(terminal.home / "Velmora.ini") << "[system]\nip main=10.0.0.1\nip res=10.0.0.2\nport main=2001\n"
                                                  << "port res=2002\nweb=" << held.Base() << "\n";
    RecordingLogin login(held);
    std::vector<std::string> traced;
    WaitWindowWatch watch([&held] { return held.Held() == 1; }, Act(c.ending, held));
    watch.giveUp = [&held] { held.Release(); };
    ASSERT_TRUE(terminal.Start([&](CMarloApp::Options& options) {
      options.realLoginSteps = true;
      options.dialogs = &login;
      options.trace = [&traced](const std::string& line) { traced.push_back(line); };
    }));
    ExpectSeenLive(watch);
    ASSERT_EQ(login.forms.size(), 1u);
    const ServerSettings& shown = login.forms[0].servers;
    const bool answered = c.ending == Ending::kAnswered;
    EXPECT_EQ(shown.addresses, answered ? (std::array<std::string, 2>{"10.9.0.1", "10.9.0.2"})
                                        : (std::array<std::string, 2>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(shown.ports, answered ? (std::array<std::uint32_t, 2>{3001, 3002})
                                    : (std::array<std::uint32_t, 2>{2001, 2002}));
    // After Esc the login dialog comes while the server still holds it.
    EXPECT_EQ(login.heldThen[0], answered ? 0 : 1);
    const std::string step = answered ? "login: server list: downloaded" : "login: server list: not downloaded";
    EXPECT_NE(std::find(traced.begin(), traced.end(), step), traced.end()) << step;
    EXPECT_FALSE(WaitWindowShown());
    terminal.End();
  }
}

namespace {

dealer::DealerData OneAccount() {
  dealer::DealerData data;
  data.accounts.push_back({"1001", "secret", 123456, 10, 0, {}, {}});
  return data;
}

}  // namespace

// After the logon the parameter update waits for "fx_version.xml": the
// answer brings the newer parameters, saved; Esc leaves the file as it
// was and the terminal starts at once.
TEST_F(UpdateDownloads, TheParameterUpdateAfterTheLogon) {
  dealer::Dealer server{OneAccount()};
  ASSERT_TRUE(server.Start());
  for (const Case& c : kEndings) {
    SCOPED_TRACE(c.name);
    testsupport::HeldWeb held;
    ASSERT_TRUE(held.Start());
    held.Put("ip.xml", dealer::ServerListXml(server.Port()));
    held.Put("fx_version.xml", kDeclaration + "<v>7</v>");
    held.Put("qvparameters_r.xml", kDeclaration + "<p ver=\"7\"><Rulez count=\"1\"><Rule1>R7</Rule1></Rulez></p>");
    held.Hold("fx_version.xml");
    ResetParameterUpdateFlag();
    PayDetails::Global() = PayDetails();
    test_support::OfflineTerminal terminal("corvant_parameter_update");
    std::ofstream(terminal.home / "Velmora.ini") << "[system]\nweb=" << held.Base() << "\n";
    WaitWindowWatch watch([&held] { return held.Held() == 1; }, Act(c.ending, held));
    watch.giveUp = [&held] { held.Release(); };
    ASSERT_TRUE(terminal.Start([](CMarloApp::Options& options) {
      options.args = {"-L\"1001\"", "-P\"secret\""};
      options.realLoginSteps = true;
    }));
    ExpectSeenLive(watch);
    EXPECT_TRUE(SessionManager::Global().IsLoggedOn());
    const bool answered = c.ending == Ending::kAnswered;
    EXPECT_EQ(held.Asked("qvparameters_r.xml"), answered ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists(terminal.home / "qvparameters.xml"), answered);
    EXPECT_EQ(PayDetails::Current().Version(), answered ? 7 : -1);
    EXPECT_EQ(held.Held(), answered ? 0 : 1) << "after Esc the terminal starts while the answer is still held";
    EXPECT_FALSE(WaitWindowShown());
    terminal.End();
    SessionManager::Global().Disconnect();
  }
  PayDetails::Global() = PayDetails();
}

// "По умолчанию" of the connection settings: the dialog paints and the
// download's window takes Esc; the servers of the answer fill the fields,
// Esc puts back those the dialog was opened with.
TEST_F(UpdateDownloads, TheConnectionSettingsDefaults) {
  for (const Case& c : kEndings) {
    SCOPED_TRACE(c.name);
    testsupport::HeldWeb held;
    ASSERT_TRUE(held.Start());
    held.Put("ip.xml", kServerList);
    held.Hold("ip.xml");
    ASSERT_TRUE(ApplyWebFoldersBase(held.Base()));
    Dlg_ConnectionSettings dialog;
    dialog.SetServers({{"10.0.0.1", "10.0.0.2"}, {2001, 2002}});
    dialog.show();
    WaitWindowWatch watch([&held] { return held.Held() == 1; }, Act(c.ending, held));
    watch.giveUp = [&held] { held.Release(); };
    auto* defaults = dialog.findChild<QPushButton*>("1019");
    ASSERT_NE(defaults, nullptr);
    defaults->click();
    ExpectSeenLive(watch);
    const auto text = [&dialog](const char* id) {
      auto* edit = dialog.findChild<QLineEdit*>(id);
      return edit ? edit->text().toStdString() : std::string("(none)");
    };
    const bool answered = c.ending == Ending::kAnswered;
    EXPECT_EQ(text("1098"), answered ? "10.9.0.1" : "10.0.0.1");
    EXPECT_EQ(text("1123"), answered ? "10.9.0.2" : "10.0.0.2");
    EXPECT_EQ(text("1252"), answered ? "3001" : "2001");
    EXPECT_EQ(text("1253"), answered ? "3002" : "2002");
    EXPECT_EQ(held.Held(), answered ? 0 : 1);
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    EXPECT_FALSE(WaitWindowShown());
  }
}
