#pragma once
// The local dealer's chat: users (by login), rooms and messages, from the
// data file's chat lines, and the answers to the chat queries 2001 to 2012
// computed from them (a query or row line for the number still wins).
//
//   chat-user LOGIN id=N [nick=NICK] [colour=RRGGBB] [ontop=0|1] [special=0|1]
//             [autologin=0|1] [banned=1] [hex=1]
//   chat-room ID NAME [owner=NICK]
//   chat-message ROOM NICK TEXT [kind=N] [colour=RRGGBB] [hex=1]
//
// With hex=1 the nick and the text are given as the hexadecimal of their
// windows-1251 bytes, so that any bytes a user could write (but NUL) can
// be posted, also those that no data file line could hold as text.
//
// Room 0 (the common room) always exists. 2002 refuses a nick that another
// user has; 2003 gives a room's messages after the number it names (newest
// first when the asking user's ontop is set; a user whose 2003 names
// another room than before changes the user lists of both, event 22); 2004
// the users whose last 2003 named the room; 2006 appends a message and pushes event 21 with the
// room; 2011 and 2012 are for the room's owner only and push 24 and 25.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dealer {

struct QueryReply;

struct ChatUser {
  std::string login;
  std::int32_t id = 0;
  std::string nick;
  std::string colour = "000000";  // RRGGBB
  bool onTop = false;
  bool special = false;
  bool autoLogin = false;
  bool banned = false;
  int room = -1;  // the room its last 2003 named
};

struct ChatRoom {
  std::int32_t id = 0;
  std::string name;
  std::string owner;  // nick
  std::string created;  // "YYYY-MM-DD HH:MM:SS"
  std::vector<std::int32_t> banned;  // user ids ousted from it
};

struct ChatLine {
  std::int32_t id = 0;  // the message number, from 1
  std::int32_t room = 0;
  std::string nick;
  std::string text;
  std::int32_t kind = 0;
  std::string colour = "000000";
  std::string time;  // "YYYY-MM-DD HH:MM:SS"
};

struct DealerChat {
  std::vector<ChatUser> users;
  std::vector<ChatRoom> rooms;
  std::vector<ChatLine> messages;

  ChatUser* FindUser(const std::string& login);
  ChatUser* FindUserById(std::int32_t id);
  ChatRoom* FindRoom(std::int32_t id);
};

// One chat line of the data file (tokens[0] is "chat-user", "chat-room" or
// "chat-message"); false with the reason in `error`.
bool ParseChatLine(const std::vector<std::string>& tokens, DealerChat& chat, const std::string& now, std::string& error);

// A system event to push after a reply: type, reference, and the login it
// goes to (empty: every session).
struct ChatEvent {
  std::int32_t type = 0;
  std::int32_t ref = 0;
  std::string login;
};

// "chat N: P1|P2|...": what the dealer logs of a chat query.
std::string ChatLogLine(std::uint32_t number, const std::vector<std::string>& params);

// The time of day as the chat rows give it.
std::string ChatTimeNow();

// The reply to chat query `number` for the session's login; nothing for a
// number outside 2001..2012. `events` gets the events the reply makes.
std::optional<QueryReply> AnswerChatQuery(DealerChat& chat, std::uint32_t number, const std::vector<std::string>& params,
                                          const std::string& login, const std::string& now,
                                          std::vector<ChatEvent>& events);

}  // namespace dealer
