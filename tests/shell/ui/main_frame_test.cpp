#include "shell/ui/main_frame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QFile>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <set>
#include <thread>

#include "app/corvant/ui_dump.h"
#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/online_state.h"
#include "data/tasks/view_messages.h"
#include "platform/ui/dialogs.h"
#include "protocol/logon_info.h"
#include "shell/core/connection_indicator.h"
#include "shell/ui/login_windows.h"
#include "shell/ui/marlo_app.h"
#include "shell/ui/screen.h"
#include "shell/ui/system_message_dlg.h"
#include "shell/ui/toolbar_pictures.h"
#include "tests/support/offline_terminal.h"

namespace fs = std::filesystem;

namespace {

using test_support::Settle;

// A terminal started offline in a folder of its own, without the services.
struct Terminal : ::testing::Test {
  test_support::OfflineTerminal terminal{"corvant_terminal"};
  std::unique_ptr<CMarloApp>& app = terminal.app;
  const fs::path& home = terminal.home;
  std::shared_ptr<platform::ui::ScriptedDialogs>& dialogs = terminal.dialogs;
  std::vector<std::string> steps;
  std::vector<bool> reconnects;
  // Set before a test's threads start: the session part of their reconnects.
  std::function<bool(bool)> slowReconnect;

  void SetUp() override {
    ASSERT_TRUE(terminal.Start([this](CMarloApp::Options& options) {
      options.trace = [this](const std::string& step) { steps.push_back(step); };
      options.reconnect = [this](bool connect) {
        if (slowReconnect) return slowReconnect(connect);
        reconnects.push_back(connect);
        return connect;
      };
    }));
    Settle();
  }
  // Ended here, while the steps it traces can still be kept.
  void TearDown() override { terminal.End(); }
  CMainFrame& Frame() { return *app->MainFrame(); }
};

TEST_F(Terminal, StartUpAndShutDownRunTheirStepsInOrder) {
  app->ExitInstance();
  std::vector<std::string> order;
  for (const std::string& s : steps)
    if (s.rfind("startup: ", 0) == 0 || s.rfind("shutdown: ", 0) == 0) order.push_back(s);
  const std::vector<std::string> expected = {
      "startup: command line",    "startup: single instance", "startup: environment",
      "startup: promotion code",  "startup: settings and login", "startup: main window",
      "startup: services",        "startup: screens",         "startup: select screen 0",
      "startup: done",            "shutdown: exit window",    "shutdown: data manager",
      "shutdown: services",       "shutdown: download workers", "shutdown: disconnect",   "shutdown: request workers",
      "shutdown: instruments",    "shutdown: settings file",
      "shutdown: screens",        "shutdown: garbage collector", "shutdown: done"};
  EXPECT_EQ(order, expected);
  // The welcome screens became the user's copies, listed in the settings file.
  for (int n = 1; n <= 5; ++n) EXPECT_TRUE(fs::exists(home / ("alice_Welcome" + std::to_string(n) + ".scr"))) << n;
  std::ifstream ini(home / "ini.xml");
  const std::string text((std::istreambuf_iterator<char>(ini)), {});
  // Each with the name its tab shows (windows-1251 in the file).
  EXPECT_NE(text.find("<path isRelative=\"1\" name=\"\xCD\xEE\xE2\xEE\xF1\xF2\xE8\">alice_Welcome5.scr</path>"),
            std::string::npos)
      << text;
  app.reset();
}

TEST_F(Terminal, TheTitleNamesTheCurrentScreenAndTheAccount) {
  ASSERT_EQ(app->Screens().Count(), 5);
  ASSERT_NE(app->GetCurrentScreen(), nullptr);
  EXPECT_EQ(Frame().TitleText(),
            "Corvant Pro - 4.5 - " + app->GetCurrentScreen()->GetName() + " - Account #" +
                LogonInfo::Global().AccountText());
  app->SelectScreen(2, true);
  EXPECT_NE(Frame().TitleText().find(" - " + app->GetCurrentScreen()->GetName() + " - "), std::string::npos);
}

// Экран → Переименовать: an empty or blank name is refused in the dialog,
// which stays open; Esc then keeps the old name, tab and title.
TEST_F(Terminal, AnEmptyScreenNameIsRefusedWhereItIsTyped) {
  struct Case {
    const char* typed;  // null: Esc at once
    bool refused;
    const char* name;   // the screen's name after the dialog
  } cases[] = {
      {"", true, "Котировки"},
      {"   ", true, "Котировки"},
      {"\t\u00a0", true, "Котировки"},
      {nullptr, false, "Котировки"},
      {"Мой экран", false, "Мой экран"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "Esc");
    dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
    platform::ui::SetDialogHandler(dialogs);
    bool stayedOpen = false;
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      if (c.typed) {
        auto* edit = dialog->findChild<QLineEdit*>("1000");
        edit->setText(QString::fromUtf8(c.typed));
        dialog->findChild<QPushButton*>("1")->click();
        stayedOpen = QApplication::activeModalWidget() == dialog;
      }
      if (QApplication::activeModalWidget() == dialog) QTest::keyClick(dialog, Qt::Key_Escape);
    });
    app->OnCommand(app_cmd::kRenameScreen);
    EXPECT_EQ(stayedOpen, c.refused);
    EXPECT_EQ(dialogs->Records().size(), c.refused ? 1u : 0u);
    EXPECT_EQ(app->GetCurrentScreen()->GetName(), c.name);
    EXPECT_NE(Frame().TitleText().find(" - " + std::string(c.name) + " - Account #"), std::string::npos)
        << Frame().TitleText();
  }
}

