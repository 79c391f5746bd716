/*
 * Derives the account text and the permission checks from separate atomic fields, loading a field
 * once per call so that all comparisons in it see the same value.
 */
#include "protocol/logon_info.h"

LogonInfo& LogonInfo::Global() {
  static LogonInfo info;
  return info;
}

std::string LogonInfo::AccountText() const {
  const std::int32_t number = GetAccountNumber();
  return number == 0 ? "???" : std::to_string(number);
}

bool LogonInfo::CanTrade() const {
  const std::int32_t level = GetAccessLevel();
  return level == 0 || level == 1;
}

bool LogonInfo::HasFullAccess() const { return GetAccessLevel() == 0; }

bool LogonInfo::IsTenLotKind() const {
  const std::int32_t kind = GetAccountKind();
  return kind == 0 || kind == 1 || kind == 10;
}
