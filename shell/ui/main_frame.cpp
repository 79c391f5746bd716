#include "shell/ui/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QThread>
#include <QToolBar>
#include <atomic>
#include <mutex>
#include <sstream>
#include <system_error>

#include "data/bars_repository.h"
#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/instrument_list.h"
#include "data/online_state.h"
#include "data/tasks/view_messages.h"
#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "foundation/sound_settings.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/qt/run_blocking.h"
#include "platform/sound/play_sound.h"
#include "platform/ui/dialogs.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "resources/string_ids.h"
#include "shell/core/connection_indicator.h"
#include "shell/ui/login_windows.h"
#include "shell/ui/marlo_app.h"
#include "shell/ui/menu_bar_keys.h"
#include "shell/ui/pane_focus.h"
#include "shell/ui/pane_splitter.h"
#include "shell/ui/screen.h"
#include "shell/ui/shell_dialogs.h"
#include "shell/ui/system_message_dlg.h"
#include "shell/ui/tab_view.h"
#include "shell/ui/toolbar_pictures.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString L(const char* ru, const char* en) { return Q(LocalizedText(ru, en)); }

// Sets the connection state the windows show, the proxy's refusal of the
// last attempt while not connected, and, while not connected, no rounds run
// (F9's or the watchdog's) and the terminal is not closing (no rounds begin
// then), when the watchdog tries again; each change of the text goes to the
// log, so that a lost and regained connection can be followed there
// afterwards.
void ShowConnected(bool connected, bool roundsRunning, bool closing) {
  static std::mutex lock;
  static std::string logged;
  shell::SetConnectedShown(connected);
  shell::SetRefusalShown(connected ? std::string() : SessionManager::Global().LastProxyRefusal());
  shell::SetNextAttemptShown(connected || roundsRunning || closing ? std::nullopt
                                                                    : DataManager::Global().NextReconnectTime());
  const std::string text = shell::ShownIndicatorText();
  std::lock_guard guard(lock);
  if (text == logged) return;
  logged = text;
  Log("indicator: " + text);
}

// The frame's windows belong to the GUI thread. Qt's release build says
// nothing when another thread (the data manager's, say) touches them, so the
// frame says it, where a run with fatal warnings stops.
void ExpectGuiThread(const char* where) {
  if (QThread::currentThread() != QCoreApplication::instance()->thread())
    qWarning("CMainFrame::%s: called on a thread other than the GUI thread", where);
}

struct Toolbar {
  int resource;
  std::vector<int> buttons;  // 0: separator
};

// In creation order; the bands follow BandOrder.
const std::vector<Toolbar>& Toolbars() {
  static const std::vector<Toolbar> bars = {
      {4, {32900}},
      {322, {32782}},
      {325, {32869, 32870, 32874, 32885, 32890, 32889, 32884, 0, 32871, 32872, 32873, 32878, 32879, 32880, 32883}},
      {198, {32891, 0, 32905, 32904, 32906, 32924, 32928, 32927, 32923, 0, 32875, 32961, 0, 32917, 32916}},
      {271, {32859, 32860, 32861, 32862, 32863, 32864, 32865, 32866}},
      {202, {2, 1, 3, 32894}},
      {200, {32789, 32796, 32785, 32791, 32787, 32788, 32893, 32786, 32908, 32790, 32867, 32957}},
      {326, {32901, 0, 227, 226}},
      {324, {57667}},
  };
  return bars;
}