TEST_F(Terminal, AccountCommandsAreGreyedWithoutFullAccess) {
  LogonInfo::Global().SetAccessLevel(2);
  for (int id : {frame_cmd::kChangePassword, frame_cmd::kAccessRights, frame_cmd::kDeposit, frame_cmd::kWithdraw}) {
    const auto state = Frame().Router().QueryState(id);
    ASSERT_TRUE(state.has_value()) << id;
    EXPECT_FALSE(state->enabled) << id;
  }
  EXPECT_TRUE(Frame().Router().QueryState(frame_cmd::kRefreshData)->enabled);
  LogonInfo::Global().SetAccessLevel(0);
}

// With the trading and chat windows installed, only the commands whose
// windows exist come alive: the alerts and the chat settings always, access
// rights with full access only; the account commands whose windows are not
// installed here stay greyed.
TEST_F(Terminal, InstalledWindowsEnableOnlyTheirOwnCommands) {
  int accessRuns = 0, chatRuns = 0;
  CMainFrame::SetPriceAlertMaker([] { return new QWidget; });
  CMainFrame::SetAccessRightsRunner([&accessRuns](QWidget*) { ++accessRuns; });
  CMainFrame::SetCommandRunner(frame_cmd::kChatSettings, [&chatRuns](QWidget*) { ++chatRuns; }, false);
  struct Case {
    int access;
    int id;
    bool enabled;
  };
  for (const Case c : {Case{0, frame_cmd::kPriceAlert, true}, Case{2, frame_cmd::kPriceAlert, true},
                       Case{0, frame_cmd::kAccessRights, true}, Case{2, frame_cmd::kAccessRights, false},
                       Case{0, frame_cmd::kChatSettings, true}, Case{2, frame_cmd::kChatSettings, true},
                       Case{0, frame_cmd::kPersonalInfo, false}, Case{0, frame_cmd::kChangePassword, false},
                       Case{0, frame_cmd::kDeposit, false}, Case{0, frame_cmd::kWithdraw, false}}) {
    LogonInfo::Global().SetAccessLevel(c.access);
    const auto state = Frame().Router().QueryState(c.id);
    ASSERT_TRUE(state.has_value()) << c.id;
    EXPECT_EQ(state->enabled, c.enabled) << c.id << " at access " << c.access;
  }
  LogonInfo::Global().SetAccessLevel(0);
  Frame().OnCommand(frame_cmd::kAccessRights);
  EXPECT_EQ(accessRuns, 1);
  Frame().OnCommand(frame_cmd::kChatSettings);
  EXPECT_EQ(chatRuns, 1);
  CMainFrame::SetCommandRunner(frame_cmd::kChatSettings, {}, false);
  CMainFrame::SetAccessRightsRunner({});
  CMainFrame::SetPriceAlertMaker({});
}

