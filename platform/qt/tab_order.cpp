#include "platform/qt/tab_order.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/qt/qt_own_dialogs.h"

namespace platform::qt {

namespace {

// The property that marks a window whose tabs are to be put in order once
// the events now due (the layout's own) have run.
constexpr char kOrderDue[] = "corvantTabOrderDue";

// A control Tab stops at, as Qt's own walk chooses them.
bool IsTabStop(const QWidget& w) {
  return (w.focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w.focusProxy();
}

bool HoldsTabStop(const QWidget& container, const QWidget& window) {
  const auto children = container.findChildren<QWidget*>();
  return std::any_of(children.begin(), children.end(),
                     [&window](const QWidget* w) { return IsTabStop(*w) && w->isVisibleTo(&window); });
}

// The children of a container that Tab reads as units, in reading order.
// Any two units compare one way or the other, though not always
// transitively (a tall list beside a column of fields shares a row with
// each of them): each unit is put into the sequence after one that reads
// before it and ahead of one that reads after it, which such a relation
// always allows, so that each neighbour reads before the next.
std::vector<QWidget*> UnitsInOrder(const QWidget& container, const QWidget& window) {
  std::vector<QWidget*> units;
  for (QObject* object : container.children()) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w || w->isWindow() || !w->isVisibleTo(&window)) continue;
    if (IsTabStop(*w) || HoldsTabStop(*w, window)) units.push_back(w);
  }
  // Top-left first, so that an ordinary page of rows goes in as it stands.
  std::stable_sort(units.begin(), units.end(), [](const QWidget* a, const QWidget* b) {
    return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
  });
  std::vector<QWidget*> ordered;
  for (QWidget* unit : units) {
    const QRect r = unit->geometry();
    // The first place after which everything reads after the unit: a place
    // whose left neighbour reads before the unit exists, since the last one
    // either does or the unit goes first.
    std::size_t at = ordered.size();
    while (at > 0 && !ReadsBefore(ordered[at - 1]->geometry(), r)) --at;
    ordered.insert(ordered.begin() + static_cast<std::ptrdiff_t>(at), unit);
  }
  return ordered;
}

void CollectStops(const QWidget& container, const QWidget& window, std::vector<QWidget*>& stops) {
  for (QWidget* unit : UnitsInOrder(container, window)) {
    if (IsTabStop(*unit)) stops.push_back(unit);
    CollectStops(*unit, window, stops);
  }
}

// The page Ctrl+Tab (step 1) or Ctrl+Shift+Tab (step -1) turns a sheet to,
// as its tab widget turns it: the next enabled page round. 0 for any other
// key.
int SheetStep(const QKeyEvent& key) {
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
  if (key.key() == Qt::Key_Tab && mods == Qt::ControlModifier) return 1;
  if ((key.key() == Qt::Key_Backtab || key.key() == Qt::Key_Tab) && mods == (Qt::ControlModifier | Qt::ShiftModifier))
    return -1;
  if (key.key() == Qt::Key_Backtab && mods == Qt::ControlModifier) return -1;
  return 0;
}

// Ctrl+Tab and Ctrl+Shift+Tab that reach the dialog itself, unused by the
// control that has the focus (a button under the pages: the tab widget
// takes them only from within), turn the pages of the dialog's sheet, its
// one shown tab widget of several pages, as they do from a page.
bool TurnSheetPage(QWidget& window, const QKeyEvent& key) {
  const int step = SheetStep(key);
  if (!step) return false;
  QTabWidget* sheet = nullptr;
  for (QTabWidget* tabs : window.findChildren<QTabWidget*>())
    if (tabs->isVisible() && tabs->isEnabled() && tabs->count() > 1) {
      if (sheet) return false;  // which one is meant is not known
      sheet = tabs;
    }
  if (!sheet) return false;
  const int count = sheet->count();
  for (int i = 1; i < count; ++i) {
    const int page = ((sheet->currentIndex() + step * i) % count + count) % count;
    if (sheet->isTabEnabled(page) && sheet->isTabVisible(page)) {
      sheet->setCurrentIndex(page);
      return true;
    }
  }
  return false;
}

class TabOrderer : public QObject {
 public:
  TabOrderer() : QObject(qApp) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && qobject_cast<QDialog*>(object) &&
        !IsQtsOwnDialog(*static_cast<QWidget*>(object)) &&
        TurnSheetPage(*static_cast<QWidget*>(object), *static_cast<QKeyEvent*>(event)))
      return true;
    if (event->type() != QEvent::Show || !object->isWidgetType()) return QObject::eventFilter(object, event);
    auto* widget = static_cast<QWidget*>(object);
    QWidget* window = widget->window();
    if (!qobject_cast<QDialog*>(window) || IsQtsOwnDialog(*window)) return QObject::eventFilter(object, event);
    if (widget == window) {
      // Laid out by now: in order before the window takes the focus, which
      // goes to the first stop of the chain unless that is read-only.
      OrderTabsAsLaidOut(*window);
      LetTabLeaveTextBoxes(*window);
      QWidget* focus = OpeningFocus(*window);
      if (focus && focus != window->focusWidget()) focus->setFocus(Qt::OtherFocusReason);
    } else if (window->isVisible() && !window->property(kOrderDue).toBool()) {
      // A part that appears later is placed by its layout's own events,
      // which are due already: once they have run.
      window->setProperty(kOrderDue, true);
      QTimer::singleShot(0, window, [window = QPointer<QWidget>(window)] {
        if (!window) return;
        window->setProperty(kOrderDue, false);
        OrderTabsAsLaidOut(*window);
        LetTabLeaveTextBoxes(*window);
      });
    }
    return QObject::eventFilter(object, event);
  }
};

}  // namespace