// The toolbar buttons' tooltips.
const std::map<int, std::pair<const char*, const char*>>& Tooltips() {
  static const std::map<int, std::pair<const char*, const char*>> tips = {
      {1, {"Разделить окно вертикально", "Split frame vertically"}},
      {2, {"Разделить окно горизонтально", "Split frame horizontally"}},
      {3, {"Удалить окно", "Delete frame"}},
      {50, {"Увеличить", "Zoom In"}},
      {51, {"Уменьшить", "Zoom Out"}},
      {226, {"Увеличить шрифт", "Increase font"}},
      {227, {"Уменьшить шрифт", "Decrease font"}},
      {32782, {"Оповещение", "Alerts"}},
      {32785, {"Котировки ", "Dealing Rates"}},
      {32786, {"Состояние счета", "Account Status"}},
      {32787, {"Открытые позиции", "Open Trades"}},
      {32788, {"Закрытые позиции", "Settled Trades"}},
      {32789, {"Новости", "News"}},
      {32790, {"Совокупная позиция", "Position Review"}},
      {32791, {"Ордера на открытие", "Opening Orders"}},
      {32796, {"График", "Chart"}},
      {32859, {"Тиковый", "Tick"}},
      {32860, {"1 мин", "1 min"}},
      {32861, {"5 мин", "5 min"}},
      {32862, {"15 мин", "15 min"}},
      {32863, {"30 мин", "30 min"}},
      {32864, {"1 час", "1 hour"}},
      {32865, {"4 часа", "4 hours"}},
      {32866, {"1 день", "1 day"}},
      {32867, {"Редактор Скриптов", "Script Editor"}},
      {32869, {"Новая функция", "New function"}},
      {32870, {"Новый индикатор", "New indicator"}},
      {32871, {"Открыть скрипт", "Open Script"}},
      {32872, {"Сохранить скрипт", "Save script"}},
      {32873, {"Сохранить скрипт как ...", "Save script as ..."}},
      {32874, {"Компилировать!", "Compile!"}},
      {32875, {"Индикатор...\tINS", "Indicator...\tINS"}},
      {32878, {"Копировать", "Copy"}},
      {32879, {"Вставить", "Paste"}},
      {32880, {"Вырезать", "Cut"}},
      {32883, {"Отменить", "Undo"}},
      {32884, {"Предыдущий скрипт", "Previous Script"}},
      {32885, {"Свойства скрипта", "Script properties"}},
      {32889, {"Экспортировать", "Export"}},
      {32890, {"Импортировать", "Import"}},
      {32891, {"Перекрестье", "Cross-hair"}},
      {32893, {"Журнал ордеров", "Orders History"}},
      {32894, {"Полноэкранный режим [ESC]", "Maximize frame [ESC]"}},
      {32900, {"Выставить ордер", "Place an order"}},
      {32901, {"Применить фильтр", "Apply filter"}},
      {32904, {"Горизонтальная линия", "Draw Horizontal Line"}},
      {32905, {"Вертикальная линия", "Draw Vertical line"}},
      {32906, {"Произвольная линия", "Draw Custom line"}},
      {32908, {"Тиковые данные", "Tick Data"}},
      {32916, {"Свойства выделенного объекта...", "Selected object properties..."}},
      {32917, {"Удалить выбранный объект", "Delete selected object"}},
      {32923, {"Текст", "Text"}},
      {32924, {"Уровни Фибоначчи", "Fibonacci Retracement"}},
      {32927, {"Дуги Фибоначчи", "Fibo Arcs"}},
      {32928, {"Веер Фибоначчи", "Fibo Fan"}},
      {32957, {"Чат", "Chat"}},
      {32961, {"Стратегия...", "Strategy..."}},
      {57667, {"Помощь", "Help"}},
  };
  return tips;
}

// Watches every window's input while the context-help mode lasts. The
// press of a mouse button opens the help page and its release ends the mode;
// Esc ends it without the page. The click and the Esc go no further.
class ContextHelpWatch : public QObject {
 public:
  ContextHelpWatch(std::function<void()> help, std::function<void()> leave)
      : m_help(std::move(help)), m_leave(std::move(leave)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        if (!m_clicked) {
          m_clicked = true;
          QApplication::restoreOverrideCursor();
          m_help();
        }
        return true;
      case QEvent::MouseButtonRelease:
        if (m_clicked) Leave();
        return true;
      case QEvent::ShortcutOverride:
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
        if (event->type() == QEvent::ShortcutOverride) event->accept();
        else Leave();
        return true;
      default:
        return false;
    }
  }

 public:
  // Whether the cursor was already given back (a click came).
  bool Clicked() const { return m_clicked; }

 private:
  void Leave() {
    // The frame deletes this object later: the filter call is still running.
    const auto leave = m_leave;
    leave();
  }

  std::function<void()> m_help;
  std::function<void()> m_leave;
  bool m_clicked = false;
};

