#include "platform/qt/qt_message_loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <future>
#include <thread>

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
