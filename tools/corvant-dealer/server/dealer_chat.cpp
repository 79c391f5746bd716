/*
 * Keeps the chat's users, rooms and messages in one DealerChat, which is filled from data file
 * lines and then both read and changed by the chat queries. A query finds the asking user by
 * login, checks what that user may do, changes the shared lists and returns typed rows, or a
 * single Value row as its result code. Changes that other sessions should hear of are added to the
 * caller's event list, to be pushed after the reply. Users, rooms and messages sit in vectors, so
 * a pointer from one of the Find methods holds only until that vector grows or is erased from.
 */
#include "tools/corvant-dealer/server/dealer_chat.h"

#include <algorithm>
#include <ctime>

#include "platform/text/text.h"
#include "tools/corvant-dealer/server/dealer_data.h"

namespace dealer {
namespace {

using platform::text::AtoI;
using platform::text::FormatC;

bool IsColour(const std::string& text) {
  return text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// key=value options after the positional tokens.
bool ReadOptions(const std::vector<std::string>& tokens, std::size_t from, std::map<std::string, std::string>& out,
                 std::initializer_list<const char*> known, std::string& error) {
  // Splits at the first '=', so a value may hold more of them. A key given twice keeps its last
  // value. A word without '=' is refused here, unlike in the other directives, where it can be a
  // flag.
  for (std::size_t i = from; i < tokens.size(); ++i) {
    const std::size_t eq = tokens[i].find('=');
    const std::string key = tokens[i].substr(0, eq);
    if (eq == std::string::npos || std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; })) {
      error = "unknown option '" + tokens[i] + "'";
      return false;
    }
    out[key] = tokens[i].substr(eq + 1);
  }
  if (const auto it = out.find("colour"); it != out.end() && !IsColour(it->second)) {
    error = "colour wants six hexadecimal digits";
    return false;
  }
  return true;
}

// Just the exact value "1" switches a flag on; "true", "yes" or an absent key all leave it off.
bool Flag(const std::map<std::string, std::string>& options, const char* key) {
  const auto it = options.find(key);
  return it != options.end() && it->second == "1";
}

// A text of the line as given, or with hex=1 the text whose windows-1251
// bytes those hexadecimal digits are (any byte but NUL, which ends a text
// on the wire); false with the reason.
bool LineText(const std::map<std::string, std::string>& options, const std::string& given, const char* what,
              std::string& out, std::string& error) {
  if (!Flag(options, "hex")) {
    out = given;
    return true;
  }
  const auto bytes = platform::text::FromHex(given);
  if (!bytes || bytes->find('\0') != std::string::npos) {
    error = std::string("hex=1 wants ") + what + " as pairs of hexadecimal digits, no 00";
    return false;
  }
  out = platform::text::FromCp1251(*bytes);
  return true;
}

// A request may carry fewer parameters than its query reads; a missing one counts as empty text
// instead of reading past the end.
std::string Param(const std::vector<std::string>& params, std::size_t i) { return i < params.size() ? params[i] : ""; }
int IntParam(const std::vector<std::string>& params, std::size_t i) { return static_cast<int>(AtoI(Param(params, i))); }

QueryReply Rows(std::uint32_t number, std::vector<Npp_FieldValues> rows) {
  QueryReply reply;
  reply.number = number;
  std::string error;
  SetTypedRows(reply, std::move(rows), error);
  return reply;
}

QueryReply Value(std::uint32_t number, double value) {
  return Rows(number, {{{"Value", FormatC("%g", value)}}});
}

Npp_FieldValues MessageRow(const ChatLine& line) {
  return {{"nick", line.nick},   {"colour", line.colour}, {"b", std::to_string(line.id)},
          {"time", line.time},   {"kind", std::to_string(line.kind)}, {"message", line.text}};
}

}  // namespace

