#include "shell/ui/marlo_app.h"

#include "data/chat_session.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <fstream>
#include <sstream>

#include "data/account_cache_folder.h"
#include "data/bars_retrieve_thread.h"
#include "data/chat_session.h"
#include "data/history_download.h"
#include "data/client_data.h"
#include "data/client_reports.h"
#include "data/daily_hilo_cache.h"
#include "data/data_manager.h"
#include "data/online_state.h"
#include "data/rate_subscription_manager.h"
#include "data/tasks/view_messages.h"
#include "foundation/app_service.h"
#include "foundation/dealing_centre_site.h"
#include "foundation/file_error_text.h"
#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "foundation/ole_date_time.h"
#include "foundation/threads/garbage_collector.h"
#include "platform/files/atomic_file.h"
#include "platform/files/set_aside.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/qt/run_blocking.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/server_waits.h"
#include "platform/ui/open_url.h"
#include "platform/ui/window_messages.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "resources/string_ids.h"
#include "shell/core/app_folders.h"
#include "shell/core/command_line.h"
#include "shell/core/connection_indicator.h"
#include "shell/core/promo_code.h"
#include "shell/core/screen_paths.h"
#include "shell/core/single_instance.h"
#include "shell/core/startup_notices.h"
#include "shell/ui/login_windows.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/pane_focus.h"
#include "shell/ui/pane_splitter.h"
#include "shell/ui/screen.h"
#include "shell/ui/shell_dialogs.h"
#include "trading/core/one_shot_worker.h"

std::atomic<bool> g_appStarted{false};

namespace {

CMarloApp* g_app = nullptr;

// The instruments request may wait for ever on a server that accepted the
// logon and then fell silent; after this the session is dropped and the
// cached list taken.
constexpr int kInstrumentsWaitMs = 100000;

// How long the shut-down waits for the download and retrieve workers.
constexpr int kWorkersWaitMs = 30000;

// The dealing centre's help pages in the desktop's browser. A page that
// cannot be opened (no browser, no desktop handler) changes nothing else,
// but the log says so: otherwise the trader's key press seems lost.
void OpenHelp() {
  if (platform::ui::OpenUrl(kDealingCentreHelpUrl)) return;
  std::string message = "help: the help page ";
  message.append(kDealingCentreHelpUrl).append(" could not be opened (no web browser?)");
  Log(message);
}

// The rounds of a reconnect while the terminal stays open: from the close
// on, every step left answers cancelled (a close that lands between the
// rounds' check and their start is not lost).
class WhileOpen : public LoginServer {
 public:
  WhileOpen(LoginServer& rounds, const std::atomic<bool>& closing) : m_rounds(rounds), m_closing(closing) {}
  void BeginRounds() override { m_rounds.BeginRounds(); }
  void EndRounds() override { m_rounds.EndRounds(); }
  ConnectAnswer ConnectAttempt(const std::string& address, std::uint16_t port, int timeout_ms) override {
    return m_closing ? ConnectAnswer::kCancelled : m_rounds.ConnectAttempt(address, port, timeout_ms);
  }
  LogonAnswer Logon(const std::string& login, const std::string& password, std::int32_t mode) override {
    return m_closing ? LogonAnswer::kCancelled : m_rounds.Logon(login, password, mode);
  }
  bool Pause(int ms) override { return !m_closing && m_rounds.Pause(ms) && !m_closing; }

 private:
  LoginServer& m_rounds;
  const std::atomic<bool>& m_closing;
};

// A login window nobody sees: the logon rounds report nothing.
class SilentLoginDialogs : public LoginDialogs {
 public:
  bool RunLogin(LoginForm&) override { return false; }
  void ShowCantConnect() override {}
  bool Register(LoginState&) override { return false; }
};

}  // namespace

// A worker that asks the server's instrument list again, after 3 s, then
// twice as long each time up to a minute, until it comes (then `arrived`
// runs, on the worker's thread) or the program ends (the destructor stops
// it at once).
struct CMarloApp::InstrumentsAskedAgain {
  static constexpr int kFirstMs = 3000;
  static constexpr int kMostMs = 60000;
  explicit InstrumentsAskedAgain(std::function<void()> then) : arrived(std::move(then)) {}
  std::function<void()> arrived;
  std::mutex lock;
  std::condition_variable stop;
  bool stopping = false;
  std::thread worker{[this] { Run(); }};

  ~InstrumentsAskedAgain() {
    {
      std::lock_guard<std::mutex> guard(lock);
      stopping = true;
    }
    stop.notify_all();
    worker.join();
  }
  void Run() {
    for (int wait = kFirstMs;; wait = std::min(2 * wait, kMostMs)) {
      {
        std::unique_lock<std::mutex> guard(lock);
        if (stop.wait_for(guard, std::chrono::milliseconds(wait), [this] { return stopping; })) return;
      }
      if (ClientData::instance().LoadServerInstruments()) {
        Log("startup: the instrument list came on asking again");
        if (arrived) arrived();
        return;
      }
    }
  }
};

