#pragma once
// ChatSession: the user's chat identity (nick, message colour, three
// preferences and the chat user id) and the chat logon and nick
// registration.
//
// The chat tasks of the data manager read two of its values on their own
// thread: the current chat user's id, which their queries name first (0
// until the chat logon gives one), and the message-order setting (the latest
// messages on top), which decides where a reply's messages go in a room's
// table. Both are atomic, so no lock is needed either side; everything else
// is the user-interface thread's.
//
// Every chat query waits up to 100000 ms, so none runs on the window's
// thread: the query runner (which the GUI sets) asks on a worker and goes
// on with the answer, or the time-out, on the window's thread, which stays
// live meanwhile. The logon, the nick registration and the automatic entry
// are told to a continuation when they end; a logon asked while one is
// under way waits for that one's answer instead of asking again. Without a
// runner a query runs on the calling thread and its continuation right
// after it (the start-up asks the user's data so, off the window's thread);
// without the nick prompt (which the GUI sets too) no nick is asked.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/npp_query.h"
#include "data/query_response.h"
#include "data/typed_requests.h"
#include "foundation/colorref.h"
#include "protocol/session_manager.h"
#include "protocol/session_timeouts.h"

class ChatSession {
 public:
  // The program's one session.
  static ChatSession& Global();

  std::int32_t chatUserId() const { return m_chatUserId.load(); }
  void setChatUserId(std::int32_t id) { m_chatUserId.store(id); }
  bool latestOnTop() const { return m_latestOnTop.load(); }
  void setLatestOnTop(bool onTop) { m_latestOnTop.store(onTop); }

  const std::string& nick() const { return m_nick; }
  void setNick(std::string nick) { m_nick = std::move(nick); }
  COLORREF colour() const { return m_colour; }
  void setColour(COLORREF colour) { m_colour = colour; }
  bool specialMessages() const { return m_specialMessages; }
  void setSpecialMessages(bool on) { m_specialMessages = on; }
  bool autoLogin() const { return m_autoLogin; }
  void setAutoLogin(bool on) { m_autoLogin = on; }

  static int commonRoomId() { return 0; }
  // "Главная комната" (the common room).
  static std::string commonRoomName();

  // Query 2001: the user's nick, colour and preferences; false (nothing
  // changed) without a reply record. Waits for the answer: not on the
  // window's thread.
  bool fetchUserInfo();
  // Whether a new chat view starts inside the chat: a known nick, and
  // logged on already or logging on by itself now (silently on a ban).
  // `done` may be told before this returns.
  void canAutoEnter(std::function<void(bool)> done);
  // Query 2005. `tellBan`: a refused logon shows its box.
  void logon(bool tellBan, std::function<void(bool)> done);
  // Logged on, after registering a nick when there is none.
  void ensureLoggedOn(std::function<void(bool)> done);
  // Asks for a nick until the server takes one (query 2002) or the user
  // cancels.
  void registerNick(std::function<void(bool)> done);
  // A logon is under way.
  bool loggingOn() const { return !m_logonWaiters.empty(); }
  // Back to the state of a new run (tests and the harness).
  void reset();

  // --- the GUI's part ---
  // Runs `ask` (a chat query) where it may wait, then `then` on the
  // window's thread; a runner may drop `then` when the program is closing.
  using QueryRunner = std::function<void(std::function<void()> ask, std::function<void()> then)>;
  static void SetQueryRunner(QueryRunner run);
  static void RunQuery(std::function<void()> ask, std::function<void()> then);
  // The text prompt: title, prompt, initial value -> the text, or nothing
  // when cancelled.
  using Prompt = std::function<std::optional<std::string>(const std::string& title, const std::string& prompt,
                                                          const std::string& initial)>;
  static void SetPrompt(Prompt prompt);
  static std::optional<std::string> Ask(const std::string& title, const std::string& prompt, const std::string& initial);

 private:
  std::atomic<std::int32_t> m_chatUserId{0};
  std::atomic<bool> m_latestOnTop{false};
  std::string m_nick;
  COLORREF m_colour = 0;
  bool m_specialMessages = true;
  bool m_autoLogin = true;
  void endLogon(const std::optional<QueryResponse::CHAT_LOGGEDON>& reply);

  // The continuations of the logon under way; empty when none is.
  std::vector<std::function<void(bool)>> m_logonWaiters;
  bool m_logonTellsBan = false;  // one of them wants a ban told
  std::uint64_t m_run = 0;       // counts resets: an answer to an earlier run is dropped
};

// Sends a chat query through the session manager with the chat's time-out
// and waits for its answer (a worker's call). No reply, or a refusing
// status, gives no table.
template <class T>
Npp_TableHolder<T> RequestChatTable(GenericQuery& query) {
  return RequestTable<T>(SessionManager::Global(), query, session_timeouts::kAccountQuery);
}

// The first value of a one-number answer, or nothing without a record.
template <class T>
std::optional<double> FirstValue(const Npp_TableHolder<T>& table) {
  if (!table.hasRecords()) return std::nullopt;
  return (*table.Get())[0].Value;
}
