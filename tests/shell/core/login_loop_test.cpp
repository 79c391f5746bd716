#include "shell/core/login_loop.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/dialogs.h"

namespace {

// The server: connects to the listed addresses, logs on with one password;
// the first `lostReplies` logons get no sound reply.
class FakeServer : public LoginServer {
 public:
  std::set<std::string> reachable;
  std::vector<std::string> attempts;
  int logons = 0;
  int lostReplies = 0;
  bool ConnectAttempt(const std::string& address, std::uint16_t port, int timeout_ms) override {
    attempts.push_back(address + ":" + std::to_string(port) + "/" + std::to_string(timeout_ms));
    return reachable.count(address) > 0;
  }
  LogonAnswer Logon(const std::string& login, const std::string& password, std::int32_t) override {
    if (++logons <= lostReplies) return LogonAnswer::kNoReply;
    return password == "good" ? LogonAnswer::kLoggedOn : LogonAnswer::kRefused;
  }
};

// Answers the login dialog from a list: "ok", "offline", "register", or
// anything else cancels. Registration makes the account "made"/"good".
class FakeDialogs : public LoginDialogs {
 public:
  std::vector<std::string> answers;
  std::vector<std::string> seen;  // what each login dialog showed
  int cantConnect = 0;
  std::string password = "good";
  bool RunLogin(LoginForm& form) override {
    seen.push_back(form.login + "/" + std::to_string(form.mode) + (form.offline ? "/offline" : ""));
    const std::string a = next < answers.size() ? answers[next++] : "cancel";
    form.password = password;
    form.offline = a == "offline";
    form.registerAccount = a == "register";
    return a == "ok" || a == "offline" || a == "register";
  }
  void ShowCantConnect() override { ++cantConnect; }
  bool Register(LoginState& state) override {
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

  LoginLoopTest() {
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
  EXPECT_EQ(dialogs.cantConnect, 1);
  EXPECT_EQ(dialogs.seen.size(), 2u);
  EXPECT_EQ(server.logons, 0);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(updates, 0);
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
