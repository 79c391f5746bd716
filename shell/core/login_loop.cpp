#include "shell/core/login_loop.h"

#include <optional>

#include "foundation/localized_text.h"
#include "platform/ui/dialogs.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "resources/string_ids.h"
#include "shell/core/update_files.h"

namespace {

void Trace(const LoginSteps& steps, const std::string& line) {
  if (steps.trace) steps.trace(line);
}

}  // namespace

LoginSteps LoginSteps::Real() {
  LoginSteps steps;
  steps.downloadServerList = [](ServerSettings& servers) { return DownloadServerList(servers); };
  steps.loadParameters = [] { LoadParameters(); };
  steps.updateParameters = [] { UpdateParameters(); };
  steps.writeProfile = [](const ServerSettings& servers) { WriteProfile(servers, ProxySettings::Current()); };
  return steps;
}

namespace {

// The rounds: after each attempt that connected, `connected` says whether
// the rounds end there (an answer) or go on (none).
std::optional<LogonAnswer> Rounds(const ServerSettings& servers, LoginServer& server, LoginDialogs& dialogs,
                                  bool show_failure, const LoginSteps& steps,
                                  const std::function<std::optional<LogonAnswer>()>& connected) {
  static const char* kNames[2] = {"main", "reserve"};
  for (int round = 1; round <= 3; ++round)
    for (int i = 0; i < 2; ++i) {
      const int timeout = round * 10000;
      const bool ok =
          server.ConnectAttempt(servers.addresses[i], static_cast<std::uint16_t>(servers.ports[i]), timeout);
      Trace(steps, std::string("attempt ") + kNames[i] + " " + std::to_string(timeout) + ": " +
                       (ok ? "connected" : "failed"));
      if (!ok) continue;
      if (const auto answer = connected()) return answer;
    }
  if (show_failure) {
    Trace(steps, "cantconnect");
    dialogs.ShowCantConnect();
  }
  return std::nullopt;
}

}  // namespace

bool ConnectWithRetries(const ServerSettings& servers, LoginServer& server, LoginDialogs& dialogs,
                        bool show_failure, const LoginSteps& steps) {
  return Rounds(servers, server, dialogs, show_failure, steps, [] { return LogonAnswer::kLoggedOn; }).has_value();
}

LogonAnswer ConnectAndLogon(const LoginState& state, LoginServer& server, LoginDialogs& dialogs, bool show_failure,
                            const LoginSteps& steps) {
  const auto answer =
      Rounds(state.servers, server, dialogs, show_failure, steps, [&]() -> std::optional<LogonAnswer> {
        const LogonAnswer logon = server.Logon(state.login, state.password, state.mode);
        if (logon != LogonAnswer::kNoReply) return logon;
        // A reply lost or damaged on the way is the line's fault, not the
        // password's: the next attempt may carry it whole.
        Trace(steps, "logon: no reply");
        return std::nullopt;
      });
  return answer.value_or(LogonAnswer::kNoReply);
}

LoginResult LoginLoop(LoginState& state, LoginServer& server, LoginDialogs& dialogs, const LoginSteps& steps) {
  const bool haveServerList = steps.downloadServerList && steps.downloadServerList(state.servers);
  Trace(steps, std::string("server list: ") + (haveServerList ? "downloaded" : "not downloaded"));
  if (steps.loadParameters) steps.loadParameters();
  for (;;) {
    LoginForm form{state.login, state.password, state.mode, true, !state.online, false, state.servers};
    if (!dialogs.RunLogin(form)) {
      Trace(steps, "login dialog: cancelled");
      return LoginResult::kCancelled;
    }
    state.login = form.login;
    state.password = form.password;
    state.mode = form.mode;
    state.remember = form.remember;
    state.servers = form.servers;
    if (steps.writeProfile) steps.writeProfile(state.servers);
    state.online = !form.offline;
    Trace(steps, std::string("login dialog: ok") + (form.registerAccount ? " (register)" : "") +
                     (form.offline ? " (offline)" : ""));
    if (!state.online) return LoginResult::kOffline;
    if (!haveServerList)
      platform::ui::ShowNotice(RuResString(IDS_APP_TITLE).GetText(), RuResString(IDS_INET_PROBLEMS).GetText(),
                               platform::ui::NoticeKind::Warning);
    if (form.registerAccount) {
      if (!ConnectWithRetries(state.servers, server, dialogs, true, steps)) continue;
      const bool made = dialogs.Register(state);
      Trace(steps, std::string("register: ") + (made ? "account made" : "no account"));
      continue;
    }
    const LogonAnswer answer = ConnectAndLogon(state, server, dialogs, true, steps);
    if (answer == LogonAnswer::kNoReply) continue;  // the failure dialog was shown
    if (answer == LogonAnswer::kLoggedOn) {
      Trace(steps, "logon: ok");
      if (steps.updateParameters) steps.updateParameters();
      return LoginResult::kLoggedOn;
    }
    Trace(steps, "logon: refused");
    platform::ui::ShowNotice(RuResString(IDS_APP_TITLE).GetText(),
                             LocalizedText("Неверный логин или пароль!", "Bad login!"),
                             platform::ui::NoticeKind::Error);
  }
}

bool SessionLoginServer::ConnectAttempt(const std::string& address, std::uint16_t port, int timeout_ms) {
  if (connecting) connecting(true);
  const bool ok = SessionManager::Global().SetServerText(address, port, timeout_ms);
  if (connecting) connecting(false);
  return ok;
}

LogonAnswer SessionLoginServer::Logon(const std::string& login, const std::string& password, std::int32_t mode) {
  SessionManager& session = SessionManager::Global();
  if (session.Logon(login, password, mode, &LogonInfo::Global())) return LogonAnswer::kLoggedOn;
  return session.LastLogonResult() == LogonResult::NoReply ? LogonAnswer::kNoReply : LogonAnswer::kRefused;
}