// The frame's client area: the current screen's root splitter fills it.
class ScreenAreaWidget : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    for (auto* root : findChildren<KMainSplitter*>(QString(), Qt::FindDirectChildrenOnly)) root->setGeometry(rect());
  }
};

}  // namespace

const std::vector<int>& CMainFrame::BandOrder() {
  static const std::vector<int> order = {4, 202, 200, 325, 322, 326, 198, 271, 324};
  return order;
}

CMainFrame::CMainFrame(CMarloApp& app) : m_app(app) {
  setObjectName("CMainFrame");
  m_area = new ScreenAreaWidget(this);
  setCentralWidget(m_area);
  m_router.SetFrame(this);
  m_router.SetApplication(&m_app);
  m_router.SetKeyScope(this);
  BuildMenus();
  BuildToolbars();
  BindKeys();
  SetViewFrame(this);
  QPointer<CMainFrame> self(this);
  m_handle = platform::ui::CreateWindowHandle(
      platform::qt::QtMessageLoop::Gui(),
      [self](platform::ui::UINT m, platform::ui::WPARAM w, platform::ui::LPARAM l) -> platform::ui::LRESULT {
        return self ? self->WindowProc(m, w, l) : 0;
      });
  connect(&m_timer, &QTimer::timeout, this, &CMainFrame::RefreshIndicator);
  m_timer.start(kTimerMs);
  resize(1024, 768);
}

CMainFrame::~CMainFrame() {
  LeaveContextHelp();
  platform::ui::DestroyWindowHandle(m_handle);
  m_timer.stop();
  if (GetViewFrame() == this) SetViewFrame(nullptr);
  m_router.SetActiveView(nullptr);
}

// --- menus, toolbars, keys ---

QAction* CMainFrame::Item(QMenu* menu, int id, const char* text) {
  QAction* action = m_router.Action(id, QString::fromUtf8(text));
  menu->addAction(action);
  return action;
}

