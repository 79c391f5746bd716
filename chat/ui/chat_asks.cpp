#include "chat/ui/chat_asks.h"

#include <atomic>

#include "platform/qt/qt_message_loop.h"
#include "trading/core/one_shot_worker.h"

namespace chat_ui {
namespace {
std::atomic<int> g_inFlight{0};
std::atomic<int> g_goingOn{0};
}  // namespace

namespace detail {
void CountGoingOn(int change) { g_goingOn += change; }
}  // namespace detail

void InstallChatRunner() {
  // Made here, on the window's thread, before any worker posts to it.
  const auto gui = platform::qt::QtMessageLoop::Gui();
  ChatSession::SetQueryRunner([gui](std::function<void()> ask, std::function<void()> then) {
    ++g_inFlight;
    // The program's close waits for these workers once the session is
    // gone, which ends their wait.
    trading::RunOneShot("Chat", [gui, ask = std::move(ask), then = std::move(then)] {
      ask();
      const bool posted = gui->Post([then] {
        --g_inFlight;
        then();
      });
      if (!posted) --g_inFlight;
    });
  });
}

int AsksInFlight() { return g_inFlight.load(); }
int AsksAwaited() { return g_inFlight.load() - g_goingOn.load(); }

}  // namespace chat_ui
