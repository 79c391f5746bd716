#pragma once
// The chat queries the chat's windows send themselves (the message and user
// lists come through the data manager's tasks). Each names the current chat
// user first and waits up to 100000 ms for its answer, so the windows run
// them on a worker (ChatSession::RunQuery); integers go as decimal texts, a
// colour as six hexadecimal digits, red first. Each tells whether the
// server took the request: a reply whose first value is not 0 (exactly 1
// for the settings).
#include <string>
#include <vector>

#include <optional>

#include "data/records_chat.h"
#include "foundation/colorref.h"
#include "protocol/session_manager.h"

namespace chat {

// "RRGGBB" of a COLORREF.
std::string ColourText(COLORREF colour);

// `watch` may end the wait once the message was seen in the room: then, as
// after a time-out, it tells false.
bool SendChatMessage(int room, int addressee, const std::string& text, const RequestWatch& watch = {});  // 2006
bool SaveChatSettings(bool latestOnTop, COLORREF colour, bool specialMessages, bool autoLogin);  // 2007
bool AddRoom(const std::string& name);                                                   // 2008
// The rooms in reply order; nothing when the query fails.
std::optional<std::vector<QueryResponse::CHAT_ROOM_LIST>> RoomList();                      // 2009
bool Invite(int room, int user);                                                         // 2010
bool DeleteRoom(int room);                                                               // 2011
bool KickOut(int room, int user);                                                        // 2012

}  // namespace chat
