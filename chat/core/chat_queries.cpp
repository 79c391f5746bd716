/*
 * Sends the chat's requests to the server and turns the replies into plain results. Each request
 * starts with the chat user's id, followed by its own parameters in a fixed order. Apart from the
 * room list, a reply is judged by its first value alone.
 */
#include "chat/core/chat_queries.h"

#include <cstdio>

#include "data/chat_session.h"

namespace chat {
namespace {

int User() { return ChatSession::Global().chatUserId(); }

// T names the reply table expected. A missing value and a zero both give false, so the caller
// can't tell a refusal from a failed request.
template <class T>
bool NotZero(GenericQuery& query) {
  const std::optional<double> value = FirstValue(RequestChatTable<T>(query));
  return value && *value != 0.0;
}

}  // namespace

// Red is the low byte of a COLORREF and comes first in the text: 0x336699 becomes "996633". The
// masks keep it at six digits, which fit the buffer with the terminator.
std::string ColourText(COLORREF colour) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", static_cast<unsigned>(colour & 0xFF),
                static_cast<unsigned>((colour >> 8) & 0xFF), static_cast<unsigned>((colour >> 16) & 0xFF));
  return text;
}

bool SendChatMessage(int room, int addressee, const std::string& text, const RequestWatch& watch) {
  ChatSendMessageQuery query;
  query.AddParam(User()).AddParam(room).AddParam(addressee).AddParam(text);
  // Calls RequestTable directly so that the caller's watch can be handed on.
  const std::optional<double> value = FirstValue(RequestTable<QueryResponse::CHAT_MSG_SENT>(
      SessionManager::Global(), query, session_timeouts::kAccountQuery, std::function<void()>(), watch));
  return value && *value != 0.0;
}

bool SaveChatSettings(bool latestOnTop, COLORREF colour, bool specialMessages, bool autoLogin) {
  ChatSettingsQuery query;
  query.AddParam(User())
      .AddParam(latestOnTop ? 1 : 0)
      .AddParam(ColourText(colour))
      .AddParam(specialMessages ? 1 : 0)
      .AddParam(autoLogin ? 1 : 0);
  const std::optional<double> value = FirstValue(RequestChatTable<QueryResponse::CHAT_USER_INFO_CHANGED>(query));
  // Stricter than the other requests: a reply of 2 would count as failure here.
  return value && *value == 1.0;
}

bool AddRoom(const std::string& name) {
  ChatAddRoomQuery query;
  query.AddParam(User()).AddParam(name);
  return NotZero<QueryResponse::CHAT_ROOM_ADDED>(query);
}

std::optional<std::vector<QueryResponse::CHAT_ROOM_LIST>> RoomList() {
  ChatRoomListQuery query;
  query.AddParam(User());
  const auto table = RequestChatTable<QueryResponse::CHAT_ROOM_LIST>(query);
  // No table gives nullopt, while a table without rows gives an empty list.
  if (table.IsNull()) return std::nullopt;
  std::vector<QueryResponse::CHAT_ROOM_LIST> rooms;
  for (std::uint32_t i = 0; i < table.Get()->size(); ++i) rooms.push_back((*table.Get())[i]);
  return rooms;
}

bool Invite(int room, int user) {
  ChatInviteQuery query;
  query.AddParam(User()).AddParam(room).AddParam(user);
  return NotZero<QueryResponse::CHAT_INVITE>(query);
}

bool DeleteRoom(int room) {
  ChatDeleteRoomQuery query;
  query.AddParam(User()).AddParam(room);
  return NotZero<QueryResponse::CHAT_ROOM_DELETE>(query);
}

bool KickOut(int room, int user) {
  ChatKickoutQuery query;
  // Acting user, room, then the user concerned; all are ints, so a swapped order would still
  // compile.
  query.AddParam(User()).AddParam(room).AddParam(user);
  return NotZero<QueryResponse::CHAT_KICKOUT>(query);
}

}  // namespace chat
