#include "shell/core/login_loop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <set>

#include "platform/files/atomic_file.h"
#include "platform/ui/dialogs.h"
#include "shell/core/app_profile.h"
#include "tests/support/test_support.h"

namespace {

// The server: connects to the listed addresses, logs on with one password;
// the first `lostReplies` logons get no sound reply. The user ends the
// rounds during the connect attempt numbered `cancelConnect` or the logon
// numbered `cancelLogon` (from 1; 0: never); every step after that answers
// cancelled until the next rounds begin.
class FakeServer : public LoginServer {
 public:
  std::set<std::string> reachable;
  std::vector<std::string> attempts;
  std::vector<std::string> rounds;  // "begin", "end"
  int logons = 0;
  int lostReplies = 0;
  int cancelConnect = 0;
  int cancelLogon = 0;
  void BeginRounds() override {
    rounds.push_back("begin");
    cancelled = false;
  }
  void EndRounds() override { rounds.push_back("end"); }
  std::function<void()> onAttempt;  // what happens meanwhile on the machine
  ConnectAnswer ConnectAttempt(const std::string& address, std::uint16_t port, int timeout_ms) override {
    attempts.push_back(address + ":" + std::to_string(port) + "/" + std::to_string(timeout_ms));
    if (onAttempt) onAttempt();
    if (cancelled || static_cast<int>(attempts.size()) == cancelConnect) {
      cancelled = true;
      return ConnectAnswer::kCancelled;
    }
    return reachable.count(address) > 0 ? ConnectAnswer::kConnected : ConnectAnswer::kFailed;
  }
  LogonAnswer Logon(const std::string&, const std::string& password, std::int32_t) override {
    if (cancelled || ++logons == cancelLogon) {
      cancelled = true;
      return LogonAnswer::kCancelled;
    }
    if (logons <= lostReplies) return LogonAnswer::kNoReply;
    return password == "good" ? LogonAnswer::kLoggedOn : LogonAnswer::kRefused;
  }
  // The pauses asked between attempts; the one numbered `cancelPause`
  // (from 1) is ended by the user.
  std::vector<int> pauses;
  int cancelPause = 0;
  bool Pause(int ms) override {
    pauses.push_back(ms);
    if (static_cast<int>(pauses.size()) != cancelPause) return true;
    cancelled = true;
    return false;
  }
  bool cancelled = false;
};

// Answers the login dialog from a list: "ok" (or "ok:LOGIN", the login
// typed), "offline", "register", or anything else cancels. Registration
// makes the account "made"/"good".
class FakeDialogs : public LoginDialogs {
 public:
  std::vector<std::string> answers;
  std::vector<std::string> seen;  // what each login dialog showed
  std::vector<LoginForm> forms;   // the same in full
  int cantConnect = 0;
  int registrations = 0;
  std::string password = "good";
  bool RunLogin(LoginForm& form) override {
    seen.push_back(form.login + "/" + std::to_string(form.mode) + (form.offline ? "/offline" : ""));
    forms.push_back(form);
    std::string a = next < answers.size() ? answers[next++] : "cancel";
    if (a.rfind("ok:", 0) == 0) {
      form.login = a.substr(3);
      a = "ok";
    }
    form.password = password;
    form.offline = a == "offline";
    form.registerAccount = a == "register";
    return a == "ok" || a == "offline" || a == "register";
  }
  void ShowCantConnect() override { ++cantConnect; }
  bool Register(LoginState& state) override {
    ++registrations;
    state.login = "made";
    state.mode = 0;
    return true;
  }
  std::size_t next = 0;
};

struct LoginLoopTest : ::testing::Test {
  std::shared_ptr<platform::ui::ScriptedDialogs> boxes = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> previous = platform::ui::SetDialogHandler(boxes);
  ~LoginLoopTest() override { platform::ui::SetDialogHandler(previous); }

  FakeServer server;
  FakeDialogs dialogs;
  LoginState state;
  bool listOk = true;
  int updates = 0, profiles = 0, loads = 0;
  LoginSteps steps;
  std::vector<std::string> traced;

