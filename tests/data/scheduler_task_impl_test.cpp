// The typed task template's due rules on a clock the test moves, and what
// a request that cannot be sent leaves behind (the session is not logged
// on, so every send fails at once).
#include <gtest/gtest.h>

#include "data/data_manager.h"
#include "data/tasks/npp_table_task_impl.h"
#include "protocol/session_manager.h"

namespace {

// A periodic task (as the chat users task is) and a run-once one.
class PeriodicTask : public Npp_SchedulerTaskImpl<QueryResponse::CHAT_USER> {
 public:
  explicit PeriodicTask(int period) : Npp_SchedulerTaskImpl(period, true) {}
  bool matches(const ViewTaskKey&) const override { return false; }
  void onSendFailure() override { ++failures; }
  std::string name() const override { return "PeriodicTask"; }
  int failures = 0;
};

class OnceTask : public Npp_TableTaskImpl<QueryResponse::SETTLED> {
 public:
  bool matches(const ViewTaskKey&) const override { return false; }
  std::string name() const override { return "OnceTask"; }
};

class TaskTemplateTest : public ::testing::Test {
 protected:
  std::shared_ptr<ManualDataClock> clock = std::make_shared<ManualDataClock>();
  SessionManager offline;
  DataManager manager{clock, &offline};
};

}  // namespace

TEST_F(TaskTemplateTest, PeriodicTasksAreDueAfterTheirPeriodOrWhenForced) {
  auto* task = new PeriodicTask(120);
  manager.AddPermanentTask(task);
  ASSERT_TRUE(task->isDue());
  EXPECT_FALSE(task->execute()) << "not logged on: nothing queued";
  EXPECT_EQ(task->failures, 1);
  EXPECT_EQ(task->executionCount(), 1);
  EXPECT_EQ(task->lastExecution(), clock->WallTime());
  EXPECT_EQ(task->msUntilNextPass(), 120000) << "the data manager's thread may sleep until then";
  clock->AdvanceSeconds(119);
  EXPECT_FALSE(task->isDue());
  EXPECT_EQ(task->msUntilNextPass(), 1000);
  clock->AdvanceSeconds(1);
  EXPECT_TRUE(task->isDue()) << "a failed send is tried again after the period";
  EXPECT_EQ(task->msUntilNextPass(), 0);
  task->execute();
  task->refresh();
  task->refresh();
  EXPECT_TRUE(task->isDue()) << "forced";
  EXPECT_EQ(task->msUntilNextPass(), 0);
  task->execute();
  EXPECT_FALSE(task->isDue()) << "two refreshes, one send";
  EXPECT_EQ(task->executionCount(), 3);

  auto* everyPass = new PeriodicTask(0);
  manager.AddPermanentTask(everyPass);
  everyPass->execute();
  EXPECT_TRUE(everyPass->isDue());
  EXPECT_FALSE(task->hasData()) << "nothing dispatched";
}

TEST_F(TaskTemplateTest, RunOnceTasksWaitToBeForcedAfterAFailedSend) {
  auto* task = new OnceTask;
  manager.AddPermanentTask(task);
  manager.Run();
  EXPECT_EQ(task->executionCount(), 1);
  clock->AdvanceSeconds(3600);
  manager.Run();
  EXPECT_EQ(task->executionCount(), 1) << "not sent again until something forces it";
  EXPECT_EQ(task->msUntilNextPass(), SchedulerTask::kNoDeadline) << "no time makes it due";
  EXPECT_FALSE(task->waitResponse(0));
  manager.BroadcastReconnected();  // a reconnect forces the table tasks
  manager.Run();
  EXPECT_EQ(task->executionCount(), 2);
}
