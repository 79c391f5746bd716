#pragma once
// CMarloApp: the terminal's start-up and shut-down in their fixed order, the
// logged-in user, the screens in tab order, and the application's commands
// (screen navigation and management, place an order, about, help).
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/instance_lock/instance_lock.h"
#include "platform/ui/window_handle.h"
#include "platform/qt/command_router.h"
#include "shell/core/app_profile.h"
#include "shell/core/ini_xml.h"
#include "shell/core/login_loop.h"
#include "shell/core/screen_list.h"

// Start-up has finished (the registration pages then open for viewing only).
extern std::atomic<bool> g_appStarted;

class CMainFrame;
class CScreen;
class QWidget;

namespace app_cmd {
inline constexpr int kNextScreen = 32771;
inline constexpr int kPrevScreen = 32772;
inline constexpr int kPreviousScreen = 32971;
inline constexpr int kRenameScreen = 102;
inline constexpr int kLoadScreen = 103;
inline constexpr int kSaveScreen = 104;
inline constexpr int kSaveScreenAs = 105;
inline constexpr int kRemoveScreen = 106;
inline constexpr int kAddScreen = 107;
inline constexpr int kSaveKey = 32982;
inline constexpr int kPlaceOrder = 32900;
inline constexpr int kAbout = 57664;
inline constexpr int kHelp = 57667;
inline constexpr int kHelpIndex = 57670;
}  // namespace app_cmd

class CMarloApp : public platform::qt::CommandTarget, public ScreenSink {
 public:
  // What the start-up takes from outside; the defaults are the real ones.
  struct Options {
    std::vector<std::string> args;  // the command line after the toolkit's own arguments
    // The login's windows and server (null: the real ones).
    LoginDialogs* dialogs = nullptr;
    LoginServer* server = nullptr;
    bool realLoginSteps = true;  // server list, parameters, profile
    bool startServices = true;   // the start-up services and worker threads
    bool showMainWindow = true;
    // The start-up and shut-down steps as they run ("startup: login").
    std::function<void(const std::string&)> trace;
    // The session part of a reconnect (none: the real one).
    std::function<bool(bool connect)> reconnect;
  };

  CMarloApp();
  ~CMarloApp() override;
  static CMarloApp* Instance();

  // False ends the program (ExitInstance still runs).
  bool InitInstance(Options options);
  int ExitInstance();
  // The main window's close: every screen and the screen list are written
  // while the program can still go on. When something could not be written
  // the user is told why and chooses: keep the terminal open (false: the
  // close is refused; free some room and close again) or close without it
  // (true). True when everything was written.
  bool SaveForClose();
  // True when a start-up step refused (another copy runs, login cancelled).
  bool StartFailed() const { return m_failed; }
  // Another copy of the program runs on the same folder.
  bool InstanceRefused() const { return m_instanceRefused; }

  const std::string& Login() const { return m_state.login; }
  const std::string& Password() const { return m_state.password; }
  int Mode() const { return m_state.mode; }
  void SetCredentials(std::string login, std::string password, int mode);
  const ServerSettings& Servers() const { return m_state.servers; }
  CMainFrame* MainFrame() const { return m_frame.get(); }

  // The instrument list came on asking again after a start that got none
  // (on the GUI thread): every window takes it as a start with the list
  // does (a filter of every instrument, a chart's first instrument), the
  // rates subscription they form goes to the server and the rates stream
  // is asked for, and every table is asked again, shown with the list.
  void OnInstrumentsArrived();

  // --- screens ---
  shell::ScreenList& Screens() { return m_screens; }
  CScreen* GetCurrentScreen() const;
  bool SelectScreen(int index, bool hideCurrent);
  bool MoveScreen(int to);
  // Removes a screen from the list; its file is set aside as
  // "<file>.deleted" (or the next free name of that series) once the list
  // without it is written (see WriteScreenList), so that no rebuilt list
  // brings it back. So is a file "Save as" or "Load..." took a tab from.
  bool DeleteScreen(int index);
  bool NewScreen();
  bool ReplaceScreen(int index, std::unique_ptr<CScreen> screen);
  void SaveCurrentScreen();
  // "Save as": the current screen to a file the save dialog chooses.
  void SaveCurrentScreenAs();
  // Loading a file another screen has open is refused (both would write it).
  bool IsScreenFileOpen(const std::string& path) const;
  void OnLoadScreen();

  // ScreenSink: the screens of "ini.xml".
  bool LoadScreen(const std::string& path, const std::string& name, bool keepPlace) override;
  void SaveLastScreenAs(const std::string& path) override;
  bool LoadScreenBytes(const std::string& bytes, const std::string& path) override;
  void KeepListed(const StoredScreen& entry, std::size_t position) override;
  std::size_t ScreenCount() const override { return static_cast<std::size_t>(m_screens.Count()); }
  void Notice(const std::string& text) override;

