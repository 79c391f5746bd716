#include "shell/core/app_profile.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>
#include <vector>

#include "foundation/file_error_text.h"
#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "platform/profile/private_profile.h"
#include "platform/ui/dialogs.h"
#include "resources/string_ids.h"
#include "shell/core/app_folders.h"
#include "shell/core/startup_notices.h"
#include "shell/core/update_files.h"

namespace {

// A damaged file that had to stay in place (its cleaned copy could not be
// written): what this run reads of it instead, the lines worth reading.
std::optional<std::string>& ReadableStandIn() {
  static std::optional<std::string> text;
  return text;
}

platform::profile::PrivateProfile Profile() {
  if (const auto& text = ReadableStandIn()) return platform::profile::PrivateProfile(ProfileFile(), true, *text);
  return platform::profile::PrivateProfile(ProfileFile(), true);
}

// What the trader entered this run that the file could not take, and was
// told of: the readers of this run (the quote exporter, say) get it all the
// same, the same failure at a later logon is not told twice, and it is
// written at the next logon, reconnect or close that finds room for it.
struct HeldSettings {
  std::string file;  // the settings file it was meant for
  ServerSettings servers;
  ProxySettings proxy;
};
std::mutex g_heldLock;

// The proxy the settings file gave at the last read, to tell the trader
// where the one in use comes from.
std::optional<ProxySettings>& FileProxy() {
  static std::optional<ProxySettings> proxy;
  return proxy;
}
std::optional<HeldSettings>& Held() {
  static std::optional<HeldSettings> held;
  return held;
}

bool SameSettings(const HeldSettings& held, const ServerSettings& servers, const ProxySettings& proxy) {
  return held.file == ProfileFile() && held.servers.addresses == servers.addresses &&
         held.servers.ports == servers.ports && held.proxy.GetUseProxy() == proxy.GetUseProxy() &&
         held.proxy.GetAddress() == proxy.GetAddress() && held.proxy.GetPort() == proxy.GetPort() &&
         held.proxy.GetLogin() == proxy.GetLogin() && held.proxy.GetPassword() == proxy.GetPassword();
}

// Why the file was not written, in the trader's words.
std::string WriteFailureForTrader(const platform::profile::PrivateProfile& ini) {
  using platform::profile::WriteFailure;
  switch (ini.LastFailure()) {
    case WriteFailure::TooLarge:
      return LocalizedText("он стал бы больше 4 МБ, а файл такого размера не читается при запуске",
                           "it would pass 4 MB, and a file of that size is not read at the start");
    case WriteFailure::Unreadable:
      return LocalizedText("он есть, но не читается, и его строки были бы потеряны",
                           "it is there but cannot be read, and its lines would be lost");
    case WriteFailure::Failed:
    case WriteFailure::None:
      break;
  }
  return FileErrorText(ini.LastFailureError());
}

}  // namespace

std::string ProfileFile() { return GetAppDir() + "Velmora.ini"; }

void ReadProfile(ServerSettings& servers, ProxySettings& proxy) {
  const auto ini = Profile();
  servers.addresses[0] = ini.GetString("system", "ip main", kDefaultServerAddress);
  servers.addresses[1] = ini.GetString("system", "ip res", kDefaultServerAddress);
  servers.ports[0] = static_cast<std::uint32_t>(ini.GetInt("system", "port main", kDefaultMainPort));
  servers.ports[1] = static_cast<std::uint32_t>(ini.GetInt("system", "port res", kDefaultReservePort));
  // The dealing centre's web folders live under one base address; without
  // the key (or with one that is no http(s) address) the built-in folders
  // stay.
  if (const std::string web = ini.GetString("system", "web", ""); !web.empty() && !ApplyWebFoldersBase(web))
    Log("Velmora.ini: the web folders' address '" + web + "' is no http(s) address; the built-in one is kept");
  proxy.SetUseProxy(ini.GetInt("proxy", "is On", 0) != 0);
  const std::string addr = ini.GetString("proxy", "addr", "");
  if (const auto address = TextToHostAddress(addr); address != 0xFFFFFFFFu) proxy.SetAddress(address);
  proxy.SetPort(static_cast<std::uint16_t>(ini.GetInt("proxy", "port", 0)));
  proxy.SetLogin(ini.GetString("proxy", "login", ""));
  proxy.SetPassword(ini.GetString("proxy", "password", ""));
  // What this run's trader entered and the file could not take.
  std::lock_guard lock(g_heldLock);
  FileProxy() = proxy;
  if (const auto& held = Held(); held && held->file == ProfileFile()) {
    servers = held->servers;
    proxy = held->proxy;
  }
}