// Without a script editor the frame itself runs the script library export
// and import the script tools installed; without them both stay greyed.
TEST_F(Terminal, ScriptLibraryCommandsWorkWithoutAnEditor) {
  for (const int id : {frame_cmd::kExportScripts, frame_cmd::kImportScripts}) {
    const auto state = Frame().Router().QueryState(id);
    ASSERT_TRUE(state.has_value()) << id;
    EXPECT_FALSE(state->enabled) << id;
  }
  std::vector<std::string> runs;
  CMainFrame::SetCommandRunner(
      frame_cmd::kExportScripts, [&runs](QWidget* owner) { runs.push_back(owner ? "export" : "export?"); }, false);
  CMainFrame::SetCommandRunner(
      frame_cmd::kImportScripts, [&runs](QWidget* owner) { runs.push_back(owner ? "import" : "import?"); }, false);
  for (const int id : {frame_cmd::kExportScripts, frame_cmd::kImportScripts}) {
    const auto state = Frame().Router().QueryState(id);
    ASSERT_TRUE(state.has_value()) << id;
    EXPECT_TRUE(state->enabled) << id;
    EXPECT_TRUE(Frame().Router().Route(id)) << id;
  }
  EXPECT_EQ(runs, (std::vector<std::string>{"export", "import"}));
  CMainFrame::SetCommandRunner(frame_cmd::kExportScripts, {}, false);
  CMainFrame::SetCommandRunner(frame_cmd::kImportScripts, {}, false);
}

// The account and payment pages and the quote export have
// no windows here: with full access and the trading windows installed, their
// menu items are still greyed, the dump says so, and the command opens
// nothing.
TEST_F(Terminal, CommandsWithoutTheirWindowsStayGreyedInTheMenusAndTheDump) {
  CMainFrame::SetPriceAlertMaker([] { return new QWidget; });
  CMainFrame::SetAccessRightsRunner([](QWidget*) {});
  LogonInfo::Global().SetAccessLevel(0);
  const std::string dump = ui_dump::DumpFrame(Frame());
  const int windowsBefore = static_cast<int>(QApplication::topLevelWidgets().size());
  for (const auto& [id, text] : std::vector<std::pair<int, std::string>>{
           {frame_cmd::kPersonalInfo, "&Личная информация"},
           {frame_cmd::kChangePassword, "&Изменить пароль"},
           {frame_cmd::kDeposit, "&Внести средства"},
           {frame_cmd::kWithdraw, "&Снять средства"},
           {frame_cmd::kDdeExport, "&Экспорт котировок по DDE"}}) {
    EXPECT_NE(dump.find("\nitem " + std::to_string(id) + " " + text + " disabled\n"), std::string::npos) << id;
    EXPECT_FALSE(Frame().Router().QueryState(id)->enabled) << id;
    Frame().OnCommand(id);
  }
  EXPECT_NE(dump.find("\nitem " + std::to_string(frame_cmd::kAccessRights) + " &Определить доступ... enabled\n"),
            std::string::npos)
      << "the installed windows' commands are alive in the same dump";
  Settle();
  EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), windowsBefore);
  CMainFrame::SetAccessRightsRunner({});
  CMainFrame::SetPriceAlertMaker({});
}

// The account part's commands: the personal information always, the
// change of password, deposit and withdrawal with full access only; each
// runs its part's window over the frame.
TEST_F(Terminal, InstalledAccountCommandsFollowTheAccessLevel) {
  std::vector<int> runs;
  const std::pair<int, bool> commands[] = {{frame_cmd::kPersonalInfo, false},
                                           {frame_cmd::kChangePassword, true},
                                           {frame_cmd::kDeposit, true},
                                           {frame_cmd::kWithdraw, true}};
  for (const auto& [id, full] : commands)
    CMainFrame::SetCommandRunner(id, [&runs, id = id](QWidget* frame) { runs.push_back(id); }, full);
  for (const int access : {0, 2}) {
    LogonInfo::Global().SetAccessLevel(access);
    runs.clear();
    for (const auto& [id, full] : commands) {
      EXPECT_EQ(Frame().Router().QueryState(id)->enabled, access == 0 || !full) << id << " at access " << access;
      Frame().OnCommand(id);
    }
    EXPECT_EQ(runs.size(), access == 0 ? 4u : 1u);
    EXPECT_EQ(runs.front(), frame_cmd::kPersonalInfo);
  }
  LogonInfo::Global().SetAccessLevel(0);
  for (const auto& [id, full] : commands) CMainFrame::SetCommandRunner(id, {}, false);
}

