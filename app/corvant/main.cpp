// The Corvant terminal. Until the main frame exists this shows a window that
// says what works so far.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_print_device.h"
#include "resources/string_ids.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  platform::qt::InstallQtDialogs();
  platform::qt::InstallQtPrintDialog();
  platform::qt::InstallQtUrlOpener();
  platform::qt::InstallQtSoundPlayer();
  Log("Corvant started");

  QMainWindow window;
  window.setWindowTitle(QString::fromUtf8(RuResString(IDS_APP_TITLE).GetText().c_str()));
  auto* label = new QLabel(QString::fromUtf8(
      LocalizedText("Терминал собран: работают текстовые преобразования, журналы и тексты интерфейса.",
                    "The terminal is built: text conversions, logs and interface texts work.")
          .c_str()));
  label->setMargin(24);
  window.setCentralWidget(label);
  window.show();
  return app.exec();
}
