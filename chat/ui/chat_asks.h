#pragma once
// The chat windows' queries, off the window's thread: each runs on a worker
// of its own and its answer (or its time-out) comes back on the window's
// thread to the window that asked, which meanwhile stays live and says
// that it is asking. A window that went gets nothing.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "data/chat_session.h"

namespace chat_ui {

// Installs the chat's query runner (ChatSession::RunQuery): one worker per
// query, its continuation posted to the window's thread.
void InstallChatRunner();

// Chat queries asked and not answered yet; of them, those whose answer the
// trader waits for before going on (a nick's, a room list's), not a
// message's, which he writes on after. The harness's steps wait for them
// as the trader does.
int AsksInFlight();
int AsksAwaited();

namespace detail {
void CountGoingOn(int change);
}  // namespace detail

// Runs `ask` on a worker, then `then` with its result on the window's
// thread, unless `owner` went meanwhile (null: `then` runs in any case).
// `awaited`: whether the trader waits for this answer before he goes on.
template <class R>
void AskChat(QObject* owner, std::function<R()> ask, std::function<void(const R&)> then, bool awaited = true) {
  auto result = std::make_shared<R>();
  if (!awaited) detail::CountGoingOn(+1);
  ChatSession::RunQuery([result, ask = std::move(ask)] { *result = ask(); },
                        [window = QPointer<QObject>(owner), anyway = owner == nullptr, result, then = std::move(then),
                         awaited] {
                          if (!awaited) detail::CountGoingOn(-1);
                          if (anyway || window) then(*result);
                        });
}

}  // namespace chat_ui
