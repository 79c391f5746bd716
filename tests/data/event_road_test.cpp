// The server's events without a server: each event type forces exactly the
// tasks that show what it changed, on the next pass; the other types force
// nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/data_manager.h"
#include "data/record_writer.h"
#include "data/tasks/chat_tasks.h"
#include "data/tasks/news_tasks.h"
#include "data/tasks/rates_task.h"
#include "data/tasks/settled_task.h"
#include "data/tasks/sys_event_task.h"
#include "data/tasks/table_tasks.h"
#include "protocol/session_manager.h"
#include "tests/data/task_test_support.h"
#include "tests/support/test_support.h"

namespace {

// One row of the table at the end of the tests: type and ref become the event's eventid and refid.
// The names in forced may stand in any order, because the test sorts them before comparing.
struct EventCase {
  int type;
  int ref;
  std::vector<std::string> forced;  // the names of the tasks due afterwards
};

class EventRoadTest : public ::testing::TestWithParam<EventCase> {
 protected:
  void SetUp() override {
    manager.AddPermanentTask(new RatesTask());
    manager.AddPermanentTask(new TradesTask());
    events = new SysEventTask(&manager);
    manager.AddPermanentTask(events);
    manager.AddPermanentTask(new SysMessagesTask(platform::ui::kNoWindow));
    // The list type is spelled out because the elements are pointers to different task classes,
    // which a bare braced list could not deduce to one type.
    for (SchedulerTask* task :
         std::initializer_list<SchedulerTask*>{new AccountStateTask(Npp_AccountStatParam()),
                                               new SettledTask(Npp_SettledParams()),
                                               new GTCOrdersTask(Npp_GTCOrdersParam()),
                                               new OrdersHistoryTask(Npp_OrdersHistoryParam()),
                                               new PositionReviewTask(Npp_PositionReviewParam()), new NewsTask(),
                                               new ChatTask(Npp_ChatParam(5)), new ChatUsersTask(Npp_ChatUsersParam(5)),
                                               new TickTask(Npp_TickParams(1))})
      manager.AddPermanentTask(task);
    // This pass sets the baseline. A task that has not asked yet could be due for that reason
    // alone, and the exact comparison after the event would then fail.
    manager.Run();  // every task asks once (offline: counted, not sent)
  }
  void TearDown() override { manager.Shutdown(); }

  // Sorting makes the result independent of the order in which the tasks were added. Two due tasks
  // of the same name would both appear, so a double shows up as a mismatch.
  std::vector<std::string> DueTasks() const {
    std::vector<std::string> due;
    for (const SchedulerTask* task : manager.Tasks())
      if (task->isDue()) due.push_back(task->name());
    std::sort(due.begin(), due.end());
    return due;
  }

  testsupport::ScopedHome home;
  std::shared_ptr<datatest::CountingSubscriptions> counts = std::make_shared<datatest::CountingSubscriptions>();
  datatest::ScopedSubscriptions installed{counts};
  SessionManager offline;
  // Declared before the manager, which keeps its address, so it is destroyed after the manager.
  DataManager manager{std::make_shared<ManualDataClock>(), &offline};
  SysEventTask* events = nullptr;
};

}  // namespace

TEST_P(EventRoadTest, AnEventForcesExactlyTheTasksItsTypeNames) {
  ASSERT_TRUE(DueTasks().empty()) << "after the first pass nothing is due";
  QueryResponse::SYS_EVENT event;
  event.eventid = GetParam().type;
  event.refid = GetParam().ref;
  auto* reply = new CCommand<ctResponse, cmdSysEvents>();
  // The event travels as a written reply and is read back by the task, so the case covers the
  // record format as well as the choice of tasks.
  WriteSysEventsReply(datatest::TableOf<QueryResponse::SYS_EVENT>({event}), *reply);
  ASSERT_TRUE(events->dispatchReply(reply));
  std::vector<std::string> expected = GetParam().forced;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(DueTasks(), expected);
  manager.Run();
  EXPECT_TRUE(DueTasks().empty()) << "each forced task asked once on the next pass";
}

// The chat tasks of SetUp are made with 5, so types 21 and 22 appear twice: ref 5 forces the task,
// ref 6 forces nothing. Types 26 and 27 force chat tasks even with ref 0.
INSTANTIATE_TEST_SUITE_P(
    Types, EventRoadTest,
    ::testing::Values(EventCase{1, 0, {"Npp_AccountStatParam"}},
                      EventCase{2, 0, {"Npp_GTCOrdersParam", "Npp_OrdersHistoryParam", "Npp_PositionReviewParam"}},
                      EventCase{3, 0, {"Npp_TradesParam", "Npp_OrdersHistoryParam"}},
                      EventCase{4, 0, {"Npp_SettledParams", "Npp_OrdersHistoryParam"}},
                      EventCase{5, 42, {"Npp_NewsParams"}}, EventCase{9, 0, {"Npp_PositionReviewParam"}},
                      EventCase{21, 5, {"Npp_ChatParam"}}, EventCase{21, 6, {}},
                      EventCase{22, 5, {"Npp_ChatUsersParam"}}, EventCase{22, 6, {}}, EventCase{24, 5, {}},
                      EventCase{26, 0, {"Npp_ChatUsersParam", "Npp_ChatParam"}}, EventCase{27, 0, {"Npp_ChatParam"}},
                      EventCase{28, 0, {"Npp_SysMsgParams"}}, EventCase{6, 0, {}}, EventCase{7, 0, {}},
                      EventCase{8, 0, {}}, EventCase{23, 0, {}}),
    [](const ::testing::TestParamInfo<EventCase>& info) {
      // GoogleTest needs a distinct name for each case. The type alone would repeat for 21 and 22,
      // so the ref joins it, as in Type21Ref5 and Type21Ref6.
      return "Type" + std::to_string(info.param.type) + "Ref" + std::to_string(info.param.ref);
    });