void CMainFrame::BuildMenus() {
  QMenuBar* bar = menuBar();
  // Position 0: the screen menu, with the same commands as the tab strips'.
  QMenu* screen = bar->addMenu(Q(RuResString(IDS_SCREEN_MENU).GetText()));
  for (QAction* a : CTabView::ScreenMenu()->actions()) {
    if (a->isSeparator()) screen->addSeparator();
    else screen->addAction(m_router.Action(a->data().toInt(), a->text()));
  }
  m_instruments = bar->addMenu("С&делки");
  m_instruments->addAction(QString());  // the one item replaced on the first opening
  connect(m_instruments, &QMenu::aboutToShow, this, &CMainFrame::FillInstruments);
  QMenu* view = bar->addMenu("&Просмотр");
  Item(view, 32785, "&Котировки");
  Item(view, 32786, "&Состояние счета");
  Item(view, 32787, "&Открытые позиции");
  Item(view, 32791, "О&рдера на открытие");
  Item(view, 32788, "&Закрытые позиции");
  Item(view, 32789, "&Новости");
  Item(view, 32790, "Совокупная &позиция");
  Item(view, 32796, "&Графики");
  Item(view, 32893, "&Журнал ордеров");
  Item(view, 32867, "Ре&дактор скриптов");
  Item(view, 32908, "&Тиковые данные");
  Item(view, 32957, "&Чат");
  // Position 3 belongs to the focused view; greyed until one has the focus.
  QAction* frames = bar->addAction(Q(RuResString(IDS_FRAME_MENU).GetText()));
  frames->setEnabled(false);
  CVelmoraView::SetFrameMenuEntry(bar, frames);
  // Commands of the menu bar itself: their own entries (the shared actions
  // carry toolbar pictures, which a menu bar would show instead of the text),
  // following the shared action's state.
  for (const auto& [id, text] : {std::pair{view_cmd::kAssignView, "&Содержание"},
                                 std::pair{frame_cmd::kPriceAlert, "Опо&вещение"}}) {
    QAction* shared = m_router.Action(id);
    QAction* entry = bar->addAction(QString::fromUtf8(text));
    entry->setData(id);
    entry->setEnabled(shared->isEnabled());
    connect(entry, &QAction::triggered, this, [this, id = id] { m_router.Route(id); });
    connect(shared, &QAction::changed, entry, [entry, shared] { entry->setEnabled(shared->isEnabled()); });
  }
  QMenu* account = bar->addMenu("Сч&ет");
  Item(account, frame_cmd::kPersonalInfo, "&Личная информация");
  account->addSeparator();
  Item(account, frame_cmd::kChangePassword, "&Изменить пароль");
  Item(account, frame_cmd::kAccessRights, "&Определить доступ...");
  account->addSeparator();
  Item(account, frame_cmd::kDeposit, "&Внести средства");
  Item(account, frame_cmd::kWithdraw, "&Снять средства");
  QMenu* system = bar->addMenu("С&истема");
  Item(system, frame_cmd::kRefreshData, "Обновить &данные");
  system->addSeparator();
  Item(system, frame_cmd::kConnectDisconnect, "Под/раз-единить");
  Item(system, frame_cmd::kReconnect, "Обновить &соединение\tF9");
  system->addSeparator();
  Item(system, frame_cmd::kDdeExport, "&Экспорт котировок по DDE");
  system->addSeparator();
  Item(system, frame_cmd::kChatSettings, "Настройки &чата...");
  Item(system, frame_cmd::kSounds, "&Звуковые сигналы...");
  system->addSeparator();
  Item(system, frame_cmd::kImportArchive, "&Импорт архива котировок...");
  QMenu* print = bar->addMenu("Пе&чать");
  Item(print, frame_cmd::kPrintWindow, "Печать &окна");
  QMenu* help = bar->addMenu("П&омощь");
  Item(help, app_cmd::kHelp, "&Помощь");
  help->addSeparator();
  Item(help, app_cmd::kAbout, "О програ&мме...");
  for (QMenu* menu : {screen, m_instruments, view, account, system, print, help}) m_router.WatchMenu(menu);
}

void CMainFrame::BuildToolbars() {
  std::map<int, QToolBar*> made;
  for (const Toolbar& t : Toolbars()) {
    auto* bar = new QToolBar(this);
    bar->setObjectName(QString("toolbar%1").arg(t.resource));
    bar->setIconSize(QSize(16, 16));
    bar->setMovable(false);
    for (int id : t.buttons) {
      if (!id) {
        bar->addSeparator();
        continue;
      }
      const auto tip = Tooltips().find(id);
      const QString text = tip != Tooltips().end() ? L(tip->second.first, tip->second.second) : QString::number(id);
      QAction* action = m_router.Action(id);
      if (action->text().isEmpty()) action->setText(text);
      action->setToolTip(text);
      if (action->icon().isNull()) action->setIcon(shell::ToolbarIcon(id, text));
      bar->addAction(action);
    }
    made[t.resource] = bar;
  }
  for (int resource : BandOrder()) {
    addToolBar(Qt::TopToolBarArea, made[resource]);
    m_toolbars.emplace_back(resource, made[resource]);
  }
}

