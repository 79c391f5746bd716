#include "platform/qt/screen_fit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "platform/qt/qt_own_dialogs.h"

namespace platform::qt {

namespace {

// The property of a window whose contents were put into a scroll area.
constexpr char kScrolls[] = "corvantScrollsToFit";
// The property of a shown window that was fitted with its frame.
constexpr char kFramed[] = "corvantFittedFramed";

QMargins FrameOf(const QWidget& window) {
  const QRect frame = window.frameGeometry(), inner = window.geometry();
  return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
          frame.bottom() - inner.bottom()};
}

// The window manager's frame around the window: its own once framed, else
// that of another framed window of the program (as Qt places a dialog),
// else none yet.
QMargins ExpectedFrame(const QWidget& window) {
  if (const QMargins own = FrameOf(window); !own.isNull()) return own;
  for (const QWidget* other : QApplication::topLevelWidgets())
    if (other != &window && other->isVisible())
      if (const QMargins frame = FrameOf(*other); !frame.isNull()) return frame;
  return {};
}

// The window's contents into a scroll area that fills it: its controls go
// to the area's page as they stand (shown or hidden), and its layout with
// them.
void ScrollContents(QWidget& window) {
  QLayout* layout = window.layout();
  if (!layout || window.property(kScrolls).toBool()) return;
  window.setProperty(kScrolls, true);
  auto* page = new QWidget;
  const QSize size = window.size();
  // The layout first, which takes the controls it holds along (one moved
  // away by hand would leave it).
  page->setLayout(layout);
  for (QObject* child : window.children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow() || w == page) continue;
    const bool shown = !w->isHidden();
    w->setParent(page);
    w->setVisible(shown);
  }
  auto* area = new QScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  // Not a stop of its own: Tab goes through the controls, and the area
  // scrolls to the one that takes the focus.
  area->setFocusPolicy(Qt::NoFocus);
  area->setWidgetResizable(true);
  area->setWidget(page);
  // The window no longer has the fixed or least size of its contents.
  window.setMinimumSize(0, 0);
  window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  auto* outer = new QVBoxLayout(&window);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(area);
  outer->activate();
  area->show();
  window.resize(size);
}

}  // namespace

void FitToScreen(QWidget& window) {
  QScreen* screen = QGuiApplication::screenAt(window.frameGeometry().center());
  if (!screen) screen = window.screen();
  if (!screen) return;
  const QRect free = screen->availableGeometry();
  const QMargins frame = ExpectedFrame(window);
  const QSize room(free.width() - frame.left() - frame.right(), free.height() - frame.top() - frame.bottom());
  if (room.width() <= 0 || room.height() <= 0) return;
  if (window.width() > room.width() || window.height() > room.height()) {
    const QSize least = window.minimumSize();
    if ((least.width() > room.width() || least.height() > room.height()) && !IsQtsOwnDialog(window)) {
      // What does not fit scrolls: a scroll bar for the way it is cut.
      const int bar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &window);
      const QSize wanted = window.size() + QSize(window.height() > room.height() ? bar : 0,
                                                 window.width() > room.width() ? bar : 0);
      ScrollContents(window);
      window.resize(wanted.boundedTo(room));
    } else {
      window.resize(window.size().boundedTo(room).expandedTo(least.boundedTo(room)));
    }
  }
  // Moved in from the edges it reaches past, frame and all.
  const QSize outside = window.size().grownBy(frame);
  const QPoint at = window.pos();  // where the frame's top-left stands
  const int x = std::max(free.left(), std::min(at.x(), free.right() + 1 - outside.width()));
  const int y = std::max(free.top(), std::min(at.y(), free.bottom() + 1 - outside.height()));
  if (QPoint(x, y) != at) window.move(x, y);
}

namespace {

class ScreenFitter : public QObject {
 public:
  ScreenFitter() : QObject(qApp) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Move) && object->isWidgetType()) {
      auto* window = static_cast<QWidget*>(object);
      if (window->isWindow() && qobject_cast<QDialog*>(window)) {
        if (type == QEvent::Show) {
          window->setProperty(kFramed, false);
          FitToScreen(*window);
          // Again once shown: a dialog that sizes itself as it shows.
          QTimer::singleShot(0, window, [window = QPointer<QWidget>(window)] {
            if (window && window->isVisible()) FitToScreen(*window);
          });
        } else if (window->isVisible() && !window->property(kFramed).toBool() && !FrameOf(*window).isNull()) {
          // The window manager has put its frame around it (the window
          // moved by the frame's width): fitted once more, frame and all.
          // Later moves are the user's own.
          window->setProperty(kFramed, true);
          FitToScreen(*window);
        }
      }
    }
    return QObject::eventFilter(object, event);
  }
};

}  // namespace

QObject* FitDialogsToScreens() { return new ScreenFitter; }

}  // namespace platform::qt
