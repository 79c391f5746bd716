#pragma once
// The login before the main window exists: the login dialog, the three
// connection rounds over the main and the reserve server, logon or
// registration, and the parameter update. A state machine over two
// interfaces, the dialogs and the server, so that the GUI, the probe and
// the tests drive the same steps.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "shell/core/app_profile.h"

class SessionManager;

// The application's values the loop reads and writes.
struct LoginState {
  std::string login;
  std::string password;
  std::int32_t mode = 0;  // 0 full, 1 trading, 2 view only
  bool remember = true;
  bool online = true;
  ServerSettings servers;
};

// What the login dialog shows and gives back.
struct LoginForm {
  std::string login;
  std::string password;
  std::int32_t mode = 0;
  bool remember = true;
  bool offline = false;
  bool registerAccount = false;  // "Регистрация..." was pressed
  ServerSettings servers;        // edited through the connection settings
};

class LoginDialogs {
 public:
  virtual ~LoginDialogs() = default;
  // The login dialog; false when it was cancelled.
  virtual bool RunLogin(LoginForm& form) = 0;
  // "НЕТ СОЕДИНЕНИЯ С СЕРВЕРОМ!".
  virtual void ShowCantConnect() = 0;
  // The registration flows (demo or real); true when an account was made,
  // its login and password then in `state`.
  virtual bool Register(LoginState& state) = 0;
};

// How one connection attempt ended. kCancelled: the user ended the rounds
// meanwhile; nothing of the attempt stays connected.
enum class ConnectAnswer { kConnected, kFailed, kCancelled };

// How a logon ended: only kRefused is the server's word on the login and
// password; kNoReply (no sound reply, no connection) is a connection problem;
// kCancelled: the user ended the rounds during the wait, and the session is
// left neither connected nor logged on.
enum class LogonAnswer { kLoggedOn, kRefused, kNoReply, kCancelled };

class LoginServer {
 public:
  virtual ~LoginServer() = default;
  // The connection rounds begin and end: what stays on screen through them
  // (the connecting window) comes and goes here, and a cancel holds for the
  // rounds in between.
  virtual void BeginRounds() {}
  virtual void EndRounds() {}
  // One connection attempt.
  virtual ConnectAnswer ConnectAttempt(const std::string& address, std::uint16_t port, int timeout_ms) = 0;
  virtual LogonAnswer Logon(const std::string& login, const std::string& password, std::int32_t mode) = 0;
  // Waits `ms` before the next attempt; false when the rounds were ended
  // meanwhile (the wait ends at once then). This one waits nothing.
  virtual bool Pause(int ms) { return true; }
};

// Attempts of round r start at least r times this far apart: a server that
// refuses connections answers at once, and six attempts in a second would
// miss one that is back a few seconds later.
inline constexpr int kAttemptSpacingMs = 1000;

// The steps around the loop; defaults are the real ones (the update folder,
// "qvparameters.xml", "Velmora.ini").
struct LoginSteps {
  std::function<bool(ServerSettings&)> downloadServerList;
  std::function<void()> loadParameters;
  std::function<void()> updateParameters;
  std::function<void(const ServerSettings&)> writeProfile;
  // At each logon: writes the settings a full disk held back, once the
  // file can take them.
  std::function<void()> writeHeldProfile;
  // A line per step for the probe's and the log's reader
  // ("attempt main 10000: failed", "cantconnect", "logon: ok").
  std::function<void(const std::string&)> trace;
  static LoginSteps Real();
};

enum class LoginResult { kLoggedOn, kOffline, kCancelled };

// Three rounds of main then reserve with 10, 20 and 30 s, spaced (above);
// all six failed:
// the failure dialog when `show_failure`, and false. Cancelled: false at
// once, without the failure dialog.
bool ConnectWithRetries(const ServerSettings& servers, LoginServer& server, LoginDialogs& dialogs,
                        bool show_failure, const LoginSteps& steps);
// The same rounds with the state's logon after each connection made. A
// logon that got no sound reply counts as a failed attempt and the rounds
// go on; the server's refusal ends them (kRefused). kNoReply when all six
// attempts failed (the failure dialog shown when `show_failure`);
// kCancelled when the user ended the rounds (no failure dialog).
LogonAnswer ConnectAndLogon(const LoginState& state, LoginServer& server, LoginDialogs& dialogs, bool show_failure,
                            const LoginSteps& steps);

LoginResult LoginLoop(LoginState& state, LoginServer& server, LoginDialogs& dialogs, const LoginSteps& steps);

// The real server: a SessionManager (the program's by default) and the
// program's LogonInfo.
class SessionLoginServer : public LoginServer {
 public:
  SessionLoginServer();
  explicit SessionLoginServer(SessionManager& session) : m_session(session) {}
  // Clears the cancel of earlier rounds.
  void BeginRounds() override;
  ConnectAnswer ConnectAttempt(const std::string& address, std::uint16_t port, int timeout_ms) override;
  LogonAnswer Logon(const std::string& login, const std::string& password, std::int32_t mode) override;
  bool Pause(int ms) override;
  // Ends the rounds, from any thread: the connect or logon wait under way
  // is abandoned at once (its connection closed), and every step left of
  // these rounds answers kCancelled. Whatever the moment it lands (also
  // while a connect is being made), one call is enough.
  void Cancel();
  bool Cancelled() const { return m_cancelled.load(); }

 private:
  SessionManager& m_session;
  std::atomic<bool> m_cancelled{false};
  std::mutex m_pauseLock;  // with m_pauseEnd, wakes a pause at the cancel
  std::condition_variable m_pauseEnd;
};