CMarloApp::CMarloApp() { g_app = this; }

CMarloApp::~CMarloApp() {
  if (g_app == this) g_app = nullptr;
}

CMarloApp* CMarloApp::Instance() { return g_app; }

void CMarloApp::Trace(const std::string& step) {
  Log(step);
  if (m_trace) m_trace(step);
}

void CMarloApp::SetCredentials(std::string login, std::string password, int mode) {
  m_state.login = std::move(login);
  m_state.password = std::move(password);
  m_state.mode = mode;
}

// --- start-up ---

bool CMarloApp::InitInstance(Options options) {
  m_trace = options.trace;
  m_reconnect = options.reconnect;
  Trace("startup: command line");
  const CommandLine line = ParseCommandLine(CommandLineFromArgs(options.args));
  m_severalInstances = line.severalInstances;
  if (line.offline) g_online = false;
  if (line.credentialsApplied) SetCredentials(line.login, line.password, line.mode);

  Trace("startup: single instance");
  m_lock = std::make_unique<platform::instance_lock::InstanceLock>();
  if (!CheckSingleInstance(m_severalInstances, *m_lock)) {
    m_failed = m_instanceRefused = true;
    return false;
  }
  Trace("startup: environment");
  Trace("startup: promotion code");
  LoadPromoCode();

  Trace("startup: settings and login");
  if (!ReadSettingsAndLogin(options)) {
    m_failed = true;
    return false;
  }
  Trace("startup: main window");
  CreateMainWindow(options);
  Trace("startup: services");
  if (options.startServices) {
    RateSubscriptionManager::instance().HoldForWindows(true);
    StartServices();
  }
  Trace("startup: screens");
  LoadScreens();
  Trace("startup: select screen 0");
  SelectScreen(0, false);
  BuildScreensHoldingTrades();
  if (options.startServices) {
    RateSubscriptionManager::instance().HoldForWindows(false);
    RateSubscriptionManager::instance().PublishSoon();
  }
  // Once the main window is up, what went wrong on the way is told.
  QTimer::singleShot(0, m_frame.get(), &CMarloApp::ShowStartupNotices);
  g_appStarted = true;
  Trace("startup: done");
  return true;
}

bool CMarloApp::ReadSettingsAndLogin(Options& options) {
  if (std::optional<std::string> notice = RepairProfileFile()) shell::AddStartupNotice(std::move(*notice));
  ReadProfile(m_state.servers, m_proxy);
  // The proxy the file holds is the run's: the connection goes through it,
  // the connection settings show it, and each logon writes it back.
  ProxySettings::SetCurrent(m_proxy);
  // The servers the login dialog offers come from that file: a trader told
  // of its damage only after the logon would never get that far.
  ShowStartupNotices();
  m_state.online = g_online;
  QtLoginDialogs realDialogs;
  QtLoginServer realServer;
  LoginDialogs& dialogs = options.dialogs ? *options.dialogs : realDialogs;
  LoginServer& server = options.server ? *options.server : realServer;
  // The downloads of the login wait on a worker under a window of their own.
  LoginSteps steps = options.realLoginSteps ? WindowLoginSteps() : LoginSteps{};
  steps.trace = [this](const std::string& line) { Trace("login: " + line); };
  const LoginResult result = LoginLoop(m_state, server, dialogs, steps);
  if (result == LoginResult::kCancelled) return false;
  m_loggedOn = result == LoginResult::kLoggedOn;
  g_online = m_state.online;
  shell::SetConnectedShown(m_loggedOn);
  SetCacheLogin(m_state.login);
  ClientData::instance().UpdateUserInfo([this](UserInfo& info) {
    info.login = m_state.login;
    info.onlinePassword = m_state.password;
  });
  return true;
}

void CMarloApp::CreateMainWindow(const Options& options) {
  m_frame = std::make_unique<CMainFrame>(*this);
  ScreenHost host;
  host.parent = m_frame->ScreenArea();
  host.screens = &m_screens;
  host.login = m_state.login;
  host.afterShow = [this](CScreen& screen) {
    // A screen shown for the first time after the start has just read its
    // views: what they found wrong is told once it is on show. The start's
    // own screen is told with the rest of the start-up.
    if (g_appStarted && m_frame) QTimer::singleShot(0, m_frame.get(), &CMarloApp::ShowStartupNotices);
    if (m_frame && &screen == GetCurrentScreen()) {
      // The focus goes to the screen's view, so the view commands reach it,
      // and into the window of it that takes the keys (the script editor's
      // text), so what is typed reaches that.
      CVelmoraView* view = screen.GetActiveView() ? screen.GetActiveView() : screen.FirstView();
      shell::GiveKeysTo(view);
      m_frame->UpdateTitle();
      m_frame->MaximizeToolbarBands();
    }
  };
  host.screenCommand = [this](int id) { m_frame->Router().Route(id); };
  host.connectToggle = [this] { m_frame->OnConnectDisconnect(); };
  CScreen::SetHost(std::move(host));
  if (options.showMainWindow) m_frame->showMaximized();
}

