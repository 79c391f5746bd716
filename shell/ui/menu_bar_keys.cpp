#include "shell/ui/menu_bar_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyleFactory>

namespace shell {
namespace {

// The program's style, with the menu bar's keyboard mode.
class MenuBarKeysStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_MenuBar_AltKeyNavigation) return 1;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

}  // namespace

void EnableMenuBarKeys(QMenuBar* bar) {
  if (!bar || bar->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, bar)) return;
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
