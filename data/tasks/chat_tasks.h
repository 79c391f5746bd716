#pragma once
// The chat windows' tasks, keyed by the room:
//   ChatUsersTask  the room's users (query 2004: chat user, room), every
//                  120 s and when forced; WM_USER+207 with the reply table.
//   ChatTask       the room's messages (query 2003: chat user, room, last
//                  message id), asked once and then when forced; each
//                  reply's messages join the room's table, which the
//                  windows get (WM_USER+206). A closed room or a ban is
//                  passed on as WM_USER+208 or WM_USER+209. The id asked
//                  for is the largest one seen, whatever order the server
//                  answers in; rows at or below it are dropped as ones the
//                  table holds, and the table keeps the newest
//                  kMaxMessages rows.
// Both put the current chat user first in their queries and read the
// message-order setting of the ChatSession.
//
// A reply that does not come (lost on the line on every asking, dropped for
// doubt, or damaged) would leave the room as it was until the next event,
// which in a quiet room never comes: the task asks again a moment later,
// and again further apart while the replies stay lost, until one comes. A
// pushed event lost on the trading connection may have been the room's:
// the data manager's catch-up asks the rooms again too.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "data/tasks/npp_scheduler_task_impl.h"
#include "data/tasks/task_params.h"

// When a chat task asks again after its reply did not come.
class ChatAskAgain {
 public:
  // The first wait, and the longest one the waits double up to: a line
  // that keeps dropping the reply (one that reads a planted text as frames,
  // for the minute a fault keeps it suspect) costs a round of askings every
  // few seconds, not a flood, and the rows come within seconds of the
  // first reply that is read.
  static constexpr std::uint64_t kFirstMs = 2000;
  static constexpr std::uint64_t kMostMs = 10000;

  // The reply did not come (at `nowMs`): the next asking is due after the
  // wait, which doubles from one loss to the next.
  void Lost(std::uint64_t nowMs) {
    m_waitMs = m_waitMs == 0 ? kFirstMs : std::min(2 * m_waitMs, kMostMs);
    m_dueMs = nowMs + m_waitMs;
  }
  // A reply came: the next loss waits the first wait again.
  void Answered() {
    m_waitMs = 0;
    m_dueMs.reset();
  }
  // The task asked (for whatever reason): nothing more is due until its
  // reply is lost again.
  void Asked() { m_dueMs.reset(); }
  bool Due(std::uint64_t nowMs) const { return m_dueMs && nowMs >= *m_dueMs; }
  // Milliseconds until the asking is due; -1 when none is.
  int MsUntilDue(std::uint64_t nowMs) const {
    if (!m_dueMs) return -1;
    return nowMs >= *m_dueMs ? 0 : static_cast<int>(*m_dueMs - nowMs);
  }

 private:
  std::uint64_t m_waitMs = 0;
  std::optional<std::uint64_t> m_dueMs;
};

class ChatUsersTask : public Npp_SchedulerTaskImpl<QueryResponse::CHAT_USER> {
 public:
  static constexpr int kPeriodSeconds = 120;

  explicit ChatUsersTask(const Npp_ChatUsersParam& params);

  bool matches(const ViewTaskKey& key) const override;
  bool isDue() const override;
  int msUntilNextPass() const override;
  bool execute() override;
  void beforeExecute() override;
  void beforeDispatch(Table* table) override;
  void onReplyLost() override;
  void sendToView(WindowHandle view, const Table* table, bool first) override;
  void onChatUsersChanged(int roomId) override;
  void onServerEvent26() override { refresh(); }
  void onReconnected() override { refresh(); }
  void onEventsMayBeLost() override { forceRefresh(); }
  std::string name() const override { return "Npp_ChatUsersParam"; }

  int roomId() const { return m_params.m_roomId; }

 private:
  Npp_ChatUsersParam m_params;
  ChatAskAgain m_again;
};

class ChatTask : public Npp_SchedulerTaskImpl<QueryResponse::CHAT_MESSAGE> {
 public:
  // What one room's table holds at most: the window lays every row out
  // again at each delivery.
  static constexpr std::uint32_t kMaxMessages = 2000;

  explicit ChatTask(const Npp_ChatParam& params);

  bool isDue() const override;
  int msUntilNextPass() const override;
  bool execute() override;
  bool matches(const ViewTaskKey& key) const override;
  void beforeExecute() override;
  void beforeDispatch(Table* table) override;
  void onReplyLost() override;
  // The reply's new messages in front of the stored ones when the latest
  // go on top, else after them; the last message id is the largest seen.
  void about2dispatch(Table* messages) override;
  // The windows get the room's table, whatever the reply was.
  void sendToView(WindowHandle view, const Table* table, bool first) override;
  // The whole room again from its first message.
  void refresh() override;
  void onChatMessage(int roomId) override;
  void onChatRoomClosed(int roomId) override;
  void onChatBanned(int roomId) override;
  void onServerEvent26() override { reloadRoom(); }
  void onServerEvent27() override { reloadRoom(); }
  void onReconnected() override { refresh(); }
  void onEventsMayBeLost() override { forceRefresh(); }
  // The message order changed: the table turned round and sent again.
  void reset() override;
  std::string name() const override { return "Npp_ChatParam"; }

  int roomId() const { return m_params.m_roomId; }
  int lastMessageId() const { return m_lastMessageId; }
  const Table& messages() const { return m_messages; }

 private:
  // Empties the table and asks for the messages after its oldest one.
  void reloadRoom();

  int m_lastMessageId = 0;
  Table m_messages;  // the room's messages; what the windows get
  Npp_ChatParam m_params;
  ChatAskAgain m_again;
};
