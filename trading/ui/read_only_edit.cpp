/*
 * Two independent helpers set up a line edit: one changes its focus, typing and background, the
 * other puts an event filter on it that turns key presses into step calls.
 */
#include "trading/ui/read_only_edit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/qt/tab_order.h"

namespace trading_views {

namespace {

class ArrowKeys : public QObject {
 public:
  // The edit is the filter's parent, so the filter and its callback live exactly as long as the
  // field.
  ArrowKeys(QLineEdit* edit, std::function<void(bool)> step) : QObject(edit), m_step(std::move(step)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Combinations with Ctrl, Alt or Meta go on to the field; Shift is not tested, so Shift+Up
    // still steps.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
      return QObject::eventFilter(watched, event);
    switch (key->key()) {
      case Qt::Key_Up:
      case Qt::Key_PageUp: m_step(true); return true;
      case Qt::Key_Down:
      case Qt::Key_PageDown: m_step(false); return true;
      default: return QObject::eventFilter(watched, event);
    }
  }

 private:
  std::function<void(bool)> m_step;
};

}  // namespace

void ShowAsReadOnly(QLineEdit* edit) {
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::StrongFocus);
  edit->setStyleSheet(QStringLiteral("QLineEdit { background-color: palette(window); }"));
}

void StepWithArrowKeys(QLineEdit* edit, std::function<void(bool up)> step) {
  edit->installEventFilter(new ArrowKeys(edit, std::move(step)));
  edit->setProperty(platform::qt::kTakesKeysReadOnly, true);
}

}  // namespace trading_views
