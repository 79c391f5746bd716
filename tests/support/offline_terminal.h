// A terminal for the window tests: started offline (no server, the data
// comes from the test) in a scratch program folder of its own, its login
// accepted, its boxes answered by a script, without the background services.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "data/online_state.h"
#include "platform/ui/dialogs.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/marlo_app.h"

namespace test_support {

// Runs the event loop until the posted events and deferred deletions of the
// moment have been handled.
inline void Settle(int passes = 3) {
  for (int i = 0; i < passes; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

class AcceptingLogin : public LoginDialogs {
 public:
  bool RunLogin(LoginForm&) override { return true; }
  void ShowCantConnect() override {}
  bool Register(LoginState&) override { return false; }
};

// The program folder (named after FOLDER and the process), the settings'
// environment and the scripted boxes are in place from construction to
// destruction; Start logs "alice" on as the command line's "-F -L" would.
class OfflineTerminal {
 public:
  explicit OfflineTerminal(const std::string& folder)
      : home(std::filesystem::temp_directory_path() / (folder + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    ::setenv("CORVANT_HOME", home.c_str(), 1);
    ::setenv("CORVANT_REGISTRY", (home / "registry").c_str(), 1);
    platform::ui::SetDialogHandler(dialogs);
    g_online = true;
  }
  ~OfflineTerminal() {
    End();
    platform::ui::SetDialogHandler(nullptr);
    g_online = true;
    ::unsetenv("CORVANT_HOME");
    ::unsetenv("CORVANT_REGISTRY");
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
  OfflineTerminal(const OfflineTerminal&) = delete;
  OfflineTerminal& operator=(const OfflineTerminal&) = delete;

  // ADJUST may change the start's options (trace, reconnect, ...).
  ::testing::AssertionResult Start(const std::function<void(CMarloApp::Options&)>& adjust = {}) {
    app = std::make_unique<CMarloApp>();
    CMarloApp::Options options;
    options.args = {"-F", "-L\"alice\""};
    options.dialogs = &login;
    options.realLoginSteps = false;
    options.startServices = false;
    options.showMainWindow = false;
    if (adjust) adjust(options);
    if (!app->InitInstance(options)) return ::testing::AssertionFailure() << "the terminal did not start";
    return ::testing::AssertionSuccess();
  }
  // The main window shown at WIDTH x HEIGHT.
  void Show(int width, int height) {
    app->MainFrame()->resize(width, height);
    app->MainFrame()->show();
    Settle();
  }
  void End() {
    if (app) app->ExitInstance();
    app.reset();
  }

  std::filesystem::path home;
  AcceptingLogin login;
  std::shared_ptr<platform::ui::ScriptedDialogs> dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  std::unique_ptr<CMarloApp> app;
};

}  // namespace test_support