namespace {
std::function<void()>& SmileyLoader() {
  static std::function<void()> load;
  return load;
}
}  // namespace

void CMarloApp::SetSmileyLoader(std::function<void()> load) { SmileyLoader() = std::move(load); }

namespace {
std::map<std::string, CMarloApp::ServiceStarter>& ServiceStarters() {
  static std::map<std::string, CMarloApp::ServiceStarter> starters;
  return starters;
}
}  // namespace

void CMarloApp::SetServiceStarter(const std::string& name, ServiceStarter start) {
  ServiceStarters()[name] = std::move(start);
}

void CMarloApp::StartService(const std::string& name, platform::ui::WindowHandle mainWindow) {
  Trace("service: " + name);
  const auto found = ServiceStarters().find(name);
  if (found == ServiceStarters().end() || !found->second) return;
  if (ServiceStop stop = found->second(mainWindow)) m_serviceStops.push_back(std::move(stop));
}

namespace {

// Runs one start-up step that asks the server (`ask`) off the GUI thread,
// the window painting meanwhile, and says why its request gave no reply.
// A reply that came damaged is asked for once more: a line that garbled one
// frame usually carries the next one whole. `done` (may be null) is set
// when the step has ended.
RequestFailure AskAtStartup(const std::function<void()>& ask, QWidget* window, std::atomic<bool>* done = nullptr) {
  RequestFailure why = RequestFailure::kNone;
  platform::qt::RunBlocking(
      [&] {
        ask();
        why = SessionManager::LastRequestFailure();
        if (why == RequestFailure::kDamaged && SessionManager::Global().IsLoggedOn()) {
          Log("startup: the server's reply came damaged; asked once more");
          ask();
          why = SessionManager::LastRequestFailure();
        }
        if (done) *done = true;
      },
      window);
  return why;
}

// Why a start-up step got nothing from the server, in the trader's words;
// empty when that needs no word (a reply came, or the session was dropped
// already and said so).
std::string StartupFailureText(RequestFailure why) {
  switch (why) {
    case RequestFailure::kDamaged:
      return LocalizedText("ответ сервера пришёл повреждённым", "the server's reply arrived damaged");
    case RequestFailure::kTimedOut:
      return LocalizedText("сервер не ответил вовремя", "the server did not answer in time");
    case RequestFailure::kClosed:
      return LocalizedText("соединение с сервером прервалось", "the connection to the server broke");
    case RequestFailure::kNone:
    case RequestFailure::kNotSent:
      break;
  }
  return {};
}

}  // namespace