// The quote export, once its part installed it, opens its window at every
// access level.
TEST_F(Terminal, TheInstalledQuoteExportIsAliveAtEveryAccessLevel) {
  int runs = 0;
  CMainFrame::SetCommandRunner(frame_cmd::kDdeExport, [&runs](QWidget*) { ++runs; }, false);
  for (const int access : {0, 2}) {
    LogonInfo::Global().SetAccessLevel(access);
    EXPECT_TRUE(Frame().Router().QueryState(frame_cmd::kDdeExport)->enabled) << access;
    EXPECT_NE(ui_dump::DumpFrame(Frame()).find("\nitem 32858 &Экспорт котировок по DDE enabled\n"), std::string::npos) << access;
    Frame().OnCommand(frame_cmd::kDdeExport);
  }
  EXPECT_EQ(runs, 2);
  LogonInfo::Global().SetAccessLevel(0);
  CMainFrame::SetCommandRunner(frame_cmd::kDdeExport, {}, false);
}

TEST_F(Terminal, DisconnectClearsTheOnlineFlagAndF9KeepsIt) {
  shell::SetConnectedShown(true);
  dialogs->QueueQuestionAnswers({platform::ui::BoxAnswer::Yes});
  ASSERT_TRUE(Frame().Router().Route(frame_cmd::kConnectDisconnect));
  EXPECT_FALSE(g_online);
  EXPECT_FALSE(shell::ConnectedShown());
  ASSERT_TRUE(Frame().Router().Route(frame_cmd::kReconnect));
  EXPECT_FALSE(g_online);
  EXPECT_TRUE(shell::ConnectedShown());
  EXPECT_EQ(reconnects, (std::vector<bool>{false, true}));
  // No to the question changes nothing.
  Frame().Router().Route(frame_cmd::kConnectDisconnect);
  EXPECT_EQ(reconnects.size(), 2u);
}

// F9 while the watchdog's rounds run, or the watchdog's time coming during
// F9's: the later rounds are not begun (they would drop the session the
// others make); the ones under way tell the outcome. Disconnecting is never
// held back, and rounds begin again once the others ended.
TEST_F(Terminal, ConnectionRoundsAskedForWhileOthersRunAreNotBegun) {
  std::mutex lock;
  std::condition_variable changed;
  int inside = 0, calls = 0;
  bool release = false;
  slowReconnect = [&](bool connect) {
    std::unique_lock guard(lock);
    ++calls;
    if (!connect || inside > 0) return true;  // a second set of rounds never waits here
    ++inside;
    changed.notify_all();
    changed.wait(guard, [&] { return release; });
    --inside;
    return true;
  };
  bool watchdogOutcome = false;
  std::thread watchdog([&] { watchdogOutcome = app->ReconnectSession(true); });
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return inside == 1; }));
  }
  EXPECT_FALSE(app->ReconnectSession(true)) << "rounds begun beside the others";
  EXPECT_TRUE(app->ReconnectSession(false));
  {
    std::lock_guard guard(lock);
    EXPECT_EQ(calls, 2) << "only the disconnect reached the session";
    release = true;
  }
  changed.notify_all();
  watchdog.join();
  EXPECT_TRUE(watchdogOutcome);
  EXPECT_TRUE(app->ReconnectSession(true)) << "the rounds ended, and new ones begin";
  EXPECT_EQ(calls, 3);
  slowReconnect = nullptr;
}

// While connection rounds run (F9's here, on another thread), the indicator
// says only that there is no connection, never when the watchdog's next
// attempt comes: the rounds are that attempt. Once they ended it says when.
TEST_F(Terminal, WhileRoundsRunTheIndicatorNamesNoNextAttempt) {
  g_online = true;  // the watchdog's attempts come only while online
  DataManager& data = DataManager::Global();
  data.SetReconnector([] { return false; });
  data.SetReconnectLimitMs(24 * 3600 * 1000ull);  // the next attempt lies ahead however long the tests ran
  std::mutex lock;
  std::condition_variable changed;
  bool inside = false, release = false;
  slowReconnect = [&](bool connect) {
    std::unique_lock guard(lock);
    if (!connect) return true;
    inside = true;
    changed.notify_all();
    changed.wait(guard, [&] { return release; });
    return false;
  };
  std::thread rounds([&] { app->ReconnectSession(true); });
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return inside; }));
  }
  Frame().WindowProc(view_msg::kConnectionChanged, 0, 0);
  EXPECT_EQ(shell::ShownIndicatorText(), "Нет соединения ");
  {
    std::lock_guard guard(lock);
    release = true;
  }
  changed.notify_all();
  rounds.join();
  Frame().WindowProc(view_msg::kConnectionChanged, 0, 0);
  EXPECT_EQ(shell::ShownIndicatorText().rfind("Нет соединения. Следующая попытка в ", 0), 0u)
      << shell::ShownIndicatorText();
  slowReconnect = nullptr;
  data.SetReconnector(nullptr);
  data.SetReconnectLimitMs(0);
}

