// The data manager with tasks that need no server: commands and sharing,
// the order of a pass, fault boxes, the watchdog on a clock the test moves,
// broadcasts from other threads, and a shutdown that cannot hang.
#include "data/data_manager.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "data/online_state.h"
#include "data/tasks/task_params.h"
#include "platform/ui/dialogs.h"
#include "protocol/session_manager.h"
#include "tests/data/fake_task.h"
#include "tests/support/recording_view.h"

namespace {

using datatest::FakeKey;
using datatest::FakeLog;
using datatest::FakeTask;
using testsupport::RecordingView;
namespace ui = platform::ui;

class DataManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs = std::make_shared<ui::ScriptedDialogs>();
    previousDialogs = ui::SetDialogHandler(dialogs);
  }
  void TearDown() override {
    manager.Shutdown();
    loop->Stop();
    ui::SetDialogHandler(previousDialogs);
  }

  std::unique_ptr<RecordingView> View() { return std::make_unique<RecordingView>(loop, datatest::FakeRows); }
  FakeTask& Task(std::size_t index) { return static_cast<FakeTask&>(*manager.Tasks().at(index)); }
  FakeTask* AddPermanent(int id) {
    auto* task = new FakeTask(id, log);
    manager.AddPermanentTask(task);
    return task;
  }

  std::shared_ptr<ui::ScriptedDialogs> dialogs;
  std::shared_ptr<ui::DialogHandler> previousDialogs;
  std::shared_ptr<ui::ThreadMessageLoop> loop = ui::ThreadMessageLoop::Start();
  std::shared_ptr<ManualDataClock> clock = std::make_shared<ManualDataClock>();
  SessionManager session;  // never connected
  FakeLog log;
  DataManager manager{clock, &session};
};

// A fake task that notes the threads its passes ran on.
class ThreadNotingTask : public FakeTask {
 public:
  using FakeTask::FakeTask;
  bool waitResponse(int ms) override {
    {
      std::lock_guard lock(m_lock);
      m_threads.insert(std::this_thread::get_id());
    }
    return FakeTask::waitResponse(ms);
  }
  bool RanOn(std::thread::id thread) const {
    std::lock_guard lock(m_lock);
    return m_threads.count(thread) != 0;
  }
  std::size_t ThreadCount() const {
    std::lock_guard lock(m_lock);
    return m_threads.size();
  }

 private:
  mutable std::mutex m_lock;
  std::set<std::thread::id> m_threads;
};

}  // namespace

TEST_F(DataManagerTest, EqualKeysShareOneTaskAndALaterViewGetsItsDataFlaggedFirstInItsOwnPass) {
  const auto a = View(), b = View();
  manager.Attach(a->handle(), FakeKey(1, log));
  manager.Run();  // the attach makes the task
  ASSERT_EQ(manager.TaskCount(), 1u);
  manager.Run();  // the task sends its request
  EXPECT_EQ(log.executes, 1);
  EXPECT_EQ(a->Count(), 0u) << "no data yet: nothing for the new view";

  Task(0).ReplyArrives();
  manager.Run();
  ASSERT_EQ(a->Count(), 1u);
  EXPECT_EQ(a->Messages()[0].wparam, 0u) << "attached before the data: its first data is an update";

  manager.Attach(b->handle(), FakeKey(1, log));
  manager.Run();
  ASSERT_EQ(b->Count(), 1u) << "fed in the pass that attached it";
  EXPECT_EQ(b->Messages()[0].wparam, 1u);
  EXPECT_EQ(b->Messages()[0].rows, 1) << "the current data";
  EXPECT_EQ(log.created, 1);
  EXPECT_EQ(log.executes, 1) << "no new request for the second view";
  EXPECT_EQ(a->Count(), 1u);
}

