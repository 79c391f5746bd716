/*
 * Keeps the chat identity and runs the logon and nick registration as chains of continuations.
 * Each query goes through RunQuery, which uses the installed runner or, without one, asks and
 * continues on the spot. The asking step leaves its answer in a shared holder that the
 * continuation reads. Callers that want a logon gather in one waiter list, which endLogon answers
 * together. A run number taken when the query starts lets reset cut off answers still on their
 * way.
 */
#include "data/chat_session.h"

#include <memory>
#include <utility>

#include "foundation/localized_text.h"
#include "platform/ui/dialogs.h"

namespace {

ChatSession::QueryRunner& Runner() {
  static ChatSession::QueryRunner run;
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

void ChatSession::SetQueryRunner(QueryRunner run) { Runner() = std::move(run); }

void ChatSession::RunQuery(std::function<void()> ask, std::function<void()> then) {
  if (Runner()) return Runner()(std::move(ask), std::move(then));
  ask();
  then();
}

void ChatSession::SetPrompt(Prompt prompt) { PromptSeam() = std::move(prompt); }

std::optional<std::string> ChatSession::Ask(const std::string& title, const std::string& prompt,
                                            const std::string& initial) {
  // Without a prompt this looks like a cancel, so registerNick ends with false.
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
  // A logon still under way answers nobody of this run.
  m_logonWaiters.clear();
  m_logonTellsBan = false;
  // A query begun in run 3 finds 4 here when its answer comes, and its continuation returns
  // without touching the new state or calling its callback.
  ++m_run;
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

void ChatSession::canAutoEnter(std::function<void(bool)> done) {
  if (m_nick.empty()) return done(false);
  if (chatUserId() != 0) return done(true);
  if (m_autoLogin) return logon(false, std::move(done));
  done(false);
}

void ChatSession::logon(bool tellBan, std::function<void(bool)> done) {
  // The wish to tell a ban is sticky: if a silent automatic entry started the logon and
  // ensureLoggedOn joins it, the box is shown.
  m_logonTellsBan = m_logonTellsBan || tellBan;
  m_logonWaiters.push_back(std::move(done));
  // The logon under way answers this one too.
  if (m_logonWaiters.size() > 1) return;
  // Cleared first, so a refused or unanswered logon leaves the id at 0, which means not logged on.
  setChatUserId(0);
  auto reply = std::make_shared<std::optional<QueryResponse::CHAT_LOGGEDON>>();
  RunQuery(
      [reply] {
        ChatLogonQuery query;
        const auto table = RequestChatTable<QueryResponse::CHAT_LOGGEDON>(query);
        if (table.hasRecords()) *reply = (*table.Get())[0];
      },
      [this, reply, run = m_run] {
        if (run == m_run) endLogon(*reply);
      });
}

void ChatSession::endLogon(const std::optional<QueryResponse::CHAT_LOGGEDON>& reply) {
  std::vector<std::function<void(bool)>> waiters;
  // The list is emptied before any waiter runs, so a waiter that calls logon again starts a new
  // query instead of joining the one that has just ended.
  waiters.swap(m_logonWaiters);
  const bool tellBan = std::exchange(m_logonTellsBan, false);
  const bool in = reply && reply->banned == 0;
  if (in) setChatUserId(reply->userid);
  // No reply at all, such as a time-out, fails the waiters without the ban box.
  if (reply && !in && tellBan)
    platform::ui::ShowNotice(LocalizedText("Чат", "Chat"),
                             LocalizedText("Для вашего счета вход в чат закрыт", "Your account is banned from chat"),
                             platform::ui::NoticeKind::Error);
  for (const auto& waiter : waiters)
    if (waiter) waiter(in);
}

void ChatSession::ensureLoggedOn(std::function<void(bool)> done) {
  if (chatUserId() != 0) return done(true);
  if (!m_nick.empty()) return logon(true, std::move(done));
  registerNick([this, done = std::move(done)](bool registered) mutable {
    if (!registered) return done(false);
    logon(true, std::move(done));
  });
}

void ChatSession::registerNick(std::function<void(bool)> done) {
  const std::optional<std::string> nick =
      Ask(LocalizedText("Для работы в чате необходим ник", "Need a Nick"),
          LocalizedText("Пожалуйста введите Ваш ник:", "Please enter your chat nick"), "");
  if (!nick) return done(false);
  auto value = std::make_shared<std::optional<double>>();
  RunQuery(
      [value, nick = *nick] {
        ChatRegisterNickQuery query;
        query.AddParam(nick);
        *value = FirstValue(RequestChatTable<QueryResponse::CHAT_REG_NICK>(query));
      },
      [this, value, nick = *nick, done = std::move(done), run = m_run]() mutable {
        if (run != m_run) return;
        // No record ends the registration with false; only an answer other than 1 asks for another
        // nick.
        if (!*value) return done(false);
        if (**value == 1.0) {
          // Stored before done runs, because the logon that ensureLoggedOn chains on follows from
          // it.
          m_nick = nick;
          platform::ui::ShowNotice(LocalizedText("Ник упешно зарегистрирован", "User nick is successfuly registered!"),
                                   m_nick, platform::ui::NoticeKind::Information);
          return done(true);
        }
        platform::ui::ShowNotice(LocalizedText("Такой ник уже занят", "The user nick already exists!"), nick,
                                 platform::ui::NoticeKind::Error);
        registerNick(std::move(done));
      });
}