// A terminal whose close was accepted begins no rounds: its indicator names
// no next attempt, also when the watchdog's refused rounds tell their end.
TEST_F(Terminal, AClosingTerminalNamesNoNextAttempt) {
  g_online = true;
  DataManager& data = DataManager::Global();
  data.SetReconnector([] { return false; });
  data.SetReconnectLimitMs(24 * 3600 * 1000ull);
  Frame().WindowProc(view_msg::kConnectionChanged, 0, 0);
  ASSERT_EQ(shell::ShownIndicatorText().rfind("Нет соединения. Следующая попытка в ", 0), 0u)
      << shell::ShownIndicatorText();
  app->BeginClosing();
  Frame().RefreshIndicator();
  EXPECT_EQ(shell::ShownIndicatorText(), "Нет соединения ");
  Frame().WindowProc(view_msg::kConnectionChanged, 0, 0);
  EXPECT_EQ(shell::ShownIndicatorText(), "Нет соединения ");
  data.SetReconnector(nullptr);
  data.SetReconnectLimitMs(0);
}

TEST_F(Terminal, TheConnectionIndicatorIsReadOnTheSpotWithoutAThreadOfItsOwn) {
  shell::SetConnectedShown(true);
  Frame().RefreshIndicator();
  EXPECT_FALSE(shell::ConnectedShown()) << "the session is not connected: seen before the call returns";
}

TEST_F(Terminal, AnEmptyInstrumentListLeavesTheInstrumentsMenuEmpty) {
  ClientData::instance().Instruments().Clear();
  QMenu* menu = Frame().InstrumentsMenu();
  ASSERT_EQ(menu->actions().size(), 1);
  Frame().FillInstruments();
  EXPECT_TRUE(menu->actions().isEmpty());
  // Instruments that arrive later do not fill it again.
  ClientData::instance().Instruments().Replace({Npp_Instrument(300)});
  Frame().FillInstruments();
  EXPECT_TRUE(menu->actions().isEmpty());
  ClientData::instance().Instruments().Clear();
}

// An item names its instrument by id, also past the end of the command range
// the items once were numbered in.
TEST_F(Terminal, EachInstrumentItemOpensTheOrderDialogOfItsOwnInstrument) {
  std::vector<Npp_Instrument> list;
  for (const auto& [id, label] : std::vector<std::pair<int, std::string>>{{7, "EUR/USD"}, {300, "XAU/USD"}}) {
    list.emplace_back(id);
    list.back().m_label = label;
  }
  ClientData::instance().Instruments().Replace(list);
  std::vector<int> opened;
  app->SetOrderDialogOpener([&opened](QWidget*, int instrument, long long, bool, bool, int) {
    opened.push_back(instrument);
  });
  Frame().FillInstruments();
  const QList<QAction*> items = Frame().InstrumentsMenu()->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[1]->text(), "XAU/USD");
  for (QAction* item : items) item->trigger();
  EXPECT_EQ(opened, (std::vector<int>{7, 300}));
  app->SetOrderDialogOpener({});
  ClientData::instance().Instruments().Clear();
}

TEST_F(Terminal, ANewSystemMessageOpensItsOwnWindow) {
  const view_msg::SysMessageNotice notice{"Сервер будет перезапущен", "2026-12-14 10:00"};
  Frame().WindowProc(view_msg::kSysMessage, 0, view_msg::Envelope(notice).lparam());
  Frame().WindowProc(view_msg::kSysMessage, 0, view_msg::Envelope(notice).lparam());
  Settle();
  int windows = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<Dlg_SystemMessage*>(w); dialog && dialog->isVisible()) {
      ++windows;
      EXPECT_EQ(dialog->Message(), notice.text);
      EXPECT_EQ(dialog->TimeText(), notice.time);
      EXPECT_EQ(dialog->parentWidget(), nullptr);
      dialog->accept();
    }
  EXPECT_EQ(windows, 2);
  Settle();
}

