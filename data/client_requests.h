#pragma once
// The requests of the client's own data: the instrument list, the user's
// registration data, the daily highs and lows, the user-profile write that
// names the instruments whose rates the server pushes, and the client
// environment reports whose answers nobody reads.
//
// Like RequestTable they are templates over the session (Npp_QueryChannel),
// so the tests can use a scripted one; the program passes SessionManager.
#include <string>

#include "data/typed_requests.h"
#include "protocol/session_timeouts.h"

// The user-profile key whose value lists the instruments of the rates
// stream.
inline constexpr char kRateListProfileKey[] = "SEND_RATE_INSTRUMENT";

// The instrument request: a cmdInstruments request with an empty payload.
class InstrumentsQuery : public Npp_Query {
 public:
  CCommand<>* request() override { return &m_request; }

 private:
  CCommand<ctRequest, cmdInstruments> m_request;
};

// Writes the rates list to the user's profile.
class UserProfileWriteQuery : public Npp_Query {
 public:
  explicit UserProfileWriteQuery(std::string value) {
    m_request.SetKey(kRateListProfileKey);
    m_request.SetValue(std::move(value));
  }
  CCommand<>* request() override { return &m_request; }
  const CCommand<ctRequest, cmdSetUserProfile>& command() const { return m_request; }

 private:
  CCommand<ctRequest, cmdSetUserProfile> m_request;
};

// Waits without a time limit: start-up cannot go on without the list.
template <Npp_QueryChannel S>
Npp_TableHolder<QueryResponse::INSTRUMENTS> RequestInstruments(S& session) {
  InstrumentsQuery query;
  return RequestTable<QueryResponse::INSTRUMENTS>(session, query, session_timeouts::kNoLimit);
}

// Waits without a time limit, on the user-information worker.
template <Npp_QueryChannel S>
Npp_TableHolder<QueryResponse::GET_USER_INFO> RequestUserInfo(S& session) {
  UserInfoQuery query;
  return RequestTable<QueryResponse::GET_USER_INFO>(session, query, session_timeouts::kNoLimit);
}

template <Npp_QueryChannel S>
Npp_TableHolder<QueryResponse::DAILY_HILO> RequestDailyHiLo(S& session, DailyHiLoQuery& query, int timeoutMs) {
  return RequestTable<QueryResponse::DAILY_HILO>(session, query, timeoutMs);
}

// A request whose answer is not read: its status still becomes the last
// status. True when a reply came back with status 0.
template <Npp_QueryChannel S>
bool RequestAndDrop(S& session, Npp_Query& query, int timeoutMs) {
  const std::unique_ptr<CCommand<>> reply(session.Request(query.request(), timeoutMs, false));
  if (!reply) return false;
  session.SetLastStatus(reply->GetStatus());
  return reply->GetStatus() == 0;
}
