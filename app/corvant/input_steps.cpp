#include "app/corvant/input_steps.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <utility>

#include "app/corvant/ui_dump.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/marlo_app.h"
#include "shell/ui/velmora_view.h"

// Qt's own entry for a key to go through the shortcut map first, as a key
// from the window system does (exported by Qt Gui; its test library uses it).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace input_steps {
namespace {

// The window the user works in now: a modal dialog, the full-screen view,
// else the active window or the main window.
QWidget* Target(CMainFrame& frame) {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (CVelmoraView* full = CVelmoraView::FullScreenView()) return full;
  if (QWidget* active = QApplication::activeWindow()) return active;
  return &frame;
}

QWidget* FocusIn(QWidget* window) {
  QWidget* focus = QApplication::focusWidget();
  return focus && focus->window() == window ? focus : window;
}

void Key(QWidget* to, const QKeyCombination& key, const QString& text) {
  // As a key from the window system: the window's shortcuts (Esc of a
  // full-screen view, the frame's accelerators) have it first.
  if (qt_sendShortcutOverrideEvent(to, 0, key.key(), key.keyboardModifiers(), text, false, 1)) return;
  QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers(), text);
  QApplication::sendEvent(to, &press);
  QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers(), text);
  QApplication::sendEvent(to, &release);
}

void Mouse(QWidget* window, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QWidget* child = window->childAt(at);
  QWidget* to = child ? child : window;
  // A press activates the window and gives the focus as the window
  // system's would.
  if (type == QEvent::MouseButtonPress && !window->isActiveWindow()) window->activateWindow();
  if (type == QEvent::MouseButtonPress)
    for (QWidget* w = to; w; w = w->parentWidget())
      if (w->focusPolicy() & Qt::ClickFocus) {
        w->setFocus(Qt::MouseFocusReason);
        break;
      }
  const QPointF local = to->mapFrom(window, at);
  QMouseEvent event(type, local, to->mapToGlobal(local), button, held, Qt::NoModifier);
  QApplication::sendEvent(to, &event);
}

void Click(QWidget* window, QPoint at, Qt::MouseButton button, bool twice) {
  Mouse(window, QEvent::MouseButtonPress, at, button, button);
  Mouse(window, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
  if (!twice) return;
  Mouse(window, QEvent::MouseButtonDblClick, at, button, button);
  Mouse(window, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

void Run(CMainFrame& frame, const std::string& step) {
  std::istringstream in(step);
  std::string verb;
  in >> verb;
  std::string rest;
  std::getline(in >> std::ws, rest);
  QWidget* window = Target(frame);
  std::istringstream args(rest);
  if (verb == "key") {
    const QKeySequence keys = QKeySequence::fromString(QString::fromStdString(rest));
    if (keys.isEmpty()) return (void)std::fprintf(stderr, "corvant: unknown key %s\n", rest.c_str());
    const QKeyCombination key = keys[0];
    const QString text = key.key() < Qt::Key_Escape ? QString(QChar(key.key())) : QString();
    Key(FocusIn(window), key, key.keyboardModifiers() & ~Qt::ShiftModifier ? QString() : text);
  } else if (verb == "type") {
    for (const QChar c : QString::fromStdString(rest)) Key(FocusIn(window), QKeyCombination(Qt::Key_unknown), c);
  } else if (verb == "click" || verb == "dclick" || verb == "rclick") {
    int x = 0, y = 0;
    args >> x >> y;
    Click(window, QPoint(x, y), verb == "rclick" ? Qt::RightButton : Qt::LeftButton, verb == "dclick");
  } else if (verb == "drag") {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    args >> x1 >> y1 >> x2 >> y2;
    Mouse(window, QEvent::MouseButtonPress, QPoint(x1, y1), Qt::LeftButton, Qt::LeftButton);
    Mouse(window, QEvent::MouseMove, QPoint((x1 + x2) / 2, (y1 + y2) / 2), Qt::NoButton, Qt::LeftButton);
    Mouse(window, QEvent::MouseMove, QPoint(x2, y2), Qt::NoButton, Qt::LeftButton);
    Mouse(window, QEvent::MouseButtonRelease, QPoint(x2, y2), Qt::LeftButton, Qt::NoButton);
  } else if (verb == "command") {
    // The focused view's own, else the application's (the screen menu's
    // "Save as", "Load...", "Remove"), as the menu would route it.
    const int id = std::atoi(rest.c_str());
    bool handled = false;
    for (QWidget* w = QApplication::focusWidget(); w && !handled; w = w->parentWidget())
      if (auto* view = qobject_cast<CVelmoraView*>(w)) handled = view->OnCommand(id);
    if (!handled)
      if (CMarloApp* app = CMarloApp::Instance()) app->OnCommand(id);
  } else if (verb == "shot") {
    window->grab().save(QString::fromStdString(rest), "PNG");
  } else if (verb == "screen") {
    // The whole screen as the window system shows it (under a display
    // server: what lies on top, native windows and all).
    if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(QString::fromStdString(rest), "PNG");
  } else if (verb == "dump") {
    std::ofstream(rest, std::ios::binary) << ui_dump::DumpFrame(frame);
  } else {
    std::fprintf(stderr, "corvant: unknown step %s\n", step.c_str());
  }
}

// What is due and waits for its turn, and how many are being handled now
// (more than one only inside a modal window's loop).
struct Turns {
  std::deque<std::function<void()>> due;
  int handling = 0;
  QTimer* again = nullptr;  // looks again while something waits: a modal window may have opened
};

Turns& TheTurns() {
  static Turns turns;
  return turns;
}

void RunDue() {
  Turns& turns = TheTurns();
  while (!turns.due.empty() && (turns.handling == 0 || QApplication::activeModalWidget())) {
    const std::function<void()> action = std::move(turns.due.front());
    turns.due.pop_front();
    ++turns.handling;
    action();
    --turns.handling;
  }
  if (!turns.again) {
    turns.again = new QTimer(qApp);
    turns.again->setInterval(20);
    QObject::connect(turns.again, &QTimer::timeout, qApp, [] { RunDue(); });
  }
  if (turns.due.empty())
    turns.again->stop();
  else if (!turns.again->isActive())
    turns.again->start();
}

}  // namespace

void ScheduleInTurn(int ms, QObject* context, std::function<void()> action) {
  QPointer<QObject> guarded(context);
  // On the application, not the context: a step also runs while a modal
  // dialog's own loop is running.
  QTimer::singleShot(ms, Qt::PreciseTimer, qApp, [guarded, action = std::move(action)] {
    TheTurns().due.push_back([guarded, action] {
      if (guarded) action();
    });
    RunDue();
  });
}

void Schedule(CMainFrame& frame, const std::string& steps) {
  std::stringstream list(steps);
  QPointer<CMainFrame> guarded(&frame);
  for (std::string item; std::getline(list, item, ';');) {
    const auto colon = item.find(':');
    if (colon == std::string::npos) continue;
    const int ms = std::atoi(item.substr(0, colon).c_str());
    const std::string step = item.substr(colon + 1);
    ScheduleInTurn(ms, &frame, [guarded, step] {
      if (guarded) Run(*guarded, step);
    });
  }
}

}  // namespace input_steps
