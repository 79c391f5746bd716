/*
 * Both functions build a query, append its parameters by position and turn a null reply table into
 * false, so the caller learns that a request failed but not why.
 */
#include "shell/core/account_queries.h"

#include "data/npp_query.h"
#include "data/typed_requests.h"
#include "protocol/session_manager.h"

bool SendUserInfoUpdate(SessionManager& session, const UserInfo& info, int timeout_ms) {
  UpdateUserInfoQuery query;
  query.AddParam(info.email).AddParam(info.firstName).AddParam(info.lastName).AddParam(info.middleName);
  // The values go in without names, so their order is all that tells the two passwords apart.
  query.AddParam(info.phone).AddParam(info.phonePassword).AddParam(info.onlinePassword);
  return !RequestTable<ResultRecord>(session, query, timeout_ms).IsNull();
}

bool SendAccessPasswords(SessionManager& session, const std::string& trading_password,
                         const std::string& view_password, int timeout_ms) {
  AccessPasswordsQuery query;
  query.AddParam(trading_password).AddParam(view_password);
  return !RequestTable<EmptyRecord>(session, query, timeout_ms).IsNull();
}
