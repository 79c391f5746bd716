/*
 * Keeps one chat room's users and messages fresh for the windows that show them. An asking passes
 * through execute, which clears the pending repeat, and beforeExecute, which puts the current
 * values into the query. A reply ends the run of losses in beforeDispatch, while a lost one sets a
 * repeat that isDue and msUntilNextPass take in. The user list is sent as received; messages are
 * first merged into a table the task keeps.
 */
#include "data/tasks/chat_tasks.h"

#include <algorithm>
#include <unordered_set>

#include "data/chat_session.h"

namespace {

// The sooner of two waits until the next pass (kNoDeadline: none).
int SoonerPass(int a, int b) {
  // A negative wait must not reach std::min, where it would win: -1 and 500 give 500, and two
  // negatives stay negative.
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

// --- users ---

ChatUsersTask::ChatUsersTask(const Npp_ChatUsersParam& params)
    : Npp_SchedulerTaskImpl(kPeriodSeconds, true), m_params(params) {
  query().AddParam(ChatSession::Global().chatUserId()).AddParam(m_params.m_roomId);
}

bool ChatUsersTask::matches(const ViewTaskKey& key) const {
  const auto* other = key.paramsAs<Npp_ChatUsersParam>(task_kind::kChatUsers);
  return other && m_params.isEqual(*other);
}

bool ChatUsersTask::isDue() const { return Npp_SchedulerTaskImpl::isDue() || m_again.Due(clock().SteadyMs()); }

int ChatUsersTask::msUntilNextPass() const {
  return SoonerPass(Npp_SchedulerTaskImpl::msUntilNextPass(), m_again.MsUntilDue(clock().SteadyMs()));
}

bool ChatUsersTask::execute() {
  // Clears the due time but not the wait, so losses in a row wait 2, 4, 8 and then 10 seconds
  // until a reply comes.
  m_again.Asked();
  return Npp_SchedulerTaskImpl::execute();
}

void ChatUsersTask::beforeExecute() { query().SetParam(0, ChatSession::Global().chatUserId()); }

void ChatUsersTask::beforeDispatch(Table*) { m_again.Answered(); }

void ChatUsersTask::onReplyLost() { m_again.Lost(clock().SteadyMs()); }

void ChatUsersTask::sendToView(WindowHandle view, const Table* table, bool first) {
  view_msg::SendTable(view, view_msg::kChatUsers, first, table);
}

void ChatUsersTask::onChatUsersChanged(int roomId) {
  if (roomId == m_params.m_roomId) forceRefresh();
}

// --- messages ---

bool ChatTask::isDue() const { return executionCount() == 0 || isForced() || m_again.Due(clock().SteadyMs()); }

int ChatTask::msUntilNextPass() const {
  return SoonerPass(Npp_SchedulerTaskImpl::msUntilNextPass(), m_again.MsUntilDue(clock().SteadyMs()));
}

bool ChatTask::execute() {
  m_again.Asked();
  return Npp_SchedulerTaskImpl::execute();
}

void ChatTask::beforeDispatch(Table*) { m_again.Answered(); }

void ChatTask::onReplyLost() { m_again.Lost(clock().SteadyMs()); }

ChatTask::ChatTask(const Npp_ChatParam& params) : Npp_SchedulerTaskImpl(0, true), m_params(params) {
  query().AddParam(ChatSession::Global().chatUserId()).AddParam(m_params.m_roomId).AddParam(m_lastMessageId);
}

bool ChatTask::matches(const ViewTaskKey& key) const {
  const auto* other = key.paramsAs<Npp_ChatParam>(task_kind::kChatMessages);
  return other && m_params.isEqual(*other);
}

void ChatTask::beforeExecute() {
  query().SetParam(0, ChatSession::Global().chatUserId());
  query().SetParam(2, m_lastMessageId);
}

void ChatTask::about2dispatch(Table* messages) {
  if (!messages || messages->empty()) return;
  // The server answers with what follows the id asked for; a row at or
  // below it is one the table holds already (a reply in another order, or
  // one that repeats itself) and would grow the table at every event.
  const int asked = m_lastMessageId;
  Table fresh;
  std::unordered_set<int> taken;
  for (const QueryResponse::CHAT_MESSAGE& message : *messages) {
    // Compared with the id asked for, not with the growing m_lastMessageId: with 10 asked, rows
    // 12, 11, 12, 9 leave 12 and 11 in fresh, and 12 as the last id. With 0 asked, only repeats
    // within the reply are dropped.
    if ((asked != 0 && message.b <= asked) || !taken.insert(message.b).second) continue;
    fresh.pushBack(message);
    m_lastMessageId = std::max(m_lastMessageId, message.b);
  }
  const bool latestOnTop = ChatSession::Global().latestOnTop();
  if (latestOnTop)
    m_messages.prependAll(fresh);
  else
    m_messages.appendAll(fresh);
  // The oldest go first when the room holds more than its windows show.
  if (m_messages.size() > kMaxMessages) {
    const std::uint32_t over = m_messages.size() - kMaxMessages;
    // The oldest rows lie at the back when the latest go on top, else at the front; 2010 rows lose
    // 10 there.
    latestOnTop ? m_messages.dropBack(over) : m_messages.dropFront(over);
  }
}

void ChatTask::sendToView(WindowHandle view, const Table*, bool first) {
  view_msg::SendTable(view, view_msg::kChatMessages, first, m_messages);
}

void ChatTask::refresh() {
  m_messages.clear();
  // Without the 0, rows sent again would be dropped as already held.
  m_lastMessageId = 0;
  forceRefresh();
}

void ChatTask::onChatMessage(int roomId) {
  if (roomId == m_params.m_roomId) forceRefresh();
}

void ChatTask::onChatRoomClosed(int roomId) {
  if (roomId == m_params.m_roomId) broadcastToViews(view_msg::kChatRoomClosed);
}

void ChatTask::onChatBanned(int roomId) {
  if (roomId == m_params.m_roomId) broadcastToViews(view_msg::kChatBanned);
}

void ChatTask::reloadRoom() {
  if (m_messages.empty()) {
    m_lastMessageId = 0;
  } else {
    // The oldest message: the smallest id the table holds.
    m_lastMessageId = m_messages.front().b;
    for (const QueryResponse::CHAT_MESSAGE& message : m_messages)
      m_lastMessageId = std::min(m_lastMessageId, message.b);
    // Emptied only after the scan has read the ids: 9, 5, 7 make 5 the id asked after.
    m_messages.clear();
  }
  forceRefresh();
}

void ChatTask::reset() {
  // Turns the stored rows without a new query, so it fits one change of the setting; a second call
  // would turn them back.
  m_messages.reverse();
  broadcastToViews(view_msg::kChatMessages, 0, &m_messages);
}
