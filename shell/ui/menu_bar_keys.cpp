#include "shell/ui/menu_bar_keys.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace shell {
namespace {

// The bar's own style, with its keyboard mode, and with the entry the
// keyboard is on drawn as an open one's (some styles mark the entry only
// while its menu is open, which leaves the keyboard's place unseen).
class MenuBarKeysStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_MenuBar_AltKeyNavigation) return 1;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuBarItem && item && widget && widget->hasFocus() && (item->state & State_Selected)) {
      QStyleOptionMenuItem current(*item);
      current.state |= State_Sunken;
      return QProxyStyle::drawControl(element, &current, painter, widget);
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
};

// An entry that is a command, not a menu, leaves the bar's keyboard mode
// only after its command has run; when that command ran a dialog, the bar
// lost the focus to it first and the mode ended without giving the focus
// back. Closing the dialog then gives the window's focus to the bar, which
// no longer takes keys: nothing has the keys until a click. The bar takes
// the focus rightly only by its keys (F10, Alt), so the focus it is given
// any other way goes back where it was before the bar last took it.
class StrayFocusReturn : public QObject {
 public:
  explicit StrayFocusReturn(QMenuBar* bar) : QObject(bar), m_bar(bar) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
      if (now == m_bar && old && old != m_bar && old->window() == m_bar->window()) m_before = old;
    });
    bar->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_bar && event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::MenuBarFocusReason && m_before &&
        m_before->isVisible() && m_before->isEnabled())
      m_before->setFocus(Qt::OtherFocusReason);
    return false;
  }

 private:
  QMenuBar* m_bar;
  QPointer<QWidget> m_before;
};

}  // namespace

void EnableMenuBarKeys(QMenuBar* bar) {
  if (!bar || dynamic_cast<MenuBarKeysStyle*>(bar->style())) return;
  auto* style = new MenuBarKeysStyle(QStyleFactory::create(bar->style()->name()));
  style->setParent(bar);
  bar->setStyle(style);
  new StrayFocusReturn(bar);
}

void ToggleMenuBarFocus(QMenuBar* bar) {
  if (!bar || !bar->isVisible()) return;
  // The bar's own road for a lone Alt, which it watches on its window: the
  // key's shortcut check, then its release with nothing between. (A
  // modifier key's event carries the modifiers from before it: the press
  // reads as Alt held.)
  QWidget* window = bar->window();
  QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
  QCoreApplication::sendEvent(window, &release);
}

bool IsMenuBarKey(QKeyCombination key) {
  return key.key() == Qt::Key_F10 && (key.keyboardModifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace shell
