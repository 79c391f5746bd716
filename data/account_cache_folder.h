#pragma once
// The table caches of the account tasks (open trades, pending orders,
// account state, settled trades, orders history, position review) belong
// to one login: they live in the CACHE folder's sub-folder
// "ACCOUNTS/<login>", so that after a change of account no view shows the
// previous account's tables. The login is set when it is known (the login
// dialog, the probe's options) and before the tasks are made; without one
// the tables are neither read from nor written to disk.
#include <filesystem>
#include <optional>
#include <string>

// Any thread. Empty: no login, no table caches.
void SetCacheLogin(const std::string& login);
std::string CacheLogin();

// The login's folder, created when missing; nullopt without a login.
std::optional<std::filesystem::path> AccountCacheFolder();

// The login as one safe folder name: letters, digits, '-' and '_' stay, a
// '.' stays unless it comes first, every other byte becomes %XX; so no
// login can name a parent folder, a path or another login's folder.
std::string LoginFolderName(const std::string& login);
