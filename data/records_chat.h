#pragma once
// The chat records: the current chat user, the messages and users of a
// room, the chat logon and the room list, and the one-number answers of the
// chat requests. A colour travels as six hexadecimal digits (red, green,
// blue) and is held as a COLORREF.
//
// The numbers a to i are the chat subsystem's to interpret; they are carried
// unchanged. Fields lie in memory in the order the chat code reads them; the
// wire order is in the field lists of the source file.
#include <string>

#include "data/record_macros.h"
#include "data/records_market.h"
#include "foundation/colorref.h"
#include "foundation/ole_date_time.h"

namespace QueryResponse {

// The current chat user, query 2001. Wire: a, nick, b, c, d, e, colour,
// f, g, h, i, date. c: latest messages on top, f: special messages,
// h: automatic logon (each set when 1).
struct CHAT_USER_INFO {
  COLORREF colour = 0;
  int a = 0;
  std::string nick;
  int b = 0;
  int c = 0;
  int d = 0;
  int e = 0;
  int f = 0;
  int g = 0;
  int h = 0;
  int i = 0;
  OleDateTime date;

  QUERY_RESPONSE_STREAM_RECORD(CHAT_USER_INFO);
  std::string dump() const;
};

// The messages of a room, query 2003. Wire: a, nick, colour, b (the message
// id), time, kind, c, message, then eight bytes that are dropped.
struct CHAT_MESSAGE {
  COLORREF colour = 0;
  int a = 0;
  int c = 0;
  std::string nick;
  int b = 0;
  OleDateTime time;
  int kind = 0;  // 1 entered the room, 2 left it, 3 invitation (message names the room), else a message
  std::string message;

  QUERY_RESPONSE_STREAM_RECORD(CHAT_MESSAGE);
  std::string dump() const;
};

// The users of a room, query 2004. Wire: user, nick, colour.
struct CHAT_USER {
  COLORREF colour = 0;
  int user = 0;
  std::string nick;

  QUERY_RESPONSE_STREAM_RECORD(CHAT_USER);
  std::string dump() const;
};

// The chat logon, query 2005: the chat user id when banned is 0; a banned
// account may not enter the chat.
struct CHAT_LOGGEDON {
  int userid = 0;
  int banned = 0;

  QUERY_RESPONSE_STREAM_RECORD(CHAT_LOGGEDON);
  std::string dump() const;
};

// The rooms, query 2009. Wire: room, name, created, owner.
struct CHAT_ROOM_LIST {
  int room = 0;
  std::string name;
  std::string owner;
  OleDateTime created;

  QUERY_RESPONSE_STREAM_RECORD(CHAT_ROOM_LIST);
  std::string dump() const;
};

struct CHAT_REG_NICK : DoubleResult {  // query 2002
  using DoubleResult::DoubleResult;
};
struct CHAT_MSG_SENT : DoubleResult {  // query 2006
  using DoubleResult::DoubleResult;
};
struct CHAT_USER_INFO_CHANGED : DoubleResult {  // query 2007
  using DoubleResult::DoubleResult;
};
struct CHAT_ROOM_ADDED : DoubleResult {  // query 2008
  using DoubleResult::DoubleResult;
};
struct CHAT_INVITE : DoubleResult {  // query 2010
  using DoubleResult::DoubleResult;
};
struct CHAT_ROOM_DELETE : DoubleResult {  // query 2011
  using DoubleResult::DoubleResult;
};
struct CHAT_KICKOUT : DoubleResult {  // query 2012
  using DoubleResult::DoubleResult;
};

}  // namespace QueryResponse
