#pragma once
// The per-user registry (HKEY_CURRENT_USER): one key/value store file shared
// by the terminal and the installer launcher. The file is CORVANT_REGISTRY
// when set (tests), else $XDG_CONFIG_HOME/corvant/registry (else
// ~/.config/corvant/registry); it is private to the user (mode 0600) because
// a value may be worth something to someone else (a promotion code).
//
// A few values the programs read are the desktop's own settings on Windows;
// here they come from the environment instead (see ReadString).
//
// A store file that is there but cannot be read (a folder in its place, no
// right to read it) or written shows the error box once, naming the file and
// the reason; its values then read as missing and changes are refused, so
// the file is never replaced by what little could be read.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::registry {

// Key and value whose text is the environment's web proxy.
inline constexpr std::string_view kInternetSettingsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
inline constexpr std::string_view kProxyServerValue = "ProxyServer";

std::filesystem::path StoreFile();

// A value of HKEY_CURRENT_USER\key (names compare without regard to case).
// "ProxyServer" of the Internet Settings is taken from http_proxy when that
// names a proxy, else from the store. nullopt when the value is missing.
std::optional<std::string> ReadString(std::string_view key, std::string_view name);
// Stores a value, creating the key. False when the store cannot be read or
// written (the old store is then unchanged).
bool WriteString(std::string_view key, std::string_view name, std::string_view value);
// Removes a value; true when it is gone (also when it never was there).
bool DeleteValue(std::string_view key, std::string_view name);
bool KeyExists(std::string_view key);

// "host:port" of a proxy address given the way http_proxy gives it: the
// scheme, the user information and anything from the first '/' after the
// host are left out ("http://u:p@h:8080/" -> "h:8080").
std::string ProxyServerFromUrl(std::string_view url);

// One key, opened and read the way the programs do it.
class RegistryKey {
 public:
  explicit RegistryKey(std::string name) : m_name(std::move(name)) {}
  ~RegistryKey() { Close(); }

  // Opens an existing key; false when there is none (ProxyServer's key is
  // open whenever it has a value).
  bool Open();
  // Opens the key, making it when it does not exist.
  bool Create();
  bool IsOpen() const { return m_open; }
  // A string value that fits a buffer of `buffer_bytes` bytes with its
  // terminating zero in the ANSI code page; a longer or missing value (or a
  // closed key) gives nullopt.
  std::optional<std::string> ReadString(std::string_view value, std::size_t buffer_bytes = 100) const;
  bool SetString(std::string_view value, std::string_view text);
  void Close() { m_open = false; }
  const std::string& Name() const { return m_name; }

 private:
  std::string m_name;
  bool m_open = false;
};

}  // namespace platform::registry
