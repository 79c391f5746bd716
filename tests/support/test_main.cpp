// main() of the core test suites: every process gets UTC, a program folder of
// its own and a dialog handler that answers Cancel, so no test waits for a
// person or touches the user's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/ui/dialogs.h"
#include "platform/ui/server_waits.h"
#include "tests/support/test_support.h"

int main(int argc, char** argv) {
  setenv("TZ", "UTC", 1);
  tzset();
  testsupport::TempDir home;
  setenv("CORVANT_HOME", home.path().c_str(), 1);
  platform::ui::SetDialogHandler(std::make_shared<platform::ui::ScriptedDialogs>());
  testsupport::FailWaitsThatHoldTheWindows();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
