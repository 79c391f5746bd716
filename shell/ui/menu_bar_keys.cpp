#include "shell/ui/menu_bar_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenuBar>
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

}  // namespace

void EnableMenuBarKeys(QMenuBar* bar) {
  if (!bar || dynamic_cast<MenuBarKeysStyle*>(bar->style())) return;
  auto* style = new MenuBarKeysStyle(QStyleFactory::create(bar->style()->name()));
  style->setParent(bar);
  bar->setStyle(style);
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