void CMainFrame::BindKeys() {
  m_keys = {
      {QKeySequence("Ctrl+C"), 57634},          {QKeySequence("Ctrl+Ins"), 57634},
      {QKeySequence("Ctrl+X"), 57635},          {QKeySequence("Shift+Del"), 57635},
      {QKeySequence("Ctrl+V"), 57637},          {QKeySequence("Shift+Ins"), 57637},
      {QKeySequence("Ctrl+Z"), 57643},          {QKeySequence("Alt+Backspace"), 57643},
      {QKeySequence("Ctrl+O"), 57601},          {QKeySequence("Ctrl+S"), app_cmd::kSaveKey},
      {QKeySequence("Ctrl+Del"), 32881},        {QKeySequence(Qt::Key_Escape), view_cmd::kFullScreenKey},
      {QKeySequence("F1"), app_cmd::kHelp},     {QKeySequence("Shift+F1"), 57669},
      {QKeySequence("F5"), 32882},              {QKeySequence("Ctrl+F7"), 32874},
      {QKeySequence("F9"), frame_cmd::kReconnect},
      {QKeySequence("Ctrl+PgDown"), app_cmd::kNextScreen}, {QKeySequence("Ctrl+PgUp"), app_cmd::kPrevScreen},
      {QKeySequence("Ctrl+Tab"), app_cmd::kPreviousScreen},
  };
  for (const auto& [key, id] : m_keys) m_router.BindKey(key, id);
  // F10 goes to the menu bar. In a window that takes Tab as text (the
  // script editor), Ctrl+Tab and Ctrl+Shift+Tab are its way out to the next
  // and the previous pane, as Tab and Shift+Tab are elsewhere; everywhere
  // else Ctrl+Tab keeps switching screens, and Ctrl+PageDown and
  // Ctrl+PageUp switch them from the editor too.
  shell::EnableMenuBarKeys(menuBar());
  m_router.SetKeyOverride([this](QWidget* target, QKeyCombination key) -> std::function<void()> {
    if (shell::IsMenuBarKey(key)) return [this] { shell::ToggleMenuBarFocus(menuBar()); };
    if (const int direction = shell::PaneKeyDirection(key); direction && shell::TakesTab(target)) {
      QPointer<QWidget> from(target);
      return [from, direction] {
        if (from) shell::FocusNextPane(from, direction > 0);
      };
    }
    return {};
  });
}

void CMainFrame::FillInstruments() {
  if (m_instrumentsFilled || m_instruments->actions().size() != 1) return;
  m_instrumentsFilled = true;
  m_instruments->clear();
  const auto list = ClientData::instance().Instruments().Current();
  if (!list) return;
  for (const Npp_Instrument& instrument : list->instruments) {
    // Each item names its instrument by id, whatever the id is; its label
    // shows as it stands ("&" marks no letter).
    QAction* action = m_instruments->addAction(Q(instrument.m_label).replace('&', "&&"));
    const int id = instrument.m_id;
    connect(action, &QAction::triggered, this, [this, id] {
      m_app.OpenOrderDialog(this, id, 0, false, false, 0);
    });
  }
}

// --- title and indicator ---

std::string CMainFrame::AppTitle() { return RuResString(IDS_APP_TITLE).GetText(); }

void CMainFrame::UpdateTitle() {
  ExpectGuiThread("UpdateTitle");
  CScreen* screen = CurrentScreen();
  SetTitleText(AppTitle() + " - 4.5 - " + (screen ? screen->GetName() : std::string()) + " - Account #" +
               LogonInfo::Global().AccountText());
}

void CMainFrame::SetTitleText(const std::string& text) {
  m_title = text;
  setWindowTitle(Q(text));
}

void CMainFrame::RefreshIndicator() {
  // While a connection attempt holds the session, the state shown stands;
  // the rest (the refusal, the next attempt) is looked at all the same.
  const std::optional<bool> connected = SessionManager::Global().IsConnectedNow();
  ShowConnected(connected.value_or(shell::ConnectedShown()), m_app.RoundsRunning(), m_app.Closing());
  if (CScreen* screen = CurrentScreen()) screen->RefreshConnectionIndicator();
}

// --- connection ---

void CMainFrame::Reconnect(bool connect) {
  ExpectGuiThread("Reconnect");
  // The rounds keep the connecting window on screen; Esc on it ends them
  // as a failed reconnect.
  QtLoginServer rounds;
  const bool ok = m_app.ReconnectSession(connect, &rounds);
  ShowConnected(connect && ok, m_app.RoundsRunning(), m_app.Closing());
  if (connect && ok) {
    DataManager::Global().BroadcastReconnected();
    UpdateTitle();
  }
  if (CScreen* screen = CurrentScreen()) screen->RefreshConnectionIndicator();
}

