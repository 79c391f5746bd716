#include "platform/qt/title_fit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>

namespace platform::qt {

namespace {

class TitleFitter : public QObject {
 public:
  TitleFitter() : QObject(qApp) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    const bool shown = event->type() == QEvent::Show;
    const bool retitled = event->type() == QEvent::WindowTitleChange;
    if ((shown || retitled) && object->isWidgetType()) {
      auto* window = static_cast<QWidget*>(object);
      if (window->isWindow() && qobject_cast<QDialog*>(window) && (shown || window->isVisible())) FitToTitle(*window);
    }
    return QObject::eventFilter(object, event);
  }
};

}  // namespace

int WidthForTitle(const QString& title) {
  QFont font = QApplication::font();
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(title) + kTitleBarChrome;
}

void FitToTitle(QWidget& window) {
  const int need = WidthForTitle(window.windowTitle());
  if (window.maximumWidth() < need) window.setMaximumWidth(need);
  if (window.minimumWidth() < need) window.setMinimumWidth(need);
  if (window.width() < need) window.resize(need, window.height());
}

QObject* FitDialogsToTitles() { return new TitleFitter; }

}  // namespace platform::qt