std::string ChatLogLine(std::uint32_t number, const std::vector<std::string>& params) {
  std::string line = "chat " + std::to_string(number) + ":";
  for (std::size_t i = 0; i < params.size(); ++i) line += (i ? "|" : " ") + params[i];
  // A user's text may hold any byte: a line break in it must not make a
  // log line of its own.
  std::string shown;
  // Works on the finished line, so control bytes in any parameter are caught: a line feed is shown
  // as the four characters \x0A. Bytes from 0x80 up pass as they are, which keeps non-Latin text
  // readable.
  for (const char c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      shown += FormatC("\\x%02X", static_cast<unsigned char>(c));
    else
      shown += c;
  }
  return shown;
}

std::string ChatTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // The C library counts years from 1900 and months from 0, hence the two additions.
  return FormatC("%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                 tm.tm_sec);
}

ChatUser* DealerChat::FindUser(const std::string& login) {
  const auto it = std::find_if(users.begin(), users.end(), [&](const ChatUser& u) { return u.login == login; });
  return it == users.end() ? nullptr : &*it;
}

ChatUser* DealerChat::FindUserById(std::int32_t id) {
  const auto it = std::find_if(users.begin(), users.end(), [&](const ChatUser& u) { return u.id == id; });
  return it == users.end() ? nullptr : &*it;
}

ChatRoom* DealerChat::FindRoom(std::int32_t id) {
  const auto it = std::find_if(rooms.begin(), rooms.end(), [&](const ChatRoom& r) { return r.id == id; });
  return it == rooms.end() ? nullptr : &*it;
}

// `error` must be empty on entry: each directive fills in its usage text only when ReadOptions has
// left no reason of its own. An entry is added to the chat after its checks have passed, so a
// refused line leaves the lists as they were.
bool ParseChatLine(const std::vector<std::string>& t, DealerChat& chat, const std::string& now, std::string& error) {
  std::map<std::string, std::string> options;
  if (t[0] == "chat-user") {
    // The size test comes first because ReadOptions starts at token 2. A line without id= passes
    // ReadOptions, leaves `error` empty and so gets the usage text.
    if (t.size() < 2 ||
        !ReadOptions(t, 2, options, {"id", "nick", "colour", "ontop", "special", "autologin", "banned", "hex"}, error) ||
        !options.count("id")) {
      if (error.empty())
        error = "chat-user LOGIN id=N [nick=] [colour=RRGGBB] [ontop=] [special=] [autologin=] [banned=1] [hex=1]";
      return false;
    }
    ChatUser user;
    user.login = t[1];
    user.id = static_cast<std::int32_t>(AtoI(options["id"]));
    if (!LineText(options, options["nick"], "nick=", user.nick, error)) return false;
    // Set only when given, so that the default 000000 stands; options["colour"] on an absent key
    // would yield an empty text.
    if (options.count("colour")) user.colour = options["colour"];
    user.onTop = Flag(options, "ontop");
    user.special = Flag(options, "special");
    user.autoLogin = Flag(options, "autologin");
    user.banned = Flag(options, "banned");
    chat.users.push_back(user);
    return true;
  }
  if (t[0] == "chat-room") {
    if (t.size() < 3 || !ReadOptions(t, 3, options, {"owner"}, error)) {
      if (error.empty()) error = "chat-room ID NAME [owner=NICK]";
      return false;
    }
    chat.rooms.push_back(ChatRoom{static_cast<std::int32_t>(AtoI(t[1])), t[2], options["owner"], now, {}});
    return true;
  }
  if (t[0] == "chat-message") {
    if (t.size() < 4 || !ReadOptions(t, 4, options, {"kind", "colour", "hex"}, error)) {
      if (error.empty()) error = "chat-message ROOM NICK TEXT [kind=N] [colour=RRGGBB] [hex=1]";
      return false;
    }
    ChatLine line;
    // Messages are numbered by their place: with two in the list the next is 3. This stays unique
    // and rising as long as messages are appended and not removed, and query 2003 relies on that
    // for its "after" number and its order.
    line.id = static_cast<std::int32_t>(chat.messages.size()) + 1;
    line.room = static_cast<std::int32_t>(AtoI(t[1]));
    if (!LineText(options, t[2], "NICK", line.nick, error) || !LineText(options, t[3], "TEXT", line.text, error))
      return false;
    line.kind = static_cast<std::int32_t>(AtoI(options["kind"]));
    if (options.count("colour")) line.colour = options["colour"];
    line.time = now;
    chat.messages.push_back(line);
    return true;
  }
  error = "unknown directive '" + t[0] + "'";
  return false;
}

