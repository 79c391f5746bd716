/*
 * Passes UTF-8 text to Qt's clipboard once the application object that clipboard access needs is
 * known to exist.
 */
#include "foundation/ui/clipboard_writer.h"

#include <QClipboard>
#include <QGuiApplication>

bool ClipboardWriter::SetText(const std::string& text) {
  if (!qGuiApp) return false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  return true;
}
