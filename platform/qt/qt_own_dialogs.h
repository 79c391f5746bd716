#pragma once
// Qt's own dialogs (message boxes, file, print, colour and font dialogs,
// progress windows) lay themselves out and order their own tabs: what the
// program does to its dialogs leaves them alone.

class QWidget;

namespace platform::qt {

bool IsQtsOwnDialog(const QWidget& window);

}  // namespace platform::qt
