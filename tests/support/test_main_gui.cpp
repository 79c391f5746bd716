// main() of the GUI test suites: as the core one, with a QApplication on the
// offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <ctime>

#include "platform/ui/dialogs.h"
#include "platform/ui/server_waits.h"
#include "tests/support/test_support.h"

int main(int argc, char** argv) {
  setenv("TZ", "UTC", 1);
  tzset();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testsupport::TempDir home;
  setenv("CORVANT_HOME", home.path().c_str(), 1);
  platform::ui::SetDialogHandler(std::make_shared<platform::ui::ScriptedDialogs>());
  QApplication app(argc, argv);
  platform::ui::DeclareWindowThread();
  testsupport::FailWaitsThatHoldTheWindows();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
