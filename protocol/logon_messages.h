#pragma once
// The logon exchange: building the request and taking the reply.
//
// The first logon of a session sends login, password, the client version and
// the mode number; every later connection of the session sends only the
// session text the server handed out. Status 0 logs on, 7 says the session
// text is no longer valid, anything else refuses.
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/logon_info.h"
#include "protocol/request_commands.h"
#include "protocol/response_commands.h"

using LogonRequest = CCommand<ctRequest, cmdLogon>;
using LogonReply = CCommand<ctResponse, cmdLogon>;

// The version text every logon announces.
inline constexpr const char* kClientVersion = "4.5";
// The reply status that invalidates the session text.
inline constexpr std::int32_t kLogonSessionExpired = 7;

// A new request: with an empty session text, login and password (each cut
// to 20 windows-1251 bytes, no terminator when all 20 are used), the version
// and the mode; else only the session text (cut to 38 bytes, terminated).
LogonRequest* BuildLogonRequest(std::string_view login, std::string_view password, std::string_view sessionText,
                                std::int32_t mode);

// NoReply: no sound reply came (none in time, a damaged one, a connection
// that ended): a connection problem, not the server's word.
enum class LogonResult { LoggedOn, SessionExpired, Refused, NoReply };

// Acts on a logon reply (null: none came, or none that could be read). On
// status 0 an empty stored session text takes the reply's, and `info`, when
// given, takes the account number, kind and access level. Status 7 clears
// the stored session text. Any other status, or a reply of another command,
// is a refusal.
LogonResult TakeLogonReply(const CCommand<>* reply, std::string& sessionText, LogonInfo* info);

// The session text of a reply (UTF-8), read within its 39-byte field.
std::string ReplySessionText(const LogonReplyRecord& record);
