#pragma once
// The typed requests: a reply turned into an Npp_Table of one record type,
// with the reply's status kept as the session's last status.
//
//   ToTable<T>(session, reply)         the status rule; the reply is consumed
//   TakeTable<T>(session, query, ev)   the reply a task's request produced
//   RequestTable<T>(session, query, ms)  send, wait up to ms (-1: no limit)
//
// `session` is the session manager, or anything else that offers what
// Npp_QueryChannel asks (the tests use a scripted fake). The data layer
// cannot be a base of the session manager (it lies above the protocol), so
// these are templates over it rather than its members.
#include <concepts>
#include <cstdint>
#include <memory>
#include <utility>

#include "data/npp_query.h"
#include "data/npp_table.h"
#include "data/query_response.h"
#include "foundation/log.h"
#include "foundation/socket_exception.h"

// What the typed requests need of the session manager:
//   Request(request, time-out ms or -1, bypass logon) -> a new reply the
//     caller owns, or null (not sent, timed out, cancelled);
//   SetLastStatus(status) / GetLastStatus(): the last status, one value
//     shared by every thread (an atomic in the session manager).
// NoteDamagedReply(), when offered, is told of each reply found damaged.
// TakeTable needs TakeResponse(request, event) as well: the reply stored for
// the task's completion event (null when none), owned by the caller.
template <class S>
concept Npp_QueryChannel = requires(S& session, CCommand<>* request, int timeoutMs, bool bypassLogon,
                                    std::int32_t status) {
  { session.Request(request, timeoutMs, bypassLogon) } -> std::convertible_to<CCommand<>*>;
  session.SetLastStatus(status);
  { session.GetLastStatus() } -> std::convertible_to<std::int32_t>;
};

// The registration replies are asked for before any logon; every other
// request needs the session logged on.
template <class T>
inline constexpr bool Npp_BypassesLogon = std::is_same_v<T, QueryResponse::REG_REALACC_RU> ||
                                          std::is_same_v<T, QueryResponse::REG_DEMOACC>;

// No reply: no table, the last status stays. A reply: its status becomes
// the last status; status 0 gives a table (also an empty one), any other
// none. The reply is deleted in every case.
//
// A reply of status 0 whose records cannot be read (cut short, or more of
// them counted than its bytes hold) came damaged: it gives no table, is
// logged, and the session is told (NoteDamagedReply, when it offers it: the
// calling thread's last request failure becomes kDamaged and the reply
// counts as a lost frame), so that a caller takes it as the answer lost on
// the way that it is.
template <class T, Npp_QueryChannel S>
Npp_TableHolder<T> ToTable(S& session, CCommand<>* reply) {
  const std::unique_ptr<CCommand<>> owned(reply);
  Npp_TableHolder<T> table;
  if (!owned) return table;
  session.SetLastStatus(owned->GetStatus());
  if (owned->GetStatus() != 0) return table;
  try {
    table.Reset(new Npp_Table<T>(*owned));
  } catch (const SOCKETSERVER::CException& e) {
    Log("Reply to request " + std::to_string(owned->GetRequestId()) + " (" +
        CommandClassName(owned->GetType(), owned->GetCommandId()) + ") unreadable: " + e.GetMessage() +
        "; taken as damaged");
    if constexpr (requires { session.NoteDamagedReply(); }) session.NoteDamagedReply();
  }
  return table;
}

template <class T, Npp_QueryChannel S, class Event>
  requires requires(S& session, CCommand<>* request, Event&& event) {
    { session.TakeResponse(request, std::forward<Event>(event)) } -> std::convertible_to<CCommand<>*>;
  }
Npp_TableHolder<T> TakeTable(S& session, Npp_Query& query, Event&& event) {
  return ToTable<T>(session, session.TakeResponse(query.request(), std::forward<Event>(event)));
}

template <class T, Npp_QueryChannel S>
Npp_TableHolder<T> RequestTable(S& session, Npp_Query& query, int timeoutMs) {
  return ToTable<T>(session, session.Request(query.request(), timeoutMs, Npp_BypassesLogon<T>));
}

// The same, with `sent` called once the request has gone out whole (never
// for one that did not): for callers that tell a person it was sent.
template <class T, Npp_QueryChannel S, class Sent>
  requires requires(S& session, CCommand<>* request, Sent&& sent) {
    session.Request(request, 0, false, std::forward<Sent>(sent));
  }
Npp_TableHolder<T> RequestTable(S& session, Npp_Query& query, int timeoutMs, Sent&& sent) {
  return ToTable<T>(session,
                    session.Request(query.request(), timeoutMs, Npp_BypassesLogon<T>, std::forward<Sent>(sent)));
}

// The same, with a watch (protocol/session_manager.h, RequestWatch) that
// hears of frames lost while the answer is awaited and may end the wait.
template <class T, Npp_QueryChannel S, class Sent, class Watch>
  requires requires(S& session, CCommand<>* request, Sent&& sent, const Watch& watch) {
    session.Request(request, 0, false, std::forward<Sent>(sent), watch);
  }
Npp_TableHolder<T> RequestTable(S& session, Npp_Query& query, int timeoutMs, Sent&& sent, const Watch& watch) {
  return ToTable<T>(
      session, session.Request(query.request(), timeoutMs, Npp_BypassesLogon<T>, std::forward<Sent>(sent), watch));
}
