#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "platform/ui/dialogs.h"
#include "platform/ui/gui_calls.h"
#include "script/script_run_target.h"

namespace script {
namespace {

using namespace std::chrono_literals;

// A host whose runs the test steers: a full run can wait at a gate, loop
// until stopped (an endless WHILE that reads the stop request on every
// pass), or fail.
class FakeHost : public ScriptRunTarget {
 public:
  ~FakeHost() override { StopWorker(); }

  std::atomic<int> fullRuns{0}, incrementalRuns{0}, ended{0}, shift{0};
  std::atomic<bool> endless{false}, fail{false}, stop{false}, inRun{false};
  // The run asks the GUI thread for something (a box) after its gate.
  std::atomic<bool> askGui{false}, served{false};

  void OpenGate() {
    std::lock_guard l(m_mutex);
    m_open = true;
    m_cv.notify_all();
  }
  void CloseGate() {
    std::lock_guard l(m_mutex);
    m_open = false;
  }
  bool WaitInRun() {
    for (int i = 0; i < 2000 && !inRun; ++i) std::this_thread::sleep_for(1ms);
    return inRun;
  }

 protected:
  void PerformFullRun(EL_RunState&) override { Body(fullRuns); }
  void PerformIncrementalRun(EL_RunState&) override { Body(incrementalRuns); }
  void RequestStop() override { stop = true; }
  int PrepareRun(EL_RunState&) override { return shift; }
  std::string HostName() const override { return "MyIndicator"; }
  void OnFullRunEnded() override { ++ended; }

 private:
  void Body(std::atomic<int>& counter) {
    ++counter;
    inRun = true;
    {
      std::unique_lock l(m_mutex);
      m_cv.wait(l, [this] { return m_open; });
    }
    if (askGui) platform::ui::CallOnGuiThread([this] { served = true; });
    while (endless && !stop) std::this_thread::yield();
    inRun = false;
    if (fail) throw EL_Exception_ExecutionError("Undef Func X");
  }

  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_open = true;
};

class RunTargetTest : public ::testing::Test {
 protected:
  void SetUp() override { m_previous = platform::ui::SetDialogHandler(m_dialogs); }
  void TearDown() override { platform::ui::SetDialogHandler(m_previous); }
  std::shared_ptr<platform::ui::ScriptedDialogs> m_dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> m_previous;
  EL_RunState m_state;
};

TEST_F(RunTargetTest, SecondRunWhileOneIsInProgressIsIgnored) {
  FakeHost host;
  host.CloseGate();
  host.shift = 5;
  host.Run(m_state);
  host.Run(m_state);
  ASSERT_TRUE(host.WaitInRun());
  EXPECT_TRUE(host.IsRecalculating());
  host.Run(m_state);
  host.OpenGate();
  host.StopRun();
  EXPECT_EQ(host.fullRuns, 1);
  EXPECT_EQ(host.ended, 1);  // the chart is repainted once the run ends
  EXPECT_EQ(host.RunShift(), 5);
  host.Run(m_state);  // a later reload starts a new run
  host.StopRun();
  EXPECT_EQ(host.fullRuns, 2);
  EXPECT_TRUE(m_dialogs->Records().empty());
}

TEST_F(RunTargetTest, FailedRunSwitchesTheHostOff) {
  FakeHost host;
  host.fail = true;
  host.Run(m_state);
  host.StopRun();
  EXPECT_TRUE(host.Failed());
  const auto boxes = m_dialogs->Records();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "MyIndicator");
  EXPECT_EQ(boxes[0].text, "Произошла ошибка при вычислении индикатора.\nИндикатор будет выключен.");
  EXPECT_EQ(boxes[0].kind, platform::ui::NoticeKind::Error);
  host.fail = false;
  host.RunIncremental(m_state);
  host.Run(m_state);
  host.StopRun();
  EXPECT_EQ(host.fullRuns, 1);
  EXPECT_EQ(host.incrementalRuns, 0);
  EXPECT_EQ(m_dialogs->Records().size(), 1u);
  host.ClearFailed();
  host.RunIncremental(m_state);
  EXPECT_EQ(host.incrementalRuns, 1);
}

TEST_F(RunTargetTest, StopRunEndsAnEndlessRunPromptly) {
  FakeHost idle;
  const auto t0 = std::chrono::steady_clock::now();
  idle.StopRun();  // nothing running: returns at once
  FakeHost host;
  host.endless = true;
  host.Run(m_state);
  ASSERT_TRUE(host.WaitInRun());
  const auto t1 = std::chrono::steady_clock::now();
  host.StopRun();
  const auto stopped = std::chrono::steady_clock::now() - t1;
  EXPECT_FALSE(host.IsRecalculating());
  EXPECT_FALSE(host.Failed());
  // Generous for a loaded machine; the run sees the request on its next pass.
  EXPECT_LT(stopped, 2s);
  EXPECT_LT(t1 - t0, 5s);
}

TEST_F(RunTargetTest, IncrementalRunInProgressDelaysTheFullRun) {
  FakeHost host;
  host.CloseGate();
  std::thread update([&] { host.RunIncremental(m_state); });
  ASSERT_TRUE(host.WaitInRun());
  host.Run(m_state);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(host.fullRuns, 0);  // waiting for the run lock
  host.OpenGate();
  update.join();
  host.StopRun();
  EXPECT_EQ(host.incrementalRuns, 1);
  EXPECT_EQ(host.fullRuns, 1);
}

TEST_F(RunTargetTest, DestroyingTheHostStopsItsRun) {
  auto host = std::make_unique<FakeHost>();
  host->endless = true;
  host->Run(m_state);
  ASSERT_TRUE(host->WaitInRun());
  host.reset();
}

}  // namespace
// The test's thread plays the GUI thread: posts are dropped, so a worker's
// call runs only when one of its waits serves it.
class RunTestGuiLoop : public platform::ui::MessageLoop {
 public:
  bool InLoopThread() const override { return std::this_thread::get_id() == m_gui; }
  bool Post(std::function<void()>) override { return true; }

 private:
  std::thread::id m_gui = std::this_thread::get_id();
};

// Reading under the run lock on the GUI thread while a run holds it: the run
// asks the GUI thread for a box, and the wait for the lock serves it instead
// of deadlocking.
TEST_F(RunTargetTest, ReadingUnderTheRunLockServesTheRunsBoxes) {
  platform::ui::SetGuiLoop(std::make_shared<RunTestGuiLoop>());
  FakeHost host;
  host.CloseGate();
  host.askGui = true;
  host.Run(m_state);
  ASSERT_TRUE(host.WaitInRun());
  host.OpenGate();
  bool read = false;
  host.UnderRunLock([&] {
    read = true;
    EXPECT_TRUE(host.served);
  });
  host.WaitForRun();
  platform::ui::SetGuiLoop(nullptr);
  EXPECT_TRUE(read);
  EXPECT_EQ(host.fullRuns, 1);
}

}  // namespace script
