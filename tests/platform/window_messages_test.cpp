/*
 * Checks window-style messages between threads: a handle ties a procedure to a loop, a send waits
 * for the procedure's result from the loop's thread, and a post only queues. Several cases hold
 * the loop at a gate, so that a send is still waiting when its window is destroyed, shutdown
 * begins or its thread is blocked. A send that is released or refused returns 0, so the procedures
 * in those cases return other numbers to tell the two outcomes apart.
 */
#include "platform/ui/window_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace ui = platform::ui;

namespace {

class WindowMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { loop_ = ui::ThreadMessageLoop::Start(); }
  void TearDown() override {
    // Also runs after the case that stopped the loop itself, so a second Stop must be allowed.
    loop_->Stop();
    // BeginShutdown takes no loop, so its effect would outlast this one and refuse the sends of
    // later cases.
    ui::ResetShutdown();
  }
  std::shared_ptr<ui::ThreadMessageLoop> loop_;
};

// Blocks the loop's thread until released, so that messages queue up.
struct Gate {
  std::promise<void> open;
  // Initialized from open, which must therefore be declared first.
  std::shared_future<void> opened = open.get_future().share();
  void BlockLoop(ui::ThreadMessageLoop& loop) {
    // The task holds its own copy of the shared future, so it does not reach back into the Gate
    // from the loop's thread.
    auto f = opened;
    loop.Post([f] { f.wait(); });
  }
};

}  // namespace

TEST_F(WindowMessagesTest, SendFromAnotherThreadRunsOnTheOwnerAndKeepsThePointerValid) {
  std::thread::id ran_on;
  const auto h = ui::CreateWindowHandle(loop_, [&](ui::UINT msg, ui::WPARAM w, ui::LPARAM l) -> ui::LRESULT {
    ran_on = std::this_thread::get_id();
    EXPECT_EQ(msg, ui::WM_USER + 201);
    return static_cast<ui::LRESULT>(w) + *reinterpret_cast<const int*>(l);
  });
  {
    int value = 41;  // lives only during the call
    // The pointer to a local is valid because the send returns only after the procedure has run: 1
    // + 41 = 42.
    EXPECT_EQ(ui::SendMessage(h, ui::WM_USER + 201, 1, reinterpret_cast<ui::LPARAM>(&value)), 42);
  }
  EXPECT_NE(ran_on, std::this_thread::get_id());
  ui::DestroyWindowHandle(h);
}

TEST_F(WindowMessagesTest, SendFromTheOwnerThreadCallsDirectly) {
  std::promise<ui::LRESULT> result;
  ui::WindowHandle h = 0;
  h = ui::CreateWindowHandle(loop_, [](ui::UINT, ui::WPARAM w, ui::LPARAM) -> ui::LRESULT { return w * 2; });
  // The send is made on the loop's own thread. If it queued and waited there, the loop would be
  // waiting for itself and the result would never come.
  loop_->Post([&] { result.set_value(ui::SendMessage(h, ui::WM_USER, 21, 0)); });
  EXPECT_EQ(result.get_future().get(), 42);
  ui::DestroyWindowHandle(h);
}

TEST_F(WindowMessagesTest, PostsAndSendsArriveInOrder) {
  std::mutex m;
  std::vector<int> seen;
  const auto h = ui::CreateWindowHandle(loop_, [&](ui::UINT, ui::WPARAM w, ui::LPARAM) -> ui::LRESULT {
    std::lock_guard lock(m);
    seen.push_back(static_cast<int>(w));
    return 0;
  });
  for (int i = 0; i < 100; ++i) {
    if (i % 3 == 0) ui::SendMessage(h, ui::WM_USER, i, 0);
    else ui::PostMessage(h, ui::WM_USER, i, 0);
  }
  // Queued last, so its return means that every earlier post has run: 100 messages from the loop
  // plus this one make 101. The mutex is taken only afterwards, because the procedure needs it
  // while the send waits.
  ui::SendMessage(h, ui::WM_USER, 100, 0);
  std::lock_guard lock(m);
  ASSERT_EQ(seen.size(), 101u);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(seen[i], i);
  ui::DestroyWindowHandle(h);
}

TEST_F(WindowMessagesTest, ClosedOrUnknownWindowsAreNoOps) {
  std::atomic<int> calls{0};
  const auto h = ui::CreateWindowHandle(loop_, [&](ui::UINT, ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
    ++calls;
    return 7;
  });
  EXPECT_TRUE(ui::IsWindow(h));
  ui::DestroyWindowHandle(h);
  EXPECT_FALSE(ui::IsWindow(h));
  EXPECT_EQ(ui::SendMessage(h, ui::WM_USER, 0, 0), 0);
  EXPECT_FALSE(ui::PostMessage(h, ui::WM_USER, 0, 0));
  EXPECT_FALSE(ui::IsWindow(ui::kNoWindow));
  EXPECT_EQ(ui::SendMessage(ui::kNoWindow, ui::WM_USER, 0, 0), 0);
  EXPECT_EQ(calls, 0);
}