TEST_F(Terminal, AReconnectOnAnotherThreadReachesTheWindowsOnlyThroughTheirThread) {
  static std::vector<std::string> warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    warnings.push_back(m.toStdString());
  });
  shell::SetConnectedShown(false);
  const platform::ui::WindowHandle window = Frame().Handle();
  std::thread watchdog([window] {
    // What the data manager's watchdog does after its reconnect.
    platform::ui::PostMessage(window, view_msg::kConnectionChanged, 1, 0);
  });
  watchdog.join();
  Settle();
  qInstallMessageHandler(previous);
  EXPECT_TRUE(shell::ConnectedShown());
  for (const std::string& w : warnings) EXPECT_EQ(w.find("thread"), std::string::npos) << w;
}

// The watchdog's rounds run on the data manager's thread: from their
// beginning the indicator says «Нет соединения» and their connecting window
// stands beside the windows until they end, which
// shows the outcome.
TEST_F(Terminal, TheWatchdogsRoundsShowNotConnectedAndTheirConnectingWindowUntilTheyEnd) {
  const auto connectingWindows = [] {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<ConnectingWindow*>(w) && w->isVisible()) ++n;
    return n;
  };
  const platform::ui::WindowHandle window = Frame().Handle();
  for (const platform::ui::WPARAM outcome : {platform::ui::WPARAM{1}, platform::ui::WPARAM{0}}) {
    SCOPED_TRACE(outcome);
    shell::SetConnectedShown(true);
    std::thread([window] {
      platform::ui::PostMessage(window, view_msg::kConnectionChanged, view_msg::kReconnecting, 0);
    }).join();
    Settle();
    EXPECT_FALSE(shell::ConnectedShown());
    EXPECT_EQ(connectingWindows(), 1);
    std::thread([window, outcome] { platform::ui::PostMessage(window, view_msg::kConnectionChanged, outcome, 0); })
        .join();
    Settle();
    EXPECT_EQ(shell::ConnectedShown(), outcome == 1);
    EXPECT_EQ(connectingWindows(), 0);
  }
}

TEST_F(Terminal, ViewCommandsReachTheViewThatReplacedTheFocusedOne) {
  CScreen* screen = app->GetCurrentScreen();
  CVelmoraView* first = screen->FirstView();
  ASSERT_NE(first, nullptr);
  first->OnSetFocus();
  ASSERT_TRUE(Frame().Router().Route(view_cmd::kEmptyView));
  Settle();  // the replaced view is gone now
  CVelmoraView* empty = screen->FirstView();
  ASSERT_NE(empty, first);
  EXPECT_EQ(empty->GetViewType(), 1);
  EXPECT_TRUE(Frame().Router().Route(32785));  // rates, to the view in the chain
  Settle();
  EXPECT_EQ(screen->FirstView()->GetViewType(), 6);
}

TEST_F(Terminal, LoadingAScreenFileAnotherScreenHasOpenIsRefused) {
  const std::string open = app->GetCurrentScreen()->GetPath();
  ASSERT_FALSE(open.empty());
  dialogs->QueueFileAnswers({open});
  const int before = app->Screens().Count();
  app->OnCommand(app_cmd::kLoadScreen);
  EXPECT_EQ(app->Screens().Count(), before);
  ASSERT_EQ(dialogs->Records().size(), 1u);
  EXPECT_EQ(dialogs->Records()[0].kind, platform::ui::NoticeKind::Warning);
}

TEST_F(Terminal, AFullScreenViewGoesHomeBeforeTheScreensAreSaved) {
  CVelmoraView* view = app->GetCurrentScreen()->FirstView();
  ASSERT_NE(view, nullptr);
  view->ToggleFullScreen();
  ASSERT_TRUE(CVelmoraView::FullScreen());
  Frame().SaveScreens();
  EXPECT_FALSE(CVelmoraView::FullScreen());
  EXPECT_EQ(view->parentWidget() != nullptr, true);
  EXPECT_TRUE(Frame().isEnabled());
}