  LoginLoopTest() {
    steps.trace = [this](const std::string& line) { traced.push_back(line); };
    state.servers = {{"10.0.0.1", "10.0.0.2"}, {2001, 443}};
    steps.downloadServerList = [this](ServerSettings&) { return listOk; };
    steps.loadParameters = [this] { ++loads; };
    steps.updateParameters = [this] { ++updates; };
    steps.writeProfile = [this](const ServerSettings&) { ++profiles; };
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& r : boxes->Records()) out.push_back(r.text);
    return out;
  }
};

}  // namespace

TEST_F(LoginLoopTest, SixAttemptsThenTheFailureDialogThenTheLoginAgain) {
  dialogs.answers = {"ok", "cancel"};
  EXPECT_EQ(LoginLoop(state, server, dialogs, steps), LoginResult::kCancelled);
  EXPECT_EQ(server.attempts, (std::vector<std::string>{"10.0.0.1:2001/10000", "10.0.0.2:443/10000",
                                                       "10.0.0.1:2001/20000", "10.0.0.2:443/20000",
                                                       "10.0.0.1:2001/30000", "10.0.0.2:443/30000"}));
  EXPECT_EQ(server.pauses.size(), 5u) << "one between each two attempts";
  EXPECT_EQ(dialogs.cantConnect, 1);
  EXPECT_EQ(dialogs.seen.size(), 2u);
  EXPECT_EQ(server.logons, 0);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(updates, 0);
}

// Attempts that fail at once (a server refusing connections) are spaced:
// each of round r starts r seconds after the one before, so the six span
// nine seconds and a server back within them is reached. Nothing waits
// after the last attempt, nor after one that took its spacing itself.
TEST_F(LoginLoopTest, AttemptsThatFailAtOnceAreSpacedByTheirRound) {
  EXPECT_EQ(ConnectAndLogon(state, server, dialogs, false, steps), LogonAnswer::kNoReply);
  ASSERT_EQ(server.pauses.size(), 5u);
  const int spacing[] = {1, 1, 2, 2, 3};  // the round of the attempt just made
  for (std::size_t i = 0; i < server.pauses.size(); ++i) {
    // The fake's attempt takes no time: the pause is the whole spacing.
    EXPECT_LE(server.pauses[i], spacing[i] * kAttemptSpacingMs) << i;
    EXPECT_GT(server.pauses[i], spacing[i] * kAttemptSpacingMs - 500) << i;
  }

  // The user ends the rounds in a pause: no attempt follows, no failure dialog.
  FakeServer ended;
  ended.cancelPause = 2;
  traced.clear();
  EXPECT_EQ(ConnectAndLogon(state, ended, dialogs, true, steps), LogonAnswer::kCancelled);
  EXPECT_EQ(ended.attempts, (std::vector<std::string>{"10.0.0.1:2001/10000", "10.0.0.2:443/10000"}));
  EXPECT_EQ(ended.pauses.size(), 2u);
  EXPECT_EQ(traced.back(), "pause: cancelled");
  EXPECT_EQ(dialogs.cantConnect, 0);
}

TEST_F(LoginLoopTest, ReserveServerLogsOnAndUpdatesOnce) {
  server.reachable = {"10.0.0.2"};
  dialogs.answers = {"ok"};
  EXPECT_EQ(LoginLoop(state, server, dialogs, steps), LoginResult::kLoggedOn);
  EXPECT_EQ(server.attempts.size(), 2u);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(profiles, 1);
  EXPECT_TRUE(state.online);
  EXPECT_TRUE(BoxTexts().empty());
}

