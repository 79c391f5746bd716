#pragma once
// CMainFrame: the terminal's one top-level window: the menu bar, the nine
// toolbars, the title, the two-second indicator timer, the frame's commands
// (account, system, instruments), pushed system messages, and the current
// screen's windows in its client area. It saves every screen when it closes.
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/command_router.h"
#include "platform/ui/window_messages.h"
#include "shell/ui/velmora_view.h"

class CMarloApp;
class ConnectingWindow;
class CScreen;
class QToolBar;

namespace frame_cmd {
inline constexpr int kPriceAlert = 32782;
inline constexpr int kPersonalInfo = 32823;
inline constexpr int kDeposit = 32824;
inline constexpr int kWithdraw = 32825;
inline constexpr int kChangePassword = 32834;
inline constexpr int kRefreshData = 32835;
inline constexpr int kDdeExport = 32858;
inline constexpr int kAccessRights = 32943;
inline constexpr int kChatSettings = 32951;
inline constexpr int kConnectDisconnect = 32967;
inline constexpr int kImportArchive = 32969;
inline constexpr int kSounds = 32975;
inline constexpr int kReconnect = 32977;
inline constexpr int kPrintWindow = 57607;
// The script library export and import (the script tools' runners, run
// when no script editor takes them).
inline constexpr int kExportScripts = 32889;
inline constexpr int kImportScripts = 32890;
// Shift+F1: the context-help mode; the default help.
inline constexpr int kContextHelp = 57669;
inline constexpr int kDefaultHelp = 57671;
inline constexpr int kFirstInstrument = 20000;
inline constexpr int kLastInstrument = 20256;
}  // namespace frame_cmd

class CMainFrame : public QMainWindow, public platform::qt::CommandTarget, public ViewFrame {
  Q_OBJECT
 public:
  static constexpr int kTimerMs = 2000;
  // The toolbars in band order.
  static const std::vector<int>& BandOrder();

  explicit CMainFrame(CMarloApp& app);
  ~CMainFrame() override;

  // How the price alerts window is made (the trading part installs it);
  // without one the command stays greyed. The frame makes it on first use
  // and keeps it, hidden or shown, until it goes.
  static void SetPriceAlertMaker(std::function<QWidget*()> make);
  // Runs the account access-rights dialog over the frame (the trading part
  // installs it); without one, or without full access, the command is greyed.
  static void SetAccessRightsRunner(std::function<void(QWidget*)> run);
  // A command another part brings (the account's, the quote export, the
  // chat settings): `run`
  // opens its window over the frame. Without a runner the command stays
  // greyed; with `fullAccess` also without full access.
  static void SetCommandRunner(int id, std::function<void(QWidget*)> run, bool fullAccess);

  platform::qt::CommandRouter& Router() { return m_router; }
  platform::ui::WindowHandle Handle() const { return m_handle; }
  // Where the screens' root splitters go.
  QWidget* ScreenArea() const { return m_area; }

  void UpdateTitle();
  void SetTitleText(const std::string& text);
  const std::string& TitleText() const { return m_title; }
  // Gives every toolbar band its ideal width, in the band priority order
  // 0, 1, 2, 4, 6, 7, 3, 5, 8: a band that does not fit beside the ones
  // before it in its row starts a new row, so no band hides buttons behind
  // its extension arrow while the window can show them all.
  void MaximizeToolbarBands();
  // Drops the connection and, with `connect`, connects and logs on again
  // and refreshes the data. The session part runs off the GUI thread while
  // the window keeps painting.
  void Reconnect(bool connect);
  void OnConnectDisconnect();
  // Reads the connection state and repaints the indicator with it (the
  // timer's work). While a connection attempt holds the session the
  // indicator keeps what it shows: the GUI thread never waits for it, and
  // no thread is started for the look.
  void RefreshIndicator();
  // Every screen, in list order, full screen left first.
  void SaveScreens();
  // The instruments popup (filled on its first opening).
  QMenu* InstrumentsMenu() const { return m_instruments; }
  void FillInstruments();
  // The connection indicator's text as it shows now.
  std::string IndicatorShown() const;
  // The toolbars (resource id, bar) and the keys (sequence, command id), in
  // the order the frame made them.
  const std::vector<std::pair<int, QToolBar*>>& ToolbarsMade() const { return m_toolbars; }
  const std::vector<std::pair<QKeySequence, int>>& KeysMade() const { return m_keys; }

  // The context-help mode of Shift+F1: the question-mark cursor until the
  // next click on any window of the program, which opens the help page, or
  // until Esc, which leaves without it.
  void EnterContextHelp();
  void LeaveContextHelp();
  bool InContextHelp() const { return m_contextHelp != nullptr; }

  // The frame's place in the command chain.
  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, platform::qt::CommandState& state) override;

  // ViewFrame
  CScreen* CurrentScreen() override;
  QWidget* MainWindow() override { return this; }
  std::string AppTitle() override;
  void ActiveViewChanged(CVelmoraView* view) override;
  void ViewDestroyed(CVelmoraView* view) override;

  // The messages of the data layer (new system message, reconnected).
  platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                   platform::ui::LPARAM lparam);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<QWidget> m_priceAlert;
  void BuildMenus();
  void BuildToolbars();
  void BindKeys();
  QAction* Item(QMenu* menu, int id, const char* text);
  void ShowSystemMessage(const std::string& text, const std::string& time);
  void ImportArchive();
  void PlaceScreens();
  // The watchdog's connecting window comes while its rounds run, and goes.
  void ShowWatchdogRounds(bool running);

  CMarloApp& m_app;
  platform::qt::CommandRouter m_router;
  platform::qt::CommandMap m_commands;
  QWidget* m_area = nullptr;
  QMenu* m_instruments = nullptr;
  bool m_instrumentsFilled = false;
  std::vector<std::pair<int, QToolBar*>> m_toolbars;
  std::vector<std::pair<QKeySequence, int>> m_keys;
  std::string m_title;
  QTimer m_timer;
  platform::ui::WindowHandle m_handle = platform::ui::kNoWindow;
  bool m_saved = false;
  // The context-help mode's watch over the program's input, while it lasts.
  std::unique_ptr<QObject> m_contextHelp;
  // The connecting window of the reconnect watchdog's rounds, while they run.
  std::unique_ptr<ConnectingWindow> m_watchdogWindow;
};
