// The chat tasks without a server: the room's messages merged reply by reply
// in the chosen order, the last message id the next request sends, room
// events, reloads, and the order turned round.
#include <gtest/gtest.h>

#include "data/chat_session.h"
#include "data/data_manager.h"
#include "data/tasks/chat_tasks.h"
#include "protocol/session_manager.h"
#include "tests/data/task_test_support.h"
#include "tests/support/recording_view.h"

namespace {

using testsupport::RecordingView;
namespace dt = datatest;
namespace ui = platform::ui;

// The number goes into b and into the text, so Msg(11) carries "m11" and Numbers() can read the
// order of a table back as plain ints.
QueryResponse::CHAT_MESSAGE Msg(int number) {
  QueryResponse::CHAT_MESSAGE m;
  m.b = number;
  m.message = "m" + std::to_string(number);
  return m;
}

// The message numbers of a room table.
std::vector<int> Numbers(const Npp_Table<QueryResponse::CHAT_MESSAGE>& table) {
  std::vector<int> numbers;
  for (const auto& m : table) numbers.push_back(m.b);
  return numbers;
}

// ChatSession is one object shared by the whole process, so what a test sets there would carry
// over into the next one; TearDown puts the user id and the order back. The loop is a member, made
// anew for each test, and every view of the test runs on it.
class ChatTasksTest : public ::testing::Test {
 protected:
  void SetUp() override { ChatSession::Global().setChatUserId(77); }
  void TearDown() override {
    ChatSession::Global().setChatUserId(0);
    ChatSession::Global().setLatestOnTop(false);
    loop->Stop();
  }
  std::unique_ptr<RecordingView> View() {
    // The lambda gives the recorder its row count. Only kChatMessages has its lparam read as a
    // message table; other messages record -1.
    return std::make_unique<RecordingView>(loop, [](ui::UINT message, ui::LPARAM lparam) {
      return message == view_msg::kChatMessages
                 ? static_cast<int>(view_msg::TableOf<QueryResponse::CHAT_MESSAGE>(lparam)->size())
                 : -1;
    });
  }

  std::shared_ptr<ui::ThreadMessageLoop> loop = ui::ThreadMessageLoop::Start();
};

}  // namespace

TEST_F(ChatTasksTest, RepliesJoinTheRoomsTableInTheChosenOrder) {
  ChatTask task(Npp_ChatParam(5, "room"));
  const auto view = View();
  task.attach(view->handle());
  for (int number : {11, 12, 13}) ASSERT_TRUE(dt::Deliver(task, dt::TableOf({Msg(number)})));
  EXPECT_EQ(Numbers(task.messages()), (std::vector<int>{11, 12, 13}));
  EXPECT_EQ(task.lastMessageId(), 13) << "the next request asks for what follows 13";
  ASSERT_TRUE(dt::Deliver(task, Npp_Table<QueryResponse::CHAT_MESSAGE>()));
  EXPECT_EQ(task.lastMessageId(), 13) << "an empty reply changes nothing";
  EXPECT_TRUE(dt::DeliverRefusal(task, 7) == false);
  EXPECT_EQ(task.messages().size(), 3u) << "nor does a refused one";
  // Three replies of one row and the empty one make four; the refusal sends nothing. The fourth
  // message shows 3 rows although its reply had none, so a view gets the whole table and not just
  // the new rows.
  EXPECT_EQ(view->Count(), 4u) << "the room's table after every reply with a table";
  EXPECT_EQ(view->Messages()[3].rows, 3);

  ChatSession::Global().setLatestOnTop(true);
  // Changing the setting is followed by reset(), which turns the rows already held and sends them
  // to the view once more, without a request.
  task.reset();  // the chat settings changed the order
  EXPECT_EQ(Numbers(task.messages()), (std::vector<int>{13, 12, 11}));
  ASSERT_EQ(view->Count(), 5u);
  EXPECT_EQ(view->Messages()[4].message, view_msg::kChatMessages);
  ASSERT_TRUE(dt::Deliver(task, dt::TableOf({Msg(15), Msg(14)})));
  EXPECT_EQ(Numbers(task.messages()), (std::vector<int>{15, 14, 13, 12, 11})) << "the latest on top";
  EXPECT_EQ(task.lastMessageId(), 15);
  // The view is declared after the task and so destroyed first; its handle is taken off the task
  // before that.
  task.detach(view->handle());
}