void CMarloApp::StartServices() {
  m_servicesStarted = true;
  // The start asks the server step by step before any screen is there to
  // use, the main window painting with the busy cursor meanwhile.
  const platform::ui::ProgressShown starting;
  QWidget* window = m_frame.get();
  const platform::ui::WindowHandle main = m_frame->Handle();
  // What the server did not give at start-up and why, for the trader.
  std::vector<std::string> missing;
  const auto noteReason = [&](const std::string& reason, const std::string& what) {
    if (reason.empty()) return;
    Log("startup: " + what + ": " + reason);
    missing.push_back(what + ": " + reason);
  };
  const auto note = [&](RequestFailure why, const std::string& what) {
    noteReason(m_loggedOn ? StartupFailureText(why) : std::string(), what);
  };
  Trace("service: smiley pictures");
  if (SmileyLoader()) SmileyLoader()();
  Trace("service: version record");
  OsVersionInfo::instance().Init(platform::ui::kNoWindow);
  Trace("service: instruments");
  {
    // A server that never answers is dropped after the limit.
    std::atomic<bool> done{false};
    std::atomic<bool> overdue{false};
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&done, &overdue] {
      if (done) return;
      overdue = true;
      SessionManager::Global().Disconnect();
    });
    limit.start(kInstrumentsWaitMs);
    bool loaded = false;
    RequestFailure why = AskAtStartup([&] { loaded = ClientData::instance().LoadInstruments(); }, window, &done);
    if (overdue) why = RequestFailure::kTimedOut;
    // A reply that refuses the list leaves the program without one as much
    // as a lost reply does.
    const bool refused = !loaded && why == RequestFailure::kNone && m_loggedOn;
    if (refused) Log("startup: the server refused the instrument list");
    if (!loaded && (why != RequestFailure::kNone || refused)) {
      // No list came from the server: the one kept from the last run
      // serves, if there is one, until the server's comes on asking again.
      bool saved = false;
      platform::qt::RunBlocking([&saved] { saved = ClientData::instance().LoadCachedInstruments(); }, window);
      noteReason(refused ? LocalizedText("сервер отказал в нём", "the server refused it")
                         : m_loggedOn ? StartupFailureText(why) : std::string(),
                 saved ? LocalizedText("Список инструментов не получен, взят сохранённый",
                                      "The instrument list was not received, the saved one is used")
                      : LocalizedText("Список инструментов не получен, сохранённого нет; он будет запрошен снова",
                                      "The instrument list was not received and none was saved; it will be "
                                      "asked for again"));
      if (m_loggedOn && !saved) {
        // Until it comes, nothing that stands on the list is asked for or
        // written: rates without prices, a subscription of no instruments.
        ClientData::instance().Instruments().SetAwaited(true);
        shell::SetListMissingShown(true);
      }
      if (m_loggedOn)
        // Through the GUI loop's own queue, whose lock orders the worker's
        // writes before the windows read them; a frame gone by then means
        // the program went with it.
        m_instrumentsAgain = std::make_unique<InstrumentsAskedAgain>([this, frame = QPointer<QWidget>(window)] {
          platform::qt::QtMessageLoop::Gui()->Post([this, frame] {
            if (frame) OnInstrumentsArrived();
          });
        });
    }
  }
  Trace("service: client reports");
  platform::qt::RunBlocking(
      [] {
        MacAddressReport::instance().Init(platform::ui::kNoWindow);
        SystemInfoReport::instance().Init(platform::ui::kNoWindow);
      },
      window);
  StartService("quote server", main);
  Trace("service: rate subscriptions");
  RateSubscriptionManager::instance().Init();
  Trace("service: daily high and low");
  note(AskAtStartup([] { DailyHiLoCache::instance().Init(platform::ui::kNoWindow); }, window),
       LocalizedText("Дневные максимумы и минимумы не получены", "The daily highs and lows were not received"));
  Trace("service: chat user");
  note(AskAtStartup([] { ChatSession::Global().fetchUserInfo(); }, window),
       LocalizedText("Данные пользователя чата не получены", "The chat user's data were not received"));
  Trace("service: history downloads");
  Trace("service: data manager");
  DataManager& data = DataManager::Global();
  data.SetReconnector([this] { return ReconnectSession(true, &m_watchdogRounds); });
  // A fast rates stream reaches the windows at a pace a trader cannot tell
  // from live, and the data thread gathers the messages between.
  data.SetWindowsEveryMs(DataManager::kLiveWindowsEveryMs);
  data.AddBuiltinTasks(main);
  data.Start(0);
  StartService("quote exporter", main);
  Trace("service: garbage collector");
  GarbageCollector::instance().Start(0);
  if (missing.empty()) return;
  // One system message says what the start went on without.
  std::string text;
  for (const std::string& line : missing) text += (text.empty() ? "" : "\n") + line + ".";
  const view_msg::SysMessageNotice notice{text, OleDateTime::GetCurrentTime().Format("%Y-%m-%d %H:%M")};
  view_msg::Send(main, view_msg::kSysMessage, 0, &notice);
}

void CMarloApp::OnInstrumentsArrived() {
  if (m_exiting) return;
  std::vector<QPointer<CVelmoraView>> views;
  for (int i = 0; i < m_screens.Count(); ++i)
    if (auto* screen = dynamic_cast<CScreen*>(m_screens.At(i)); screen && screen->GetRootSplitter())
      for (CVelmoraView* view : screen->GetRootSplitter()->findChildren<CVelmoraView*>()) views.emplace_back(view);
  // A view shown full screen has left its screen's windows for the time.
  if (CVelmoraView* full = CVelmoraView::FullScreenView();
      full && std::find(views.begin(), views.end(), full) == views.end())
    views.emplace_back(full);
  for (const QPointer<CVelmoraView>& view : views)
    if (view) view->OnInstrumentsArrived();
  Log("startup: the windows took the instrument list");
  ClientData::instance().Instruments().SetAwaited(false);
  shell::SetListMissingShown(false);
  if (m_frame)
    if (CScreen* screen = GetCurrentScreen()) screen->RefreshConnectionIndicator();
  RateSubscriptionManager::instance().PublishSoon();
  CVelmoraView::Data().RefreshAll();
}

void CMarloApp::LoadScreens() {
  shell::InstallWelcomeScreens(GetAppDir());
  m_ini = std::make_unique<IniXml>();
  m_ini->Read();
  ReadIniXmlScreens(*m_ini, m_state.login, m_state.remember, *this);
  if (m_screens.Count() == 0) {
    shell::UnnamedScreenCounter() = 0;
    m_screens.Append(std::make_unique<CScreen>());
  }
}

