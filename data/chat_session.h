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
// Every chat query waits up to 100000 ms. It runs through the blocking
// runner, which the GUI sets so that the window keeps painting (and the data
// manager's sends to it pass) meanwhile; the nick prompt is the GUI's too.
// Without them a query runs on the caller's thread and no nick is asked.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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
  // changed) without a reply record.
  bool fetchUserInfo();
  // Whether a new chat view starts inside the chat: a known nick, and
  // logged on already or logging on by itself now (silently on a ban).
  bool canAutoEnter();
  // Query 2005. `tellBan`: a refused logon shows its box.
  bool logon(bool tellBan);
  // Logged on, after registering a nick when there is none.
  bool ensureLoggedOn();
  // Asks for a nick until the server takes one (query 2002) or the user
  // cancels.
  bool registerNick();
  // Back to the state of a new run (tests and the harness).
  void reset();

  // --- the GUI's part ---
  using BlockingRunner = std::function<void(const std::function<void()>& work)>;
  static void SetBlockingRunner(BlockingRunner run);
  // Runs the work as the blocking runner does (directly without one).
  static void RunBlocking(const std::function<void()>& work);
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
};

// Sends a chat query through the session manager with the chat's time-out,
// inside the blocking runner. No reply, or a refusing status, gives no
// table.
template <class T>
Npp_TableHolder<T> RequestChatTable(GenericQuery& query) {
  Npp_TableHolder<T> table;
  ChatSession::RunBlocking(
      [&] { table = RequestTable<T>(SessionManager::Global(), query, session_timeouts::kAccountQuery); });
  return table;
}

// The first value of a one-number answer, or nothing without a record.
template <class T>
std::optional<double> FirstValue(const Npp_TableHolder<T>& table) {
  if (!table.hasRecords()) return std::nullopt;
  return (*table.Get())[0].Value;
}