  // The session part of a reconnect (any thread): disconnect, and with
  // `connect` the connection rounds and the logon through `server` (null:
  // the session without windows). True when logged on again (or, without
  // `connect`, always); rounds the user ended count as a failed reconnect.
  // Rounds asked for while others run (F9 beside the watchdog's) are not
  // begun and count as failed: the ones under way tell their outcome.
  bool ReconnectSession(bool connect, LoginServer* server = nullptr);
  // Ends the reconnect watchdog's rounds under way (any thread; its
  // connecting window's Esc): they count as a failed reconnect.
  void CancelWatchdogRounds() { m_watchdogRounds.Cancel(); }
  // Connection rounds run now (F9's or the watchdog's).
  bool RoundsRunning() const { return m_roundsRunning.load(); }
  // The close was accepted (BeginClosing): no rounds begin any more.
  bool Closing() const { return m_exiting.load(); }
  // The close was accepted (or the shut-down began): rounds under way end
  // at their next step and no others begin, so that a line that drops as
  // the terminal closes does not hold the close for them.
  void BeginClosing();

  // The order dialog, or the box of the missing right to trade.
  void OpenOrderDialog(QWidget* parent, int instrumentId, double amount, bool sell, bool pending, int tradeToClose);
  // The trading windows' opener of the order dialog (it checks the right
  // to trade itself); without one only the right is checked.
  using OrderDialogOpener = std::function<void(QWidget* parent, int instrumentId, long long amount, bool sell,
                                               bool pending, int tradeToClose)>;
  void SetOrderDialogOpener(OrderDialogOpener opener) { m_orderOpener = std::move(opener); }
  // Loads the chat's smiley pictures (the chat installs it), the first of
  // the start-up services.
  static void SetSmileyLoader(std::function<void()> load);
  // A start-up service installed by its part: "quote server" and "quote
  // exporter" start at their places of the start-up; what a starter returns
  // (if anything) stops the service at shut-down, after the data manager.
  using ServiceStop = std::function<void()>;
  using ServiceStarter = std::function<ServiceStop(platform::ui::WindowHandle mainWindow)>;
  static void SetServiceStarter(const std::string& name, ServiceStarter start);

  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, platform::qt::CommandState& state) override;

 private:
  void Trace(const std::string& step);
  bool ReadSettingsAndLogin(Options& options);
  void CreateMainWindow(const Options& options);
  void StartServices();
  void StartService(const std::string& name, platform::ui::WindowHandle mainWindow);
  void LoadScreens();
  // The screens other than the one shown whose strategies hold trades get
  // their windows at once: a strategy binds its trades at its first run.
  void BuildScreensHoldingTrades();
  // What the start-up found wrong, in one box (nothing when all was well).
  static void ShowStartupNotices();
  void RenameScreen();
  std::vector<std::string> ScreenPaths() const;
  std::vector<std::string> ScreenNames() const;
  // Writes "ini.xml" with the screens as they stand, then sets aside the
  // files no tab holds since the start (SetLeftScreenFilesAside); false
  // (with the reason in `reason`, when given) when the file could not be
  // written.
  bool WriteScreenList(std::string* reason);

  LoginState m_state;
  ProxySettings m_proxy;
  shell::ScreenList m_screens;
  std::unique_ptr<CMainFrame> m_frame;
  std::unique_ptr<IniXml> m_ini;
  std::vector<ServiceStop> m_serviceStops;  // in start order
  std::unique_ptr<platform::instance_lock::InstanceLock> m_lock;
  std::function<void(const std::string&)> m_trace;
  std::function<bool(bool)> m_reconnect;
  // The rounds of the data manager's watchdog, run on its thread; the main
  // window shows their connecting window.
  SessionLoginServer m_watchdogRounds;
  // Connection rounds run (F9's on the GUI thread, the watchdog's on the
  // data manager's): a second set would drop the session the first made.
  std::atomic<bool> m_roundsRunning{false};
  OrderDialogOpener m_orderOpener;
  // Files no tab holds any more since the start: removed screens', and
  // those "Save as" or "Load..." took a tab from.
  std::vector<std::string> m_leftFiles;
  // Listed screens whose files were out of reach at the start, with their
  // places in the list as read: the list written keeps them there.
  std::vector<std::pair<std::size_t, StoredScreen>> m_keptListed;
  // The close wrote the screen list, or the user closed without it: the
  // shut-down does not write it.
  bool m_listWritten = false;
  bool m_severalInstances = false;
  bool m_failed = false;
  bool m_instanceRefused = false;
  bool m_servicesStarted = false;
  // Asks the server's instrument list again after a start that got none.
  struct InstrumentsAskedAgain;
  std::unique_ptr<InstrumentsAskedAgain> m_instrumentsAgain;
  bool m_loggedOn = false;
  // The close was accepted or the shut-down has begun: the screens were
  // saved, a list that comes now is no more taken, no rounds begin.
  std::atomic<bool> m_exiting{false};
};