bool CMarloApp::LoadScreen(const std::string& path, const std::string& name, bool keepPlace) {
  // A file the list names twice keeps its first place: two screens on it
  // would both write it.
  if (IsScreenFileOpen(path)) return false;
  auto screen = std::make_unique<CScreen>();
  const bool loaded = screen->Load(path);
  if (!loaded && !keepPlace) return false;
  if (!loaded && screen->LoadProblem() == CScreen::FileProblem::Missing) {
    // Nothing of the user's lies in a file that is not there: the screen
    // is left out (an empty one in its place would be saved under its name
    // for good), and the list written at the close no longer names it, so
    // this is said once.
    const std::string shown = name.empty() ? std::filesystem::path(path).stem().string() : name;
    Log("Screen " + shown + ": " + path + " is not there; the screen is left out");
    shell::AddStartupNotice(LocalizedText("Файл экрана «", "The file of the screen \"") + shown +
                            LocalizedText("» (", "\" (") + path +
                            LocalizedText(") не найден; экран убран из списка экранов. Если файл перенесён, "
                                          "откройте его командой «Загрузить...» меню экранов.",
                                          ") is not found; the screen is taken off the screen list. If the file "
                                          "was moved, open it with \"Load...\" of the screen menu."));
    return false;
  }
  if (std::string notice = screen->KeepUnreadFile(name); !notice.empty())
    shell::AddStartupNotice(std::move(notice));
  m_screens.Append(std::move(screen));
  return loaded;
}

void CMarloApp::BuildScreensHoldingTrades() {
  const CScreen* shown = GetCurrentScreen();
  for (int i = 0; i < m_screens.Count(); ++i) {
    auto* screen = dynamic_cast<CScreen*>(m_screens.At(i));
    if (screen && screen != shown && !screen->GetRootSplitter() && screen->HoldsStrategyTrades()) {
      Trace("startup: building screen " + screen->GetName() + " for the trades its strategies hold");
      screen->BuildHidden();
    }
  }
}

void CMarloApp::Notice(const std::string& text) { shell::AddStartupNotice(text); }

void CMarloApp::KeepListed(const StoredScreen& entry, std::size_t position) {
  m_keptListed.emplace_back(position, entry);
}

void CMarloApp::ShowStartupNotices() {
  std::string text;
  for (const std::string& notice : shell::TakeStartupNotices()) text += (text.empty() ? "" : "\n\n") + notice;
  if (!text.empty())
    platform::ui::ShowNotice(RuResString(IDS_APP_TITLE).GetText(), text, platform::ui::NoticeKind::Warning);
}

bool CMarloApp::LoadScreenBytes(const std::string& bytes, const std::string& path) {
  auto screen = std::make_unique<CScreen>();
  if (!screen->LoadBytes(bytes, path)) return false;
  platform::files::AtomicFile out;
  if (!out.Open(path) || !out.Write(bytes) || !out.Commit()) {
    Log("Screen " + screen->GetName() + ": " + path + " could not be written (" + FileErrorText(out.Error()) +
        "); it is written at the screen's next save");
    screen->KeepBytesUntilSaved(bytes);
  }
  m_screens.Append(std::move(screen));
  return true;
}

