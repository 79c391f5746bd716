// The connecting window against the local dealing server in-process: one
// window stays on screen through the rounds, also through each logon wait,
// and Esc on it ends them: at the start-up the login dialog comes back with
// what was typed, in the main window's reconnect the terminal stays offline
// as after a failed reconnect, its keys going where they went before.
// Neither is followed by the failure dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <set>

#include "data/online_state.h"
#include "protocol/session_manager.h"
#include "shell/core/connection_indicator.h"
#include "shell/ui/login_windows.h"
#include "shell/ui/main_frame.h"
#include "tests/support/offline_terminal.h"
#include "tools/corvant-dealer/server/dealer.h"

namespace {

using test_support::Settle;

// Far below the rounds' own waits (10 s and more each), far above a cancel
// that works.
constexpr qint64 kPromptlyMs = 20000;

// The connecting windows on screen now.
std::vector<ConnectingWindow*> ShownConnectingWindows() {
  std::vector<ConnectingWindow*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<ConnectingWindow*>(w); window && window->isVisible()) out.push_back(window);
  return out;
}

// Counts the connecting windows that were shown.
class ShowCounter : public QObject {
 public:
  std::set<QObject*> shown;
  int shows = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<ConnectingWindow*>(watched)) {
      ++shows;
      shown.insert(watched);
    }
    return QObject::eventFilter(watched, event);
  }
};

// Presses Esc where the keys go (no click first) once the dealer holds a
// new logon it does not answer: the connecting window has them. A cancel
// that does not work stops the dealer after `kPromptlyMs`, so that the
// rounds end soon (and the test fails) rather than after their two
// minutes.
class EscOnTheLogonWait {
 public:
  explicit EscOnTheLogonWait(dealer::Dealer& server) : m_server(server), m_before(Logons()) {
    m_clock.start();
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    m_timer.start(10);
  }
  bool pressed = false;
  bool windowShownInTheWait = false;
  bool hadTheKeys = false;  // the connecting window was where the keys went
  bool forced = false;

 private:
  int Logons() const {
    int n = 0;
    for (const auto& r : m_server.Requests()) n += r.commandId == cmdLogon ? 1 : 0;
    return n;
  }
  void Tick() {
    if (m_clock.elapsed() > kPromptlyMs && !forced) {
      forced = true;
      m_server.Stop();
    }
    if (pressed || Logons() == m_before) return;
    const auto windows = ShownConnectingWindows();
    windowShownInTheWait = windows.size() == 1;
    if (windows.empty()) return;
    pressed = true;
    QWindow* keys = QGuiApplication::focusWindow();
    hadTheKeys = keys && keys == windows.front()->windowHandle();
    if (keys) QTest::keyClick(keys, Qt::Key_Escape);
  }

  dealer::Dealer& m_server;
  const int m_before;  // logons the dealer had before
  QElapsedTimer m_clock;
  QTimer m_timer;
};

dealer::DealerData Accounts() {
  dealer::DealerData data;
  data.accounts.push_back({"1001", "secret", 123456, 10, 0, {}, {}});
  data.accounts.push_back({"alice", "alice", 123457, 10, 0, {}, {}});
  return data;
}

bool PollUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > kPromptlyMs) return false;
    QTest::qWait(10);
  }
  return true;
}

struct ConnectingWindowRounds : ::testing::Test {
  std::shared_ptr<platform::ui::ScriptedDialogs> boxes = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> previous = platform::ui::SetDialogHandler(boxes);
  dealer::Dealer server{Accounts()};
  LoginState state;
  ShowCounter counter;

  struct CountingDialogs : LoginDialogs {
    int cantConnect = 0;
    bool RunLogin(LoginForm&) override { return false; }
    void ShowCantConnect() override { ++cantConnect; }
    bool Register(LoginState&) override { return false; }
  } dialogs;

  void SetUp() override {
    ASSERT_TRUE(server.Start());
    state.login = "1001";
    state.password = "secret";
    state.servers = {{"127.0.0.1", "127.0.0.1"}, {server.Port(), server.Port()}};
    qApp->installEventFilter(&counter);
  }
  void TearDown() override {
    qApp->removeEventFilter(&counter);
    SessionManager::Global().Disconnect();
    platform::ui::SetDialogHandler(previous);
  }
};

}  // namespace

TEST_F(ConnectingWindowRounds, EscDuringALogonThatWaitsEndsTheRoundsAtOnce) {
  server.SetSilent(true);  // accepts, never answers
  QtLoginServer rounds;
  EscOnTheLogonWait esc(server);
  LoginSteps steps;
  std::vector<std::string> traced;
  steps.trace = [&traced](const std::string& line) { traced.push_back(line); };
  EXPECT_EQ(ConnectAndLogon(state, rounds, dialogs, true, steps), LogonAnswer::kCancelled);
  EXPECT_FALSE(esc.forced) << "the rounds went on after Esc";
  EXPECT_TRUE(esc.windowShownInTheWait) << "no connecting window during the logon wait";
  EXPECT_TRUE(esc.hadTheKeys) << "the connecting window was shown without the keys";
  EXPECT_EQ(traced, (std::vector<std::string>{"attempt main 10000: connected", "logon: cancelled"}));
  EXPECT_EQ(dialogs.cantConnect, 0);
  EXPECT_TRUE(boxes->Records().empty());
  EXPECT_EQ(rounds.Window(), nullptr);
  EXPECT_TRUE(ShownConnectingWindows().empty());
  EXPECT_FALSE(SessionManager::Global().IsConnected());
  EXPECT_TRUE(PollUntil([&] { return server.OpenConnections() == 0; })) << "the attempt's connection stayed";
}