TEST_F(ChatTasksTest, RoomEventsReachOnlyTheirRoomsTasks) {
  SessionManager offline;
  DataManager manager(std::make_shared<ManualDataClock>(), &offline);
  auto* chat = new ChatTask(Npp_ChatParam(5));
  auto* other = new ChatTask(Npp_ChatParam(6));
  auto* users = new ChatUsersTask(Npp_ChatUsersParam(5));
  const auto view = View(), otherView = View(), usersView = View();
  manager.AddTask(chat, view->handle());
  manager.AddTask(other, otherView->handle());
  manager.AddTask(users, usersView->handle());
  // This pass also uses up the tasks' first due state, so a later isDue() shows the effect of an
  // event.
  manager.Run();  // each asks once (offline); the broadcasts below then run at once on this thread
  ASSERT_TRUE(dt::Deliver(*chat, dt::TableOf({Msg(20), Msg(21), Msg(22)})));
  const std::size_t before = view->Count();

  manager.BroadcastChatRoomClosed(5);
  ASSERT_EQ(view->Count(), before + 1);
  EXPECT_EQ(view->Messages().back().message, view_msg::kChatRoomClosed);
  EXPECT_EQ(otherView->Count(), 0u) << "another room's window hears nothing";
  EXPECT_EQ(chat->messages().size(), 3u) << "a closed room changes nothing else";
  EXPECT_FALSE(chat->isDue());
  manager.BroadcastChatBanned(5);
  EXPECT_EQ(view->Messages().back().message, view_msg::kChatBanned);

  manager.BroadcastChatMessage(6);
  EXPECT_FALSE(chat->isDue());
  EXPECT_TRUE(other->isDue());
  manager.BroadcastChatUsersChanged(6);
  EXPECT_FALSE(users->isDue());
  manager.BroadcastChatUsersChanged(5);
  EXPECT_TRUE(users->isDue());
  // The users task is due from the broadcast above. Without this pass the check after the next
  // event would hold even if that event did nothing.
  manager.Run();

  manager.BroadcastServerEvent26();
  EXPECT_TRUE(users->isDue()) << "the users are asked again";
  EXPECT_TRUE(chat->isDue()) << "and the room reloaded";
  EXPECT_TRUE(chat->messages().empty());
  // The table held 20, 21 and 22. Starting after 20 means that 21 and 22 can come again, as the
  // next delivery plays out.
  EXPECT_EQ(chat->lastMessageId(), 20) << "from after its oldest message";

  ASSERT_TRUE(dt::Deliver(*chat, dt::TableOf({Msg(21), Msg(22)})));
  // Both ways of reloading empty the table, but they differ in the starting id: the event went
  // back to the oldest row, a refresh goes back to 0.
  manager.DoRefresh(ViewTaskKey(Npp_ChatParam(5), task_kind::kChatMessages));
  EXPECT_TRUE(chat->messages().empty());
  EXPECT_EQ(chat->lastMessageId(), 0) << "a refresh loads the room from its first message";
  manager.Shutdown();
}

TEST_F(ChatTasksTest, TheUsersAreAskedEveryTwoMinutes) {
  const auto clock = std::make_shared<ManualDataClock>();
  SessionManager offline;
  DataManager manager(clock, &offline);
  auto* users = new ChatUsersTask(Npp_ChatUsersParam(5));
  manager.AddPermanentTask(users);
  EXPECT_TRUE(users->isDue());
  users->execute();
  // The interval counts from execute() on the manager's clock: at 119 seconds the task is not due,
  // at exactly 120 it is.
  clock->AdvanceSeconds(119);
  EXPECT_FALSE(users->isDue());
  clock->AdvanceSeconds(1);
  EXPECT_TRUE(users->isDue());
  EXPECT_TRUE(users->matches(ViewTaskKey(Npp_ChatUsersParam(5), task_kind::kChatUsers)));
  EXPECT_FALSE(users->matches(ViewTaskKey(Npp_ChatParam(5), task_kind::kChatMessages)));
  manager.Shutdown();
}

// A server that answers in falling id order, or with the whole room again:
// the newest id is the largest seen, the rows the table holds are not
// added again, and the table keeps the newest kMaxMessages rows.
TEST_F(ChatTasksTest, RowsAtOrBelowTheNewestIdAreDroppedAndTheRoomIsBounded) {
  ChatTask task(Npp_ChatParam(5, "room"));
  Npp_Table<QueryResponse::CHAT_MESSAGE> falling;
  for (int number = 2000; number >= 1; --number) falling.pushBack(Msg(number));
  // A copy is delivered each time, so the loop below can send the same 2000 rows again.
  ASSERT_TRUE(dt::Deliver(task, Npp_Table<QueryResponse::CHAT_MESSAGE>(falling)));
  EXPECT_EQ(task.messages().size(), 2000u);
  EXPECT_EQ(task.lastMessageId(), 2000) << "the largest id, not the last row's";
  for (int event = 0; event < 5; ++event)
    ASSERT_TRUE(dt::Deliver(task, Npp_Table<QueryResponse::CHAT_MESSAGE>(falling)));
  EXPECT_EQ(task.messages().size(), 2000u) << "the same rows again add nothing";

  // 1500 is below the newest id held, 2000, and the second 2002 repeats a row of this reply. 2001
  // is kept although it follows 2002, so rows are measured against the newest id from before the
  // reply.
  ASSERT_TRUE(dt::Deliver(task, dt::TableOf({Msg(2002), Msg(1500), Msg(2001), Msg(2002)})));
  EXPECT_EQ(task.lastMessageId(), 2002);
  ASSERT_EQ(task.messages().size(), ChatTask::kMaxMessages) << "two new rows, the two oldest gone";
  EXPECT_EQ(task.messages().back().b, 2001) << "rows of one reply keep their order";
  EXPECT_EQ(task.messages()[task.messages().size() - 2].b, 2002);
  // Oldest goes by position, not by id: the table ran 2000, 1999, 1998 down to 1, then 2002 and
  // 2001 were added at the end, and the two rows at the front, 2000 and 1999, were dropped.
  EXPECT_EQ(task.messages().front().b, 1998);

  ChatSession::Global().setLatestOnTop(true);
  // The rows are reversed, not sorted by id: the table now runs 2001, 2002, 1, 2 up to 1998.
  // Adding 2003 at the top pushes 1998 off the bottom and leaves 1997 there.
  task.reset();
  ASSERT_TRUE(dt::Deliver(task, dt::TableOf({Msg(2003)})));
  EXPECT_EQ(task.messages().front().b, 2003) << "the latest on top";
  EXPECT_EQ(task.messages().back().b, 1997) << "and the oldest dropped at the bottom";
  EXPECT_EQ(task.messages().size(), ChatTask::kMaxMessages);
}
