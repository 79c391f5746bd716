#include "shell/core/pay_details.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <mutex>

#include "foundation/xml/parser.h"

namespace {

std::mutex g_lock;  // guards the global object's loads and copies

std::string Trimmed(const char* text) {
  std::string s = text ? text : "";
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

std::string ChildText(const XML_Parser::Tag* tag, const char* name) {
  return tag ? Trimmed(tag->GetChildText(name, "")) : std::string();
}

// N of a child named "Rule" followed by N in decimal ("Rule%d", N >= 1, no
// leading zero); 0 for any other name.
int RuleNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "Rule";
  if (name.size() <= kPrefix.size() || name.substr(0, kPrefix.size()) != kPrefix) return 0;
  const std::string_view digits = name.substr(kPrefix.size());
  if (digits[0] == '0' || digits.size() > 9) return 0;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Rules 1..count of "Rulez", each the text of the first child named
// "Rule%d" with its number, a missing one empty. A count the file announces
// costs nothing until the rules are there: it is capped, and the children
// are read in one pass, so a file of many elements is read in the time of
// its size.
void ReadRules(const XML_Parser::Tag& rules, std::vector<std::string>& out) {
  const int count = std::min(rules.GetIntAttribute("count"), PayDetails::kMaxRules);
  if (count <= 0) return;
  out.assign(static_cast<std::size_t>(count), std::string());
  std::vector<bool> found(static_cast<std::size_t>(count), false);
  for (int i = 0; i < rules.GetChildCount(); ++i) {
    const XML_Parser::Tag* child = rules.GetChild(i);
    const int n = RuleNumber(child->GetName() ? child->GetName() : "");
    if (n < 1 || n > count || found[n - 1]) continue;
    found[n - 1] = true;
    out[n - 1] = Trimmed(child->GetText());
  }
}

}  // namespace

PayDetails& PayDetails::Global() {
  static PayDetails details;
  return details;
}

PayDetails PayDetails::Current() {
  std::lock_guard lock(g_lock);
  return Global();
}

bool PayDetails::load(const std::filesystem::path& path) {
  XML_Parser::Parser parser;
  const std::unique_ptr<XML_Parser::Tag> root(parser.ParseFile(path));
  if (!root) return false;
  PayDetails next = *this;
  next.m_version = root->GetIntAttribute("ver");
  next.m_rules.clear();
  if (const auto* rules = root->FindChild("Rulez")) ReadRules(*rules, next.m_rules);
  if (const auto* pay = root->FindChild("PAYDETAILS")) {
    if (const auto* bank = pay->FindChild("BANK")) {
      const auto* payee = bank->FindChild("POLUCHATEL");
      const auto* purpose = bank->FindChild("NAZNACHENIE");
      next.m_bank = {ChildText(bank, "BANKNAME"),     ChildText(bank, "BANKINN"),
                     ChildText(bank, "BIK"),          ChildText(bank, "CORRSCHET"),
                     ChildText(bank, "RASCHSCHET"),   ChildText(payee, "INN"),
                     ChildText(payee, "NAME"),        ChildText(purpose, "NACHALO"),
                     " " + ChildText(purpose, "KONETS")};
    }
    if (const auto* wm = pay->FindChild("WM"))
      next.m_wm = {ChildText(wm, "WMID"), ChildText(wm, "WMZ"), ChildText(wm, "WMR"), ChildText(wm, "WMDETAILS")};
    if (const auto* ya = pay->FindChild("YANDEX"))
      next.m_yandex = {ChildText(ya, "KOSHELEK"), ChildText(ya, "MAIL"), ChildText(ya, "YANDEXDETAILS")};
  }
  if (this == &Global()) {
    std::lock_guard lock(g_lock);
    *this = std::move(next);
  } else {
    *this = std::move(next);
  }
  return true;
}
