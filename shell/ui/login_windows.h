#pragma once
// The login's windows: "НЕТ СОЕДИНЕНИЯ С СЕРВЕРОМ!", the connecting window,
// and the dialogs of the login loop put together for the terminal.
#include <QDialog>
#include <functional>

#include "shell/core/login_loop.h"

class Dlg_CantConnect : public QDialog {
  Q_OBJECT
 public:
  explicit Dlg_CantConnect(QWidget* parent = nullptr);
  // The dealing centre's page about connection problems.
  static const char* FaqAddress();
};

// "Establishing Connection...", shown while one attempt runs.
class ConnectingWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ConnectingWindow(QWidget* parent = nullptr);
};

// The login loop's dialogs as real windows; the attempts and the logon run
// on a worker while the connecting window keeps painting.
class QtLoginDialogs : public LoginDialogs {
 public:
  bool RunLogin(LoginForm& form) override;
  void ShowCantConnect() override;
  // The registration flows as the account part installed them; without
  // them "Регистрация..." is off and nothing is made.
  bool Register(LoginState& state) override;
  using Registration = std::function<bool(LoginState& state)>;
  static void SetRegistration(Registration run);
  static bool RegistrationAvailable();
};

// SessionLoginServer with the connecting window and blocking waits.
class QtLoginServer : public SessionLoginServer {
 public:
  bool ConnectAttempt(const std::string& address, std::uint16_t port, int timeout_ms) override;
  LogonAnswer Logon(const std::string& login, const std::string& password, std::int32_t mode) override;
};