void CMarloApp::SaveLastScreenAs(const std::string& wanted) {
  auto* screen = dynamic_cast<CScreen*>(m_screens.At(m_screens.Count() - 1));
  if (!screen) return;
  // A layout of the user's is never replaced by a copy: the copy then goes
  // to a free name.
  std::error_code exists;
  const std::string path =
      std::filesystem::exists(wanted, exists)
          ? shell::DefaultScreenPath(GetAppDir(), m_state.login, screen->GetName(),
                                     [this](const std::string& p) { return IsScreenFileOpen(p); })
          : wanted;
  if (screen->GetRootSplitter()) {
    screen->SaveAs(path);
    return;
  }
  // Not shown yet, so there are no windows to write: the user's copy is the
  // file the layout came from, until the screen is shown and saved.
  std::ifstream in(screen->GetPath(), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  platform::files::AtomicFile out;
  if (in && out.Open(path) && out.Write(bytes.str()) && out.Commit()) screen->SetPath(path);
  else Log("Cannot copy the screen file to " + path);
}

// --- shut-down ---

void CMarloApp::BeginClosing() {
  if (m_exiting.exchange(true)) return;
  Log("close: no connection rounds begin from now on");
  m_watchdogRounds.Cancel();
}

int CMarloApp::ExitInstance() {
  BeginClosing();
  Trace("shutdown: exit window");
  std::unique_ptr<CExitDlg> exitWindow;
  if (qApp && m_frame) {
    exitWindow = std::make_unique<CExitDlg>();
    exitWindow->show();
  }
  // The frame saves every screen while its windows exist.
  if (m_frame) {
    m_frame->SaveScreens();
    m_frame->hide();
  }
  Trace("shutdown: data manager");
  DataManager::Global().Shutdown();
  Trace("shutdown: services");
  for (auto stop = m_serviceStops.rbegin(); stop != m_serviceStops.rend(); ++stop) (*stop)();
  m_serviceStops.clear();
  // No worker may hang in a send to a window from here on; the download
  // and retrieve workers still use the bar repository until they are gone.
  platform::ui::BeginShutdown();
  Trace("shutdown: download workers");
  const auto waitForWorkers = [] {
    HistoryDownloadTask::Alive().waitForNone(kWorkersWaitMs);
    BarsRetrieveThread::Alive().waitForNone(kWorkersWaitMs);
  };
  if (qApp && exitWindow) platform::qt::RunBlocking(waitForWorkers, exitWindow.get());
  else waitForWorkers();
  Trace("shutdown: disconnect");
  SessionManager::Global().Disconnect();
  // The trading windows' workers (an order, a change, a payment) tell the
  // data manager and the windows until their last step; with the session
  // gone no answer holds them, and they end before those do.
  Trace("shutdown: request workers");
  const auto waitForRequests = [] {
    if (!trading::WaitForOneShotWorkers(kWorkersWaitMs)) Log("shutdown: request workers still run");
  };
  if (qApp && exitWindow) platform::qt::RunBlocking(waitForRequests, exitWindow.get());
  else waitForRequests();
  m_instrumentsAgain.reset();
  // The client data lives to the end of the process, but its worker must
  // not: with the session gone its request ends, and the thread is joined
  // before the program returns from main.
  ClientData::instance().StopUserInfoWorker();
  Trace("shutdown: instruments");
  if (m_servicesStarted) ClientData::instance().SaveInstruments();
  Trace("shutdown: settings file");
  if (!m_listWritten) {
    WriteScreenList(nullptr);
    WriteHeldProfile();
  }
  m_ini.reset();
  Trace("shutdown: screens");
  CScreen::SetHost({});
  m_screens.Clear();
  m_frame.reset();
  Trace("shutdown: garbage collector");
  if (m_servicesStarted) GarbageCollector::instance().Stop();
  Trace("shutdown: done");
  if (qApp) QApplication::beep();
  platform::ui::ResetShutdown();
  return 0;
}

std::vector<std::string> CMarloApp::ScreenPaths() const {
  std::vector<std::string> paths;
  for (int i = 0; i < m_screens.Count(); ++i)
    if (auto* screen = dynamic_cast<const CScreen*>(m_screens.At(i))) paths.push_back(screen->GetPath());
  return paths;
}

std::vector<std::string> CMarloApp::ScreenNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < m_screens.Count(); ++i)
    if (auto* screen = dynamic_cast<const CScreen*>(m_screens.At(i))) names.push_back(screen->GetName());
  return names;
}

bool CMarloApp::WriteScreenList(std::string* reason) {
  if (!m_ini || m_screens.Count() == 0) return true;
  std::vector<std::string> paths = ScreenPaths(), names = ScreenNames();
  // A screen out of reach at the start goes back to its place, unless the
  // trader loaded its file since.
  for (const auto& [position, entry] : m_keptListed) {
    if (IsScreenFileOpen(entry.path)) continue;
    const std::size_t at = std::min(position, paths.size());
    paths.insert(paths.begin() + static_cast<std::ptrdiff_t>(at), entry.path);
    names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), entry.name);
  }
  if (!m_ini->Write(m_state.login, paths, names, reason)) return false;
  SetLeftScreenFilesAside(*m_ini, m_state.login, m_leftFiles,
                          [this](const std::string& path) { return IsScreenFileOpen(path); });
  m_leftFiles.clear();
  return true;
}


bool CMarloApp::SaveForClose() {
  // The layout is read from the windows: a full-screen view goes home first.
  if (CVelmoraView* full = CVelmoraView::FullScreenView()) full->ToggleFullScreen();
  std::vector<std::string> failures;
  for (int i = 0; i < m_screens.Count(); ++i)
    if (auto* screen = dynamic_cast<CScreen*>(m_screens.At(i))) {
      std::string why;
      if (!screen->Save(false, &why)) failures.push_back(why);
    }
  std::string why;
  m_listWritten = WriteScreenList(&why);
  if (!m_listWritten && !why.empty())
    failures.push_back(LocalizedText("Список экранов: ", "The screen list: ") + why);
  // Connection settings typed while the disk was full wait for this.
  if (std::string held; !WriteHeldProfile(&held))
    failures.push_back(LocalizedText("Настройки соединения: ", "The connection settings: ") + held);
  if (failures.empty()) return true;
  std::string text = LocalizedText("Не всё удалось сохранить.", "Not everything could be saved.");
  for (const std::string& failure : failures) text += "\n\n" + failure;
  text += "\n\n" + LocalizedText("Файлы на диске остались такими, какими были. Оставить терминал открытым? "
                                  "Освободите место на диске (или сохраните экран в другой файл командой "
                                  "«Сохранить как») и закройте терминал снова. «Нет» закроет терминал без "
                                  "этих изменений.",
                                  "The files on disk are as they were. Keep the terminal open? Free some room "
                                  "on the disk (or save the screen to another file with \"Save as\") and close "
                                  "the terminal again. \"No\" closes it without these changes.");
  Log("close: " + std::to_string(failures.size()) + " file(s) could not be written");
  const platform::ui::BoxAnswer answer =
      platform::ui::AskQuestion(RuResString(IDS_APP_TITLE).GetText(), text, platform::ui::QuestionButtons::YesNo,
                                platform::ui::BoxIcon::Warning);
  // Closed without them: the shut-down does not try the list again, so
  // the files stay as they are, as the box said.
  m_listWritten = answer != platform::ui::BoxAnswer::Yes;
  return m_listWritten;
}

