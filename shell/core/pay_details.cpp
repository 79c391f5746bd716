#include "shell/core/pay_details.h"

#include <memory>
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
  if (const auto* rules = root->FindChild("Rulez")) {
    const int count = rules->GetIntAttribute("count");
    // A count the file announces costs nothing until the rules are there:
    // more rules than elements in the file are empty texts, capped.
    for (int n = 1; n <= count && n <= 10000; ++n)
      next.m_rules.push_back(ChildText(rules, ("Rule" + std::to_string(n)).c_str()));
  }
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
