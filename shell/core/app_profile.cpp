#include "shell/core/app_profile.h"

#include <mutex>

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
// same, and the same failure at a later logon is not told twice.
struct HeldSettings {
  std::string file;  // the settings file it was meant for
  ServerSettings servers;
  ProxySettings proxy;
};
std::mutex g_heldLock;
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
  if (const auto& held = Held(); held && held->file == ProfileFile()) {
    servers = held->servers;
    proxy = held->proxy;
  }
}

bool WriteProfile(const ServerSettings& servers, const ProxySettings& proxy) {
  using platform::profile::WriteFailure;
  auto ini = Profile();
  WriteFailure failure = WriteFailure::None;
  std::string why, told;
  const auto step = [&](bool written) {
    if (!written && failure == WriteFailure::None) {
      failure = ini.LastFailure();
      why = ini.LastFailureText();
      told = WriteFailureForTrader(ini);
    }
  };
  step(ini.WriteString("system", "ip main", servers.addresses[0]));
  step(ini.WriteString("system", "ip res", servers.addresses[1]));
  step(ini.WriteString("system", "port main", std::to_string(servers.ports[0])));
  step(ini.WriteString("system", "port res", std::to_string(servers.ports[1])));
  step(ini.WriteInt("proxy", "is On", proxy.GetUseProxy() ? 1 : 0));
  step(ini.WriteString("proxy", "addr", proxy.GetAddressText()));
  step(ini.WriteInt("proxy", "port", proxy.GetPort()));
  step(ini.WriteString("proxy", "login", proxy.GetLogin()));
  step(ini.WriteString("proxy", "password", proxy.GetPassword()));
  std::unique_lock lock(g_heldLock);
  if (failure == WriteFailure::None) {
    // The file now holds this run's settings as lines of their own.
    ReadableStandIn().reset();
    Held().reset();
    return true;
  }
  Log("Velmora.ini: " + ProfileFile() + " could not be written (" + why +
      "); the previous file is kept, the settings entered hold for this run");
  // A logon on a full disk writes the same settings again: the trader hears
  // of them once.
  const bool toldAlready = Held() && SameSettings(*Held(), servers, proxy);
  Held() = HeldSettings{ProfileFile(), servers, proxy};
  lock.unlock();
  if (!toldAlready)
    platform::ui::ShowNotice(
        RuResString(IDS_APP_TITLE).GetText(),
        LocalizedText("Файл настроек соединения ", "The connection settings file ") + ProfileFile() +
            LocalizedText(" не записан: ", " was not written: ") + told +
            LocalizedText(". Прежний файл оставлен как есть", ". The previous file is left as it is") +
            (failure == WriteFailure::TooLarge
                 ? LocalizedText("; удалите из него лишние строки", "; remove the lines it does not need")
                 : std::string()) +
            LocalizedText(". Введённые настройки действуют только до выхода из программы.",
                          ". The settings entered hold only until the program ends."),
        platform::ui::NoticeKind::Warning);
  return false;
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