void CMainFrame::ShowWatchdogRounds(bool running) {
  if (!running) {
    m_watchdogWindow.reset();
    return;
  }
  if (m_watchdogWindow) return;
  // Beside the windows, not over them: the rounds run on another thread,
  // and the trader's keys stay where they were until he turns to it.
  m_watchdogWindow = std::make_unique<ConnectingWindow>(this);
  m_watchdogWindow->onCancel = [this] { m_app.CancelWatchdogRounds(); };
  m_watchdogWindow->setAttribute(Qt::WA_ShowWithoutActivating);
  m_watchdogWindow->show();
}

void CMainFrame::OnConnectDisconnect() {
  const bool connected = shell::ConnectedShown();
  const std::string question = connected ? LocalizedText("Разорвать соединение?", "Disconnect?")
                                         : LocalizedText("Подсоединиться к серверу?", "Connect?");
  if (platform::ui::AskQuestion(AppTitle(), question, platform::ui::QuestionButtons::YesNo,
                                platform::ui::BoxIcon::Question) != platform::ui::BoxAnswer::Yes)
    return;
  g_online = !connected;
  Reconnect(!connected);
}

platform::ui::LRESULT CMainFrame::WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                             platform::ui::LPARAM lparam) {
  switch (message) {
    case view_msg::kSysMessage: {
      if (const auto* notice = view_msg::PayloadOf<view_msg::SysMessageNotice>(lparam))
        ShowSystemMessage(notice->text, notice->time);
      return 1;
    }
    case view_msg::kConnectionChanged:
      // The watchdog's rounds began or ended on the data manager's thread;
      // the windows learn it here, on their own.
      ShowWatchdogRounds(wparam == view_msg::kReconnecting);
      ShowConnected(wparam == 1, m_app.RoundsRunning(), m_app.Closing());
      if (wparam == 1) UpdateTitle();
      if (CScreen* screen = CurrentScreen()) screen->RefreshConnectionIndicator();
      return 0;
    default:
      return 0;
  }
}

void CMainFrame::ShowSystemMessage(const std::string& text, const std::string& time) {
  if (SoundSettings::Global().sysMsg) platform::sound::PlaySound("sound\\message.wav", platform::sound::SND_ASYNC | platform::sound::SND_FILENAME);
  auto* dialog = new Dlg_SystemMessage(text, time, nullptr);
  dialog->Create();
}

void CMainFrame::ImportArchive() {
  platform::ui::FileDialogRequest request;
  request.defaultExt = ".txt.zip";
  request.filter = LocalizedText("Архив котировок", "Rates Archive");
  request.filter.append("(*.txt.zip)|*.txt.zip|All Files (*.*)|*.*||");
  request.flags = platform::ui::OFN_HIDEREADONLY | platform::ui::OFN_PATHMUSTEXIST;
  const std::optional<std::string> path = platform::ui::AskFileName(request);
  if (!path) return;
  bool ok = false;
  platform::qt::RunBlocking([&] { ok = BARS_REPOSITORY.importArchive(*path); }, this);
  if (!ok)
    platform::ui::ShowNotice(AppTitle() + " Error",
                             LocalizedText("Неверное имя файла или файл не является архивом котировок",
                                           "Wrong file name or format"),
                             platform::ui::NoticeKind::Error);
}

// --- commands ---

namespace {
std::function<QWidget*()>& PriceAlertMaker() {
  static std::function<QWidget*()> make;
  return make;
}
std::function<void(QWidget*)>& AccessRightsRunner() {
  static std::function<void(QWidget*)> run;
  return run;
}

struct CommandRunner {
  std::function<void(QWidget*)> run;
  bool fullAccess = false;
};
std::map<int, CommandRunner>& CommandRunners() {
  static std::map<int, CommandRunner> runners;
  return runners;
}
// The part's runner when the command may run now; null when it is greyed.
const CommandRunner* UsableRunner(int id) {
  const auto it = CommandRunners().find(id);
  if (it == CommandRunners().end() || !it->second.run) return nullptr;
  if (it->second.fullAccess && !LogonInfo::Global().HasFullAccess()) return nullptr;
  return &it->second;
}
}  // namespace

