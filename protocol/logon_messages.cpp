/*
 * Builds logon requests and turns replies into a result, with the caller's session text as the
 * state between them. While it is empty, requests carry the credentials; a successful reply fills
 * it, and later requests then send it alone. An expired session empties it, so the next request
 * carries the credentials again.
 */
#include "protocol/logon_messages.h"

#include <algorithm>
#include <cstring>

#include "platform/text/text.h"

namespace {

// Copies the windows-1251 form of a text into a fixed field, cut to at most
// `limit` bytes; the rest of the field stays as it is (zero).
void PutField(char* field, std::size_t limit, std::string_view utf8) {
  const std::string bytes = platform::text::ToCp1251(utf8);
  std::memcpy(field, bytes.data(), std::min(bytes.size(), limit));
}

}  // namespace

LogonRequest* BuildLogonRequest(std::string_view login, std::string_view password, std::string_view sessionText,
                                std::int32_t mode) {
  auto* request = new LogonRequest;
  LogonRequestRecord& record = request->GetRecord();
  // PutField writes no terminator or padding, so the fields rely on these zeros.
  std::memset(&record, 0, sizeof record);
  if (sessionText.empty()) {
    PutField(record.login, sizeof record.login, login);
    PutField(record.password, sizeof record.password, password);
    PutField(record.version, sizeof record.version, kClientVersion);
    record.mode = mode;
  } else {
    // The byte held back stays zero and ends the text.
    PutField(record.sessionText, sizeof record.sessionText - 1, sessionText);
  }
  return request;
}

std::string ReplySessionText(const LogonReplyRecord& record) {
  // The field may be full without a NUL, so the search stops at its size.
  const std::size_t length = strnlen(record.sessionText, sizeof record.sessionText);
  return platform::text::FromCp1251(std::string_view(record.sessionText, length));
}

LogonResult TakeLogonReply(const CCommand<>* reply, std::string& sessionText, LogonInfo* info) {
  if (!reply) return LogonResult::NoReply;
  const auto* logon = dynamic_cast<const LogonReply*>(reply);
  if (!logon) return LogonResult::Refused;
  if (logon->GetStatus() == kLogonSessionExpired) {
    sessionText.clear();
    return LogonResult::SessionExpired;
  }
  if (logon->GetStatus() != 0) return LogonResult::Refused;
  const LogonReplyRecord& record = logon->GetRecord();
  // A text already held is kept, even when the reply brings another.
  if (sessionText.empty()) sessionText = ReplySessionText(record);
  if (info) {
    info->SetAccountNumber(record.accountNumber);
    info->SetAccountKind(record.accountKind);
    info->SetAccessLevel(record.accessLevel);
  }
  return LogonResult::LoggedOn;
}
