// A wait for the server holds the windows when it is made on the window's
// thread, or on a thread that the window's thread waits for in a loop that
// takes no input, unless a window says meanwhile that the program waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/server_waits.h"
#include "tests/support/test_support.h"

namespace ui = platform::ui;

namespace {

TEST(ServerWaits, TheHandlerHearsOfEachWaitThatHoldsTheWindow) {
  using testsupport::WaitPlace;
  struct Case {
    const char* name;
    WaitPlace where;
    bool progressShown;
    const char* told;  // null: nothing
  } cases[] = {
      {"a worker's own", WaitPlace::kWorker, false, nullptr},
      {"a worker's own while progress shows", WaitPlace::kWorker, true, nullptr},
      {"on the window's thread", WaitPlace::kWindowThread, false, "query 2006 on the window's thread"},
      {"on the window's thread, progress shown", WaitPlace::kWindowThread, true, "query 2006 on the window's thread"},
      {"a worker the window waits for", WaitPlace::kWorkerTheWindowWaitsFor, false,
       "query 2006 for the window's thread"},
      {"a worker the window waits for behind its progress", WaitPlace::kWorkerTheWindowWaitsFor, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(testsupport::WaitsTold(c.where, c.progressShown, [] { ui::NoteServerWait("query 2006"); }),
              c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});
  }
  // The window's thread forgotten, nothing is the window's.
  EXPECT_FALSE(ui::IsWindowThread());
}

}  // namespace
