// The `tab-order` step: walks the window's focus chain as Tab does and
// checks it against where the controls stand, on every page of its sheets.
#include <cxxabi.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

#include "platform/qt/tab_order.h"
#include "tools/corvant-uiprobe/tab_order_check.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace uiprobe {
namespace {

// The controls Tab reaches, in the order it reaches them from the window.
std::vector<QWidget*> TabWalk(QWidget* window) {
  std::vector<QWidget*> stops;
  int guard = 0;
  for (QWidget* w = window->nextInFocusChain(); w && w != window && guard < 100000; w = w->nextInFocusChain(), ++guard)
    if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isVisible() && w->isEnabled() &&
        w->window() == window)
      stops.push_back(w);
  return stops;
}

// The child of `container` that holds `w` (or is it).
QWidget* UnitOf(QWidget* w, const QWidget* container) {
  while (w && w->parentWidget() != container) w = w->parentWidget();
  return w;
}

// Whether Tab from `a` to `b` follows the reading order: the two controls
// compared as the units of their nearest common container that hold them; a
// container that is a stop itself comes before what it holds.
bool Follows(QWidget* a, QWidget* b) {
  if (a->isAncestorOf(b)) return true;
  if (b->isAncestorOf(a)) return false;
  const QWidget* common = a->parentWidget();
  while (common && !common->isAncestorOf(b)) common = common->parentWidget();
  if (!common) return false;
  return platform::qt::ReadsBefore(UnitOf(a, common)->geometry(), UnitOf(b, common)->geometry());
}

std::string Describe(QWidget* w, QWidget* window) {
  QString text;
  if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) text = c->currentText();
  const QPoint at = w->mapTo(window, QPoint(0, 0));
  char place[64];
  std::snprintf(place, sizeof place, " at %d,%d %dx%d", at.x(), at.y(), w->width(), w->height());
  return std::string(w->metaObject()->className()) + " '" + w->objectName().toStdString() + "' \"" +
         text.left(24).toStdString() + "\"" + place;
}

// The faults of the window's chain as it is shown now: every pair that Tab
// takes against the reading order, but for the one step back to the start.
int CountFaults(QWidget* window, const std::string& page) {
  const std::vector<QWidget*> stops = TabWalk(window);
  std::vector<std::size_t> faults;
  for (std::size_t i = 0; stops.size() > 1 && i < stops.size(); ++i)
    if (!Follows(stops[i], stops[(i + 1) % stops.size()])) faults.push_back(i);
  if (faults.size() <= 1) return 0;
  std::printf("tab order: %s%s:\n", ClassName(window).c_str(), page.c_str());
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const bool wrong = std::find(faults.begin(), faults.end(), i) != faults.end();
    std::printf("  %s%s\n", Describe(stops[i], window).c_str(), wrong ? "  <- then against the order" : "");
  }
  return static_cast<int>(faults.size()) - 1;
}

// A window that opens with the keys on a read-only field while it has a
// field one can type in: one fault.
int CountOpeningFault(QWidget* window) {
  QWidget* keys = window->isActiveWindow() ? QApplication::focusWidget() : window->focusWidget();
  if (!keys || keys->window() != window || !platform::qt::IsReadOnlyField(*keys)) return 0;
  const std::vector<QWidget*> stops = TabWalk(window);
  const auto typing =
      std::find_if(stops.begin(), stops.end(), [](const QWidget* w) { return platform::qt::IsTypingField(*w); });
  if (typing == stops.end()) return 0;
  std::printf("tab order: %s opens on the read-only %s, not on %s\n", ClassName(window).c_str(),
              Describe(keys, window).c_str(), Describe(*typing, window).c_str());
  return 1;
}

// The window's editable multi-line boxes that Tab does not leave (it
// would write a tab into them): one fault each. The boxes keep their text
// and the window its focus.
int CountTabTraps(QWidget* window, const std::string& page) {
  int faults = 0;
  for (QWidget* box : TabWalk(window)) {
    auto* plain = qobject_cast<QPlainTextEdit*>(box);
    auto* rich = qobject_cast<QTextEdit*>(box);
    if ((!plain && !rich) || !platform::qt::IsTypingField(*box)) continue;
    QPointer<QWidget> keys = window->focusWidget();
    const QString text = plain ? plain->toPlainText() : rich->toPlainText();
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key_Tab);
    Session::Settle();
    if (window->focusWidget() == box) {
      std::printf("tab order: %s%s keeps Tab in %s\n", ClassName(window).c_str(), page.c_str(),
                  Describe(box, window).c_str());
      ++faults;
    }
    if ((plain ? plain->toPlainText() : rich->toPlainText()) != text) {
      if (plain) plain->setPlainText(text);
      else rich->setPlainText(text);
    }
    if (keys) keys->setFocus(Qt::OtherFocusReason);
  }
  return faults;
}

}  // namespace

std::string ClassName(const QWidget* w) {
  const char* mangled = typeid(*w).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : mangled;
}

bool CheckTabOrder(QWidget* window) {
  int faults = CountOpeningFault(window) + CountFaults(window, "") + CountTabTraps(window, "");
  // Every page of its sheets, each as Tab finds it once shown.
  for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
    if (!tabs->isVisible()) continue;
    const int shown = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
      if (i == shown || !tabs->isTabEnabled(i)) continue;
      tabs->setCurrentIndex(i);
      Session::Settle();
      const std::string page = " page \"" + tabs->tabText(i).toStdString() + "\"";
      faults += CountFaults(window, page) + CountTabTraps(window, page);
    }
    tabs->setCurrentIndex(shown);
    Session::Settle();
  }
  std::printf("tab order: %s %s (%zu stops)\n", faults ? "wrong" : "ok", ClassName(window).c_str(),
              TabWalk(window).size());
  return faults == 0;
}

}  // namespace uiprobe
