// The Corvant terminal. The start-up, the main window and the shut-down are
// the application object's; this file adds the hooks through which scripts
// steer a run (CORVANT_AUTOLOGIN, CORVANT_EXIT_AFTER_MS, CORVANT_EXIT_WHEN,
// CORVANT_SCREENSHOT, CORVANT_DUMP_UI, CORVANT_RECONNECT_AFTER_MS,
// CORVANT_SELECT_SCREENS, CORVANT_STEPS, CORVANT_FILE_ANSWERS; see
// docs/probe.md).
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "account/ui/account_commands.h"
#include "app/corvant/input_steps.h"
#include "app/corvant/ui_dump.h"
#include "chat/ui/chat_view.h"
#include "chart/color_scheme_store.h"
#include "chart/ui/chart_pages.h"
#include "chart/ui/chart_view.h"
#include "chart/ui/object_sheets.h"
#include "data/data_manager.h"
#include "export/ui/quote_export_commands.h"
#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "platform/files/atomic_file.h"
#include "platform/paths/paths.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_print_device.h"
#include "platform/qt/qt_translations.h"
#include "platform/qt/screen_fit.h"
#include "platform/qt/dialog_keys.h"
#include "platform/qt/tab_order.h"
#include "platform/qt/title_fit.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/server_waits.h"
#include "platform/ui/screen_metrics.h"
#include "protocol/session_manager.h"
#include "resources/embedded_files.h"
#include "script/el_script_library.h"
#include "script/el_word_trie.h"
#include "shell/core/app_profile.h"
#include "shell/core/startup_notices.h"
#include "shell/ui/main_frame.h"
#include "strategy/ui/script_host_dialogs.h"
#include "strategy/ui/script_view.h"
#include "shell/ui/marlo_app.h"
#include "trading/ui/action_views.h"
#include "trading/ui/dlg_price_alert.h"
#include "trading/ui/open_order_dialog.h"
#include "trading/ui/read_only_views.h"
#include "trading/ui/table_views.h"

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The login dialog answered at once: accepted as the command line filled it,
// or cancelled.
class AutoLoginDialogs : public LoginDialogs {
 public:
  explicit AutoLoginDialogs(bool accept) : m_accept(accept) {}
  bool RunLogin(LoginForm&) override {
    if (m_asked++) return false;  // a refused logon would ask again: give up
    return m_accept;
  }
  void ShowCantConnect() override {
    const std::string proxy = ProxyForTrader(ProxySettings::Current());
    std::fprintf(stderr, "corvant: no connection to the server%s%s\n", proxy.empty() ? "" : ". ", proxy.c_str());
  }
  bool Register(LoginState&) override { return false; }

 private:
  bool m_accept;
  int m_asked = 0;
};

// A steered run's boxes on standard error; its file dialogs answered in
// turn by the paths of CORVANT_FILE_ANSWERS ('|' between them), then
// cancelled: "Save as" and "Load..." of a screen as a user would choose.
class SteeredDialogs : public platform::ui::HeadlessDialogs {
 public:
  explicit SteeredDialogs(const std::string& answers) {
    for (std::size_t at = 0; !answers.empty() && at <= answers.size();) {
      const std::size_t bar = std::min(answers.find('|', at), answers.size());
      m_answers.push_back(answers.substr(at, bar - at));
      at = bar + 1;
    }
  }
  std::optional<std::string> AskFileName(const platform::ui::FileDialogRequest& request) override {
    std::lock_guard lock(m_lock);
    if (m_answers.empty()) return HeadlessDialogs::AskFileName(request);
    std::string path = std::move(m_answers.front());
    m_answers.pop_front();
    std::fprintf(stderr, "[%s dialog] -> %s\n", request.save ? "save" : "open", path.c_str());
    return path;
  }

 private:
  std::mutex m_lock;
  std::deque<std::string> m_answers;
};

// Reports the time from the start to the main window's first paint.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(const QElapsedTimer& clock) : m_clock(clock) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !m_done) {
      m_done = true;
      Log("first paint: " + std::to_string(m_clock.elapsed()) + " ms");
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  const QElapsedTimer& m_clock;
  bool m_done = false;
};