TEST_F(WindowMessagesTest, DestroyingTheWindowReleasesAWaitingSenderAndTheMessageNeverRuns) {
  std::atomic<int> calls{0};
  const auto h = ui::CreateWindowHandle(loop_, [&](ui::UINT, ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
    ++calls;
    return 1;
  });
  Gate gate;
  gate.BlockLoop(*loop_);
  auto sender = std::async(std::launch::async, [&] { return ui::SendMessage(h, ui::WM_USER, 0, 0); });
  // A timeout here means the sender is still waiting behind the gate.
  ASSERT_EQ(sender.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  ui::DestroyWindowHandle(h);
  // The gate is still closed, so it is the destruction that ended the wait, not the procedure.
  EXPECT_EQ(sender.get(), 0);
  gate.open.set_value();
  loop_->Post([] {});
  // This send to a fresh window passes through the same queue, so once it returns, a leftover
  // message would already have been counted.
  ui::SendMessage(ui::CreateWindowHandle(loop_, [](ui::UINT, ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return 0; }),
                  ui::WM_USER, 0, 0);  // the queue has drained
  EXPECT_EQ(calls, 0);
}

TEST_F(WindowMessagesTest, ShutdownReleasesWaitingSendersAndRefusesNewOnes) {
  const auto h = ui::CreateWindowHandle(loop_, [](ui::UINT, ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return 1; });
  Gate gate;
  gate.BlockLoop(*loop_);
  auto sender = std::async(std::launch::async, [&] { return ui::SendMessage(h, ui::WM_USER, 0, 0); });
  ASSERT_EQ(sender.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  ui::BeginShutdown();
  EXPECT_EQ(sender.get(), 0);
  // The window still exists and its loop has not been stopped; shutdown alone refuses the send.
  EXPECT_EQ(ui::SendMessage(h, ui::WM_USER, 0, 0), 0);
  EXPECT_FALSE(ui::PostMessage(h, ui::WM_USER, 0, 0));
  gate.open.set_value();
  ui::DestroyWindowHandle(h);
}

// The window outlives its loop here, and a send that merely queued would wait forever for a thread
// that takes no more messages.
TEST_F(WindowMessagesTest, ASendToAStoppedLoopDoesNotHang) {
  const auto h = ui::CreateWindowHandle(loop_, [](ui::UINT, ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return 1; });
  loop_->Stop();
  EXPECT_EQ(ui::SendMessage(h, ui::WM_USER, 0, 0), 0);
  ui::DestroyWindowHandle(h);
}

TEST_F(WindowMessagesTest, BlockingASenderReleasesItsWaitAndOnlyItsSends) {
  std::atomic<int> calls{0};
  const auto h = ui::CreateWindowHandle(loop_, [&](ui::UINT, ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
    ++calls;
    return 5;
  });
  Gate gate;
  gate.BlockLoop(*loop_);
  std::promise<std::thread::id> sender_id;
  auto sender = std::async(std::launch::async, [&] {
    // Handed out before the first send, which blocks this thread until it is released.
    sender_id.set_value(std::this_thread::get_id());
    const auto first = ui::SendMessage(h, ui::WM_USER, 0, 0);  // waits behind the gate
    const auto later = ui::SendMessage(h, ui::WM_USER, 0, 0);  // refused at once
    return std::make_pair(first, later);
  });
  const std::thread::id blocked = sender_id.get_future().get();
  ASSERT_EQ(sender.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  ui::BlockSendsFrom(blocked);
  // The gate is still closed, so the second send could not have returned unless it was refused
  // without queuing.
  EXPECT_EQ(sender.get(), std::make_pair(ui::LRESULT{0}, ui::LRESULT{0}));
  gate.open.set_value();
  EXPECT_EQ(ui::SendMessage(h, ui::WM_USER, 0, 0), 5) << "other threads still send";
  // The released message stood ahead of the send just made, so it would have raised the count to 2
  // had it run.
  EXPECT_EQ(calls, 1) << "the released send never ran";
  // Thread ids can be reused, so a block left in place could catch an unrelated later thread.
  ui::UnblockSendsFrom(blocked);
  ui::DestroyWindowHandle(h);
}