std::optional<QueryReply> AnswerChatQuery(DealerChat& chat, std::uint32_t number, const std::vector<std::string>& params,
                                          const std::string& login, const std::string& now,
                                          std::vector<ChatEvent>& events) {
  if (number < 2001 || number > 2012) return std::nullopt;
  // Null for a login the chat does not know; the cases below test it before they use it.
  ChatUser* me = chat.FindUser(login);
  // Ownership goes by nick, not by user id. The test for an empty nick matters because a room from
  // the data file without owner= has an empty owner, which would otherwise match every user who
  // has no nick yet.
  const auto owns = [&](int room) {
    const ChatRoom* r = chat.FindRoom(room);
    return me && r && !me->nick.empty() && r->owner == me->nick;
  };
  switch (number) {
    case 2001:
      // An unknown login still gets a reply, one with no rows, which differs from the nullopt of a
      // number that is not a chat query.
      if (!me) return Rows(number, {});
      return Rows(number, {{{"a", std::to_string(me->id)},
                            {"nick", me->nick},
                            {"c", me->onTop ? "1" : "0"},
                            {"colour", me->colour},
                            {"f", me->special ? "1" : "0"},
                            {"h", me->autoLogin ? "1" : "0"}}});
    case 2002: {
      if (login.empty()) return Value(number, 0);
      const std::string nick = Param(params, 0);
      // An empty nick is refused with the same code 2 as a taken one. Leaving out `me` lets users
      // send their present nick again and get 1.
      const bool taken = nick.empty() || std::any_of(chat.users.begin(), chat.users.end(), [&](const ChatUser& u) {
                           return &u != me && u.nick == nick;
                         });
      if (taken) return Value(number, 2);
      if (!me) {
        // A login the chat has not met (an account registered since the
        // dealer started) becomes a chat user with its first nick.
        ChatUser user;
        user.login = login;
        // The new id is one above the highest in use: ids 1 and 4 give 5, and the first user of an
        // empty chat gets 1.
        for (const ChatUser& u : chat.users) user.id = std::max(user.id, u.id);
        ++user.id;
        chat.users.push_back(user);
        // Taken after the push_back, which may move the vector's contents; `me` was null until
        // here.
        me = &chat.users.back();
      }
      me->nick = nick;
      return Value(number, 1);
    }
    case 2003: {
      const int room = IntParam(params, 1);
      const int after = IntParam(params, 2);
      // Entering another room changes the user lists of both.
      if (me && me->room != room) {
        // A user who has entered no room yet has room -1 and leaves none behind: going from -1 to
        // 3 makes one event, for room 3, while going from 0 to 3 makes two.
        if (me->room >= 0) events.push_back({22, me->room, {}});
        events.push_back({22, room, {}});
        me->room = room;
      }
      std::vector<Npp_FieldValues> rows;
      // The parameter is the last message number the asker has: with 5, the reply starts at
      // message 6 of that room or the next one after it.
      for (const ChatLine& line : chat.messages)
        if (line.room == room && line.id > after) rows.push_back(MessageRow(line));
      // The rows were gathered in rising number order, so reversing them puts the newest first.
      if (me && me->onTop) std::reverse(rows.begin(), rows.end());
      return Rows(number, std::move(rows));
    }
    case 2004: {
      const int room = IntParam(params, 1);
      std::vector<Npp_FieldValues> rows;
      // Users who have not chosen a nick are left out of the list, even when they are in the room.
      for (const ChatUser& u : chat.users)
        if (u.room == room && !u.nick.empty())
          rows.push_back({{"user", std::to_string(u.id)}, {"nick", u.nick}, {"colour", u.colour}});
      return Rows(number, std::move(rows));
    }
    case 2005:
      if (!me) return Rows(number, {});
      return Rows(number, {{{"userid", std::to_string(me->id)}, {"banned", me->banned ? "1" : "0"}}});
    case 2006: {
      const int room = IntParam(params, 1);
      // The first parameter must be the sender's own id, so a session cannot post under another
      // user's. Room 0 has no entry in `rooms`, which is why it is let through without a lookup.
      if (!me || me->banned || IntParam(params, 0) != me->id || (room != 0 && !chat.FindRoom(room))) return Value(number, 0);
      ChatLine line;
      line.id = static_cast<std::int32_t>(chat.messages.size()) + 1;
      line.room = room;
      line.nick = me->nick;
      line.text = Param(params, 3);
      line.colour = me->colour;
      line.time = now;
      chat.messages.push_back(line);
      events.push_back({21, room, {}});
      return Value(number, 1);
    }
    case 2007:
      // The colour is checked before anything is set, so a refused request changes none of the
      // four settings.
      if (!me || !IsColour(Param(params, 2))) return Value(number, 0);
      me->onTop = Param(params, 1) == "1";
      me->colour = Param(params, 2);
      me->special = Param(params, 3) == "1";
      me->autoLogin = Param(params, 4) == "1";
      return Value(number, 1);
    case 2008: {
      if (!me || me->nick.empty() || Param(params, 1).empty()) return Value(number, 0);
      // Starts at 1 because 0 is the common room. With rooms 2 and 7 the new one is 8, and that id
      // is also the reply's value, where 0 means refusal.
      std::int32_t id = 1;
      for (const ChatRoom& r : chat.rooms) id = std::max(id, r.id + 1);
      chat.rooms.push_back(ChatRoom{id, Param(params, 1), me->nick, now, {}});
      return Value(number, id);
    }
    case 2009: {
      std::vector<Npp_FieldValues> rows;
      for (const ChatRoom& r : chat.rooms)
        rows.push_back({{"room", std::to_string(r.id)}, {"name", r.name}, {"created", r.created}, {"owner", r.owner}});
      return Rows(number, std::move(rows));
    }
    case 2010: {
      const int room = IntParam(params, 1);
      ChatUser* guest = chat.FindUserById(IntParam(params, 2));
      const ChatRoom* r = chat.FindRoom(room);
      if (!me || !guest || !r) return Value(number, 0);
      // Leaves a message of kind 3 in the common room whose text is the room's name, not its
      // number. Event 21 therefore names room 0, where the message is, and not the room it speaks
      // of.
      ChatLine line;
      line.id = static_cast<std::int32_t>(chat.messages.size()) + 1;
      line.room = 0;
      line.nick = me->nick;
      line.text = r->name;
      line.kind = 3;
      line.colour = me->colour;
      line.time = now;
      chat.messages.push_back(line);
      events.push_back({21, 0, {}});
      return Value(number, 1);
    }
    case 2011: {
      const int room = IntParam(params, 1);
      if (!owns(room)) return Value(number, 0);
      chat.rooms.erase(std::remove_if(chat.rooms.begin(), chat.rooms.end(), [&](const ChatRoom& r) { return r.id == room; }),
                       chat.rooms.end());
      events.push_back({24, room, {}});
      return Value(number, 1);
    }
    case 2012: {
      const int room = IntParam(params, 1);
      if (!owns(room) || !chat.FindUserById(IntParam(params, 2))) return Value(number, 0);
      ChatUser* ousted = chat.FindUserById(IntParam(params, 2));
      // FindRoom cannot return null here, since owns() has just found the same room. Event 25
      // carries a login and so goes to the ousted user alone, unlike the room events above, which
      // leave it empty.
      chat.FindRoom(room)->banned.push_back(ousted->id);
      events.push_back({25, room, ousted->login});
      return Value(number, 1);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace dealer
