#include "platform/qt/command_router.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace platform::qt {

bool CommandMap::OnCommand(int id) {
  auto it = m_commands.find(id);
  if (it == m_commands.end()) return false;
  it->second();
  return true;
}

bool CommandMap::OnUpdateCommand(int id, CommandState& state) {
  if (auto it = m_updates.find(id); it != m_updates.end()) {
    it->second(state);
    return true;
  }
  return m_commands.count(id) != 0;
}

CommandRouter::CommandRouter(QObject* parent) : QObject(parent) {
  connect(&m_timer, &QTimer::timeout, this, &CommandRouter::UpdateAll);
  SetUpdatePeriod(250);
  qApp->installEventFilter(this);
}

CommandRouter::~CommandRouter() {
  if (qApp) qApp->removeEventFilter(this);
}

QAction* CommandRouter::Action(int id, const QString& text) {
  QAction*& action = m_actions[id];
  if (!action) {
    action = new QAction(text, this);
    action->setData(id);
    action->setObjectName(QString::number(id));
    connect(action, &QAction::triggered, this, [this, id] { Route(id); });
    Apply(action, id);
  } else if (!text.isEmpty()) {
    action->setText(text);
  }
  return action;
}

bool CommandRouter::Route(int id) {
  // Each link may change the chain (a view that closes itself): read it anew.
  for (CommandTarget* target : {m_view, m_frame, m_app})
    if (target && target->OnCommand(id)) return true;
  return false;
}

std::optional<CommandState> CommandRouter::QueryState(int id) const {
  for (CommandTarget* target : {m_view, m_frame, m_app}) {
    CommandState state;
    if (target && target->OnUpdateCommand(id, state)) return state;
  }
  return std::nullopt;
}

void CommandRouter::Apply(QAction* action, int id) {
  const std::optional<CommandState> state = QueryState(id);
  if (!state) {
    // Nobody serves it now (the view that did lost the focus): greyed, and
    // no longer checked.
    action->setEnabled(false);
    if (action->isCheckable()) action->setChecked(false);
    return;
  }
  action->setEnabled(state->enabled);
  if (state->checked || action->isCheckable()) {
    action->setCheckable(true);
    action->setChecked(state->checked);
  }
  if (state->text) action->setText(*state->text);
}

void CommandRouter::UpdateAll() {
  for (auto& [id, action] : m_actions) Apply(action, id);
}

void CommandRouter::UpdateMenu(QMenu* menu) {
  for (QAction* action : menu->actions()) {
    bool ok = false;
    const int id = action->data().toInt(&ok);
    if (ok && m_actions.count(id) && m_actions[id] == action) Apply(action, id);
  }
}

void CommandRouter::WatchMenu(QMenu* menu) {
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
}

void CommandRouter::BindKey(const QKeySequence& key, int id) {
  if (key.isEmpty()) return;
  m_keys[key[0].toCombined()] = id;
  QAction* action = Action(id);
  // Shown in menus, but the key itself is caught by the event filter.
  action->setShortcut(key);
  action->setShortcutContext(Qt::WidgetShortcut);
}

void CommandRouter::SetUpdatePeriod(int ms) {
  if (ms <= 0) {
    m_timer.stop();
    return;
  }
  m_timer.start(ms);
}

bool CommandRouter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  int code = key->key();
  if (code == Qt::Key_Backtab) {  // Shift+Tab arrives as its own key
    code = Qt::Key_Tab;
    modifiers |= Qt::ShiftModifier;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  if (m_scope && widget->window() != m_scope->window()) return false;
  if (m_override) {
    if (const auto action = m_override(widget, QKeyCombination(modifiers, static_cast<Qt::Key>(code)))) {
      if (event->type() == QEvent::ShortcutOverride)
        event->accept();  // no shortcut takes it; the press comes here
      else
        action();
      return true;
    }
  }
  // The menu bar, once it has the keyboard, takes every key as the menu
  // loop did (Esc leaves it, rather than leaving full screen).
  if (qobject_cast<QMenuBar*>(widget)) return false;
  auto it = m_keys.find(QKeyCombination(modifiers, static_cast<Qt::Key>(code)).toCombined());
  if (it == m_keys.end()) return false;
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();  // no widget takes the key for itself
    return true;
  }
  const int id = it->second;
  if (QAction* action = m_actions[id]; action) {
    Apply(action, id);
    if (!action->isEnabled()) return true;
  }
  Route(id);
  return true;
}

}  // namespace platform::qt
