#include "platform/qt/title_fit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <algorithm>

namespace platform::qt {

namespace {

// The row of a message box's layout that holds its title strut.
constexpr char kStrutRow[] = "titleStrutRow";

class TitleFitter : public QObject {
 public:
  TitleFitter() : QObject(qApp) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    const bool shown = event->type() == QEvent::Show;
    const bool retitled = event->type() == QEvent::WindowTitleChange;
    if ((shown || retitled) && object->isWidgetType()) {
      auto* window = static_cast<QWidget*>(object);
      if (window->isWindow() && qobject_cast<QDialog*>(window) && (shown || window->isVisible())) {
        FitToTitle(*window);
        // Once more after the dialog's own showing, for one that sizes
        // itself as it shows.
        if (shown)
          QTimer::singleShot(0, window, [window = QPointer<QWidget>(window)] {
            if (window && window->isVisible()) FitToTitle(*window);
          });
      }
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
  int need = WidthForTitle(window.windowTitle());
  // No wider than the screen it is on: there the title is cut, not the
  // dialog.
  if (const QScreen* screen = window.screen())
    need = std::min(need, screen->availableGeometry().width() - (window.frameGeometry().width() - window.width()));
  // A message box sets its own fixed size from its layout each time it lays
  // out (allowing for a narrower title font): its layout gets a strut as
  // wide as the title needs.
  if (auto* box = qobject_cast<QMessageBox*>(&window)) {
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (!grid) return;
    const QMargins margins = grid->contentsMargins();
    const int strutWidth = std::max(0, need - margins.left() - margins.right());
    const QVariant row = box->property(kStrutRow);
    QLayoutItem* item = row.isValid() ? grid->itemAtPosition(row.toInt(), 0) : nullptr;
    if (QSpacerItem* strut = item ? item->spacerItem() : nullptr) {
      if (strut->sizeHint().width() == strutWidth) return;
      strut->changeSize(strutWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    } else {
      const int newRow = grid->rowCount();
      grid->addItem(new QSpacerItem(strutWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), newRow, 0, 1,
                    std::max(1, grid->columnCount()));
      box->setProperty(kStrutRow, newRow);
    }
    grid->invalidate();
    return;
  }
  if (window.maximumWidth() < need) window.setMaximumWidth(need);
  if (window.minimumWidth() < need) window.setMinimumWidth(need);
  if (window.width() < need) window.resize(need, window.height());
}

QObject* FitDialogsToTitles() { return new TitleFitter; }

}  // namespace platform::qt
