#pragma once
// The login's windows: "НЕТ СОЕДИНЕНИЯ С СЕРВЕРОМ!", the connecting window,
// the "Downloading..." window, and the dialogs of the login loop put
// together for the terminal.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "platform/qt/wait_window.h"
#include "shell/core/login_loop.h"

class Dlg_CantConnect : public QDialog {
  Q_OBJECT
 public:
  explicit Dlg_CantConnect(QWidget* parent = nullptr);
  // The dealing centre's page about connection problems.
  static const char* FaqAddress();
};

// "Establishing Connection...", shown through the connection rounds. Esc
// or its close box ends the rounds: `onCancel` is called, and the window
// goes.
class ConnectingWindow : public platform::qt::WaitWindow {
  Q_OBJECT
 public:
  explicit ConnectingWindow(QWidget* parent = nullptr);
};

// A download of the update folder, given the check that says it is to end.
using UpdateDownload = platform::qt::CancellableWork;
// Runs the download on a worker under the "Downloading..." window over
// `parent` (none: the middle of the screen) and returns when it has ended.
// The windows keep painting; Esc or the window's close box ends the
// download, which then counts as one that failed. Off the GUI thread it
// simply runs, never cancelled.
void RunDownload(QWidget* parent, const UpdateDownload& download);

// The real steps of the login (LoginSteps::Real) with their downloads, the
// server list and the parameter update, each under that window.
LoginSteps WindowLoginSteps();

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

// SessionLoginServer with the connecting window: one window stays on
// screen, above the program's other windows, from the first attempt of the
// rounds to their end. Each connect and each logon wait runs on a worker
// while the window keeps painting and takes Esc and its close box, which
// end the rounds at once (Cancel); so does the pause between attempts.
// Off the GUI thread it shows nothing.
class QtLoginServer : public SessionLoginServer {
 public:
  void BeginRounds() override;
  void EndRounds() override;
  ConnectAnswer ConnectAttempt(const std::string& address, std::uint16_t port, int timeout_ms) override;
  LogonAnswer Logon(const std::string& login, const std::string& password, std::int32_t mode) override;
  bool Pause(int ms) override;
  // The window while the rounds run, else null.
  ConnectingWindow* Window() const { return m_window.get(); }

 private:
  // Runs one step of the rounds on a worker and returns when it has ended.
  void RunStep(const std::function<void()>& step);

  std::unique_ptr<ConnectingWindow> m_window;
  QPointer<QWidget> m_returnTo;     // the active window when the rounds began
  QPointer<QWidget> m_returnFocus;  // and its focused widget
};