void CMainFrame::SetCommandRunner(int id, std::function<void(QWidget*)> run, bool fullAccess) {
  CommandRunners()[id] = CommandRunner{std::move(run), fullAccess};
}

void CMainFrame::SetPriceAlertMaker(std::function<QWidget*()> make) { PriceAlertMaker() = std::move(make); }
void CMainFrame::SetAccessRightsRunner(std::function<void(QWidget*)> run) { AccessRightsRunner() = std::move(run); }

bool CMainFrame::OnCommand(int id) {
  if (id >= frame_cmd::kFirstInstrument && id <= frame_cmd::kLastInstrument) {
    m_app.OpenOrderDialog(this, id - frame_cmd::kFirstInstrument, 0, false, false, 0);
    return true;
  }
  switch (id) {
    case frame_cmd::kRefreshData:
      DataManager::Global().RefreshAll();
      return true;
    case frame_cmd::kConnectDisconnect:
      OnConnectDisconnect();
      return true;
    case frame_cmd::kReconnect:
      Reconnect(true);
      return true;
    case frame_cmd::kSounds: {
      Dlg_SoundsSetup dialog(this);
      dialog.exec();
      return true;
    }
    case frame_cmd::kImportArchive:
      ImportArchive();
      return true;
    case frame_cmd::kPrintWindow:
      return true;  // the focused view prints
    case frame_cmd::kContextHelp:
      EnterContextHelp();
      return true;
    case frame_cmd::kDefaultHelp:
      m_app.OnCommand(app_cmd::kHelp);
      return true;
    case frame_cmd::kPriceAlert:
      if (!m_priceAlert && PriceAlertMaker()) m_priceAlert.reset(PriceAlertMaker()());
      if (m_priceAlert) {
        m_priceAlert->show();
        m_priceAlert->raise();
      }
      return true;
    case frame_cmd::kAccessRights:
      if (AccessRightsRunner() && LogonInfo::Global().HasFullAccess()) AccessRightsRunner()(this);
      return true;
    case frame_cmd::kPersonalInfo:
    case frame_cmd::kChangePassword:
    case frame_cmd::kDeposit:
    case frame_cmd::kWithdraw:
    case frame_cmd::kDdeExport:
    case frame_cmd::kChatSettings:
    case frame_cmd::kExportScripts:
    case frame_cmd::kImportScripts:
      if (const CommandRunner* runner = UsableRunner(id)) runner->run(this);
      return true;
    default:
      return false;
  }
}

bool CMainFrame::OnUpdateCommand(int id, platform::qt::CommandState& state) {
  switch (id) {
    case frame_cmd::kRefreshData:
    case frame_cmd::kReconnect:
    case frame_cmd::kSounds:
    case frame_cmd::kImportArchive:
    case frame_cmd::kPrintWindow:
    case frame_cmd::kContextHelp:
    case frame_cmd::kDefaultHelp:
      return true;
    case frame_cmd::kConnectDisconnect:
      state.text = shell::ConnectedShown() ? L("&Разорвать соединение", "&Disconnect")
                                           : L("&Подсоединиться к серверу", "&Connect");
      return true;
    case frame_cmd::kPriceAlert:
      state.enabled = static_cast<bool>(PriceAlertMaker());
      return true;
    case frame_cmd::kAccessRights:
      state.enabled = AccessRightsRunner() && LogonInfo::Global().HasFullAccess();
      return true;
    // The account's commands, the quote export and the chat settings, as
    // their parts installed them (the account ones only with full access,
    // "&Личная информация" always).
    case frame_cmd::kPersonalInfo:
    case frame_cmd::kChangePassword:
    case frame_cmd::kDeposit:
    case frame_cmd::kWithdraw:
    case frame_cmd::kDdeExport:
    case frame_cmd::kExportScripts:
    case frame_cmd::kImportScripts:
    case frame_cmd::kChatSettings:
      state.enabled = UsableRunner(id) != nullptr;
      return true;
    default:
      return false;
  }
}

