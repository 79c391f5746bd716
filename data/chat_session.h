#pragma once
// ChatSession: the user's chat identity. The chat tasks of the data manager
// read two of its values on their own thread: the current chat user's id,
// which their queries name first (0 until the chat logon gives one), and
// the message-order setting (the latest messages on top), which decides
// where a reply's messages go in a room's table. The chat itself (logon,
// nick, colour, the settings dialog that calls DataManager::ResetAll after
// changing the order) sets them from the user-interface thread; both are
// atomic, so no lock is needed either side.
#include <atomic>
#include <cstdint>

class ChatSession {
 public:
  // The program's one session.
  static ChatSession& Global();

  std::int32_t chatUserId() const { return m_chatUserId.load(); }
  void setChatUserId(std::int32_t id) { m_chatUserId.store(id); }
  bool latestOnTop() const { return m_latestOnTop.load(); }
  void setLatestOnTop(bool onTop) { m_latestOnTop.store(onTop); }

 private:
  std::atomic<std::int32_t> m_chatUserId{0};
  std::atomic<bool> m_latestOnTop{false};
};
