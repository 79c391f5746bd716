/*
 * Shows a window and plays a list of text steps on it as simulated user input, then prints its
 * controls, rows or pixels. Present starts the run and RunStep carries out one step; when a step
 * opens a modal window, ModalWatch hands that window to DriveModal, which goes on with the same
 * list from inside the blocked step. The position m_next, the flags m_failed and m_drawn and the
 * stack m_driven are shared by these nested runs. A step must therefore be counted as taken before
 * it runs.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeySequence>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QListWidget>
#include <QAbstractSpinBox>
#include <QMetaMethod>
#include <QTabWidget>
#include <QTreeWidget>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/grid/grid_ctrl.h"
#include "platform/qt/command_router.h"
#include "platform/qt/shown_text.h"
#include "platform/qt/wait_window.h"
#include "shell/ui/velmora_view.h"
#include "tools/corvant-uiprobe/tab_order_check.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace uiprobe {
namespace {

// Splits on runs of whitespace, so the words can't give back the exact spacing of a text. Steps
// that take free text cut it from the raw step instead.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The deepest visible widget under a point of the root, and the point in it.
QWidget* WidgetAt(QWidget* root, QPoint& point) {
  QWidget* child = root->childAt(point);
  if (!child) return root;
  // The caller's point is rewritten into the child's coordinates, because mouse events carry
  // positions relative to the widget that receives them. With no child hit, it stays in root
  // coordinates.
  point = child->mapFrom(root, point);
  return child;
}

// The widget named `id`; of several (pages of a sheet use the same ids),
// the first one shown.
QWidget* FindById(QWidget* root, const std::string& id) {
  const QString name = QString::fromStdString(id);
  if (root->objectName() == name) return root;
  const auto found = root->findChildren<QWidget*>(name);
  for (QWidget* w : found)
    if (w->isVisible()) return w;
  // With none visible the first hidden match is returned, so a caller can get a widget that is not
  // on show; null means no widget has the name.
  return found.isEmpty() ? nullptr : found.front();
}

// A widget's own dump text, when it offers one (Q_INVOKABLE QString DumpText()).
bool OwnDumpText(QWidget* w, QString& text) {
  const int index = w->metaObject()->indexOfMethod("DumpText()");
  if (index < 0) return false;
  // A direct call runs before invoke returns, so the text is filled by then. The method must be
  // known to the meta-object under exactly this signature.
  return w->metaObject()->method(index).invoke(w, Qt::DirectConnection, Q_RETURN_ARG(QString, text));
}

// Tries the exact name first, then for ok and cancel the ids "1" and "2", and last the roles in a
// button box. Only the accept and reject roles count, so a box with just a Yes button is not found
// by "ok".
QAbstractButton* FindButton(QWidget* root, const std::string& id) {
  if (auto* b = qobject_cast<QAbstractButton*>(FindById(root, id))) return b;
  // ok and cancel also find the buttons of a button box and the standard ids 1 and 2.
  const bool ok = id == "ok", cancel = id == "cancel";
  if (!ok && !cancel) return nullptr;
  if (auto* b = qobject_cast<QAbstractButton*>(FindById(root, ok ? "1" : "2"))) return b;
  for (auto* box : root->findChildren<QDialogButtonBox*>())
    for (QAbstractButton* b : box->buttons()) {
      const auto role = box->buttonRole(b);
      if ((ok && role == QDialogButtonBox::AcceptRole) || (cancel && role == QDialogButtonBox::RejectRole)) return b;
    }
  return nullptr;
}

// Short names are looked up before Qt's parser because they need something it would not give, such
// as the keypad modifier of KpPlus. Anything else goes through Qt's portable form: "Ctrl+Tab"
// gives Key_Tab with ControlModifier. Only the first chord of a sequence is used.
bool KeyByName(const std::string& name, int& key, Qt::KeyboardModifiers& modifiers) {
  static const std::pair<const char*, std::pair<int, Qt::KeyboardModifiers>> aliases[] = {
      {"Esc", {Qt::Key_Escape, Qt::NoModifier}},      {"Enter", {Qt::Key_Return, Qt::NoModifier}},
      {"KpPlus", {Qt::Key_Plus, Qt::KeypadModifier}}, {"KpMinus", {Qt::Key_Minus, Qt::KeypadModifier}},
      {"KpEnter", {Qt::Key_Enter, Qt::KeypadModifier}},
  };
  for (const auto& [alias, value] : aliases)
    if (name == alias) {
      key = value.first;
      modifiers = value.second;
      return true;
    }
  const QKeySequence seq = QKeySequence::fromString(QString::fromStdString(name), QKeySequence::PortableText);
  if (seq.isEmpty() || seq[0].key() == Qt::Key_unknown) return false;
  key = seq[0].key();
  modifiers = seq[0].keyboardModifiers();
  return true;
}

// `button` is the one that changed and `held` those down after the event: a press has left in
// both, a move has no button but left held, and a release has left as button and nothing held.
void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, held, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// The first table on show (a sheet shows one page at a time).
QTableWidget* VisibleTable(QWidget* root) {
  for (QTableWidget* table : root->findChildren<QTableWidget*>())
    if (table->isVisible()) return table;
  return nullptr;
}

// The header of a list control (its column titles), or none.
QHeaderView* ListHeader(QWidget* list) {
  // A hidden header counts as none, since a user could not click it.
  if (auto* tree = qobject_cast<QTreeView*>(list)) return tree->isHeaderHidden() ? nullptr : tree->header();
  if (auto* table = qobject_cast<QTableView*>(list))
    return table->horizontalHeader()->isHidden() ? nullptr : table->horizontalHeader();
  return nullptr;
}

// Keeps a window among those the steps go to while it is alive.
class DrivenWindow {
 public:
  DrivenWindow(std::vector<QPointer<QWidget>>& driven, QWidget* window) : m_driven(driven) {
    m_driven.emplace_back(window);
  }
  // Removes the last entry, not a searched one, so these objects must end in reverse order of
  // their making. They do as locals of Present and RunStepsOn, because a nested modal run finishes
  // before the outer one goes on.
  ~DrivenWindow() { m_driven.pop_back(); }

 private:
  std::vector<QPointer<QWidget>>& m_driven;
};

}  // namespace

// Hands the steps to each modal window that opens (a dialog run with exec
// blocks the step that opened it until it closes).
class ModalWatch : public QObject {
 public:
  // Installed on the application, the filter sees the events of its widgets whatever window they
  // belong to. Each path of the filter returns false, so it only watches and no event is
  // swallowed.
  explicit ModalWatch(Session& session) : QObject(qApp), m_session(session) { qApp->installEventFilter(this); }

  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Show || !object->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(object);
    if (qobject_cast<platform::qt::WaitWindow*>(window)) {
      // The program's own wait, which ends by itself: named, not driven.
      std::printf("while working: %s %s\n", window->objectName().toStdString().c_str(),
                  window->windowTitle().toStdString().c_str());
      std::fflush(stdout);
      return false;
    }
    // Only top-level modal windows are taken over; a window can opt out by setting the kRunsItself
    // property.
    if (!window->isWindow() || !window->isModal() || window->property(kRunsItself).toBool()) return false;
    // Once its own event loop runs.
    QTimer::singleShot(0, window, [this, window = QPointer<QWidget>(window)] {
      // The window may have closed or been hidden between its Show event and this call. Driven
      // keeps a second run from starting on a window that is already getting steps, for example
      // one shown again or a modal window that RunStepsOn itself has just shown.
      if (window && window->isVisible() && !m_session.Driven(window)) m_session.DriveModal(window);
    });
    return false;
  }

 private:
  Session& m_session;
};

// Types text as a keyboard would, one key per character. QTest's own typing
// knows only ASCII; any other character (Cyrillic from a Russian layout,
// say) arrives as a key event carrying that text, the way the desktop
// delivers it.
void TypeText(QWidget* target, const QString& text) {
  // Going through UCS-4 makes a character outside the basic plane one key, not two surrogate
  // halves.
  for (const char32_t c : text.toUcs4()) {
    if (c < 0x80) {
      QTest::keyClick(target, static_cast<char>(c));
      continue;
    }
    const QString one = QString::fromUcs4(&c, 1);
    // Qt names letter keys by their capital, while the text keeps its case: for U+0436 the key is
    // 0x0416 and the text stays U+0436.
    const int key = static_cast<int>(QChar::toUpper(c));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, one);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, one);
    QApplication::sendEvent(target, &release);
  }
}

bool ParsePoint(const std::string& text, QPoint& point) {
  int x = 0, y = 0;
  char tail = 0;
  // The extra %c catches anything after the second number: "12,34" converts two values and passes,
  // "12,34x" converts three and fails. The point is written only on success.
  if (std::sscanf(text.c_str(), "%d,%d%c", &x, &y, &tail) != 2) return false;
  point = QPoint(x, y);
  return true;
}

// Deferred deletions are sent explicitly because processEvents alone may leave them waiting for an
// outer event loop. The second pass handles what those deletions posted, so the next step doesn't
// meet widgets that are on their way out.
void Session::Settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Runs one step on the window and returns false when it can't be done, which ends the whole run. A
// step that opens a dialog with exec doesn't return until that dialog has closed, and later steps
// may have run by then; the branches must not assume that their widgets outlive such a call.
bool Session::RunStep(QWidget* root, const std::string& step) {
  const std::vector<std::string> w = Words(step);
  if (w.empty()) return false;
  const std::string& verb = w[0];
  auto bad = [&](const char* why) {
    std::fprintf(stderr, "corvant-uiprobe: step '%s': %s\n", step.c_str(), why);
    return false;
  };
  if (verb == "wait") {
    if (w.size() != 2) return bad("wants MS");
    // qWait keeps processing events, so timers fire and windows can open during the wait.
    QTest::qWait(std::atoi(w[1].c_str()));
    return true;
  }
  if (verb == "idle") {
    if (!m_idleWait) return bad("nothing here works in the background");
    m_idleWait();
    return true;
  }
  if (verb == "command") {
    if (w.size() != 2) return bad("wants an id");
    // A router given to the session wins over one found among the window's children.
    platform::qt::CommandRouter* router = m_router ? m_router : root->findChild<platform::qt::CommandRouter*>();
    if (!router) return bad("nothing here takes commands");
    // An unhandled command is reported on stdout but doesn't fail the step.
    if (!router->Route(std::atoi(w[1].c_str()))) std::printf("command %s: not handled\n", w[1].c_str());
    return true;
  }
  // The callers pass a QPointer, which turns null once the window has been destroyed. The steps
  // from here on need a window.
  if (!root) return bad("the window is gone");
  if (verb == "click" || verb == "dblclick" || verb == "rclick") {
    QPoint p;
    if (w.size() != 2 || !ParsePoint(w[1], p)) return bad("wants X,Y");
    QWidget* target = WidgetAt(root, p);
    if (verb == "dblclick")
      QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, p);
    else
      QTest::mouseClick(target, verb == "rclick" ? Qt::RightButton : Qt::LeftButton, Qt::NoModifier, p);
    return true;
  }
  if (verb == "msg") {
    // WM_USER+N with its two parameters to the window's own procedure.
    auto* view = dynamic_cast<CVelmoraView*>(root);
    if (w.size() != 4 || !view) return bad("wants N W L on a view");
    // Called directly, not posted, so the message has been handled when the step ends.
    view->WindowProc(platform::ui::WM_USER + static_cast<platform::ui::UINT>(std::atoi(w[1].c_str())),
                     static_cast<platform::ui::WPARAM>(std::atoll(w[2].c_str())),
                     static_cast<platform::ui::LPARAM>(std::atoll(w[3].c_str())));
    return true;
  }
  if (verb == "wheel") {
    // A wheel turn over the middle of the window; positive: away from the user.
    if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && w[2] != "shift")) return bad("wants DELTA [shift]");
    const QPoint middle(root->width() / 2, root->height() / 2);
    // The turn goes in as the vertical angle delta, in eighths of a degree: 120 is one notch of a
    // common wheel.
    QWheelEvent event(QPointF(middle), QPointF(root->mapToGlobal(middle)), QPoint(), QPoint(0, std::atoi(w[1].c_str())),
                      Qt::NoButton, w.size() == 3 ? Qt::ShiftModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(root, &event);
    return true;
  }
  if (verb == "dblclick-cell") {
    QPoint cell;
    // The parsed pair is ROW,COL, so x() holds the row and y() the column.
    if (w.size() != 2 || !ParsePoint(w[1], cell)) return bad("wants ROW,COL");
    auto* grid = root->findChild<platform::grid::CGridCtrl*>();
    if (!grid) {
      // A table of the page on show.
      QTableWidget* table = VisibleTable(root);
      // A table cell that was never given an item counts as missing, even when its row and column
      // exist.
      QTableWidgetItem* item = table ? table->item(cell.x(), cell.y()) : nullptr;
      if (!item) return bad("no such cell");
      // Scrolled before its rectangle is read, since the click needs a place inside the viewport.
      table->scrollToItem(item);
      QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualItemRect(item).center());
      return true;
    }
    platform::gdi::RECT rect{};
    if (!grid->GetCellRect(cell.x(), cell.y(), rect)) return bad("no such cell");
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
    return true;
  }
  if (verb == "drag") {
    QPoint from, to;
    if (w.size() != 3 || !ParsePoint(w[1], from) || !ParsePoint(w[2], to)) return bad("wants X,Y X2,Y2");
    QPoint local = from;
    // The widget under the start point gets the whole drag, as with a real mouse grab, even when
    // the pointer leaves it. It is held by QPointer because a handler of the press or a move may
    // destroy it.
    QPointer<QWidget> target = WidgetAt(root, local);
    const QPoint offset = local - from;  // root to target coordinates
    SendMouse(target, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton);
    const int steps = 8;
    for (int i = 1; i <= steps && target; ++i) {
      // Multiplied before it is divided, so the last move lands exactly on the end point. From
      // 10,10 to 90,50 each of the eight moves adds 10,5: the first is at 20,15 and the eighth at
      // 90,50, each then shifted into the target's coordinates.
      const QPoint at = from + (to - from) * i / steps + offset;
      SendMouse(target, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    }
    if (target) SendMouse(target, QEvent::MouseButtonRelease, to + offset, Qt::LeftButton, Qt::NoButton);
    return true;
  }
  if (verb == "key") {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    if (w.size() != 2 || !KeyByName(w[1], key, modifiers)) return bad("wants a key name (Esc, Enter, Ctrl+Tab, F5, KpPlus ...)");
    // Keys go to whatever holds the focus in the application, as from a real keyboard, and to the
    // window itself when nothing does.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : root;
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    return true;
  }
  if (verb == "type") {
    // Cut from the raw step, after the verb and one separator, so double and trailing spaces in
    // the text are typed too.
    const std::string text = step.substr(step.find("type") + 5);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : root;
    TypeText(target, QString::fromStdString(text));
    return true;
  }
  if (verb == "press") {
    if (w.size() != 2) return bad("wants ID, ok or cancel");
    QAbstractButton* button = FindButton(root, w[1]);
    if (button) {
      // If the handler opens a modal dialog, click returns only after that dialog has been driven
      // and closed.
      button->click();
    } else if (auto* dialog = qobject_cast<QDialog*>(root); dialog && (w[1] == "ok" || w[1] == "cancel")) {
      // A dialog without a matching button can still be ended, directly through its accept or
      // reject.
      w[1] == "ok" ? dialog->accept() : dialog->reject();
    } else {
      return bad("no such button");
    }
    return true;
  }
  if (verb == "set") {
    // Types into the field and leaves it, as a user tabbing on would.
    if (w.size() < 2) return bad("wants ID TEXT");
    // The search for the ID starts behind the verb, so the ID "e" isn't found inside "set". In
    // "set name A B" the ID starts at 4 and ends at 8, and the text from 9 on is "A B". With
    // nothing after the ID the text is empty and the field is just cleared.
    const std::size_t at = step.find(w[1], step.find("set") + 3) + w[1].size();
    const std::string text = at < step.size() ? step.substr(at + 1) : std::string();
    if (auto* multi = qobject_cast<QPlainTextEdit*>(FindById(root, w[1]))) {
      multi->setFocus();
      // The text is put in whole, not typed, so no key events reach a multi-line field.
      multi->setPlainText(QString::fromStdString(text));
      multi->clearFocus();
      return true;
    }
    auto* edit = qobject_cast<QLineEdit*>(FindById(root, w[1]));
    if (!edit) return bad("no such field");
    edit->setFocus();
    edit->clear();
    // Typed key by key, so the field's validator and input mask apply as they do for a user; what
    // ends up in the field can differ from the text given.
    TypeText(edit, QString::fromStdString(text));
    // Raised by hand so that handlers run whether or not the field really held the keyboard focus.
    // Losing the focus below may raise it once more.
    emit edit->editingFinished();
    edit->clearFocus();
    return true;
  }
  if (verb == "place") {
    // Where the window stands on its screen, and the screen's free area.
    if (w.size() != 1) return bad("takes nothing");
    const QRect frame = root->window()->frameGeometry();
    const QScreen* screen = root->window()->screen();
    const QRect free = screen ? screen->availableGeometry() : QRect();
    std::printf("place %d,%d %dx%d on %d,%d %dx%d ratio %g\n", frame.x(), frame.y(), frame.width(), frame.height(),
                free.x(), free.y(), free.width(), free.height(), root->devicePixelRatioF());
    return true;
  }
  if (verb == "tab-order") {
    if (w.size() != 1) return bad("takes nothing");
    // The findings are only printed; the step succeeds whatever the check says.
    CheckTabOrder(root);
    return true;
  }
  if (verb == "tab") {
    // Another page of a sheet, as a click on its tab.
    auto* tabs = root->findChild<QTabWidget*>();
    if (w.size() != 2 || !tabs) return bad("wants N, on a sheet");
    // Pages count from 0.
    const int index = std::atoi(w[1].c_str());
    if (index < 0 || index >= tabs->count()) return bad("no such page");
    tabs->setCurrentIndex(index);
    return true;
  }
  if (verb == "select-rows") {
    QTableWidget* table = VisibleTable(root);
    if (w.size() != 2 || !table) return bad("wants R,..., on a table");
    table->clearSelection();
    std::stringstream rows(w[1]);
    for (std::string row; std::getline(rows, row, ',');) {
      const int r = std::atoi(row.c_str());
      if (r < 0 || r >= table->rowCount()) return bad("no such row");
      const QModelIndex index = table->model()->index(r, 0);
      // The current row is moved without touching the selection, then the row is added to it.
      // "1,3" thus leaves rows 1 and 3 selected and row 3 current, counting from 0. A row out of
      // range stops the step with the earlier ones already selected.
      table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
      table->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    table->setFocus();
    return true;
  }
  if (verb == "header") {
    // A click on a list's column header.
    if (w.size() != 3) return bad("wants ID COL");
    QWidget* list = FindById(root, w[1]);
    QHeaderView* header = list ? ListHeader(list) : nullptr;
    if (!header) return bad("no list with a header");
    const int column = std::atoi(w[2].c_str());
    if (column < 0 || column >= header->count() || header->isSectionHidden(column)) return bad("no such column");
    if (auto* view = qobject_cast<QAbstractScrollArea*>(list)) {
      // Scrolled so that the column's middle shows.
      const int middle = header->sectionPosition(column) + header->sectionSize(column) / 2;
      QScrollBar* bar = view->horizontalScrollBar();
      if (middle - bar->value() < 0 || middle - bar->value() >= header->viewport()->width())
        bar->setValue(std::max(0, middle - header->viewport()->width() / 2));
    }
    // Read after the scrolling, since the position in the viewport depends on it: in the same case
    // the column now starts at 100 and the click lands at 150, mid-view.
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header->height() / 2));
    return true;
  }
  if (verb == "check" || verb == "uncheck") {
    if (w.size() != 2) return bad("wants ID");
    auto* button = qobject_cast<QAbstractButton*>(FindById(root, w[1]));
    if (!button || !button->isCheckable()) return bad("no such check box");
    // Clicked only when the state differs, so asking for a state already reached does nothing. A
    // click, unlike setChecked, also raises the clicked signal.
    if (button->isChecked() != (verb == "check")) button->click();
    return true;
  }
  if (verb == "select") {
    if (w.size() < 3) return bad("wants ID TEXT");
    // At least three words are present, so there is text behind the ID. In "select fmt Big Five"
    // the ID starts at 7, and 7 + 3 + 1 = 11 is where "Big Five" begins.
    const std::size_t at = step.find(w[1], step.find("select") + 6) + w[1].size() + 1;
    const QString text = QString::fromStdString(step.substr(at));
    QWidget* target = FindById(root, w[1]);
    if (auto* combo = qobject_cast<QComboBox*>(target)) {
      const int index = combo->findText(text);
      if (index < 0) return bad("no such item");
      // Raises the change signals if the index changes, but not activated, which Qt keeps for a
      // choice made by the user.
      combo->setCurrentIndex(index);
      return true;
    }
    if (auto* list = qobject_cast<QListWidget*>(target)) {
      const auto items = list->findItems(text, Qt::MatchExactly);
      if (items.isEmpty()) return bad("no such item");
      list->setFocus();
      list->setCurrentItem(items.front());
      return true;
    }
    // A sheet: the page titled TEXT.
    if (auto* tabs = qobject_cast<QTabWidget*>(target)) {
      for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == text) {
          tabs->setCurrentIndex(i);
          return true;
        }
      return bad("no such page");
    }
    // A list control: the row whose first cell is TEXT.
    if (auto* tree = qobject_cast<QTreeWidget*>(target)) {
      const auto items = tree->findItems(text, Qt::MatchExactly, 0);
      if (items.isEmpty()) return bad("no such row");
      tree->setFocus();
      tree->setCurrentItem(items.front());
      return true;
    }
    // A radio group: its button TEXT.
    const auto radios = target ? target->findChildren<QRadioButton*>() : QList<QRadioButton*>();
    for (QRadioButton* radio : radios)
      if (radio->text().remove('&') == text) {
        // Refused explicitly because click does nothing on a disabled button, and the step would
        // seem to have worked.
        if (!radio->isEnabled()) return bad("the button is disabled");
        radio->click();
        return true;
      }
    if (!radios.isEmpty()) return bad("no such button");
    return bad("no such list");
  }
  if (verb == "spin") {
    // One step of an up-down control toward larger (up) or smaller values.
    if (w.size() != 3 || (w[2] != "up" && w[2] != "down")) return bad("wants ID up|down");
    QWidget* target = FindById(root, w[1]);
    if (auto* box = qobject_cast<QAbstractSpinBox*>(target)) {
      // Goes by the box's own single step, so the value may change by more than 1.
      box->stepBy(w[2] == "up" ? 1 : -1);
      return true;
    }
    // Other up-down controls are reached by method name, without knowing their class; they need
    // stepUp and stepDown as slots or invokable methods. The call reports false when there is no
    // such method.
    if (!target || !QMetaObject::invokeMethod(target, w[2] == "up" ? "stepUp" : "stepDown", Qt::DirectConnection))
      return bad("no such up-down control");
    return true;
  }
  return bad("unknown step");
}

// The watch belongs to the application object and keeps a reference to this session, so it has to
// go first or it would go on filtering events with a dead reference.
Session::~Session() { delete m_watch; }

void Session::WatchModals() {
  // One filter is enough for nested runs; a second would announce each window twice.
  if (!m_watch) m_watch = new ModalWatch(*this);
}

bool Session::Driven(const QWidget* window) const {
  return std::any_of(m_driven.begin(), m_driven.end(), [window](const QPointer<QWidget>& w) { return w == window; });
}

namespace {
// Set by Present and never cleared, so it tells that a window was shown at some time, not that one
// is open now. Atomic, so that it can be read from other threads.
std::atomic<bool> g_windowShown{false};
}  // namespace

bool WindowShown() { return g_windowShown.load(); }

// Returns 0 when the steps went through, 2 when one failed here or in a nested modal run, and 1
// when the picture could not be written.
int Session::Present(QWidget* root) {
  g_windowShown = true;
  WatchModals();
  QPointer<QWidget> window = root;
  DrivenWindow driven(m_driven, root);
  if (m_options.size.isValid()) root->resize(m_options.size);
  root->show();
  root->activateWindow();
  QApplication::setActiveWindow(root);
  if (m_initialFocus) m_initialFocus->setFocus();
  Settle();
  while (m_next < m_options.steps.size()) {
    // m_next moves on before the step runs. With the steps "press open" and "press ok", the first
    // blocks in the dialog's exec with m_next at 1, the nested run takes the second and closes the
    // dialog, and this loop resumes at 2 and ends. Counting afterwards would make the dialog
    // repeat the step that opened it.
    if (!RunStep(window, m_options.steps[m_next++]) || m_failed) return 2;
    if (m_afterStep) m_afterStep();
    Settle();
  }
  if (!window) return 0;  // it closed itself; the noun says what became of it
  if (m_options.dump) Dump(window);
  // Skipped if a modal window has already been captured: the first picture taken in a run is the
  // one that counts.
  if (!m_drawn && (!m_options.pixels.empty() || !m_options.png.empty())) return PresentImage(window->grab().toImage());
  return 0;
}

// Returns true when the steps ran out or the dialog closed; in the second case the remaining steps
// are left for the window below it.
bool Session::RunStepsOn(QWidget* dialog) {
  WatchModals();
  QPointer<QWidget> window = dialog;
  DrivenWindow driven(m_driven, dialog);
  dialog->show();
  Settle();
  while (window && window->isVisible() && m_next < m_options.steps.size()) {
    if (!RunStep(window, m_options.steps[m_next++])) {
      // The outer run is blocked in a step and can't see this return value, so the flag is how
      // Present learns of the failure.
      m_failed = true;
      return false;
    }
    if (m_afterStep) m_afterStep();
    Settle();
  }
  return true;
}

// Three ways out: the steps closed the window and nothing is left to do; a step failed and the
// window is closed without output; or the steps ran out with it open, and it is dumped and then
// dismissed. It must not stay open, since the exec that opened it would never return.
void Session::DriveModal(QWidget* window) {
  QPointer<QWidget> open = window;
  if (!RunStepsOn(window) || !open || !open->isVisible()) {
    if (open && open->isVisible()) open->close();  // a failed step: nothing waits for it
    return;
  }
  Conclude(open);
  // Checked again because the dump and the capture call into code that may have destroyed the
  // window.
  if (!open) return;
  if (auto* dialog = qobject_cast<QDialog*>(open.data()))
    dialog->reject();
  else
    open->close();
}

void Session::Conclude(QWidget* window) {
  if (m_options.dump) Dump(window);
  if (!m_drawn && (!m_options.pixels.empty() || !m_options.png.empty())) PresentImage(window->grab().toImage());
}

int Session::PresentImage(const QImage& image) {
  // Set before the file is written, so a failed save is not followed by a second picture from an
  // outer window.
  m_drawn = true;
  PrintPixels(image);
  if (!m_options.png.empty() && !image.save(QString::fromStdString(m_options.png), "PNG")) {
    std::fprintf(stderr, "corvant-uiprobe: cannot write %s\n", m_options.png.c_str());
    return 1;
  }
  return 0;
}

void Session::PrintPixels(const QImage& image) const {
  // Points are pixels of the image, which grab makes at the screen's scale: at a ratio of 2, the
  // window's point 10,10 is pixel 20,20.
  for (const QPoint& p : m_options.pixels) {
    if (!image.rect().contains(p)) {
      std::printf("%d,%d outside\n", p.x(), p.y());
      continue;
    }
    const QColor c = image.pixelColor(p);
    std::printf("%d,%d %d,%d,%d\n", p.x(), p.y(), c.red(), c.green(), c.blue());
  }
}

void Session::DumpControls(QWidget* root) const {
  auto kind = [](QWidget* w) -> std::string {
    if (qobject_cast<QDialog*>(w)) return "dialog";
    // Check boxes and radio buttons are tested before QAbstractButton, their common base, which
    // would match them as well.
    if (w->inherits("QCheckBox")) return "check";
    if (w->inherits("QRadioButton")) return "radio";
    if (qobject_cast<QAbstractButton*>(w)) return "button";
    if (qobject_cast<QLineEdit*>(w)) return "edit";
    if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)) return "text";
    if (qobject_cast<QComboBox*>(w)) return "combo";
    if (qobject_cast<QLabel*>(w)) return "label";
    if (qobject_cast<QListWidget*>(w)) return "list";
    return w->metaObject()->className();
  };
  auto text = [](QWidget* w) -> QString {
    // A widget's own dump text wins over what its type would give.
    if (QString own; OwnDumpText(w, own)) return own;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return platform::qt::ShownText(*e);
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->toPlainText();
    if (auto* e = qobject_cast<QTextEdit*>(w)) return e->toPlainText();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    return w->windowTitle();
  };
  std::printf("id\tkind\ttext\tx\ty\tw\th\tvisible\tenabled\tchecked\n");
  QList<QWidget*> widgets{root};
  widgets += root->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    // Widgets without a name can't be addressed by a step, and the "qt_" names are those Qt gives
    // its internal parts; both are left out. Hidden widgets stay in, marked by the visible column.
    if (w->objectName().isEmpty() || w->objectName().startsWith("qt_")) continue;
    const QPoint at = w == root ? QPoint(0, 0) : w->mapTo(root, QPoint(0, 0));
    auto* b = qobject_cast<QAbstractButton*>(w);
    // Tabs and line breaks in the text become spaces, so each widget stays on one line with ten
    // columns.
    std::printf("%s\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n", w->objectName().toUtf8().constData(), kind(w).c_str(),
                text(w).replace('\t', ' ').replace('\n', ' ').toUtf8().constData(), at.x(), at.y(), w->width(),
                w->height(), w->isVisible() ? 1 : 0, w->isEnabled() ? 1 : 0, b && b->isChecked() ? 1 : 0);
  }
  DumpRows(root);
}

void Session::DumpRows(QWidget* root) const {
  // The rows of each list, in list order: "row ID: CELL|CELL|...".
  QList<QWidget*> widgets{root};
  widgets += root->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    const QByteArray id = w->objectName().toUtf8();
    if (id.isEmpty() || id.startsWith("qt_")) continue;
    if (auto* list = qobject_cast<QListWidget*>(w)) {
      for (int i = 0; i < list->count(); ++i)
        std::printf("row %s: %s\n", id.constData(), list->item(i)->text().toUtf8().constData());
    } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
      // Only top-level rows are printed; children of a row are not visited.
      for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < tree->columnCount(); ++c) cells << platform::qt::ShownCellText(*tree, i, c);
        std::printf("row %s: %s\n", id.constData(), cells.join('|').toUtf8().constData());
      }
    }
  }
}

void Session::Dump(QWidget* window) const {
  // DumpControls prints the rows itself, hence the early return. A custom dumper replaces just the
  // table of controls, and the rows still follow it.
  if (!m_dumper) return DumpControls(window);
  m_dumper(window);
  DumpRows(window);
}

long long IntOption(const Args& args, const std::string& name, long long fallback) {
  return cli::IntOption(args, name, fallback, "corvant-uiprobe");
}

// A missing or empty option gives the fallback; a malformed one ends the program with code 2.
unsigned ColorOption(const Args& args, const std::string& name, unsigned fallback) {
  const std::string v = Option(args, name);
  if (v.empty()) return fallback;
  char* end = nullptr;
  // Base 0 takes the base from the prefix, so "0xFF" and "255" both give 255. For "0xZZ" parsing
  // stops at the x, and the leftover text makes it an error. The upper limit matters where
  // unsigned long has 64 bits: there "0x1FFFFFFFF" would parse and then be cut by the cast.
  const unsigned long n = std::strtoul(v.c_str(), &end, 0);
  if (!end || *end || n > 0xFFFFFFFFul) {
    std::fprintf(stderr, "corvant-uiprobe: %s wants a colour 0xBBGGRR, not '%s'\n", name.c_str(), v.c_str());
    std::exit(2);
  }
  return static_cast<unsigned>(n);
}

}  // namespace uiprobe