// --- context help ---

void CMainFrame::EnterContextHelp() {
  if (m_contextHelp) return;
  // Watches every window's input before any of them (and before the
  // accelerators: Esc here is the mode's, not the full screen's).
  QPointer<CMainFrame> self(this);
  m_contextHelp = std::make_unique<ContextHelpWatch>(
      [self] {
        if (self) self->m_app.OnCommand(app_cmd::kHelp);
      },
      [self] {
        if (self) self->LeaveContextHelp();
      });
  qApp->installEventFilter(m_contextHelp.get());
  QApplication::setOverrideCursor(Qt::WhatsThisCursor);
}

void CMainFrame::LeaveContextHelp() {
  if (!m_contextHelp) return;
  auto* watch = static_cast<ContextHelpWatch*>(m_contextHelp.release());
  qApp->removeEventFilter(watch);
  if (!watch->Clicked()) QApplication::restoreOverrideCursor();
  // Called from the watch's own filter: it goes once that call has returned.
  watch->deleteLater();
}

// --- views and screens ---

CScreen* CMainFrame::CurrentScreen() { return m_app.GetCurrentScreen(); }

void CMainFrame::ActiveViewChanged(CVelmoraView* view) { m_router.SetActiveView(view); }

void CMainFrame::ViewDestroyed(CVelmoraView* view) {
  // Only the view that is first in the command chain leaves it: a replaced
  // view goes after its successor took the place.
  if (m_router.ActiveView() == static_cast<platform::qt::CommandTarget*>(view)) m_router.SetActiveView(nullptr);
}

void CMainFrame::SaveScreens() {
  if (m_saved) return;
  m_saved = true;
  // The layout is read from the windows: a full-screen view goes home first.
  if (CVelmoraView* full = CVelmoraView::FullScreenView()) full->ToggleFullScreen();
  for (int i = 0; i < m_app.Screens().Count(); ++i)
    if (auto* screen = dynamic_cast<CScreen*>(m_app.Screens().At(i))) screen->Save(false);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // What the user arranged is written while the terminal can still stay
  // open: a file that could not be written lets the user keep it open.
  if (!m_saved && !m_app.SaveForClose()) {
    event->ignore();
    return;
  }
  m_saved = true;
  // From here the terminal closes: a line that drops now is not taken up
  // again, and the indicator stops naming an attempt that will not come.
  m_app.BeginClosing();
  RefreshIndicator();
  QMainWindow::closeEvent(event);
  // The main window is the program: closing it ends the run, also while
  // windows without a parent (a system message, say) are still open.
  if (event->isAccepted()) QCoreApplication::quit();
}

void CMainFrame::MaximizeToolbarBands() {
  if (m_toolbars.empty()) return;
  // Each band asks for its ideal width; the bands keep their places.
  static constexpr int kPriority[] = {0, 1, 2, 4, 6, 7, 3, 5, 8};
  std::vector<int> ideal(m_toolbars.size(), 0);
  for (int position : kPriority)
    if (position < static_cast<int>(m_toolbars.size())) ideal[position] = m_toolbars[position].second->sizeHint().width();
  const int room = std::max(1, width());
  int used = 0;
  for (std::size_t i = 0; i < m_toolbars.size(); ++i) {
    QToolBar* bar = m_toolbars[i].second;
    removeToolBarBreak(bar);
    if (used > 0 && used + ideal[i] > room) {
      insertToolBarBreak(bar);
      used = 0;
    }
    used += ideal[i];
  }
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The bands flow over as many rows as the new width needs.
  if (event->oldSize().width() != event->size().width()) MaximizeToolbarBands();
}

std::string CMainFrame::IndicatorShown() const { return shell::ShownIndicatorText(); }