TEST_F(DataManagerTest, DetachingTheLastViewLeavesThePermanentTasks) {
  AddPermanent(7);
  const auto a = View(), b = View();
  manager.Attach(a->handle(), FakeKey(1, log));
  manager.Attach(a->handle(), FakeKey(1, log));  // the same window twice
  manager.Attach(b->handle(), FakeKey(7, log));  // served by the permanent task
  manager.Run();
  EXPECT_EQ(manager.TaskCount(), 2u);

  EXPECT_FALSE(manager.DoDetach(b->handle(), FakeKey(1, log))) << "not attached there: nothing happens";
  manager.Detach(a->handle(), FakeKey(1, log));
  manager.Detach(b->handle(), FakeKey(7, log));
  manager.Run();
  EXPECT_EQ(manager.TaskCount(), 2u) << "attached twice: one detach is not enough";
  manager.Detach(a->handle(), FakeKey(1, log));
  manager.Run();
  EXPECT_EQ(manager.TaskNames(), std::vector<std::string>{"FakeTask 7"});
  EXPECT_EQ(log.deleted, 1);
}

TEST_F(DataManagerTest, AttachThenDetachInOnePassMakesAndRemovesTheTaskWithoutARequest) {
  const auto a = View();
  manager.Attach(a->handle(), FakeKey(1, log));
  manager.Detach(a->handle(), FakeKey(1, log));
  manager.Run();
  EXPECT_EQ(log.created, 1);
  EXPECT_EQ(log.deleted, 1);
  EXPECT_EQ(manager.TaskCount(), 0u);
  EXPECT_EQ(log.executes, 0);
}

TEST_F(DataManagerTest, ReattachDetachesTheOldKeyBeforeAttachingTheNew) {
  const auto a = View();
  manager.Attach(a->handle(), FakeKey(1, log));
  manager.Run();
  manager.Reattach(a->handle(), FakeKey(2, log), a->handle(), FakeKey(1, log));
  manager.Run();
  EXPECT_EQ(manager.TaskNames(), std::vector<std::string>{"FakeTask 2"});
  EXPECT_EQ(log.deleted, 1);
  manager.Reattach(a->handle(), FakeKey(3, log), FakeKey(2, log));
  manager.Run();
  EXPECT_EQ(manager.TaskNames(), std::vector<std::string>{"FakeTask 3"});
}

TEST_F(DataManagerTest, RefreshesOnlyForceAndTwoBeforeAPassSendOnce) {
  const auto a = View();
  manager.Attach(a->handle(), FakeKey(1, log));
  manager.Run();
  manager.Run();
  ASSERT_EQ(log.executes, 1);
  manager.Refresh(FakeKey(1, log));
  manager.Refresh(FakeKey(1, log));
  manager.Refresh(FakeKey(2, log));  // matches nothing
  manager.Run();  // the commands set the flag after this pass's scheduler step
  EXPECT_EQ(log.executes, 1);
  manager.Run();
  EXPECT_EQ(log.executes, 2);

  std::thread([&] { manager.RefreshAll(); }).join();  // from another thread: queued
  manager.Run();
  manager.Run();
  EXPECT_EQ(log.executes, 3);
  manager.ResetAll();
  manager.Run();
  EXPECT_EQ(log.resets, 1);
}

TEST_F(DataManagerTest, BroadcastsFromOtherThreadsRunOnTheDataThread) {
  AddPermanent(1);
  AddPermanent(2);
  manager.Run();
  std::thread([&] { manager.BroadcastReconnected(); }).join();
  EXPECT_EQ(log.reconnected, 0) << "queued, not run on the calling thread";
  manager.Run();
  EXPECT_EQ(log.reconnected, 2);
  manager.BroadcastReconnected();  // on the thread that runs the passes: at once
  EXPECT_EQ(log.reconnected, 4);
}

