#include "platform/qt/keyboard_focus.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#ifdef CORVANT_HAS_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace platform::qt {
namespace {

#ifdef CORVANT_HAS_XCB
// Sets the X input focus on the window. Only a window that is viewable
// may have it; CurrentTime, as the window system's own click gives it.
void SetInputFocus(QWindow& handle) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection() || QGuiApplication::focusWindow() == &handle) return;
  xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(handle.winId()),
                      XCB_CURRENT_TIME);
  xcb_flush(x11->connection());
}

// Sets the focus once the window is exposed (mapped by the manager), then
// goes.
class FocusOnExpose : public QObject {
 public:
  explicit FocusOnExpose(QWindow& handle) : QObject(&handle), m_handle(&handle) { handle.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_handle && event->type() == QEvent::Expose && m_handle->isExposed()) {
      SetInputFocus(*m_handle);
      deleteLater();
    }
    return false;
  }

 private:
  QPointer<QWindow> m_handle;
};
#endif

}  // namespace

void TakeKeyboardFocus(QWidget& window) {
  window.raise();
  window.activateWindow();
#ifdef CORVANT_HAS_XCB
  QWindow* handle = window.windowHandle();
  if (!handle || QGuiApplication::platformName() != "xcb") return;
  if (handle->isExposed())
    SetInputFocus(*handle);
  else
    new FocusOnExpose(*handle);
#endif
}

}  // namespace platform::qt
