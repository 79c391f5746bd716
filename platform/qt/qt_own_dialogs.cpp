/*
 * Tells whether a window is one of Qt's ready-made dialogs, by testing its class against a fixed
 * list.
 */
#include "platform/qt/qt_own_dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>

namespace platform::qt {

// Classes derived from the listed ones count too, since qobject_cast and inherits() both follow
// the base classes.
bool IsQtsOwnDialog(const QWidget& window) {
  // The print dialogs by name: their classes are Qt Print Support's.
  return qobject_cast<const QMessageBox*>(&window) || qobject_cast<const QFileDialog*>(&window) ||
         qobject_cast<const QProgressDialog*>(&window) || qobject_cast<const QInputDialog*>(&window) ||
         qobject_cast<const QColorDialog*>(&window) || qobject_cast<const QFontDialog*>(&window) ||
         window.inherits("QAbstractPrintDialog") || window.inherits("QPrintPreviewDialog") ||
         window.inherits("QPageSetupDialog");
}

}  // namespace platform::qt
