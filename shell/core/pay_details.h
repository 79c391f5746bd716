#pragma once
// PayDetails: the dealing rules and payment details of "qvparameters.xml",
// loaded at start-up and again after the parameters were updated. One
// global object; readers on other threads take a copy (Current).
#include <array>
#include <filesystem>
#include <string>
#include <vector>

class PayDetails {
 public:
  // Rules beyond this many are not read, whatever "count" the file gives.
  static constexpr int kMaxRules = 10000;

  static PayDetails& Global();
  // A copy of the global object, taken under its lock.
  static PayDetails Current();

  // False, and the object unchanged, when the file cannot be read or
  // parsed.
  bool load(const std::filesystem::path& path);

  // -1 until a file was loaded; then the root's "ver" (0 when missing).
  int Version() const { return m_version; }
  const std::vector<std::string>& Rules() const { return m_rules; }
  int RuleCount() const { return static_cast<int>(m_rules.size()); }

  // Bank details, in the file's order.
  enum Bank { kBankName, kBankInn, kBik, kCorrAccount, kSettlementAccount, kPayeeInn, kPayeeName,
              kPurposeStart, kPurposeEnd, kBankCount };
  const std::string& BankText(Bank field) const { return m_bank[field]; }
  // WebMoney: purse id, dollar purse, rouble purse, free text.
  const std::array<std::string, 4>& WmDetails() const { return m_wm; }
  // Yandex: purse, mail address, free text.
  const std::array<std::string, 3>& YandexDetails() const { return m_yandex; }

 private:
  int m_version = -1;
  std::vector<std::string> m_rules;
  std::array<std::string, kBankCount> m_bank{};
  std::array<std::string, 4> m_wm{};
  std::array<std::string, 3> m_yandex{};
};
