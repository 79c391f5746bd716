/*
 * Runs the login as a loop around the dialog: each pass copies the form into the LoginState, then
 * goes offline, registers, or connects and logs on. A failed, ended or refused try brings the
 * dialog back. Connecting goes through Rounds, which puts Attempts between the server's
 * BeginRounds and EndRounds; a callback run after each connect decides whether the rounds end, so
 * a bare connect and a connect with logon share the same retries. SessionLoginServer does the work
 * on a SessionManager, and its m_cancelled flag, which Cancel may set from another thread, is read
 * before and after each blocking session call.
 */
#include "shell/core/login_loop.h"

#include <chrono>
#include <optional>

#include "foundation/localized_text.h"
#include "platform/ui/dialogs.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "resources/string_ids.h"
#include "shell/core/update_files.h"

namespace {

// Calling an empty std::function throws, so callers that set no trace rely on this check.
void Trace(const LoginSteps& steps, const std::string& line) {
  if (steps.trace) steps.trace(line);
}

}  // namespace

// trace is left empty here, so a caller who wants the lines sets it on the returned object.
LoginSteps LoginSteps::Real() {
  LoginSteps steps;
  steps.downloadServerList = [](ServerSettings& servers) { return DownloadServerList(servers); };
  steps.loadParameters = [] { LoadParameters(); };
  steps.updateParameters = [] { UpdateParameters(); };
  // The proxy settings are read when the step runs, so a change made in the dialog before that is
  // picked up.
  steps.writeProfile = [](const ServerSettings& servers) { WriteProfile(servers, ProxySettings::Current()); };
  steps.writeHeldProfile = [] { WriteHeldProfile(); };
  return steps;
}

namespace {

const char* const kServerNames[2] = {"main", "reserve"};

// The six attempts: after each attempt that connected, `connected` says
// whether the rounds end there (an answer) or go on (none). kNoReply when
// all six failed.
LogonAnswer Attempts(const ServerSettings& servers, LoginServer& server, const LoginSteps& steps,
                     const std::function<std::optional<LogonAnswer>()>& connected) {
  using Clock = std::chrono::steady_clock;
  // Empty until the first attempt has begun, so that one starts without a pause.
  std::optional<Clock::time_point> nextStart;
  for (int round = 1; round <= 3; ++round)
    for (int i = 0; i < 2; ++i) {
      if (nextStart) {
        // Time spent in the last attempt counts towards the spacing. In round 1 a refusal after
        // 200 ms leaves 800 ms to wait, while an attempt that used its full 10 s leaves a negative
        // rest and no pause. Rounding up keeps a rest of 0.4 ms from becoming 0 and starting the
        // attempt early.
        const auto rest = std::chrono::ceil<std::chrono::milliseconds>(*nextStart - Clock::now()).count();
        if (rest > 0 && !server.Pause(static_cast<int>(rest))) {
          Trace(steps, "pause: cancelled");
          return LogonAnswer::kCancelled;
        }
      }
      // Taken before the connect, so the spacing runs from start to start. The current round sets
      // the distance to the next attempt: the reserve attempt of round 1 puts main of round 2 at
      // least 1000 ms later.
      nextStart = Clock::now() + std::chrono::milliseconds(round * kAttemptSpacingMs);
      const int timeout = round * 10000;
      const ConnectAnswer answer =
          server.ConnectAttempt(servers.addresses[i], static_cast<std::uint16_t>(servers.ports[i]), timeout);
      // Indexed by the value of ConnectAnswer, so the order must match its enumerators.
      static const char* const kAnswers[] = {"connected", "failed", "cancelled"};
      Trace(steps, std::string("attempt ") + kServerNames[i] + " " + std::to_string(timeout) + ": " +
                       kAnswers[static_cast<int>(answer)]);
      if (answer == ConnectAnswer::kCancelled) return LogonAnswer::kCancelled;
      if (answer == ConnectAnswer::kFailed) continue;
      if (const auto logon = connected()) return *logon;
    }
  return LogonAnswer::kNoReply;
}

// The rounds between the server's BeginRounds and EndRounds; the failure
// dialog after them when all six attempts failed and `show_failure`.
LogonAnswer Rounds(const ServerSettings& servers, LoginServer& server, LoginDialogs& dialogs, bool show_failure,
                   const LoginSteps& steps, const std::function<std::optional<LogonAnswer>()>& connected) {
  server.BeginRounds();
  LogonAnswer answer = LogonAnswer::kNoReply;
  try {
    answer = Attempts(servers, server, steps, connected);
  } catch (...) {
    // EndRounds has to run on an exception as well, or what the server shows during the rounds
    // would stay on screen.
    server.EndRounds();
    throw;
  }
  // Comes before the failure dialog, so the connecting window is gone when that dialog opens.
  server.EndRounds();
  if (answer == LogonAnswer::kNoReply && show_failure) {
    Trace(steps, "cantconnect");
    dialogs.ShowCantConnect();
  }
  return answer;
}

}  // namespace