namespace {

// The keys and texts WriteProfile writes, in its order.
std::vector<std::array<std::string, 3>> ProfileLines(const ServerSettings& servers, const ProxySettings& proxy) {
  return {{"system", "ip main", servers.addresses[0]},
          {"system", "ip res", servers.addresses[1]},
          {"system", "port main", std::to_string(servers.ports[0])},
          {"system", "port res", std::to_string(servers.ports[1])},
          {"proxy", "is On", proxy.GetUseProxy() ? "1" : "0"},
          {"proxy", "addr", proxy.GetAddressText()},
          {"proxy", "port", std::to_string(proxy.GetPort())},
          {"proxy", "login", proxy.GetLogin()},
          {"proxy", "password", proxy.GetPassword()}};
}

// Whether the file (or, without one, the defaults) already gives these
// settings: then nothing was typed that a failed write would lose.
bool FileGivesThem(const platform::profile::PrivateProfile& ini, const ServerSettings& servers,
                   const ProxySettings& proxy) {
  ServerSettings read;
  ProxySettings readProxy;
  read.addresses[0] = ini.GetString("system", "ip main", kDefaultServerAddress);
  read.addresses[1] = ini.GetString("system", "ip res", kDefaultServerAddress);
  read.ports[0] = static_cast<std::uint32_t>(ini.GetInt("system", "port main", kDefaultMainPort));
  read.ports[1] = static_cast<std::uint32_t>(ini.GetInt("system", "port res", kDefaultReservePort));
  readProxy.SetUseProxy(ini.GetInt("proxy", "is On", 0) != 0);
  const auto address = TextToHostAddress(ini.GetString("proxy", "addr", ""));
  readProxy.SetAddress(address == 0xFFFFFFFFu ? proxy.GetAddress() : address);
  readProxy.SetPort(static_cast<std::uint16_t>(ini.GetInt("proxy", "port", 0)));
  readProxy.SetLogin(ini.GetString("proxy", "login", ""));
  readProxy.SetPassword(ini.GetString("proxy", "password", ""));
  return ProfileLines(read, readProxy) == ProfileLines(servers, proxy);
}

// Writes the settings; `told` gets the trader's words for why not.
struct ProfileWrite {
  bool written = false;
  platform::profile::WriteFailure failure = platform::profile::WriteFailure::None;
  std::string why;   // for the log
  std::string told;  // for the trader
};
ProfileWrite WriteLines(platform::profile::PrivateProfile& ini, const ServerSettings& servers,
                        const ProxySettings& proxy) {
  using platform::profile::WriteFailure;
  ProfileWrite done;
  for (const auto& [section, key, value] : ProfileLines(servers, proxy)) {
    if (ini.WriteString(section, key, value) || done.failure != WriteFailure::None) continue;
    done.failure = ini.LastFailure();
    done.why = ini.LastFailureText();
    done.told = WriteFailureForTrader(ini);
  }
  done.written = done.failure == WriteFailure::None;
  return done;
}

}  // namespace

bool WriteProfile(const ServerSettings& servers, const ProxySettings& proxy) {
  using platform::profile::WriteFailure;
  auto ini = Profile();
  std::error_code ec;
  const bool existed = std::filesystem::exists(std::filesystem::symlink_status(ProfileFile(), ec));
  const bool typed = !FileGivesThem(ini, servers, proxy);
  const ProfileWrite done = WriteLines(ini, servers, proxy);
  std::unique_lock lock(g_heldLock);
  if (done.written) {
    // The file now holds this run's settings as lines of their own.
    ReadableStandIn().reset();
    Held().reset();
    return true;
  }
  std::string text = LocalizedText("Файл настроек соединения ", "The connection settings file ") + ProfileFile() +
                     LocalizedText(" не записан: ", " was not written: ") + done.told;
  if (existed)
    text += LocalizedText(". Прежний файл оставлен как есть", ". The previous file is left as it is") +
            (done.failure == WriteFailure::TooLarge
                 ? LocalizedText("; удалите из него лишние строки", "; remove the lines it does not need")
                 : std::string());
  if (existed && !typed) {
    // The file holds these settings already: nothing is lost, nothing
    // waits to be written, and the trader hears of it once a run.
    Log("Velmora.ini: " + ProfileFile() + " could not be written (" + done.why +
        "); it holds the same settings already");
    static std::vector<std::string> told;
    if (std::find(told.begin(), told.end(), ProfileFile()) != told.end()) return false;
    told.push_back(ProfileFile());
    lock.unlock();
    platform::ui::ShowNotice(RuResString(IDS_APP_TITLE).GetText(), text + ".", platform::ui::NoticeKind::Warning);
    return false;
  }
  Log("Velmora.ini: " + ProfileFile() + " could not be written (" + done.why +
      "); the previous file is kept, the settings hold for this run and are written when the file can be");
  // A logon on a full disk writes the same settings again: the trader hears
  // of them once.
  const bool toldAlready = Held() && SameSettings(*Held(), servers, proxy);
  Held() = HeldSettings{ProfileFile(), servers, proxy};
  lock.unlock();
  if (toldAlready) return false;
  // A first start where nothing was typed has only the defaults to lose.
  text += typed ? LocalizedText(". Введённые настройки действуют в этом сеансе и",
                                ". The settings entered hold for this session and")
                : LocalizedText(". Действуют настройки по умолчанию; они", ". The default settings hold; they");
  text += LocalizedText(" будут записаны в файл при следующем входе, переподключении или закрытии программы, как "
                        "только запись станет возможной.",
                        " will be written to the file at the next logon, reconnect or close of the program, once it "
                        "can be written.");
  platform::ui::ShowNotice(RuResString(IDS_APP_TITLE).GetText(), text, platform::ui::NoticeKind::Warning);
  return false;
}

