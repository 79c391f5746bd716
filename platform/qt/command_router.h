#pragma once
// Command routing of the terminal's menus, toolbars and keys. Every command
// id has one QAction, shared by every menu and toolbar that shows it. A
// command goes to the first target that handles it: the active view, then
// the main frame, then the application. Before a menu opens, and on a timer
// for the toolbars, each action asks the same chain for its state (enabled,
// checked, text); a command nobody handles is disabled.
#include <QAction>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>

class QMenu;

namespace platform::qt {

// The state an update handler sets; it starts enabled and unchecked.
struct CommandState {
  bool enabled = true;
  bool checked = false;
  std::optional<QString> text;  // set to change the action's text
};

// One link of the chain. A target that handles a command answers true.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  virtual bool OnCommand(int id) = 0;
  // True when this target handles the id; it then fills `state`.
  virtual bool OnUpdateCommand(int id, CommandState& state) = 0;
};

// A target made of handlers registered per id; a command without an update
// handler is enabled when it has a command handler.
class CommandMap : public CommandTarget {
 public:
  using Handler = std::function<void()>;
  using UpdateHandler = std::function<void(CommandState&)>;
  void On(int id, Handler handler) { m_commands[id] = std::move(handler); }
  void OnUpdate(int id, UpdateHandler handler) { m_updates[id] = std::move(handler); }
  bool OnCommand(int id) override;
  bool OnUpdateCommand(int id, CommandState& state) override;

 private:
  std::map<int, Handler> m_commands;
  std::map<int, UpdateHandler> m_updates;
};

class CommandRouter : public QObject {
  Q_OBJECT
 public:
  explicit CommandRouter(QObject* parent = nullptr);
  ~CommandRouter() override;

  // The links of the chain (null: none). The router does not own them.
  void SetActiveView(CommandTarget* view) { m_view = view; }
  void SetFrame(CommandTarget* frame) { m_frame = frame; }
  void SetApplication(CommandTarget* app) { m_app = app; }
  CommandTarget* ActiveView() const { return m_view; }

  // The one action of the id (made on first use, text given then or later).
  QAction* Action(int id, const QString& text = {});
  bool HasAction(int id) const { return m_actions.count(id) != 0; }

  // Sends the command along the chain; false when nobody handled it.
  bool Route(int id);
  // Asks the chain for the state of one id; nullopt when nobody handles it.
  std::optional<CommandState> QueryState(int id) const;
  // Updates every action, or those of one menu (also run before it opens).
  void UpdateAll();
  void UpdateMenu(QMenu* menu);
  // Makes the menu update its actions whenever it is about to open.
  void WatchMenu(QMenu* menu);

  // Binds a key to a command. Keys are caught before any widget sees them
  // (Ctrl+Tab would otherwise move the focus), within `scope`'s window when
  // one is set, else in every window of the program.
  void BindKey(const QKeySequence& key, int id);
  void SetKeyScope(QWidget* scope) { m_scope = scope; }
  // Keys whose meaning depends on the window they go to: asked first, for
  // every key within the scope, with that window; an action returned takes
  // the key (before any binding), none leaves it to the bindings and the
  // windows.
  using KeyOverride = std::function<std::function<void()>(QWidget* target, QKeyCombination key)>;
  void SetKeyOverride(KeyOverride check) { m_override = std::move(check); }
  // The update timer's period (about 250 ms); 0 stops it.
  void SetUpdatePeriod(int ms);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Apply(QAction* action, int id);

  CommandTarget* m_view = nullptr;
  CommandTarget* m_frame = nullptr;
  CommandTarget* m_app = nullptr;
  std::map<int, QAction*> m_actions;
  std::map<int, int> m_keys;  // combined key and modifiers -> id
  QPointer<QWidget> m_scope;
  KeyOverride m_override;
  QTimer m_timer;
};

}  // namespace platform::qt
