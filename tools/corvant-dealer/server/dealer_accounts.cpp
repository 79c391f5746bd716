// The dealer's account queries: registrations before logon, and the changes
// a logged-on client makes to its own data and passwords.
#include <algorithm>

#include "platform/text/text.h"
#include "protocol/wire_records.h"
#include "tools/corvant-dealer/server/dealer.h"

namespace dealer {

namespace {

constexpr std::uint32_t kRealAccountQuery = 1002;
constexpr std::uint32_t kDemoAccountQuery = 1003;
constexpr std::uint32_t kUpdateUserInfoQuery = 118;
constexpr std::uint32_t kAccessPasswordsQuery = 134;

std::string Param(const std::vector<std::string>& params, std::size_t i) {
  return i < params.size() ? params[i] : std::string();
}

void SetField(Npp_FieldValues& row, const std::string& name, const std::string& value) {
  for (auto& [field, text] : row)
    if (field == name) {
      text = value;
      return;
    }
}

// Why a login or password cannot be registered; empty when it can. The
// logon record carries 20 windows-1251 bytes of each: a longer one (or a
// character the record cannot carry) would make an account nobody can log
// on to.
std::string LogonTextFault(const char* what, const std::string& text) {
  constexpr std::size_t kLogonField = sizeof(LogonRequestRecord{}.login);
  if (platform::text::ToCp1251(text).size() > kLogonField)
    return std::string(what) + " longer than " + std::to_string(kLogonField) + " bytes";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = platform::text::DecodeUtf8(text, pos);
    if (cp < 0x20 || cp == 0x7F || platform::text::UnicodeToCp1251(cp) < 0)
      return std::string(what) + " with a character the logon cannot carry";
  }
  return {};
}

// What a demo account registered here holds at first.
constexpr double kDemoDeposit = 100000;

}  // namespace

std::optional<QueryReply> Dealer::AccountReply(std::uint32_t number, const std::vector<std::string>& params,
                                               const std::string& login, std::string& logLine) {
  QueryReply reply;
  reply.number = number;
  switch (number) {
    case kRealAccountQuery:
    case kDemoAccountQuery: {
      const bool real = number == kRealAccountQuery;
      // Real: login 23, online password 24; demo: login 1, password 2.
      const std::string newLogin = Param(params, real ? 22 : 0);
      const std::string password = Param(params, real ? 23 : 1);
      const char* kind = real ? "real" : "demo";
      std::string fault = newLogin.empty() ? "no login" : LogonTextFault("login", newLogin);
      if (fault.empty()) fault = LogonTextFault("password", password);
      if (fault.empty() && m_data.FindAccount(newLogin)) fault = "login taken";
      if (!fault.empty()) {
        // The login is logged cut: it may be anything the client sent.
        logLine = std::string("register: ") + kind + " login=" + newLogin.substr(0, 40) + " refused (" + fault + ")";
        reply.status = kStatusLoginTaken;
        return reply;
      }
      std::int32_t accountNumber = 100000;
      for (const Account& a : m_data.accounts) accountNumber = std::max(accountNumber, a.number + 1);
      m_data.accounts.push_back({newLogin, password, accountNumber, real ? 10 : 2, 0, {}, {}});
      // A demo account comes with play money, as the demo data's own does;
      // a real one holds what its deposits bring.
      if (!real) m_books.Open(newLogin, kDemoDeposit);
      logLine = std::string("register: ") + kind + " login=" + newLogin +
                " params=" + std::to_string(params.size());
      std::string error;
      SetTypedRows(reply,
                   {{{"userid", std::to_string(accountNumber)},
                     {"account", std::to_string(accountNumber)},
                     {"rights", "0"}}},
                   error);
      return reply;
    }
    case kUpdateUserInfoQuery: {
      // E-mail, first, last and middle name, phone, phone password, online
      // password.
      auto account = std::find_if(m_data.accounts.begin(), m_data.accounts.end(),
                                  [&](const Account& a) { return a.login == login; });
      if (account == m_data.accounts.end()) {
        reply.status = kStatusNotAuthorized;
        return reply;
      }
      if (!Param(params, 6).empty()) account->password = Param(params, 6);
      if (auto info = m_data.userInfo.find(login); info != m_data.userInfo.end() && !info->second.rows.empty()) {
        auto rows = info->second.rows;
        SetField(rows[0], "email", Param(params, 0));
        SetField(rows[0], "fname", Param(params, 1));
        SetField(rows[0], "lname", Param(params, 2));
        SetField(rows[0], "mname", Param(params, 3));
        SetField(rows[0], "aphone", Param(params, 4));
        std::string error;
        SetTypedRows(info->second, std::move(rows), error);
      }
      logLine = "user data of login " + login + " updated";
      std::string error;
      SetTypedRows(reply, {{{"RES", "1"}}}, error);
      return reply;
    }
    case kAccessPasswordsQuery: {
      auto account = std::find_if(m_data.accounts.begin(), m_data.accounts.end(),
                                  [&](const Account& a) { return a.login == login; });
      if (account == m_data.accounts.end()) {
        reply.status = kStatusNotAuthorized;
        return reply;
      }
      account->tradingPassword = Param(params, 0);
      account->viewPassword = Param(params, 1);
      logLine = "access passwords of login " + login + " set";
      return reply;  // an empty table
    }
    default:
      return std::nullopt;
  }
}

}  // namespace dealer