void AtExitHooks(CMainFrame* frame) {
  if (!frame) return;
  if (const std::string file = Env("CORVANT_SCREENSHOT"); !file.empty())
    frame->grab().save(QString::fromStdString(file), "PNG");
  if (const std::string file = Env("CORVANT_DUMP_UI"); !file.empty()) std::ofstream(file, std::ios::binary) << ui_dump::DumpFrame(*frame);
}

}  // namespace

int main(int argc, char** argv) {
  platform::files::FailWritesPastTheSizeLimit();
  QElapsedTimer clock;
  clock.start();
  QApplication app(argc, argv);
  // Qt keeps settings of its own (the file dialog's recent folders and
  // view, the colour dialog's custom colours) in "QtProject.conf": it goes
  // to the program folder with the terminal's other files, not to the
  // desktop's ~/.config. Set before anything reads or writes a setting.
  const QString folder = QString::fromStdString(platform::paths::ProgramFolder().string());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
  // Qt's own dialogs (print, preview, files) and box buttons in Russian as
  // the rest of the terminal; dialogs on their screen (filters run last
  // installed first: the title is fitted before the screen), as wide as
  // their titles, tabbed in layout order, Enter pressing a focused button.
  const auto qtRussian = platform::qt::InstallQtRussian();
  platform::qt::FitDialogsToScreens();
  platform::qt::FitDialogsToTitles();
  platform::qt::OrderDialogTabs();
  platform::qt::PressFocusedButtonsOnEnter();
  const std::string autologin = Env("CORVANT_AUTOLOGIN");
  // The screen the chart's value sampling and text sizes follow; an
  // offscreen run keeps the standard 1920 x 1080.
  if (QScreen* screen = QGuiApplication::primaryScreen(); screen && QGuiApplication::platformName() != "offscreen") {
    platform::ui::SetPrimaryScreenWidth(screen->size().width());
    platform::ui::SetPrimaryScreenHeight(screen->size().height());
  }
  if (QGuiApplication::platformName() != "offscreen" && autologin.empty()) {
    platform::qt::InstallQtDialogs();
    platform::qt::InstallQtPrintDialog();
  } else {
    // Nobody watches an offscreen or steered run: boxes go to standard error
    // and nobody is asked.
    platform::ui::SetDialogHandler(std::make_shared<SteeredDialogs>(Env("CORVANT_FILE_ANSWERS")));
  }
  platform::qt::InstallQtUrlOpener();
  platform::qt::InstallQtSoundPlayer();
  Log("Corvant started");
  // A window that waits for the server is a fault of the program: the log
  // names it (the test suites fail on it).
  platform::ui::DeclareWindowThread();
  platform::ui::SetServerWaitHandler(
      [](const std::string& what) { Log("A wait for the server holds the windows: " + what); });
  if (!qtRussian) Log("Qt's Russian translations are not installed: Qt's own dialogs speak English");
  trading_views::RegisterTradingViews();
  trading_views::RegisterActionViews();
  chat_ui::RegisterChat();
  RegisterChartView();
  InstallChartObjectSheets();
  // The program's one store of colour schemes.
  static Gpp_ColorSchemeStore colorSchemes;
  InstallChartPages(colorSchemes);
  RegisterScriptView();
  InstallScriptDialogs();
  // The system library comes with the program: its copy in the program
  // folder is put there, or replaced when it is another (or no file at
  // all), before any chart or editor reads it; its functions are then the
  // known function names. What stands in the way is logged, the trader
  // is told with the other start-up notices (before the login dialog), and
  // the terminal starts without it.
  const script::EL_SystemLibraryInstall installed =
      script::EL_InstallSystemLibrary(resources::SystemLibrary().front().bytes, true);
  if (!installed) {
    Log("Cannot install the system library in " + script::EL_ScriptsFolder().string() + ": " + installed.report);
    shell::AddStartupNotice(script::EL_SystemLibraryNotInstalledText(installed));
  } else if (!installed.report.empty()) {
    Log("System library: " + installed.report);
  }
  script::EL_RefreshFunctionNames(script::EL_GetFunctionNames());
  CMainFrame::SetCommandRunner(
      frame_cmd::kExportScripts, [](QWidget* owner) { CScriptView::ExportScripts(owner, nullptr, {}); }, false);
  CMainFrame::SetCommandRunner(
      frame_cmd::kImportScripts, [](QWidget* owner) { CScriptView::ImportScripts(owner); }, false);
  CMainFrame::SetPriceAlertMaker([] { return new trading_views::Dlg_PriceAlert; });
  account::InstallAccountCommands();
  quote_export::InstallQuoteExport();
  CMainFrame::SetAccessRightsRunner(
      [](QWidget* parent) { trading_views::RunAccountAccessRights(parent, SessionManager::Global()); });

  std::vector<std::string> args;
  for (const QString& a : QApplication::arguments().mid(1)) args.push_back(a.toStdString());
  CMarloApp marlo;
  marlo.SetOrderDialogOpener([](QWidget* parent, int instrument, long long amount, bool sell, bool pending,
                                int tradeToClose) {
    OpenOrderDialog(parent, instrument, amount, sell, pending, tradeToClose);
  });
  InstallOrderDialogOpener();
  CMarloApp::Options options;
  options.args = args;
  AutoLoginDialogs autoDialogs(autologin != "cancel");
  if (!autologin.empty()) options.dialogs = &autoDialogs;
  FirstPaint firstPaint(clock);
  options.trace = [](const std::string&) {};
  // A steered run cannot wait the watchdog's minutes of silence.
  if (const int ms = std::atoi(Env("CORVANT_RECONNECT_AFTER_MS").c_str()); ms > 0)
    DataManager::Global().SetReconnectLimitMs(static_cast<std::uint64_t>(ms));

  if (!marlo.InitInstance(options)) {
    marlo.ExitInstance();
    // Another copy runs: the box said so; a cancelled login is a normal end.
    return marlo.InstanceRefused() ? 1 : 0;
  }
  CMainFrame* frame = marlo.MainFrame();
  frame->installEventFilter(&firstPaint);
  // "MS:INDEX,...": the screen tab INDEX is chosen MS ms after the start-up,
  // as a click on it would.
  {
    std::stringstream steps(Env("CORVANT_SELECT_SCREENS"));
    for (std::string step; std::getline(steps, step, ',');) {
      const auto colon = step.find(':');
      if (colon == std::string::npos) continue;
      const int ms = std::atoi(step.substr(0, colon).c_str()), index = std::atoi(step.substr(colon + 1).c_str());
      input_steps::ScheduleInTurn(ms, frame, [&marlo, index] { marlo.SelectScreen(index, true); });
    }
  }
  // Keys, clicks, pictures and dumps as a user and a script would take them.
  if (const std::string steps = Env("CORVANT_STEPS"); !steps.empty()) input_steps::Schedule(*frame, steps);
  frame->update();
  const auto closeFrame = [frame] {
    AtExitHooks(frame);
    frame->close();
  };
  if (const std::string ms = Env("CORVANT_EXIT_AFTER_MS"); !ms.empty())
    input_steps::ScheduleInTurn(std::atoi(ms.c_str()), frame, closeFrame);
  // A script that cannot know how long it needs the terminal ends it by
  // making this file.
  if (const std::string file = Env("CORVANT_EXIT_WHEN"); !file.empty()) {
    auto* watch = new QTimer(frame);
    QObject::connect(watch, &QTimer::timeout, frame, [watch, file, closeFrame] {
      std::error_code ec;
      if (!std::filesystem::exists(file, ec)) return;
      watch->stop();
      input_steps::ScheduleInTurn(0, watch, closeFrame);
    });
    watch->start(100);
  }
  QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
  const int rc = app.exec();
  marlo.ExitInstance();
  return rc;
}