bool WriteHeldProfile(std::string* why) {
  std::unique_lock lock(g_heldLock);
  if (!Held() || Held()->file != ProfileFile()) return true;
  const HeldSettings held = *Held();
  lock.unlock();
  auto ini = Profile();
  const ProfileWrite done = WriteLines(ini, held.servers, held.proxy);
  lock.lock();
  if (!done.written) {
    Log("Velmora.ini: the settings held since the file could not be written are still not written (" + done.why +
        ")");
    if (why)
      *why = LocalizedText("Файл настроек соединения ", "The connection settings file ") + ProfileFile() +
             LocalizedText(" не записан: ", " was not written: ") + done.told;
    return false;
  }
  // Settings typed meanwhile are the newer: they stay held.
  if (Held() && SameSettings(*Held(), held.servers, held.proxy)) Held().reset();
  ReadableStandIn().reset();
  Log("Velmora.ini: the settings held since the file could not be written are written now");
  return true;
}

std::string ProxyForTrader(const ProxySettings& proxy) {
  if (!proxy.GetUseProxy()) return {};
  std::optional<ProxySettings> file;
  {
    std::lock_guard lock(g_heldLock);
    file = FileProxy();
  }
  const bool fromFile = file && file->GetUseProxy() && file->GetAddress() == proxy.GetAddress() &&
                        file->GetPort() == proxy.GetPort();
  std::string text = LocalizedText("Соединение шло через прокси ", "The connection went through the proxy ") +
                     proxy.GetAddressText() + ":" + std::to_string(proxy.GetPort()) +
                     (fromFile ? LocalizedText(", заданный в файле настроек соединения ",
                                               ", set in the connection settings file ") +
                                     ProfileFile() + LocalizedText(" (раздел [proxy], «is On=1»)",
                                                                   " (section [proxy], \"is On=1\")")
                               : LocalizedText(", введённый в настройках соединения",
                                               ", entered in the connection settings"));
  if (proxy.GetAddress() == 0 || proxy.GetPort() == 0)
    text += LocalizedText(": по такому адресу соединиться нельзя", ": no connection can be made to that address");
  return text + LocalizedText(". Проверьте настройки прокси (кнопка «Соединение ...» окна входа).",
                              ". Check the proxy settings (the \"Connection ...\" button of the login window).");
}

namespace {

// What the [system] section leaves to the defaults, in the trader's words
// ("адреса основного сервера, порта резервного сервера") and in English for
// the log; empty when it names both servers. A blank address or a port
// outside 1..65535 names nothing to connect to either.
struct MissingServers {
  std::string told, logged;
};
MissingServers FindMissingServers() {
  const auto ini = Profile();
  struct Key {
    const char* key;
    bool port;
    const char* ru;
    const char* en;
  };
  static constexpr Key kKeys[] = {
      {"ip main", false, "адреса основного сервера", "the main server's address"},
      {"port main", true, "порта основного сервера", "the main server's port"},
      {"ip res", false, "адреса резервного сервера", "the reserve server's address"},
      {"port res", true, "порта резервного сервера", "the reserve server's port"},
  };
  MissingServers missing;
  for (const Key& k : kKeys) {
    const int port = k.port ? ini.GetInt("system", k.key, 0) : 0;
    const bool absent = k.port ? port < 1 || port > 65535
                               : ini.GetString("system", k.key, "").find_first_not_of(" \t") == std::string::npos;
    if (!absent) continue;
    const char* comma = missing.told.empty() ? "" : ", ";
    missing.told += comma + LocalizedText(k.ru, k.en);
    missing.logged += comma + std::string(k.en);
  }
  return missing;
}

}  // namespace