bool ReadsBefore(const QRect& first, const QRect& second) {
  const int shared = std::min(first.bottom(), second.bottom()) - std::max(first.top(), second.top()) + 1;
  const int lower = std::min(first.height(), second.height());
  if (2 * shared >= lower && shared > 0) return first.left() != second.left() ? first.left() < second.left()
                                                                            : first.top() < second.top();
  return first.center().y() != second.center().y() ? first.center().y() < second.center().y()
                                                   : first.left() < second.left();
}

void OrderTabsAsLaidOut(QWidget& window) {
  std::vector<QWidget*> stops;
  CollectStops(window, window, stops);
  for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

bool IsReadOnlyField(const QWidget& w) {
  if (w.property(kTakesKeysReadOnly).toBool()) return false;
  if (const auto* line = qobject_cast<const QLineEdit*>(&w)) return line->isReadOnly();
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&w)) return spin->isReadOnly();
  if (const auto* text = qobject_cast<const QPlainTextEdit*>(&w)) return text->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(&w)) return text->isReadOnly();
  return false;
}

bool IsTypingField(const QWidget& w) {
  if (const auto* combo = qobject_cast<const QComboBox*>(&w)) return combo->isEditable();
  const bool field = qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QAbstractSpinBox*>(&w) ||
                     qobject_cast<const QPlainTextEdit*>(&w) || qobject_cast<const QTextEdit*>(&w);
  return field && !IsReadOnlyField(w);
}

void LetTabLeaveTextBoxes(QWidget& window) {
  for (auto* text : window.findChildren<QPlainTextEdit*>())
    if (!text->isReadOnly()) text->setTabChangesFocus(true);
  for (auto* text : window.findChildren<QTextEdit*>())
    if (!text->isReadOnly()) text->setTabChangesFocus(true);
  // A table walks its cells on Tab by default, the last cell's Tab going
  // back to the first: the dialog's other controls were out of reach.
  for (auto* view : window.findChildren<QAbstractItemView*>()) view->setTabKeyNavigation(false);
}

QWidget* OpeningFocus(QWidget& window) {
  // The stops in the order Tab takes them from the window.
  std::vector<QWidget*> chain;
  int guard = 0;
  for (QWidget* w = window.nextInFocusChain(); w && w != &window && guard < 100000; w = w->nextInFocusChain(), ++guard)
    if (IsTabStop(*w) && w->isEnabled() && w->isVisibleTo(&window) && w->window() == &window) chain.push_back(w);
  QWidget* focus = window.focusWidget();
  if (!focus || focus == &window) focus = chain.empty() ? nullptr : chain.front();
  if (!focus || !IsReadOnlyField(*focus)) return focus;
  const auto typing = std::find_if(chain.begin(), chain.end(), [](const QWidget* w) { return IsTypingField(*w); });
  return typing != chain.end() ? *typing : focus;
}

QObject* OrderDialogTabs() { return new TabOrderer; }

}  // namespace platform::qt