// Settings accepted in the login dialog while the disk is full are held
// (the box says they will be written at the next logon); room that comes
// back while the rounds run has them written at the logon they lead to.
TEST_F(LoginLoopTest, SettingsHeldOnAFullDiskAreWrittenAtTheLogonOnceThereIsRoom) {
  testsupport::ScopedHome home;
  const LoginSteps real = LoginSteps::Real();
  steps.writeProfile = real.writeProfile;
  steps.writeHeldProfile = real.writeHeldProfile;
  platform::files::SetWriteFault([](const auto&) { return ENOSPC; });
  server.onAttempt = [] { platform::files::SetWriteFault({}); };
  server.reachable = {"10.0.0.1"};
  dialogs.answers = {"ok"};
  EXPECT_EQ(LoginLoop(state, server, dialogs, steps), LoginResult::kLoggedOn);
  platform::files::SetWriteFault({});
  ASSERT_EQ(boxes->Records().size(), 1u) << "the full disk was told";
  const std::string written = testsupport::ReadFile(ProfileFile());
  EXPECT_NE(written.find("ip main=10.0.0.1\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("port res=443\r\n"), std::string::npos) << written;
}

TEST_F(LoginLoopTest, RefusedLogonWarnsAndAsksAgain) {
  server.reachable = {"10.0.0.1"};
  listOk = false;
  dialogs.answers = {"ok", "ok"};
  dialogs.password = "bad";
  EXPECT_EQ(LoginLoop(state, server, dialogs, steps), LoginResult::kCancelled);
  // Each accepted dialog warns that the server list was not downloaded.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Возникли проблемы с интернет соединением",
                                                  "Неверный логин или пароль!",
                                                  "Возникли проблемы с интернет соединением",
                                                  "Неверный логин или пароль!"}));
  EXPECT_EQ(updates, 0);
}

TEST_F(LoginLoopTest, OfflineConnectsNothingAndRegistrationReturnsToTheDialog) {
  state.online = false;
  dialogs.answers = {"offline"};
  EXPECT_EQ(LoginLoop(state, server, dialogs, steps), LoginResult::kOffline);
  EXPECT_EQ(dialogs.seen, (std::vector<std::string>{"/0/offline"}));
  EXPECT_TRUE(server.attempts.empty());
  EXPECT_FALSE(state.online);

  FakeDialogs again;
  again.answers = {"register", "ok"};
  server.reachable = {"10.0.0.1"};
  state.online = true;
  state.mode = 2;
  EXPECT_EQ(LoginLoop(state, server, again, steps), LoginResult::kLoggedOn);
  EXPECT_EQ(again.seen, (std::vector<std::string>{"/2", "made/0"}));
  EXPECT_EQ(server.logons, 1);
}

TEST_F(LoginLoopTest, ALogonWithoutASoundReplyIsAConnectionProblemNotABadPassword) {
  // The reply lost on the way twice: the rounds go on to the next
  // attempts, and the third logon is answered; no word about the password.
  server.reachable = {"10.0.0.1", "10.0.0.2"};
  server.lostReplies = 2;
  dialogs.answers = {"ok"};
  EXPECT_EQ(LoginLoop(state, server, dialogs, steps), LoginResult::kLoggedOn);
  EXPECT_EQ(server.attempts, (std::vector<std::string>{"10.0.0.1:2001/10000", "10.0.0.2:443/10000",
                                                       "10.0.0.1:2001/20000"}));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(dialogs.cantConnect, 0);

  // Never a sound reply: six attempts, then the failure dialog, as for a
  // server that cannot be reached.
  FakeServer silent;
  silent.reachable = {"10.0.0.1", "10.0.0.2"};
  silent.lostReplies = 100;
  FakeDialogs again;
  again.answers = {"ok", "cancel"};
  EXPECT_EQ(LoginLoop(state, silent, again, steps), LoginResult::kCancelled);
  EXPECT_EQ(silent.attempts.size(), 6u);
  EXPECT_EQ(silent.logons, 6);
  EXPECT_EQ(again.cantConnect, 1);
  EXPECT_TRUE(BoxTexts().empty()) << "not «Неверный логин или пароль!»";
}

