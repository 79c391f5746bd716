#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"

namespace platform::registry {
namespace {

// The store as text: "[key]" lines, each followed by its "name=value" lines.
// Names and values are UTF-8; bytes that would break a line ('%', '=', '[',
// ']', control characters) are written as %XX. The file is shared with other
// programs and hand edits: a line that is neither (text before the first
// key, a line without '=', a header without its ']' and every line under
// it) is not ours to drop, so it is kept as it stands and written back in
// its place; none of it is read as a value.
struct Value {
  std::string name;
  std::string text;
  std::optional<std::string> kept = {};  // a line that is not a value, as it stood
};
struct Key {
  std::string name;
  std::vector<Value> values;
  // A block of lines that belongs to no key (before the first header, or
  // under a broken one): `header` is its first line as it stood, if any.
  bool unreadable = false;
  std::string header = {};
};
using Store = std::vector<Key>;

bool SameName(std::string_view a, std::string_view b) {
  return platform::text::UpperCase(a) == platform::text::UpperCase(b);
}

std::string Encode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f || c == '%' || c == '=' || c == '[' || c == ']') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

Store Parse(const std::string& bytes) {
  Store store;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[') {
      auto close = line.rfind(']');
      if (close == std::string::npos || close == 0) {
        store.push_back({{}, {}, true, line});
        continue;
      }
      store.push_back({Decode(std::string_view(line).substr(1, close - 1)), {}});
      continue;
    }
    if (store.empty()) store.push_back({{}, {}, true, {}});
    Key& key = store.back();
    const auto eq = line.find('=');
    if (key.unreadable || eq == std::string::npos)
      key.values.push_back({{}, {}, line});
    else
      key.values.push_back({Decode(line.substr(0, eq)), Decode(line.substr(eq + 1))});
  }
  return store;
}

std::string Format(const Store& store) {
  std::string out;
  for (const auto& key : store) {
    if (!key.unreadable)
      out += '[' + Encode(key.name) + "]\n";
    else if (!key.header.empty())
      out += key.header + '\n';
    for (const auto& v : key.values) out += v.kept ? *v.kept + '\n' : Encode(v.name) + '=' + Encode(v.text) + '\n';
  }
  return out;
}

// Shows the program's error box once for each thing that went wrong with
// the store (every read would otherwise show it again).
void Complain(const std::filesystem::path& path, std::string_view what, std::string_view reason) {
  static std::mutex mutex;
  static std::set<std::string> shown;
  std::string text = "Файл настроек \"" + path.string() + "\" " + std::string(what) + ": " + std::string(reason);
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!shown.insert(text).second) return;
  }
  platform::ui::ShowNotice(path.filename().string(), text, platform::ui::NoticeKind::Error);
}

// The store as the file holds it; nullopt when the file is there but cannot
// be read (the user is told, and a change then must not replace it).
std::optional<Store> Load(const std::filesystem::path& path, std::string* reason = nullptr) {
  auto file = platform::files::ReadWholeFile(path);
  switch (file.status) {
    case platform::files::FileRead::Status::Read:
      return Parse(file.bytes);
    case platform::files::FileRead::Status::Missing:
      return Store{};
    case platform::files::FileRead::Status::Failed:
      break;
  }
  Complain(path, "не читается, его значения не используются", file.reason);
  if (reason) *reason = file.reason;
  return std::nullopt;
}

// What is read: an unreadable store reads as an empty one.
Store Load() { return Load(StoreFile()).value_or(Store{}); }

Key* FindKey(Store& store, std::string_view name) {
  for (auto& key : store)
    if (!key.unreadable && SameName(key.name, name)) return &key;
  return nullptr;
}