TEST_F(Terminal, EveryToolbarButtonHasAThemePictureOfItsOwnWithHotAndDisabledForms) {
  std::map<int, QImage> pictures;
  for (QToolBar* bar : Frame().findChildren<QToolBar*>()) {
    for (QAction* action : bar->actions()) {
      if (action->isSeparator()) continue;
      const int id = action->data().toInt();
      SCOPED_TRACE(id);
      EXPECT_TRUE(QFile::exists(QString(":/toolbar/%1.png").arg(id)));
      const QIcon icon = action->icon();
      const QImage normal = icon.pixmap(16, 16, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
      EXPECT_EQ(normal.size(), QSize(16, 16));
      EXPECT_NE(icon.pixmap(16, 16, QIcon::Active).toImage().convertToFormat(QImage::Format_ARGB32), normal);
      const QImage disabled = icon.pixmap(16, 16, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
      EXPECT_NE(disabled, normal);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          const QRgb p = disabled.pixel(x, y);
          ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << "the disabled form is grey";
          ASSERT_LE(qAlpha(p), qAlpha(normal.pixel(x, y)));
        }
      pictures.emplace(id, normal);
    }
  }
  EXPECT_EQ(pictures.size(), 56u);
  for (auto a = pictures.begin(); a != pictures.end(); ++a)
    for (auto b = std::next(a); b != pictures.end(); ++b) EXPECT_NE(a->second, b->second) << a->first << " " << b->first;
}

}  // namespace

// At 1280 pixels the nine bands flow over rows at their ideal widths: no
// band hides a button behind its extension arrow; narrowed, they take more
// rows and still show every button.
TEST_F(Terminal, EveryToolbarButtonShowsAt1280PixelsAndWhenNarrowed) {
  for (const int width : {1280, 700}) {
    SCOPED_TRACE(width);
    Frame().resize(width, 1024);
    Frame().show();
    Frame().MaximizeToolbarBands();
    Settle();
    std::set<int> rows;
    for (const auto& [resource, bar] : Frame().ToolbarsMade()) {
      SCOPED_TRACE(resource);
      EXPECT_GE(bar->width(), bar->sizeHint().width());
      EXPECT_LE(bar->geometry().right(), Frame().width());
      rows.insert(bar->y());
      for (QAction* action : bar->actions()) {
        if (action->isSeparator()) continue;
        QWidget* button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible()) << action->data().toInt();
      }
    }
    EXPECT_GT(rows.size(), 1u);  // the bands do not fit one row
    if (width == 700) {
      EXPECT_GT(rows.size(), 2u);
    }
  }
}

namespace {

// Connection rounds on a server whose every attempt fails; `onAttempt` runs
// at each (the close landing while the rounds run).
struct FailingServer : LoginServer {
  std::function<void()> onAttempt;
  int attempts = 0;
  ConnectAnswer ConnectAttempt(const std::string&, std::uint16_t, int) override {
    ++attempts;
    if (onAttempt) onAttempt();
    return ConnectAnswer::kFailed;
  }
  LogonAnswer Logon(const std::string&, const std::string&, std::int32_t) override { return LogonAnswer::kRefused; }
};

}  // namespace

// A terminal whose close was accepted begins no connection rounds, and the
// rounds under way when it came stop at their next step: a line that drops
// as the terminal closes does not hold the close for six attempts. Its
// disconnect still goes.
TEST(ClosingTerminal, BeginsNoConnectionRoundsAndEndsThoseUnderWay) {
  test_support::OfflineTerminal terminal{"corvant_closing"};
  ASSERT_TRUE(terminal.Start());
  CMarloApp& app = *terminal.app;
  FailingServer server;
  EXPECT_FALSE(app.ReconnectSession(true, &server));
  EXPECT_EQ(server.attempts, 6) << "while open, the three rounds";

  server.attempts = 0;
  server.onAttempt = [&] { app.BeginClosing(); };
  EXPECT_FALSE(app.ReconnectSession(true, &server));
  EXPECT_EQ(server.attempts, 1) << "only the attempt under way as the close came";

  server.onAttempt = nullptr;
  server.attempts = 0;
  EXPECT_FALSE(app.ReconnectSession(true, &server));
  EXPECT_EQ(server.attempts, 0) << "no rounds begun once closing";
  EXPECT_TRUE(app.ReconnectSession(false));
}
