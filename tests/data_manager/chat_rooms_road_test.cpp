// A room's rows on a line that loses replies: the chat task asks again on
// its own, so a viewer gets the rows without waiting for somebody to write
// again (which in a quiet room never happens).
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/chat_session.h"
#include "data/tasks/chat_tasks.h"
#include "platform/text/text.h"
#include "tests/data_manager/road_fixture.h"
#include "tools/corvant-dealer/server/planted_text.h"

using namespace roadtest;
using testsupport::RecordingView;
namespace ui = platform::ui;

namespace {

constexpr int kRoom = 5;

// The messages of the last room table a view was sent.
struct RoomSeen {
  std::mutex lock;
  std::vector<std::string> messages;
};

class ChatRoomsRoad : public Road {
 protected:
  ChatRoomsRoad() : Road("chat-user 1001 id=77 nick=viewer\n") {}
  void SetUp() override {
    Road::SetUp();
    ChatSession::Global().setChatUserId(77);
  }
  void TearDown() override {
    Road::TearDown();
    ChatSession::Global().setChatUserId(0);
  }

  std::unique_ptr<RecordingView> RoomView() {
    return std::make_unique<RecordingView>(loop, [seen = seen](ui::UINT message, ui::LPARAM lparam) {
      if (message != view_msg::kChatMessages) return 0;
      const auto& table = *view_msg::TableOf<QueryResponse::CHAT_MESSAGE>(lparam);
      std::lock_guard guard(seen->lock);
      seen->messages.clear();
      for (const QueryResponse::CHAT_MESSAGE& m : table) seen->messages.push_back(m.message);
      return static_cast<int>(table.size());
    });
  }
  bool Shows(const std::string& text) const {
    std::lock_guard guard(seen->lock);
    return std::find(seen->messages.begin(), seen->messages.end(), text) != seen->messages.end();
  }
  ChatTask* Room() {
    for (SchedulerTask* task : manager.Tasks())
      if (auto* room = dynamic_cast<ChatTask*>(task)) return room;
    return nullptr;
  }
  std::shared_ptr<RoomSeen> seen = std::make_shared<RoomSeen>();
};

}  // namespace