std::optional<std::string> RepairProfileFile() {
  using Found = platform::profile::ProfileRepair::Found;
  const std::string file = ProfileFile();
  const auto repair = platform::profile::RepairProfile(file, true);
  ReadableStandIn().reset();
  if (repair.found == Found::Damaged && !repair.rewritten) ReadableStandIn() = repair.readable;
  const std::string defaults =
      LocalizedText(" Проверьте адреса серверов в настройках соединения.",
                    " Check the servers' addresses in the connection settings.");
  const std::string usedDefaults = LocalizedText(". Взяты настройки по умолчанию.", ". The defaults are used.");
  std::string text;
  switch (repair.found) {
    // No file at all is a first start: the defaults are what it should get.
    case Found::Missing: return std::nullopt;
    case Found::Fine:
      break;
    case Found::Empty:
      Log("Velmora.ini: " + file + " is empty; every setting takes its default");
      return LocalizedText("Файл настроек соединения пуст: ", "The connection settings file is empty: ") + file +
             usedDefaults + defaults;
    case Found::Unreadable:
      Log("Velmora.ini: " + file + " cannot be read (" + repair.error + "); every setting takes its default");
      return LocalizedText("Файл настроек соединения не читается: ", "The connection settings file cannot be read: ") +
             file + " (" + repair.error + ")" + usedDefaults + defaults;
    case Found::NotAFile:
    case Found::TooLong: {
      const auto problem =
          repair.found == Found::NotAFile ? XML_Parser::ParseProblem::NotAFile : XML_Parser::ParseProblem::TooLarge;
      Log("Velmora.ini: " + file + " " + XML_Parser::ParseProblemText(problem) + "; " +
          (repair.kept.empty() ? "it could not be set aside (" + repair.error + ")"
                               : "renamed to " + repair.kept.string() + " unread") +
          "; every setting takes its default");
      return LocalizedText("Файл настроек соединения ", "The connection settings file ") + file + " " +
             shell::ParseProblemForTrader(problem) +
             shell::KeptCopyForTrader(file, repair.kept.string(), repair.errorNumber, true) + usedDefaults + defaults;
    }
    case Found::Damaged:
      Log("Velmora.ini: " + file + " is damaged; " +
          (repair.rewritten ? "kept as " + repair.kept.string() + ", written again with what could be read"
                            : "left in place (" + repair.error + "); the lines that could be read are used"));
      text = LocalizedText("Файл настроек соединения повреждён: ", "The connection settings file is damaged: ") + file;
      if (repair.rewritten) {
        text += shell::KeptCopyForTrader(file, repair.kept.string(), repair.errorNumber) +
                LocalizedText(". Файл записан заново с тем, что удалось прочитать.",
                              ". The file was written again with what could be read.");
      } else {
        // Left as it is, it still holds every byte the trader had; this run
        // reads only its sound lines.
        text += LocalizedText(". Отложить его и записать заново без повреждённых строк не удалось: ",
                              ". It could not be set aside and written again without the damaged lines: ") +
                SetAsideFailureText(repair.errorNumber) +
                LocalizedText(". Файл оставлен как есть; настройки взяты из строк, которые удалось прочитать.",
                              ". The file is left as it is; the settings come from the lines that could be read.");
      }
      break;
  }
  // A file cut short, or whose [system] header was lost, would send the
  // logon to the default servers while the trader blames the connection.
  if (const MissingServers missing = FindMissingServers(); !missing.told.empty()) {
    Log("Velmora.ini: " + file + " holds no " + missing.logged + " in [system]; the defaults are used");
    text += text.empty() ? LocalizedText("В файле настроек соединения ", "The connection settings file ") + file +
                               LocalizedText(" нет ", " holds no ")
                         : LocalizedText(" В нём нет ", " It holds no ");
    text += missing.told + LocalizedText(" (раздел [system]); взяты значения по умолчанию.",
                                         " (section [system]); the defaults are used.");
  }
  if (text.empty()) return std::nullopt;
  return text + defaults;
}
