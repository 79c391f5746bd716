#include "data/chat_session.h"

#include "foundation/localized_text.h"
#include "platform/ui/dialogs.h"

namespace {

ChatSession::BlockingRunner& Runner() {
  static ChatSession::BlockingRunner run;
  return run;
}

ChatSession::Prompt& PromptSeam() {
  static ChatSession::Prompt prompt;
  return prompt;
}

}  // namespace

ChatSession& ChatSession::Global() {
  static ChatSession session;
  return session;
}

std::string ChatSession::commonRoomName() { return LocalizedText("Главная комната", "Common room"); }

void ChatSession::SetBlockingRunner(BlockingRunner run) { Runner() = std::move(run); }

void ChatSession::RunBlocking(const std::function<void()>& work) {
  if (Runner())
    Runner()(work);
  else
    work();
}

void ChatSession::SetPrompt(Prompt prompt) { PromptSeam() = std::move(prompt); }

std::optional<std::string> ChatSession::Ask(const std::string& title, const std::string& prompt,
                                            const std::string& initial) {
  if (!PromptSeam()) return std::nullopt;
  return PromptSeam()(title, prompt, initial);
}

void ChatSession::reset() {
  setChatUserId(0);
  setLatestOnTop(false);
  m_nick.clear();
  m_colour = 0;
  m_specialMessages = true;
  m_autoLogin = true;
}

bool ChatSession::fetchUserInfo() {
  ChatUserInfoQuery query;
  const auto table = RequestChatTable<QueryResponse::CHAT_USER_INFO>(query);
  if (!table.hasRecords()) return false;
  const QueryResponse::CHAT_USER_INFO& info = (*table.Get())[0];
  m_nick = info.nick;
  m_specialMessages = info.f == 1;
  setLatestOnTop(info.c == 1);
  m_autoLogin = info.h == 1;
  m_colour = info.colour;
  return true;
}

bool ChatSession::canAutoEnter() {
  if (m_nick.empty()) return false;
  if (chatUserId() != 0) return true;
  if (m_autoLogin) return logon(false);
  return false;
}

bool ChatSession::logon(bool tellBan) {
  setChatUserId(0);
  ChatLogonQuery query;
  const auto table = RequestChatTable<QueryResponse::CHAT_LOGGEDON>(query);
  if (!table.hasRecords()) return false;
  const QueryResponse::CHAT_LOGGEDON& reply = (*table.Get())[0];
  if (reply.banned == 0) {
    setChatUserId(reply.userid);
    return true;
  }
  if (tellBan)
    platform::ui::ShowNotice(LocalizedText("Чат", "Chat"),
                             LocalizedText("Для вашего счета вход в чат закрыт", "Your account is banned from chat"),
                             platform::ui::NoticeKind::Error);
  return false;
}

bool ChatSession::ensureLoggedOn() {
  if (chatUserId() != 0) return true;
  if (m_nick.empty() && !registerNick()) return false;
  return logon(true);
}

bool ChatSession::registerNick() {
  for (;;) {
    const std::optional<std::string> nick =
        Ask(LocalizedText("Для работы в чате необходим ник", "Need a Nick"),
            LocalizedText("Пожалуйста введите Ваш ник:", "Please enter your chat nick"), "");
    if (!nick) return false;
    ChatRegisterNickQuery query;
    query.AddParam(*nick);
    const auto table = RequestChatTable<QueryResponse::CHAT_REG_NICK>(query);
    const std::optional<double> value = FirstValue(table);
    if (!value) return false;
    if (*value == 1.0) {
      m_nick = *nick;
      platform::ui::ShowNotice(LocalizedText("Ник упешно зарегистрирован", "User nick is successfuly registered!"),
                               m_nick, platform::ui::NoticeKind::Information);
      return true;
    }
    platform::ui::ShowNotice(LocalizedText("Такой ник уже занят", "The user nick already exists!"), *nick,
                             platform::ui::NoticeKind::Error);
  }
}