// --- screens ---

CScreen* CMarloApp::GetCurrentScreen() const { return dynamic_cast<CScreen*>(m_screens.GetCurrentScreen()); }
bool CMarloApp::SelectScreen(int index, bool hideCurrent) { return m_screens.SelectScreen(index, hideCurrent); }
bool CMarloApp::MoveScreen(int to) { return m_screens.MoveScreen(to); }
bool CMarloApp::DeleteScreen(int index) {
  const auto* screen = dynamic_cast<const CScreen*>(m_screens.At(index));
  const std::string path = screen ? screen->GetPath() : std::string();
  if (!m_screens.DeleteScreen(index)) return false;
  if (!path.empty()) m_leftFiles.push_back(path);
  return true;
}

bool CMarloApp::NewScreen() {
  m_screens.NewScreen(std::make_unique<CScreen>());
  return true;
}

bool CMarloApp::ReplaceScreen(int index, std::unique_ptr<CScreen> screen) {
  return m_screens.ReplaceScreen(index, std::move(screen));
}

void CMarloApp::SaveCurrentScreen() {
  CScreen* screen = GetCurrentScreen();
  if (!screen) return;
  CSavingScreenDlg saving;
  saving.show();
  QCoreApplication::processEvents();
  screen->Save(false);
}

bool CMarloApp::IsScreenFileOpen(const std::string& path) const {
  for (int i = 0; i < m_screens.Count(); ++i)
    if (auto* screen = dynamic_cast<const CScreen*>(m_screens.At(i)); screen && screen->GetPath() == path) return true;
  return false;
}

void CMarloApp::OnLoadScreen() {
  auto screen = std::make_unique<CScreen>();
  platform::ui::FileDialogRequest request;
  request.defaultExt = "scr";
  request.filter = "Screens (*.scr)|*.scr||";
  request.initialDir = CScreen::Folder();
  request.flags = platform::ui::OFN_HIDEREADONLY | platform::ui::OFN_FILEMUSTEXIST;
  const std::optional<std::string> path = platform::ui::AskFileName(request);
  if (!path) return;
  if (IsScreenFileOpen(*path)) {
    // Two screens on one file would both write it at exit; one layout lost.
    platform::ui::ShowNotice(*path,
                             LocalizedText("Этот экран уже открыт.", "This screen is already open."),
                             platform::ui::NoticeKind::Warning);
    return;
  }
  if (!screen->Load(*path)) {
    // The file stays as it is and the current screen too; the trader hears
    // why nothing came of the choice (a declined conversion was asked).
    const bool noLayout = screen->LoadProblem() == CScreen::FileProblem::NoLayout;
    if (screen->LoadProblem() != CScreen::FileProblem::NotConverted)
      platform::ui::ShowNotice(*path,
                               noLayout ? LocalizedText("Файл экрана не содержит раскладки, которую можно показать: "
                                                        "он повреждён. Файл оставлен как есть.",
                                                        "The screen file holds no layout that can be shown: it is "
                                                        "damaged. The file is left as it is.")
                                        : LocalizedText("Файл экрана не удалось прочитать: он повреждён, обрезан или "
                                                        "недоступен.",
                                                        "The screen file could not be read: it is damaged, cut off "
                                                        "or out of reach."),
                               platform::ui::NoticeKind::Error);
    return;
  }
  // What could not be read of a damaged file is kept before a save can
  // replace it.
  if (std::string notice = screen->KeepUnreadFile(); !notice.empty())
    platform::ui::ShowNotice(screen->GetName(), notice, platform::ui::NoticeKind::Warning);
  SaveCurrentScreen();
  if (const CScreen* replaced = GetCurrentScreen(); replaced && !replaced->GetPath().empty())
    m_leftFiles.push_back(replaced->GetPath());
  ReplaceScreen(m_screens.Current(), std::move(screen));
}