// Serialises the writers of all processes of the user: a change is a read,
// an edit and a replace of the whole file.
class StoreLock {
 public:
  explicit StoreLock(const std::filesystem::path& store) {
    auto lock = store;
    lock += ".lock";
    m_fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
  }
  ~StoreLock() {
    if (m_fd >= 0) ::close(m_fd);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int m_fd = -1;
};

template <class Edit>
bool Change(Edit edit) {
  const auto path = StoreFile();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  StoreLock lock(path);
  std::string unreadable;
  auto store = Load(path, &unreadable);
  if (!store) {
    Complain(path, "не записывается, изменение не сохранено", unreadable);
    return false;
  }
  if (!edit(*store)) return true;
  if (platform::files::ReplaceFileContents(path, Format(*store), 0600)) return true;
  const int error = errno;
  Complain(path, "не записывается, изменение не сохранено",
           std::filesystem::is_directory(path, ec) ? std::strerror(EISDIR) : std::strerror(error));
  return false;
}

std::optional<std::string> EnvironmentProxy() {
  // Only the lower-case name, as libcurl reads it: HTTP_PROXY can be set by
  // a web request's "Proxy:" header in CGI-like settings.
  const char* env = std::getenv("http_proxy");
  if (!env || !*env) return std::nullopt;
  auto server = ProxyServerFromUrl(env);
  if (server.empty()) return std::nullopt;
  return server;
}

bool IsProxyServer(std::string_view key, std::string_view name) {
  return SameName(key, kInternetSettingsKey) && SameName(name, kProxyServerValue);
}

}  // namespace

std::filesystem::path StoreFile() {
  if (const char* env = std::getenv("CORVANT_REGISTRY"); env && *env) return env;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "corvant" / "registry";
  const char* home = std::getenv("HOME");
  std::filesystem::path base = home && *home ? home : std::filesystem::temp_directory_path().string();
  return base / ".config" / "corvant" / "registry";
}

std::optional<std::string> ReadString(std::string_view key, std::string_view name) {
  if (IsProxyServer(key, name))
    if (auto proxy = EnvironmentProxy()) return proxy;
  Store store = Load();
  if (Key* k = FindKey(store, key))
    for (const auto& v : k->values)
      if (!v.kept && SameName(v.name, name)) return v.text;
  return std::nullopt;
}

bool WriteString(std::string_view key, std::string_view name, std::string_view value) {
  return Change([&](Store& store) {
    Key* k = FindKey(store, key);
    if (!k) {
      store.push_back({std::string(key), {}});
      k = &store.back();
    }
    for (auto& v : k->values)
      if (!v.kept && SameName(v.name, name)) {
        v.text = value;
        return true;
      }
    k->values.push_back({std::string(name), std::string(value)});
    return true;
  });
}

bool DeleteValue(std::string_view key, std::string_view name) {
  return Change([&](Store& store) {
    Key* k = FindKey(store, key);
    if (!k) return false;
    return std::erase_if(k->values, [&](const Value& v) { return !v.kept && SameName(v.name, name); }) > 0;
  });
}

bool KeyExists(std::string_view key) {
  if (SameName(key, kInternetSettingsKey) && EnvironmentProxy()) return true;
  Store store = Load();
  return FindKey(store, key) != nullptr;
}

std::string ProxyServerFromUrl(std::string_view url) {
  if (auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  if (auto slash = url.find_first_of("/?#"); slash != std::string_view::npos) url = url.substr(0, slash);
  if (auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  return std::string(url);
}

bool RegistryKey::Open() {
  m_open = KeyExists(m_name);
  return m_open;
}

bool RegistryKey::Create() {
  if (!KeyExists(m_name)) {
    bool made = Change([&](Store& store) {
      if (FindKey(store, m_name)) return false;
      store.push_back({m_name, {}});
      return true;
    });
    if (!made) return m_open = false;
  }
  return m_open = true;
}

std::optional<std::string> RegistryKey::ReadString(std::string_view value, std::size_t buffer_bytes) const {
  if (!m_open) return std::nullopt;
  auto text = registry::ReadString(m_name, value);
  if (!text || platform::text::ToCp1251(*text).size() + 1 > buffer_bytes) return std::nullopt;
  return text;
}

bool RegistryKey::SetString(std::string_view value, std::string_view text) {
  return m_open && WriteString(m_name, value, text);
}

}  // namespace platform::registry