// The thread sleeps while nothing arrives, however many tasks wait for
// replies (the chat's two tasks per room here, whose requests could not go
// out): time passes without a pass, and a reply is taken in one pass or
// two.
TEST_F(DataManagerTest, AnIdleThreadRunsNoPassUntilSomethingArrivesHoweverManyTasksWait) {
  for (const int rooms : {1, 20}) {
    SCOPED_TRACE(rooms);
    FakeLog idleLog;
    DataManager idle{clock, &session};
    idle.SetIdleWaitMs(600000);
    const auto view = View();
    for (int room = 0; room < rooms; ++room) {
      idle.Attach(view->handle(), ViewTaskKey(Npp_ChatParam(room), task_kind::kChatMessages));
      idle.Attach(view->handle(), ViewTaskKey(Npp_ChatUsersParam(room), task_kind::kChatUsers));
    }
    auto* fake = new FakeTask(1, idleLog);
    idle.AddPermanentTask(fake);
    idle.Start();
    ASSERT_TRUE(idle.WaitForPass(5000));  // the views attached
    ASSERT_TRUE(idle.WaitForPass(5000));  // the requests tried
    ASSERT_EQ(idle.TaskCount(), 1u + 2u * rooms);
    const std::uint64_t settled = idle.PassesEnded();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // time passes and nothing arrives
    EXPECT_EQ(idle.PassesEnded(), settled) << "no pass without work";

    fake->ReplyArrives();
    for (int i = 0; i < 2000 && idleLog.dispatches == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(idleLog.dispatches, 1);
    EXPECT_LE(idle.PassesEnded(), settled + 2);
    idle.Shutdown();
  }
}

// With the thread's longest sleep ten minutes, each of these is carried out
// within seconds, so each wakes it: a reply, a command, the watchdog's time.
TEST_F(DataManagerTest, RepliesCommandsAndTheWatchdogsTimeWakeTheThread) {
  DataManager awake{SystemDataClock(), &session};
  awake.SetIdleWaitMs(600000);
  std::atomic<int> reconnects{0};
  awake.SetReconnector([&] { return ++reconnects > 0; });
  const auto first = View(), second = View();
  auto* fake = new FakeTask(1, log);
  awake.AddPermanentTask(fake);
  awake.Attach(first->handle(), FakeKey(1, log));
  awake.Start();
  ASSERT_TRUE(awake.WaitForPass(5000));

  fake->ReplyArrives();
  EXPECT_TRUE(first->WaitForCount(1, 20000)) << "the reply";
  awake.Attach(second->handle(), FakeKey(1, log));
  EXPECT_TRUE(second->WaitForCount(1, 20000)) << "the command";
  awake.SetReconnectLimitMs(200);
  for (int i = 0; i < 2000 && reconnects == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(reconnects, 1) << "the watchdog";
  awake.Shutdown();
}

TEST_F(DataManagerTest, ATaskThatCannotBeMadeLeavesTheViewWithoutDataAndNoBox) {
  const auto a = View();
  manager.Attach(a->handle(), FakeKey(1, log, /*throwOnCreate=*/true));
  manager.Attach(a->handle(), ViewTaskKey());  // an empty key matches nothing and makes nothing
  manager.Run();
  EXPECT_EQ(manager.TaskCount(), 0u);
  EXPECT_EQ(dialogs->FaultCount(), 0u);
}

TEST_F(DataManagerTest, FaultBoxesRetryGoesOnCancelReachesTheWorker) {
  FakeTask* task = AddPermanent(1);
  manager.Run();
  task->ThrowOnDispatch();
  task->ReplyArrives();
  const auto a = View();
  manager.Attach(a->handle(), FakeKey(1, log));
  dialogs->QueueAnswers({ui::FaultAnswer::Retry});
  manager.Run();
  ASSERT_EQ(dialogs->FaultCount(), 1u);
  EXPECT_EQ(dialogs->Records()[0].caption, "Corvant Pro Error");
  EXPECT_EQ(dialogs->Records()[0].text, "Dispatcher Fault");
  EXPECT_EQ(task->attachedViews().size(), 1u) << "Retry: the later steps of the pass still ran";

  task->ReplyArrives();
  dialogs->QueueAnswers({ui::FaultAnswer::Cancel});
  EXPECT_ANY_THROW(manager.Run()) << "Cancel passes the fault to the worker loop";
}

TEST_F(DataManagerTest, AFailedCommandIsDroppedAndTheLaterOnesRunNextPass) {
  AddPermanent(1);
  const auto a = View();
  manager.Attach(a->handle(), ViewTaskKey(std::make_unique<datatest::FakeParams>(5, log, false, true), datatest::kFakeKind));
  manager.Attach(a->handle(), FakeKey(1, log));
  dialogs->QueueAnswers({ui::FaultAnswer::Retry});
  manager.Run();
  ASSERT_EQ(dialogs->FaultCount(), 1u);
  EXPECT_EQ(dialogs->Records()[0].text, "ClientManager Fault");
  EXPECT_EQ(manager.QueuedCommands(), 1u);
  manager.Run();
  EXPECT_EQ(Task(0).attachedViews().size(), 1u);
}

TEST_F(DataManagerTest, WatchdogReconnectsAfterTwoSilentMinutesOnlyWhileOnline) {
  int reconnects = 0;
  manager.SetReconnector([&] { return ++reconnects > 0; });
  const auto mainWindow = View();
  manager.AddBuiltinTasks(mainWindow->handle());
  AddPermanent(1);

  clock->AdvanceSeconds(119);
  manager.Run();
  EXPECT_EQ(reconnects, 0);
  clock->AdvanceSeconds(2);
  manager.Run();
  EXPECT_EQ(reconnects, 1);
  EXPECT_EQ(log.reconnected, 1) << "the tasks were told";
  ASSERT_TRUE(mainWindow->WaitForCount(2));
  EXPECT_EQ(mainWindow->Messages()[0].message, view_msg::kConnectionChanged);
  EXPECT_EQ(mainWindow->Messages()[0].wparam, view_msg::kReconnecting) << "the rounds begin";
  EXPECT_EQ(mainWindow->Messages()[1].message, view_msg::kConnectionChanged);
  EXPECT_EQ(mainWindow->Messages()[1].wparam, 1u);
  manager.Run();
  EXPECT_EQ(reconnects, 1) << "the silence is counted again from the reconnect";

  clock->AdvanceSeconds(100);
  Task(manager.Tasks().size() - 1).ReplyArrives();  // the fake task, after the four permanent ones
  manager.Run();  // a dispatch: the server is alive
  clock->AdvanceSeconds(100);
  manager.Run();
  EXPECT_EQ(reconnects, 1);

  g_online = false;
  clock->AdvanceSeconds(600);
  manager.Run();
  g_online = true;
  EXPECT_EQ(reconnects, 1) << "never while working offline";
  manager.Run();
  EXPECT_EQ(reconnects, 2);
}

// Not connected, the trader is told when the watchdog tries again: its
// limit after the last dispatch, or after its last rounds once they failed
// (the time stands when the window hears the rounds ended); nothing while
// they run, offline, or without a reconnector.
TEST_F(DataManagerTest, TheNextAttemptIsTheLimitAfterTheLastRoundsAndNoneWhileNoneComes) {
  const std::time_t start = clock->WallTime();
  EXPECT_FALSE(manager.NextReconnectTime()) << "no reconnector: no attempt";
  std::vector<std::optional<std::time_t>> duringRounds;
  manager.SetReconnector([&] {
    duringRounds.push_back(manager.NextReconnectTime());
    return false;
  });
  // The main window reads the next attempt when it hears of each change.
  std::mutex lock;
  std::condition_variable heard;
  std::vector<std::optional<std::time_t>> told;
  const platform::ui::WindowHandle mainWindow = platform::ui::CreateWindowHandle(
      loop, [&](platform::ui::UINT message, platform::ui::WPARAM, platform::ui::LPARAM) -> platform::ui::LRESULT {
        if (message != view_msg::kConnectionChanged) return 0;
        std::lock_guard guard(lock);
        told.push_back(manager.NextReconnectTime());
        heard.notify_all();
        return 0;
      });
  manager.AddBuiltinTasks(mainWindow);
  EXPECT_EQ(manager.NextReconnectTime().value_or(0), start + 120);

  clock->AdvanceSeconds(121);
  manager.Run();
  ASSERT_EQ(duringRounds.size(), 1u);
  EXPECT_FALSE(duringRounds[0]) << "none while the rounds run";
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(heard.wait_for(guard, std::chrono::seconds(5), [&] { return told.size() >= 2; }));
    EXPECT_EQ(told[1].value_or(0), start + 121 + 120) << "the rounds failed: the next attempt";
  }
  platform::ui::DestroyWindowHandle(mainWindow);
  g_online = false;
  EXPECT_FALSE(manager.NextReconnectTime()) << "offline: none comes";
  g_online = true;
  clock->AdvanceSeconds(120);
  EXPECT_FALSE(manager.NextReconnectTime()) << "due now";
}

TEST_F(DataManagerTest, WatchdogWaitsFifteenMinutesWhenMadeOnAWeekend) {
  const auto saturday = std::make_shared<ManualDataClock>(ManualDataClock::kDefaultStart + 3 * 86400);
  DataManager weekend(saturday, &session);
  EXPECT_EQ(manager.ReconnectMinutes(), 2);
  ASSERT_EQ(weekend.ReconnectMinutes(), 15);
  int reconnects = 0;
  weekend.SetReconnector([&] { return ++reconnects > 0; });
  saturday->AdvanceSeconds(3 * 86400);  // into the week: the limit stays
  weekend.Run();  // no tasks: waits up to 100 ms for a command
  EXPECT_EQ(reconnects, 1);
  saturday->AdvanceSeconds(14 * 60);
  weekend.Run();
  EXPECT_EQ(reconnects, 1);
  saturday->AdvanceSeconds(61);
  weekend.Run();
  EXPECT_EQ(reconnects, 2);
}

TEST_F(DataManagerTest, ALimitInMillisecondsReplacesTheMinutesAndZeroBringsThemBack) {
  int reconnects = 0;
  manager.SetReconnector([&] { return ++reconnects > 0; });
  manager.SetReconnectLimitMs(1500);
  clock->AdvanceMs(1500);
  manager.Run();
  EXPECT_EQ(reconnects, 0) << "only silence longer than the limit";
  clock->AdvanceMs(1);
  manager.Run();
  EXPECT_EQ(reconnects, 1);

  manager.SetReconnectLimitMs(0);
  EXPECT_EQ(manager.ReconnectLimitMs(), 2u * 60000);
  clock->AdvanceSeconds(60);
  manager.Run();
  EXPECT_EQ(reconnects, 1);
  clock->AdvanceSeconds(61);
  manager.Run();
  EXPECT_EQ(reconnects, 2);
}

TEST_F(DataManagerTest, ShutdownReleasesTheThreadFromASendThatCannotBeHandled) {
  FakeTask* task = AddPermanent(1);
  const auto a = View();
  manager.Attach(a->handle(), FakeKey(1, log));
  manager.Start();
  ASSERT_TRUE(manager.WaitForPass(5000));
  ASSERT_TRUE(manager.WaitForPass(5000));
  // The window's thread stands still, as a GUI thread does while it shuts
  // the data manager down.
  std::promise<void> release;
  loop->Post([opened = release.get_future().share()] { opened.wait(); });
  task->ReplyArrives();
  EXPECT_FALSE(manager.WaitForPass(300)) << "the thread waits in its send";
  auto stopped = std::async(std::launch::async, [&] { manager.Shutdown(); });
  const bool ended = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  release.set_value();
  EXPECT_TRUE(ended);
  stopped.get();
  EXPECT_EQ(manager.TaskCount(), 0u);
  EXPECT_EQ(log.deleted, 1);
}

// Passes by hand while the thread is there would run the tasks on two
// threads at once: they are refused until the thread has been stopped,
// which keeps the tasks for the passes that follow.
TEST_F(DataManagerTest, PassesRunOnTheThreadAloneUntilItIsStopped) {
  auto* task = new ThreadNotingTask(1, log);
  manager.AddPermanentTask(task);
  manager.Start();
  ASSERT_TRUE(manager.WaitForPass(5000));
  for (int i = 0; i < 3; ++i) manager.Run();
  ASSERT_TRUE(manager.WaitForPass(5000));
  EXPECT_FALSE(task->RanOn(std::this_thread::get_id()));
  EXPECT_EQ(task->ThreadCount(), 1u);

  manager.StopThread();
  ASSERT_EQ(manager.TaskCount(), 1u);
  EXPECT_EQ(log.deleted, 0);
  manager.Run();
  EXPECT_TRUE(task->RanOn(std::this_thread::get_id()));
}
