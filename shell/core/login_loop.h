#pragma once
// The login before the main window exists: the login dialog, the three
// connection rounds over the main and the reserve server, logon or
// registration, and the parameter update. A state machine over two
// interfaces, the dialogs and the server, so that the GUI, the probe and
// the tests drive the same steps.
#include <cstdint>
#include <functional>
#include <string>

#include "shell/core/app_profile.h"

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

// How a logon ended: only kRefused is the server's word on the login and
// password; kNoReply (no sound reply, no connection) is a connection problem.
enum class LogonAnswer { kLoggedOn, kRefused, kNoReply };

class LoginServer {
 public:
  virtual ~LoginServer() = default;
  // One connection attempt, the connecting window shown meanwhile.
  virtual bool ConnectAttempt(const std::string& address, std::uint16_t port, int timeout_ms) = 0;
  virtual LogonAnswer Logon(const std::string& login, const std::string& password, std::int32_t mode) = 0;
};

// The steps around the loop; defaults are the real ones (the update folder,
// "qvparameters.xml", "Velmora.ini").
struct LoginSteps {
  std::function<bool(ServerSettings&)> downloadServerList;
  std::function<void()> loadParameters;
  std::function<void()> updateParameters;
  std::function<void(const ServerSettings&)> writeProfile;
  // A line per step for the probe's and the log's reader
  // ("attempt main 10000: failed", "cantconnect", "logon: ok").
  std::function<void(const std::string&)> trace;
  static LoginSteps Real();
};

enum class LoginResult { kLoggedOn, kOffline, kCancelled };

// Three rounds of main then reserve with 10, 20 and 30 s; all six failed:
// the failure dialog when `show_failure`, and false.
bool ConnectWithRetries(const ServerSettings& servers, LoginServer& server, LoginDialogs& dialogs,
                        bool show_failure, const LoginSteps& steps);
// The same rounds with the state's logon after each connection made. A
// logon that got no sound reply counts as a failed attempt and the rounds
// go on; the server's refusal ends them (kRefused). kNoReply when all six
// attempts failed (the failure dialog shown when `show_failure`).
LogonAnswer ConnectAndLogon(const LoginState& state, LoginServer& server, LoginDialogs& dialogs, bool show_failure,
                            const LoginSteps& steps);

LoginResult LoginLoop(LoginState& state, LoginServer& server, LoginDialogs& dialogs, const LoginSteps& steps);

// The real server: the program's SessionManager and LogonInfo.
class SessionLoginServer : public LoginServer {
 public:
  // Called around each attempt (the connecting window); may be empty.
  std::function<void(bool shown)> connecting;
  bool ConnectAttempt(const std::string& address, std::uint16_t port, int timeout_ms) override;
  LogonAnswer Logon(const std::string& login, const std::string& password, std::int32_t mode) override;
};
