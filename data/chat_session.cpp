#include "data/chat_session.h"

ChatSession& ChatSession::Global() {
  static ChatSession session;
  return session;
}