// Esc on the connecting window, wherever it comes in the rounds: the
// attempts stop there, no failure dialog or box follows, and the login
// dialog comes again with what was typed.
TEST_F(LoginLoopTest, RoundsEndedByTheUserReturnToTheLoginDialogWithTheFormKept) {
  struct Case {
    const char* name;
    std::set<std::string> reachable;
    int lostReplies, cancelConnect, cancelLogon;
    std::size_t attempts;
    int logons;
    const char* lastTrace;
  };
  const std::vector<Case> cases = {
      {"during the first connect", {}, 0, 1, 0, 1, 0, "attempt main 10000: cancelled"},
      {"during the fifth connect", {}, 0, 5, 0, 5, 0, "attempt main 30000: cancelled"},
      {"during the first logon wait", {"10.0.0.1"}, 0, 0, 1, 1, 1, "logon: cancelled"},
      {"during the third logon wait, two replies lost",
       {"10.0.0.1", "10.0.0.2"}, 2, 0, 3, 3, 3, "logon: cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    server.reachable = c.reachable;
    server.lostReplies = c.lostReplies;
    server.cancelConnect = c.cancelConnect;
    server.cancelLogon = c.cancelLogon;
    FakeDialogs dialogs;
    dialogs.answers = {"ok:bob", "cancel"};
    LoginState state;
    state.servers = {{"10.0.0.1", "10.0.0.2"}, {2001, 443}};
    state.mode = 1;
    traced.clear();
    EXPECT_EQ(LoginLoop(state, server, dialogs, steps), LoginResult::kCancelled);
    EXPECT_EQ(server.attempts.size(), c.attempts) << "no attempt after the cancel";
    EXPECT_EQ(server.logons, c.logons);
    EXPECT_EQ(server.rounds, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(dialogs.cantConnect, 0);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(updates, 0);
    ASSERT_EQ(dialogs.forms.size(), 2u);
    const LoginForm& again = dialogs.forms[1];
    EXPECT_EQ(again.login, "bob");
    EXPECT_EQ(again.password, "good");
    EXPECT_EQ(again.mode, 1);
    EXPECT_FALSE(again.offline);
    EXPECT_EQ(again.servers.addresses[1], "10.0.0.2");
    ASSERT_GE(traced.size(), 2u);
    EXPECT_EQ(traced[traced.size() - 2], c.lastTrace);
    EXPECT_EQ(traced.back(), "login dialog: cancelled");
  }
}

// The registration's rounds ended by the user: no registration, the login
// dialog again. The next rounds begin afresh and log on.
TEST_F(LoginLoopTest, RegistrationRoundsEndedByTheUserReturnToTheDialogAndTheNextRoundsRunAfresh) {
  server.reachable = {"10.0.0.1"};
  server.cancelConnect = 1;
  dialogs.answers = {"register", "ok"};
  EXPECT_EQ(LoginLoop(state, server, dialogs, steps), LoginResult::kLoggedOn);
  EXPECT_EQ(dialogs.registrations, 0);
  EXPECT_EQ(dialogs.cantConnect, 0);
  EXPECT_EQ(server.attempts.size(), 2u);
  EXPECT_EQ(server.logons, 1);
  EXPECT_EQ(server.rounds, (std::vector<std::string>{"begin", "end", "begin", "end"}));
  EXPECT_EQ(updates, 1);
}

// The main window's reconnect: rounds the user ended are a failed
// reconnect, told by no failure dialog.
TEST_F(LoginLoopTest, AReconnectEndedByTheUserFailsWithoutTheFailureDialog) {
  server.reachable = {"10.0.0.1"};
  server.cancelLogon = 1;
  state.password = "good";
  EXPECT_EQ(ConnectAndLogon(state, server, dialogs, true, steps), LogonAnswer::kCancelled);
  EXPECT_EQ(traced, (std::vector<std::string>{"attempt main 10000: connected", "logon: cancelled"}));
  EXPECT_EQ(dialogs.cantConnect, 0);
  EXPECT_EQ(server.attempts.size(), 1u);
}
