#pragma once
// A view window without a GUI that records every message it is sent, for
// the data manager's tests. Its messages run on the loop it is given; a
// `rows` function reads what lparam points to while it is still valid.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/window_messages.h"

namespace testsupport {

struct ViewMessage {
  platform::ui::UINT message = 0;
  platform::ui::WPARAM wparam = 0;
  bool nullData = false;  // lparam was null
  int rows = -1;          // what `rows` made of lparam; -1 when null or not asked
};

class RecordingView {
 public:
  using RowsOf = std::function<int(platform::ui::UINT message, platform::ui::LPARAM lparam)>;

  explicit RecordingView(std::shared_ptr<platform::ui::MessageLoop> loop, RowsOf rows = nullptr)
      : m_state(std::make_shared<State>()) {
    auto state = m_state;
    m_handle = platform::ui::CreateWindowHandle(
        std::move(loop),
        [state, rows = std::move(rows)](platform::ui::UINT message, platform::ui::WPARAM wparam,
                                         platform::ui::LPARAM lparam) -> platform::ui::LRESULT {
          ViewMessage seen{message, wparam, lparam == 0, -1};
          if (lparam != 0 && rows) seen.rows = rows(message, lparam);
          {
            std::lock_guard lock(state->mutex);
            state->messages.push_back(seen);
          }
          state->changed.notify_all();
          return 1;
        });
  }
  ~RecordingView() { Destroy(); }
  RecordingView(const RecordingView&) = delete;
  RecordingView& operator=(const RecordingView&) = delete;

  platform::ui::WindowHandle handle() const { return m_handle; }
  // The window goes away without telling anybody (as a closed view that
  // never detached).
  void Destroy() { platform::ui::DestroyWindowHandle(m_handle); }

  std::vector<ViewMessage> Messages() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->messages;
  }
  std::size_t Count() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->messages.size();
  }
  bool WaitForCount(std::size_t count, int timeoutMs = 5000) const {
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [&] { return m_state->messages.size() >= count; });
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<ViewMessage> messages;
  };
  std::shared_ptr<State> m_state;
  platform::ui::WindowHandle m_handle = platform::ui::kNoWindow;
};

}  // namespace testsupport
