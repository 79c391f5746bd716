#pragma once
// The change of password from the main frame: the questionnaire page shows
// the placeholder "donotchan" in both password fields; a field still holding
// it means "keep this password", so the request carries the password the
// placeholder stands for, never the placeholder itself.
#include <string>

#include "data/user_info.h"

namespace account {

inline constexpr const char* kKeepPassword = "donotchan";

// What the page gave back after Next.
struct PasswordFields {
  std::string login;
  std::string onlinePassword;
  std::string phonePassword;
};

// The registration data to send: `info` with the page's login and
// passwords, a placeholder replaced by the logon password (online) or the
// stored telephone password.
UserInfo ApplyPasswordChange(const UserInfo& info, const PasswordFields& fields, const std::string& logon_password);

}  // namespace account
