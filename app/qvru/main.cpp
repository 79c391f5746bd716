// QVru, the installer launcher (see installer/launcher.h). Its only window
// is the error box; on a desktop it is a Qt message box, elsewhere the
// message goes to standard error. Exit code 0 when the installer ran, 1 when
// it could not be written or started.
#include <QApplication>
#include <memory>

#include "installer/launcher.h"
#include "platform/files/atomic_file.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/ui/dialogs.h"

int main(int argc, char** argv) {
  platform::files::FailWritesPastTheSizeLimit();
  QApplication app(argc, argv);
  if (QGuiApplication::platformName() != "offscreen")
    platform::qt::InstallQtDialogs();
  else
    platform::ui::SetDialogHandler(std::make_shared<platform::ui::HeadlessDialogs>());
  return installer::ExitCode(installer::RunLauncher("/proc/self/exe"));
}