bool ConnectWithRetries(const ServerSettings& servers, LoginServer& server, LoginDialogs& dialogs,
                        bool show_failure, const LoginSteps& steps) {
  // The callback ends the rounds at the first connection. kNoReply and kCancelled both become
  // false, so the caller can't tell them apart.
  return Rounds(servers, server, dialogs, show_failure, steps, [] { return LogonAnswer::kLoggedOn; }) ==
         LogonAnswer::kLoggedOn;
}

LogonAnswer ConnectAndLogon(const LoginState& state, LoginServer& server, LoginDialogs& dialogs, bool show_failure,
                            const LoginSteps& steps) {
  return Rounds(state.servers, server, dialogs, show_failure, steps, [&]() -> std::optional<LogonAnswer> {
    // Uses the connection the attempt has just made; the callback runs only after kConnected.
    const LogonAnswer logon = server.Logon(state.login, state.password, state.mode);
    switch (logon) {
      case LogonAnswer::kNoReply:
        // A reply lost or damaged on the way is the line's fault, not the
        // password's: the next attempt may carry it whole.
        Trace(steps, "logon: no reply");
        return std::nullopt;
      case LogonAnswer::kCancelled:
        Trace(steps, "logon: cancelled");
        return logon;
      case LogonAnswer::kLoggedOn:
      case LogonAnswer::kRefused:
        return logon;
    }
    return logon;
  });
}

LoginResult LoginLoop(LoginState& state, LoginServer& server, LoginDialogs& dialogs, const LoginSteps& steps) {
  // The step gets state.servers by reference, so it can change the list before the first form is
  // built from it. A missing step counts as not downloaded.
  const bool haveServerList = steps.downloadServerList && steps.downloadServerList(state.servers);
  Trace(steps, std::string("server list: ") + (haveServerList ? "downloaded" : "not downloaded"));
  if (steps.loadParameters) steps.loadParameters();
  for (;;) {
    // Built again from the state on each pass, so a return to the dialog offers the last values,
    // with offline set as it was last chosen.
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
    // Runs before the offline return and before connecting, so edited settings reach the profile
    // step whatever the connection does.
    if (steps.writeProfile) steps.writeProfile(state.servers);
    state.online = !form.offline;
    Trace(steps, std::string("login dialog: ok") + (form.registerAccount ? " (register)" : "") +
                     (form.offline ? " (offline)" : ""));
    if (!state.online) return LoginResult::kOffline;
    // haveServerList is fixed before the loop, so without a list this warning appears on each
    // online pass.
    if (!haveServerList) {
      // The server list came through the proxy, when one is used.
      const std::string proxy = ProxyForTrader(ProxySettings::Current());
      platform::ui::ShowNotice(RuResString(IDS_APP_TITLE).GetText(),
                               RuResString(IDS_INET_PROBLEMS).GetText() + (proxy.empty() ? "" : "\n\n" + proxy),
                               platform::ui::NoticeKind::Warning);
    }
    if (form.registerAccount) {
      // False means either that all attempts failed, with the dialog already shown, or that the
      // user ended them; neither needs another message here.
      if (!ConnectWithRetries(state.servers, server, dialogs, true, steps)) continue;
      const bool made = dialogs.Register(state);
      Trace(steps, std::string("register: ") + (made ? "account made" : "no account"));
      // Back to the login dialog even when an account was made: the next form then carries the new
      // login and password, and the user starts the logon from there.
      continue;
    }
    const LogonAnswer answer = ConnectAndLogon(state, server, dialogs, true, steps);
    // All attempts failed (the failure dialog was shown) or the user ended
    // the rounds: the login dialog again, with what was typed.
    if (answer == LogonAnswer::kNoReply || answer == LogonAnswer::kCancelled) continue;
    if (answer == LogonAnswer::kLoggedOn) {
      Trace(steps, "logon: ok");
      // The disk may have room again since the dialog's settings were held.
      if (steps.writeHeldProfile) steps.writeHeldProfile();
      if (steps.updateParameters) steps.updateParameters();
      return LoginResult::kLoggedOn;
    }
    // Only kRefused gets this far; the other three answers have left this pass above.
    Trace(steps, "logon: refused");
    platform::ui::ShowNotice(RuResString(IDS_APP_TITLE).GetText(),
                             LocalizedText("Неверный логин или пароль!", "Bad login!"),
                             platform::ui::NoticeKind::Error);
  }
}

