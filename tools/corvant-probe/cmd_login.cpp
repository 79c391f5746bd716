// corvant-probe login: the terminal's login loop against a server, the
// dialogs answered from the command line. Prints each step.
//   --answers ok|cancel|register|offline,...   the login dialog's answers in turn (then cancel)
//   --register demo|real NAME=V...             the registration form's fields (answered once)
//   --reserve H:P                              the reserve server (else the main one)
//   --cancel-after MS                          Esc on the connecting window MS ms after the first rounds began
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "protocol/proxy_settings.h"
#include "protocol/session_manager.h"
#include "shell/core/login_loop.h"
#include "shell/core/pay_details.h"
#include "shell/core/registration.h"
#include "shell/core/update_files.h"
#include "tools/corvant-probe/probe_session.h"

namespace {

// Turns a notice into one output line and returns at once, so the login loop does not wait for a
// user.
class PrintedBoxes : public platform::ui::HeadlessDialogs {
 public:
  void ShowNotice(const std::string& caption, const std::string& text, platform::ui::NoticeKind) override {
    std::printf("box: %s | %s -> ok\n", caption.c_str(), text.c_str());
    std::fflush(stdout);
  }
};

// Empty items are dropped: "ok,,cancel" gives two answers, and an empty text gives none, which
// makes the first login dialog a cancel.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

// The forms' fields from NAME=V words.
class ProbePages : public RegistrationPages {
 public:
  // Splits at the first '=', so "password=a=b" keeps "a=b" as its value. Words without '=' are
  // dropped.
  ProbePages(std::string kind, const probe::Args& fields) : m_kind(std::move(kind)) {
    for (const auto& f : fields)
      if (auto eq = f.find('='); eq != std::string::npos) m_fields.emplace_back(f.substr(0, eq), f.substr(eq + 1));
  }
  Kind ChooseKind() override {
    std::printf("registration: %s\n", m_kind.empty() ? "cancelled" : m_kind.c_str());
    if (m_kind == "demo") return Kind::kDemo;
    if (m_kind == "real") return Kind::kReal;
    return Kind::kCancelled;
  }
  // The count runs over the object's whole life, not per page: three calls are answered with next,
  // and from the fourth on the wizard is cancelled, which keeps a repeated page from looping
  // forever.
  int RunWizardPage(int index) override {
    if (m_wizardRuns >= 3) {
      std::printf("wizard page %d: cancelled\n", index + 1);
      return 2;
    }
    ++m_wizardRuns;
    std::printf("wizard page %d: next\n", index + 1);
    return kNext;
  }
  RealAccountForm ReadRealForm() override {
    RealAccountForm f;
    f.passportDate = f.birthDate = OleDateTime(1980, 1, 2, 0, 0, 0);
    // An unknown name maps to nullptr and is skipped. "route" is a number and so is handled apart
    // from the text fields. When a name is repeated the last value wins.
    for (const auto& [name, value] : m_fields) {
      std::string* text = name == "login" ? &f.login : name == "password" ? &f.onlinePassword
                        : name == "phone-password" ? &f.phonePassword : name == "name" ? &f.fullName
                        : name == "first" ? &f.firstName : name == "last" ? &f.lastName
                        : name == "middle" ? &f.middleName : name == "email" ? &f.email
                        : name == "phone" ? &f.phone : name == "city" ? &f.city
                        : name == "country" ? &f.country : name == "purse" ? &f.purseNumber
                        : name == "settlement" ? &f.settlementAccount : nullptr;
      if (text) *text = value;
      if (name == "route") f.paymentRoute = static_cast<int>(platform::text::AtoI(value));
    }
    return f;
  }
  // Only the first call fills the form, so a form that is shown again ends in a cancel. Members
  // without a matching field keep what the caller put there.
  bool RunDemoForm(DemoAccountForm& form) override {
    if (m_demoRuns++ > 0) {
      std::printf("demo form: cancelled\n");
      return false;
    }
    for (const auto& [name, value] : m_fields) {
      if (name == "login") form.login = value;
      if (name == "password") form.password = value;
      if (name == "email") form.email = value;
      if (name == "first") form.firstName = value;
      if (name == "last") form.lastName = value;
      if (name == "contest") form.contest = value == "1";
    }
    std::printf("demo form: ok\n");
    return true;
  }

 private:
  std::string m_kind;
  std::vector<std::pair<std::string, std::string>> m_fields;
  int m_wizardRuns = 0;
  int m_demoRuns = 0;
};

class ProbeDialogs : public LoginDialogs {
 public:
  ProbeDialogs(std::vector<std::string> answers, ProbePages& pages) : m_answers(std::move(answers)), m_pages(pages) {}
  bool RunLogin(LoginForm& form) override {
    // Each dialog uses up one answer. With the default "ok" the first dialog is accepted and a
    // second one is cancelled, so the list also bounds the number of attempts.
    const std::string answer = m_next < m_answers.size() ? m_answers[m_next++] : "cancel";
    std::printf("login dialog: login=%s mode=%d servers=%s:%u,%s:%u -> %s\n", form.login.c_str(), form.mode,
                form.servers.addresses[0].c_str(), form.servers.ports[0], form.servers.addresses[1].c_str(),
                form.servers.ports[1], answer.c_str());
    // Both flags are set anew each time, so an earlier answer cannot linger in the form. A word
    // outside the known ones returns false, the same as "cancel".
    form.registerAccount = answer == "register";
    form.offline = answer == "offline";
    return answer == "ok" || answer == "register" || answer == "offline";
  }
  void ShowCantConnect() override {}
  // The state changes only when an account was made; the new login and password then replace those
  // given on the command line.
  bool Register(LoginState& state) override {
    const auto result = RegisterAccount(SessionManager::Global(), m_pages);
    if (!result.made) return false;
    state.login = result.login;
    state.password = result.password;
    state.mode = 0;
    return true;
  }