// The room's reply lost on every asking (bytes outside any frame), or
// dropped for doubt on a line that showed a fault (a text that any user can
// write plants a frame at the reply's end, and both readings fit the
// bytes): either way the connection gives up on the request. The task asks
// again after 2 s, after 4 s while the replies stay lost, and the rows show
// as soon as a reply is read, with no event.
TEST_F(ChatRoomsRoad, ARoomWhoseReplyDidNotComeIsAskedAgainUntilItsRowsCome) {
  const int round = 1 + ServerConnection::kMaxReasks;  // the askings of one request
  struct Case {
    const char* name;
    bool doubtful;
    int roundsLost;
  };
  // One round for doubt: each of its replies is held until a stall probe
  // decides it (2 s), as nothing comes behind it on a quiet line.
  for (const Case& c : {Case{"lost on the line", false, 2}, Case{"dropped for doubt", true, 1}}) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto planted = dealer::PlantInChatLine("poster", "00FF80", dealer::PlantedName{}, error);
    ASSERT_TRUE(planted) << error;
    // A room of its own: the plant holds for a reply of one row.
    const int room = kRoom + (c.doubtful ? 1 : 0);
    const std::string text = c.doubtful ? planted->utf8 : "hello";
    const int before = Queries(2003);
    const auto asked = [&] { return Queries(2003) - before; };
    if (c.doubtful) {
      // A fault on the data connection makes the line suspect for a
      // minute: a frame lost on the way to another request (asked again,
      // and answered).
      dealer::ReplyFault fault;
      fault.commandId = cmdTransparent;
      fault.queryNumber = 2001;
      server.AddFault(fault);
      ChatUserInfoQuery query;
      ASSERT_FALSE(RequestTable<QueryResponse::CHAT_USER_INFO>(session, query, kTimeout).IsNull());
      // While the line stays suspect each reply carrying the planted row
      // is dropped. Here the server's replies after the first round carry
      // the row under another nick, which plants nothing: as the same reply
      // read once the line is trusted again, without waiting out its minute.
      server.SetQueryHandler(2003, [askings = std::make_shared<std::atomic<int>>(0), round,
                                    text](const dealer::QueryContext&) -> std::optional<dealer::QueryReply> {
        if (++*askings <= round) return std::nullopt;
        dealer::QueryReply reply;
        reply.number = 2003;
        std::string error;
        dealer::SetTypedRows(reply, {{{"nick", "poster2"}, {"colour", "00FF80"}, {"b", "1"}, {"kind", "0"},
                                      {"time", "2009-03-05 10:00:00"}, {"message", text}}},
                             error);
        return reply;
      });
    } else {
      dealer::ReplyFault fault;
      fault.commandId = cmdTransparent;
      fault.queryNumber = 2003;
      fault.count = c.roundsLost * round;
      server.AddFault(fault);
    }
    server.PostChatMessage(room, "poster", text, 0, "00FF80");
    const auto view = RoomView();
    const auto key = [room] { return ViewTaskKey(Npp_ChatParam(room), task_kind::kChatMessages); };
    manager.Attach(view->handle(), key());
    // The connection gave up on the room's request after its askings: the
    // task knows when to ask again.
    const auto givenUp = [&](int rounds) {
      return asked() == rounds * round && Room() && Room()->msUntilNextPass() > 0;
    };
    std::uint64_t wait = ChatAskAgain::kFirstMs;
    for (int lost = 1; lost <= c.roundsLost; ++lost, wait *= 2) {
      SCOPED_TRACE("round " + std::to_string(lost));
      ASSERT_TRUE(PassUntil([&] { return givenUp(lost); }));
      for (int i = 0; i < 3; ++i) manager.Run();
      EXPECT_FALSE(Shows(text));
      clock->AdvanceMs(wait - 1);
      for (int i = 0; i < 3; ++i) manager.Run();
      EXPECT_EQ(asked(), lost * round) << "not before its time";
      clock->AdvanceMs(1);
    }
    if (c.doubtful) {
      const auto data = session.GetConnection(SessionManager::kDataSlot);
      ASSERT_TRUE(data);
      EXPECT_GT(data->DoubtfulFrames(), 0u) << "the round ended for doubt";
    }
    ASSERT_TRUE(PassUntil([&] { return Shows(text); })) << asked() << " askings";

    // The room read, nothing more is asked until an event.
    const int all = asked();
    clock->AdvanceMs(ChatAskAgain::kMostMs);
    for (int i = 0; i < 5; ++i) manager.Run();
    EXPECT_EQ(asked(), all);
    manager.Detach(view->handle(), key());
    for (int i = 0; i < 3; ++i) manager.Run();
    server.SetQueryHandler(2003, nullptr);
  }
}

// A room's event lost on the trading connection (pushed events travel
// there with the trades') has the room asked again with the trading tables,
// so the new row shows without another event.
TEST_F(ChatRoomsRoad, ARoomsEventLostOnTheTradingConnectionHasTheRoomAskedAgain) {
  const auto mainWindow = std::make_unique<RecordingView>(loop);
  manager.AddBuiltinTasks(mainWindow->handle());
  const auto view = RoomView();
  manager.Attach(view->handle(), ViewTaskKey(Npp_ChatParam(kRoom), task_kind::kChatMessages));
  ASSERT_TRUE(PassUntil([&] { return Queries(2003) == 1 && view->Count() > 0; }));
  for (int i = 0; i < 3; ++i) manager.Run();

  dealer::ReplyFault fault;
  fault.commandId = cmdSysEvents;
  fault.kind = dealer::ReplyFault::Mode;
  server.AddFault(fault);
  const std::uint64_t lost = session.TradingLostFrames();
  server.PostChatMessage(kRoom, "poster", "are you there?");
  ASSERT_TRUE(PassUntil([&] { return session.TradingLostFrames() > lost && Shows("are you there?"); }));
  EXPECT_EQ(Queries(2003), 2);
}
