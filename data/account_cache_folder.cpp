/*
 * Holds the current login in one string under a mutex and derives from it the folder for that
 * login's files. AccountCacheFolder works on a copy of the login, so the lock is not held while
 * directories are created.
 */
#include "data/account_cache_folder.h"

#include <mutex>
#include <system_error>

#include "platform/paths/paths.h"
#include "platform/text/text.h"

namespace {

std::mutex g_lock;
std::string g_login;  // under g_lock

bool KeptAsItIs(unsigned char c, bool first) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c == '-' || c == '_' || (c == '.' && !first);
}

}  // namespace

void SetCacheLogin(const std::string& login) {
  std::lock_guard lock(g_lock);
  g_login = login;
}

std::string CacheLogin() {
  std::lock_guard lock(g_lock);
  return g_login;
}

std::string LoginFolderName(const std::string& login) {
  std::string name;
  for (std::size_t i = 0; i < login.size(); ++i) {
    const auto c = static_cast<unsigned char>(login[i]);
    // The position matters only for a dot: ".." becomes "%2E.", which no longer means the parent
    // folder. '%' is itself escaped, so different logins give different names.
    if (KeptAsItIs(c, i == 0))
      name += static_cast<char>(c);
    else
      name += platform::text::FormatC("%%%02X", c);
  }
  return name;
}

std::optional<std::filesystem::path> AccountCacheFolder() {
  const std::string login = CacheLogin();
  if (login.empty()) return std::nullopt;
  std::filesystem::path folder = platform::paths::CacheFolder() / "ACCOUNTS" / LoginFolderName(login);
  std::error_code error;
  std::filesystem::create_directories(folder, error);  // a failure shows when the file cannot be opened
  return folder;
}