void CMarloApp::SaveCurrentScreenAs() {
  CScreen* screen = GetCurrentScreen();
  if (!screen) return;
  const std::string before = screen->GetPath();
  screen->Save(true);
  // The tab's layout lives in the new file from now on, written or not.
  if (!before.empty() && screen->GetPath() != before) m_leftFiles.push_back(before);
}

void CMarloApp::RenameScreen() {
  CScreen* screen = GetCurrentScreen();
  if (!screen) return;
  ScreenNameDlg dialog(screen->GetName(), m_frame.get());
  if (dialog.exec() != QDialog::Accepted) return;
  screen->SetName(dialog.Name());
  screen->RepaintTabs();
  if (m_frame) m_frame->UpdateTitle();
}

// --- the session part of a reconnect ---

bool CMarloApp::ReconnectSession(bool connect, LoginServer* server) {
  if (connect && m_exiting) {
    Log("reconnect: the terminal is closing; no rounds begun");
    return false;
  }
  if (connect && m_roundsRunning.exchange(true)) {
    Log("reconnect: connection rounds are under way already; no other rounds begun");
    return false;
  }
  struct RoundsEnd {
    std::atomic<bool>* running;
    ~RoundsEnd() {
      if (running) running->store(false);
    }
  } end{connect ? &m_roundsRunning : nullptr};
  // Connection settings typed while the disk was full are written once it
  // has room again.
  if (connect) WriteHeldProfile();
  if (m_reconnect) return m_reconnect(connect);
  // On the GUI thread the disconnect waits on a worker: another thread may
  // hold the session through a wait of its own.
  platform::qt::RunBlocking([] { SessionManager::Global().Disconnect(); }, m_frame.get());
  if (!connect) return true;
  SessionLoginServer plain;
  WhileOpen rounds(server ? *server : plain, m_exiting);
  SilentLoginDialogs dialogs;
  LoginSteps steps;
  steps.trace = [](const std::string& line) { Log("reconnect: " + line); };
  if (ConnectAndLogon(m_state, rounds, dialogs, false, steps) != LogonAnswer::kLoggedOn) return false;
  // Rounds may last minutes: room that came back meanwhile takes them now.
  WriteHeldProfile();
  return true;
}

// --- orders ---

void CMarloApp::OpenOrderDialog(QWidget* parent, int instrumentId, double amount, bool sell, bool pending,
                                int tradeToClose) {
  if (m_orderOpener)
    return m_orderOpener(parent, instrumentId, static_cast<long long>(amount), sell, pending, tradeToClose);
  if (!LogonInfo::Global().CanTrade()) {
    platform::ui::ShowNotice(RuResString(IDS_APP_TITLE).GetText(), RuResString(IDS_NO_TRADING_RIGHTS).GetText(),
                             platform::ui::NoticeKind::Error);
    return;
  }
  // The order dialog comes with the trading windows.
  Log("order dialog: not available yet");
}

// --- commands ---

bool CMarloApp::OnCommand(int id) {
  switch (id) {
    case app_cmd::kNextScreen: m_screens.NextScreen(); return true;
    case app_cmd::kPrevScreen: m_screens.PrevScreen(); return true;
    case app_cmd::kPreviousScreen: m_screens.PreviousScreen(); return true;
    case app_cmd::kAddScreen: NewScreen(); return true;
    case app_cmd::kRemoveScreen: DeleteScreen(m_screens.Current()); return true;
    case app_cmd::kRenameScreen: RenameScreen(); return true;
    case app_cmd::kLoadScreen: OnLoadScreen(); return true;
    case app_cmd::kSaveScreen:
    case app_cmd::kSaveKey: SaveCurrentScreen(); return true;
    case app_cmd::kSaveScreenAs: SaveCurrentScreenAs(); return true;
    case app_cmd::kPlaceOrder: OpenOrderDialog(nullptr, 0, 0, false, false, 0); return true;
    case app_cmd::kAbout: {
      Dlg_About about(m_frame.get());
      about.exec();
      return true;
    }
    case app_cmd::kHelp:
    case app_cmd::kHelpIndex: OpenHelp(); return true;
    default: return false;
  }
}

bool CMarloApp::OnUpdateCommand(int id, platform::qt::CommandState& state) {
  switch (id) {
    case app_cmd::kRemoveScreen:
      state.enabled = m_screens.Count() > 1;
      return true;
    case app_cmd::kNextScreen:
    case app_cmd::kPrevScreen:
    case app_cmd::kPreviousScreen:
    case app_cmd::kAddScreen:
    case app_cmd::kRenameScreen:
    case app_cmd::kLoadScreen:
    case app_cmd::kSaveScreen:
    case app_cmd::kSaveKey:
    case app_cmd::kSaveScreenAs:
    case app_cmd::kPlaceOrder:
    case app_cmd::kAbout:
    case app_cmd::kHelp:
    case app_cmd::kHelpIndex:
      return true;
    default:
      return false;
  }
}
