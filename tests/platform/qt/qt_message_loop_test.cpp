#include "platform/qt/qt_message_loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace ui = platform::ui;

TEST(QtMessageLoop, AWorkerSendsToAGuiWindowAndWaitsForItsAnswer) {
  auto loop = platform::qt::QtMessageLoop::Gui();
  std::atomic<bool> on_gui{false};
  const auto h = ui::CreateWindowHandle(loop, [&](ui::UINT, ui::WPARAM w, ui::LPARAM l) -> ui::LRESULT {
    on_gui = loop->InLoopThread();
    return static_cast<ui::LRESULT>(w) + *reinterpret_cast<int*>(l);
  });
  auto worker = std::async(std::launch::async, [&] {
    int value = 40;
    return ui::SendMessage(h, ui::WM_USER + 205, 2, reinterpret_cast<ui::LPARAM>(&value));
  });
  QElapsedTimer timer;
  timer.start();
  while (worker.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready && timer.elapsed() < 5000)
    QCoreApplication::processEvents();
  ASSERT_EQ(worker.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(worker.get(), 42);
  EXPECT_TRUE(on_gui);
  ui::DestroyWindowHandle(h);
}

// Tasks posted from several workers run on the GUI thread, each worker's in
// the order it posted them. What a worker wrote before posting is there for
// its task with no lock of the test's own: the hand-over itself orders it
// (the thread sanitizer build checks that, also for the task's own copy).
TEST(QtMessageLoop, TasksFromWorkersRunInTheirOrderOnTheGuiThread) {
  auto loop = platform::qt::QtMessageLoop::Gui();
  constexpr int kWorkers = 4, kTasks = 250;
  std::vector<std::vector<int>> seen(kWorkers);  // the GUI thread's alone
  int ran = 0, offGui = 0;
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < kTasks; ++i) {
        auto written = std::make_unique<int>(i);
        ASSERT_TRUE(loop->Post([&, w, written = std::shared_ptr<int>(std::move(written))] {
          offGui += !loop->InLoopThread();
          seen[w].push_back(*written);
          ++ran;
        }));
      }
    });
  for (auto& worker : workers) worker.join();
  QElapsedTimer timer;
  timer.start();
  while (ran < kWorkers * kTasks && timer.elapsed() < 5000) QCoreApplication::processEvents();
  ASSERT_EQ(ran, kWorkers * kTasks);
  EXPECT_EQ(offGui, 0);
  for (const auto& one : seen) {
    ASSERT_EQ(one.size(), static_cast<std::size_t>(kTasks));
    for (int i = 0; i < kTasks; ++i) EXPECT_EQ(one[i], i);
  }
}
