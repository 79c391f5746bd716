/*
 * Filters the whole application's key presses and turns a plain Enter on a dialog's focused,
 * enabled, non-default push button into a single click.
 */
#include "platform/qt/dialog_keys.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

namespace platform::qt {

namespace {

class EnterPresser : public QObject {
 public:
  EnterPresser() : QObject(qApp) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(object, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return QObject::eventFilter(object, event);
    // Enter on the numeric pad arrives with the keypad modifier, so that one is masked out; Ctrl,
    // Shift or Alt leaves the key alone.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return QObject::eventFilter(object, event);
    auto* button = qobject_cast<QPushButton*>(object);
    // A button that is or becomes the default is pressed by Qt itself.
    if (!button || !button->hasFocus() || !button->isEnabled() || button->isDefault() || button->autoDefault() ||
        !qobject_cast<QDialog*>(button->window()))
      return QObject::eventFilter(object, event);
    // A held key's repeats are swallowed without a click, so one long press acts once.
    if (!key->isAutoRepeat()) button->click();
    return true;
  }
};

}  // namespace

QObject* PressFocusedButtonsOnEnter() { return new EnterPresser; }

}  // namespace platform::qt
