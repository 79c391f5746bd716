/*
 * Merges the page's fields into a copy of the stored data, resolving the online and the telephone
 * placeholder from different sources.
 */
#include "account/core/password_change.h"

namespace account {

UserInfo ApplyPasswordChange(const UserInfo& info, const PasswordFields& fields, const std::string& logon_password) {
  UserInfo out = info;
  out.login = fields.login;
  out.onlinePassword = fields.onlinePassword == kKeepPassword ? logon_password : fields.onlinePassword;
  if (fields.phonePassword != kKeepPassword) out.phonePassword = fields.phonePassword;
  return out;
}

}  // namespace account
