#pragma once
// The main frame's two account changes on the server: the user's contact
// data with the new passwords (query 118) and the account access passwords
// (query 134). A reply table, also an empty one, is success.
#include <string>

#include "data/user_info.h"

class SessionManager;

inline constexpr int kAccountQueryTimeoutMs = 100000;

// E-mail, first, last and middle name, phone, phone password and online
// password of `info`.
bool SendUserInfoUpdate(SessionManager& session, const UserInfo& info, int timeout_ms = kAccountQueryTimeoutMs);
bool SendAccessPasswords(SessionManager& session, const std::string& trading_password,
                         const std::string& view_password, int timeout_ms = kAccountQueryTimeoutMs);
