#pragma once
// LogonInfo: the account the program is logged on with, filled by the first
// successful logon and kept for the rest of the run (also after a
// disconnect). Read from any thread.
#include <atomic>
#include <cstdint>
#include <string>

class LogonInfo {
 public:
  // The program's one record.
  static LogonInfo& Global();

  // The account number as "%d", or "???" before any logon.
  std::string AccountText() const;
  // Access level 0 (full) or 1 (trading without account changes).
  bool CanTrade() const;
  // Access level 0: password, rights, deposit and withdrawal are open.
  bool HasFullAccess() const;
  // Account kinds 0, 1 and 10 count lot sizes tenfold.
  bool IsTenLotKind() const;

  std::int32_t GetAccountNumber() const { return m_accountNumber.load(); }
  std::int32_t GetAccountKind() const { return m_accountKind.load(); }
  std::int32_t GetAccessLevel() const { return m_accessLevel.load(); }

  // Used only by the logon.
  void SetAccountNumber(std::int32_t number) { m_accountNumber.store(number); }
  void SetAccountKind(std::int32_t kind) { m_accountKind.store(kind); }
  void SetAccessLevel(std::int32_t level) { m_accessLevel.store(level); }

 private:
  std::atomic<std::int32_t> m_accountNumber{0};
  std::atomic<std::int32_t> m_accountKind{0};
  std::atomic<std::int32_t> m_accessLevel{0};
};