// Two logon replies lost on the way: three attempts, each with its connect
// and logon, under one window that stays on screen until the logon.
TEST_F(ConnectingWindowRounds, OneWindowStaysThroughTheAttemptsAndTheirLogons) {
  dealer::ReplyFault lost;
  lost.commandId = cmdLogon;
  lost.kind = dealer::ReplyFault::Drop;
  lost.count = 2;
  server.AddFault(lost);
  QtLoginServer rounds;
  EXPECT_EQ(ConnectAndLogon(state, rounds, dialogs, true, LoginSteps{}), LogonAnswer::kLoggedOn);
  int logons = 0;
  for (const auto& r : server.Requests()) logons += r.commandId == cmdLogon ? 1 : 0;
  EXPECT_EQ(logons, 3);
  EXPECT_EQ(counter.shows, 1);
  EXPECT_EQ(counter.shown.size(), 1u);
  EXPECT_TRUE(ShownConnectingWindows().empty());
}

namespace {

// The terminal's own start-up and reconnect, with its servers at the
// dealer ("Velmora.ini" in its folder).
struct TerminalRounds : ::testing::Test {
  dealer::Dealer server{Accounts()};
  test_support::OfflineTerminal terminal{"corvant_connecting"};

  void SetUp() override {
    ASSERT_TRUE(server.Start());
    const std::string port = std::to_string(server.Port());
    std::ofstream(terminal.home / "Velmora.ini")
        << "[system]\nip main=127.0.0.1\nip res=127.0.0.1\nport main=" << port << "\nport res=" << port << "\n";
  }
  void TearDown() override {
    terminal.End();
    SessionManager::Global().Disconnect();
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& r : terminal.dialogs->Records()) out.push_back(r.text);
    return out;
  }
};

// The login dialog: accepted once as it stands, then cancelled; what each
// opening showed is kept.
class TwiceAskedLogin : public LoginDialogs {
 public:
  std::vector<LoginForm> forms;
  int cantConnect = 0;
  bool RunLogin(LoginForm& form) override {
    forms.push_back(form);
    return forms.size() == 1;
  }
  void ShowCantConnect() override { ++cantConnect; }
  bool Register(LoginState&) override { return false; }
};

}  // namespace

TEST_F(TerminalRounds, EscAtTheStartUpBringsBackTheLoginDialogWithWhatWasTyped) {
  server.SetSilent(true);
  TwiceAskedLogin login;
  EscOnTheLogonWait esc(server);
  EXPECT_FALSE(terminal.Start([&login](CMarloApp::Options& options) {
    options.args = {"-L\"1001\"", "-P\"secret\"", "-M\"1\""};
    options.dialogs = &login;
  })) << "the login dialog was cancelled the second time";
  EXPECT_TRUE(esc.pressed);
  EXPECT_TRUE(esc.hadTheKeys);
  EXPECT_FALSE(esc.forced) << "the rounds went on after Esc";
  ASSERT_EQ(login.forms.size(), 2u);
  EXPECT_EQ(login.forms[1].login, "1001");
  EXPECT_EQ(login.forms[1].password, "secret");
  EXPECT_EQ(login.forms[1].mode, 1);
  EXPECT_EQ(login.forms[1].servers.ports[0], server.Port());
  EXPECT_EQ(login.cantConnect, 0);
  // Only the warning of the server list this test does not download.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Возникли проблемы с интернет соединением"});
  EXPECT_TRUE(ShownConnectingWindows().empty());
}

TEST_F(TerminalRounds, EscInTheMainWindowsReconnectLeavesItOfflineAsAFailedReconnect) {
  ASSERT_TRUE(terminal.Start());
  terminal.Show(1000, 700);
  CMainFrame& frame = *terminal.app->MainFrame();
  const bool online = g_online;
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);

  // The server answers: F9 logs on under the connecting window, and the
  // keys go where they went before.
  ASSERT_TRUE(frame.Router().Route(frame_cmd::kReconnect));
  Settle();
  EXPECT_EQ(QApplication::focusWidget(), focused);
  EXPECT_TRUE(shell::ConnectedShown());
  EXPECT_TRUE(SessionManager::Global().IsLoggedOn());

  // It falls silent: F9 waits for the logon until Esc.
  server.SetSilent(true);
  EscOnTheLogonWait esc(server);
  ASSERT_TRUE(frame.Router().Route(frame_cmd::kReconnect));
  EXPECT_TRUE(esc.pressed);
  EXPECT_TRUE(esc.windowShownInTheWait);
  EXPECT_TRUE(esc.hadTheKeys);
  EXPECT_FALSE(esc.forced) << "the rounds went on after Esc";
  EXPECT_FALSE(shell::ConnectedShown());
  EXPECT_FALSE(SessionManager::Global().IsConnected());
  EXPECT_FALSE(SessionManager::Global().IsLoggedOn());
  EXPECT_EQ(g_online, online) << "F9 leaves the online flag as it was";
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_TRUE(ShownConnectingWindows().empty());
  Settle();
  EXPECT_EQ(QApplication::focusWidget(), focused);
}