 private:
  std::vector<std::string> m_answers;
  std::size_t m_next = 0;
  ProbePages& m_pages;
};

// The session's rounds; with `cancelAfterMs` (not below 0) the user ends the
// first rounds that long after they began, and the cancel is repeated until
// they have ended, as the connecting window repeats it.
class ProbeServer : public SessionLoginServer {
 public:
  explicit ProbeServer(long long cancelAfterMs) : m_cancelAfterMs(cancelAfterMs) {}
  // Destroying a std::thread that is still joinable ends the program, so this covers a way out
  // that did not pass through EndRounds.
  ~ProbeServer() override { StopCanceller(); }
  void BeginRounds() override {
    SessionLoginServer::BeginRounds();
    // m_started is not reset, so later rounds start no second thread; m_roundsEnded stays true
    // after the first ones as well.
    if (m_cancelAfterMs < 0 || m_started) return;
    m_started = true;
    m_canceller = std::thread([this] {
      std::unique_lock<std::mutex> lock(m_lock);
      // True means the rounds ended before the delay was over. With 500 ms and rounds that end
      // after 300, the thread wakes at 300 and leaves without a Cancel.
      if (m_ended.wait_for(lock, std::chrono::milliseconds(m_cancelAfterMs), [this] { return m_roundsEnded; }))
        return;
      do {
        // The lock is let go during Cancel so that StopCanceller can set its flag meanwhile. The
        // wait below then either sees the flag or repeats the cancel after 50 ms.
        lock.unlock();
        Cancel();
        lock.lock();
      } while (!m_ended.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_roundsEnded; }));
    });
  }
  // Returns only after the thread has been joined, so no late Cancel from it can strike whatever
  // follows the rounds.
  void EndRounds() override { StopCanceller(); }

 private:
  void StopCanceller() {
    {
      // The flag is set under the lock so the waiting thread cannot miss it between its test and
      // its sleep. The join stays outside this block, because the thread needs m_lock to finish.
      std::lock_guard<std::mutex> lock(m_lock);
      m_roundsEnded = true;
    }
    m_ended.notify_all();
    // After EndRounds the thread is no longer joinable, which makes the destructor's second call
    // harmless.
    if (m_canceller.joinable()) m_canceller.join();
  }

  const long long m_cancelAfterMs;
  bool m_started = false;  // only the first rounds are ended
  std::thread m_canceller;
  std::mutex m_lock;
  std::condition_variable m_ended;
  bool m_roundsEnded = false;
};

int Login(const probe::Args& args) {
  probe::SessionOptions options;
  if (!probe::ReadSessionOptions(args, options)) return 2;
  platform::ui::SetDialogHandler(std::make_shared<PrintedBoxes>());
  ApplyWebFoldersFromEnvironment();

  LoginState state;
  state.login = options.login;
  state.password = options.password;
  state.mode = options.mode;
  // Both entries start as the main server; --reserve replaces the second one only.
  state.servers.addresses = {HostAddressToText(options.address), HostAddressToText(options.address)};
  state.servers.ports = {options.port, options.port};
  if (const std::string reserve = probe::Option(args, "--reserve"); !reserve.empty()) {
    const auto colon = reserve.rfind(':');
    if (colon == std::string::npos) return probe::Usage("login");
    state.servers.addresses[1] = reserve.substr(0, colon);
    state.servers.ports[1] = static_cast<std::uint32_t>(platform::text::AtoI(reserve.substr(colon + 1)));
  }

  // The forms' fields: the words after "--register KIND".
  std::string kind;
  probe::Args fields;
  for (std::size_t i = 0; i < args.size(); ++i)
    if (args[i] == "--register" && i + 1 < args.size()) {
      kind = args[i + 1];
      // Stops at the next word that begins with "--": "--register demo login=a email=b
      // --cancel-after 500" gives the kind "demo" and two fields.
      for (std::size_t j = i + 2; j < args.size() && args[j].rfind("--", 0) != 0; ++j) fields.push_back(args[j]);
    }
  ProbePages pages(kind, fields);
  ProbeDialogs dialogs(Split(probe::Option(args, "--answers", "ok")), pages);

  // The loop runs the terminal's real steps; just the trace and the parameter update are replaced,
  // the latter by a wrapper that does the same update and prints its outcome.
  LoginSteps steps = LoginSteps::Real();
  steps.trace = [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  };
  steps.updateParameters = [] {
    const auto u = UpdateParameters();
    std::printf("parameters: local=%d announced=%d downloaded=%d saved=%d version=%d\n", u.local, u.announced,
                u.downloaded ? 1 : 0, u.saved ? 1 : 0, PayDetails::Current().Version());
  };
  ProbeServer server(probe::IntOption(args, "--cancel-after", -1));
  const LoginResult result = LoginLoop(state, server, dialogs, steps);
  // Indexed by the LoginResult value, so the order here must follow that enum.
  const char* names[] = {"logged-on", "offline", "cancelled"};
  std::printf("result: %s\n", names[static_cast<int>(result)]);
  // The exit code is 0 for each of the three results, so a calling script has to read the
  // "result:" line.
  SessionManager::Global().Disconnect();
  return 0;
}

PROBE_COMMAND("login",
              PROBE_SESSION_OPTIONS " [--reserve H:P] [--answers ok|cancel|register|offline,...] "
              "[--register demo|real NAME=V...] [--cancel-after MS]",
              Login);

}  // namespace
