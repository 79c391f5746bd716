// A wait for the server holds the windows when it is made on the window's
// thread, or on a thread that the window's thread waits for in a loop that
// takes no input, unless a window says meanwhile that the program waits.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/server_waits.h"

namespace ui = platform::ui;

namespace {

TEST(ServerWaits, TheHandlerHearsOfEachWaitThatHoldsTheWindow) {
  struct Case {
    const char* name;
    bool onWindowThread;  // else on a worker
    bool windowWaits;     // the window's thread waits for the worker
    bool progressShown;
    const char* told;     // null: nothing
  } cases[] = {
      {"a worker's own", false, false, false, nullptr},
      {"a worker's own while progress shows", false, false, true, nullptr},
      {"on the window's thread", true, false, false, "query 2006 on the window's thread"},
      {"on the window's thread, progress shown", true, false, true, "query 2006 on the window's thread"},
      {"a worker the window waits for", false, true, false, "query 2006 for the window's thread"},
      {"a worker the window waits for behind its progress", false, true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex lock;
    std::vector<std::string> told;
    const auto previous = ui::SetServerWaitHandler([&](const std::string& what) {
      std::lock_guard guard(lock);
      told.push_back(what);
    });
    std::thread window([&] {
      ui::DeclareWindowThread();
      std::optional<ui::ProgressShown> progress;
      if (c.progressShown) progress.emplace();
      if (c.onWindowThread) {
        ui::NoteServerWait("query 2006");
      } else {
        std::thread([&] {
          std::optional<ui::WindowWaitsForThisThread> waits;
          if (c.windowWaits) waits.emplace();
          ui::NoteServerWait("query 2006");
        }).join();
      }
      ui::DeclareWindowThread(std::thread::id());
    });
    window.join();
    ui::SetServerWaitHandler(previous);
    EXPECT_EQ(told, c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});
  }
  // The window's thread forgotten, nothing is the window's.
  EXPECT_FALSE(ui::IsWindowThread());
}

}  // namespace