// The session is kept by reference, so it must outlive this object.
SessionLoginServer::SessionLoginServer() : SessionLoginServer(SessionManager::Global()) {}

void SessionLoginServer::BeginRounds() { m_cancelled = false; }

void SessionLoginServer::Cancel() {
  {
    std::lock_guard<std::mutex> lock(m_pauseLock);
    // Set under the pause lock. Otherwise the flag could go up between Pause's check and its
    // sleep, the notify would wake nobody, and the pause would run its full length.
    m_cancelled = true;
  }
  m_pauseEnd.notify_all();
  // Comes after the flag is set, so a connect broken off by this call finds m_cancelled true and
  // answers kCancelled, not kFailed.
  m_session.AbandonSetUp();
}

bool SessionLoginServer::Pause(int ms) {
  std::unique_lock<std::mutex> lock(m_pauseLock);
  // wait_for returns the flag's value: false when the time ran out, hence true from Pause. The
  // flag is tested before sleeping, so an earlier cancel ends the pause at once, and a stray
  // wake-up does not shorten it.
  return !m_pauseEnd.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_cancelled.load(); });
}

ConnectAnswer SessionLoginServer::ConnectAttempt(const std::string& address, std::uint16_t port, int timeout_ms) {
  if (m_cancelled) return ConnectAnswer::kCancelled;
  const bool ok = m_session.SetServerText(address, port, timeout_ms, &m_cancelled);
  if (m_cancelled) {
    // A connect that won the race with the cancel is not kept.
    m_session.AbandonSetUp();
    return ConnectAnswer::kCancelled;
  }
  return ok ? ConnectAnswer::kConnected : ConnectAnswer::kFailed;
}

LogonAnswer SessionLoginServer::Logon(const std::string& login, const std::string& password, std::int32_t mode) {
  if (m_cancelled) {
    // Cancelled between the connect and the logon: the connection made goes.
    m_session.AbandonSetUp();
    return LogonAnswer::kCancelled;
  }
  const bool loggedOn = m_session.Logon(login, password, mode, &LogonInfo::Global(), &m_cancelled);
  if (m_cancelled) {
    // The reply came as the user ended the rounds: the user's word holds.
    if (loggedOn) m_session.Disconnect();
    return LogonAnswer::kCancelled;
  }
  if (loggedOn) return LogonAnswer::kLoggedOn;
  // Logon's false covers both cases, and LastLogonResult tells them apart. Any result other than
  // NoReply counts as a refusal and so ends the rounds.
  return m_session.LastLogonResult() == LogonResult::NoReply ? LogonAnswer::kNoReply : LogonAnswer::kRefused;
}
