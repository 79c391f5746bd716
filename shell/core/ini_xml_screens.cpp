// The screens a login starts with, from the record "ini.xml" gives, and
// what the trader is told of where they came from.
#include <algorithm>
#include <filesystem>

#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "platform/files/set_aside.h"
#include "resources/embedded_files.h"
#include "shell/core/app_folders.h"
#include "shell/core/ini_xml.h"
#include "shell/core/ini_xml_salvage.h"
#include "shell/core/startup_notices.h"

bool FileOutOfReach(const std::string& path) {
  // Every path the list is written with is a full one: a relative text
  // standing as a full path is the list's damage, never a folder away.
  const std::filesystem::path file(path);
  if (!file.is_absolute()) return false;
  std::error_code ec;
  std::filesystem::directory_iterator it(file.parent_path(), ec);
  return ec || it == std::filesystem::directory_iterator();
}

namespace {

bool NamesNothing(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
}

bool Lists(const std::vector<StoredScreen>& entries, const std::string& path) {
  return std::any_of(entries.begin(), entries.end(), [&path](const StoredScreen& e) { return e.path == path; });
}

std::string Quoted(const std::string& text) { return LocalizedText("«", "\"") + text + LocalizedText("»", "\""); }

// A screen as its tab showed it, and its file as the list names it.
std::string ScreenAndFile(const StoredScreen& entry) {
  const std::string shown = entry.name.empty() ? std::filesystem::path(entry.path).stem().string() : entry.name;
  return (shown.empty() ? LocalizedText("экран без имени", "a screen without a name") : Quoted(shown)) + " (" +
         (entry.path.empty() ? LocalizedText("путь к файлу не читается", "the file's path cannot be read")
                             : entry.path) +
         ")";
}

std::string Listed(const std::vector<StoredScreen>& entries) {
  std::string text;
  for (const StoredScreen& entry : entries) text += (text.empty() ? "" : ", ") + ScreenAndFile(entry);
  return text;
}

std::string HowToLoad() {
  return LocalizedText(" Если файлы этих экранов целы, откройте их командой «Загрузить...» меню экранов.",
                       " If the files of these screens are whole, open them with \"Load...\" of the screen menu.");
}

// What was wrong with the file itself; empty when it read whole.
std::string FileNotice(const IniXml& ini) {
  std::string text;
  if (ini.Damaged())
    text = LocalizedText("Файл настроек ", "The settings file ") + IniXmlFile() + " " +
           shell::ParseProblemForTrader(ini.Damage().problem) +
           shell::KeptCopyForTrader(IniXmlFile(), ini.Damage().kept.string(), ini.Damage().errorNumber,
                                    shell::SetAsideUnread(ini.Damage().problem)) +
           ".";
  else if (ini.Missing())
    text = LocalizedText("Файл настроек ", "The settings file ") + IniXmlFile() +
           LocalizedText(" не найден.", " is not found.");
  if (ini.Source() == IniXml::Record::Copy)
    text +=
        LocalizedText(" Списки экранов восстановлены из его копии ", " The screen lists were restored from its copy ") +
        IniXmlCopyFile() +
        LocalizedText(", которую терминал записывает вместе с ним.", ", which the terminal writes together with it.");
  return text;
}

// How the copy's list differs from what the damaged file still tells of
// the login's list.
std::string CopyDiffers(const IniXml& ini, const std::string& login, const UserScreenList& list) {
  const shell::SalvagedUser* damaged = ini.DamagedUser(login);
  if (!damaged) return {};
  std::vector<StoredScreen> onlyFile, onlyCopy;
  for (const StoredScreen& entry : damaged->list.screens)
    if (!Lists(list.screens, entry.path)) onlyFile.push_back(entry);
  if (damaged->complete)
    for (const StoredScreen& entry : list.screens)
      if (!Lists(damaged->list.screens, entry.path)) onlyCopy.push_back(entry);
  std::string text;
  if (!onlyFile.empty())
    text += LocalizedText(" В повреждённом файле есть экраны, которых нет в копии: ",
                          " The damaged file holds screens its copy does not: ") +
            Listed(onlyFile) + LocalizedText("; они не открыты.", "; they are not opened.") + HowToLoad();
  if (!onlyCopy.empty())
    text += LocalizedText(" В копии есть экраны, которых не было в повреждённом файле: ",
                          " The copy holds screens the damaged file did not: ") +
            Listed(onlyCopy) + LocalizedText("; они открыты.", "; they are opened.");
  return text;
}

// A list salvaged without an exact record: how it was rebuilt and what it
// lacks.
std::string SalvagedNotice(const IniXml& ini, const UserScreenList& list) {
  std::string text;
  // Told at a later start than the salvage's, to a user who was not at
  // the terminal then.
  if (!ini.Damaged())
    text = LocalizedText("Файл настроек ", "The settings file ") + IniXmlFile() +
           LocalizedText(" был повреждён", " was damaged") +
           (list.kept.empty() ? std::string()
                              : LocalizedText("; его копия сохранена как ", "; its copy was kept as ") + list.kept) +
           ".";
  text += LocalizedText(
      " Точной копии списка экранов не было: он восстановлен по записям, прочитанным целиком, и по вашим файлам "
      "экранов в папке программы.",
      " There was no exact copy of the screen list: it was rebuilt from the entries that read whole and from your "
      "screen files in the program folder.");
  if (!list.lost.empty())
    text += LocalizedText(" Не удалось восстановить: ", " Not restored: ") + Listed(list.lost) + ".";
  if (list.cut)
    text += LocalizedText(" Список оборван: записи после места обрыва, если они были, не прочитаны.",
                          " The list breaks off: the entries after the cut, if there were any, were not read.");
  if (!list.lost.empty() || list.cut) text += HowToLoad();
  return text;
}

// A login the record has no list of: what it gets instead, and what a
// damaged file may have lost of it.
std::string NoListNotice(const IniXml& ini, const std::string& login, bool ownFiles, bool toldOfFile) {
  std::string text;
  if (toldOfFile)
    text = LocalizedText(" Списка экранов пользователя ", " No screen list of the user ") + Quoted(login) +
           LocalizedText(" в нём не найдено", " was found in it");
  else if (const std::string kept = ini.Unread(); !kept.empty())
    text = LocalizedText("Файл настроек ", "The settings file ") + IniXmlFile() +
           LocalizedText(" был повреждён (его копия сохранена как ", " was damaged (its copy was kept as ") + kept +
           LocalizedText("), и списка экранов пользователя ", "), and no screen list of the user ") + Quoted(login) +
           LocalizedText(" в нём не найдено", " was found in it");
  else
    text = LocalizedText("Списка экранов пользователя ", "There is no screen list of the user ") + Quoted(login) +
           LocalizedText(" в файле настроек ", " in the settings file ") + IniXmlFile() + LocalizedText(" нет", "");
  text += ownFiles ? LocalizedText("; открыты ваши файлы экранов из папки программы.",
                                   "; your screen files in the program folder are opened.")
                   : LocalizedText("; открыты стартовые экраны.", "; the welcome screens are opened.");
  text += LocalizedText(
      " Экраны из других папок так не вернуть: если они были, откройте их командой «Загрузить...» "
      "меню экранов.",
      " Screens kept in other folders cannot come back this way: if there were any, open them "
      "with \"Load...\" of the screen menu.");
  if (const std::vector<StoredScreen> ownerless = ini.OwnerlessEntries(); !ownerless.empty())
    text += LocalizedText(" В файле есть записи экранов, имя пользователя которых не читается: ",
                          " The file holds screen entries whose user's name cannot be read: ") +
            Listed(ownerless) + "." + HowToLoad();
  return text;
}

// The login's list, loaded in order: a file named twice keeps its first
// place, one out of reach keeps its place for a later start.
void LoadEntries(const std::vector<StoredScreen>& entries, ScreenSink& screens) {
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const StoredScreen& entry = entries[i];
    if (std::find(seen.begin(), seen.end(), entry.path) != seen.end()) {
      // Two tabs on one file would both write it.
      Log("ini.xml: the screen list names " + entry.path + " twice; the second is left out");
      screens.Notice(LocalizedText("Список экранов называет файл ", "The screen list names the file ") + entry.path +
                     LocalizedText(" дважды: экран ", " twice: the screen ") +
                     Quoted(entry.name.empty() ? std::filesystem::path(entry.path).stem().string() : entry.name) +
                     LocalizedText(" не открыт.", " is not opened."));
      continue;
    }
    seen.push_back(entry.path);
    if (NamesNothing(entry.path) && FileOutOfReach(entry.path)) {
      // A folder not mounted for this start: the screen comes back with
      // it, so the list keeps it.
      const std::string shown = entry.name.empty() ? std::filesystem::path(entry.path).stem().string() : entry.name;
      Log("Screen " + shown + ": " + entry.path +
          " is out of reach (its folder is missing or empty); left out of this run, kept in the list");
      screens.Notice(LocalizedText("Файл экрана «", "The file of the screen \"") + shown +
                     LocalizedText("» (", "\" (") + entry.path +
                     LocalizedText(") недоступен: его папки нет или она пуста (диск не подключён?). Экран в этот "
                                   "раз не открыт и остаётся в списке экранов.",
                                   ") is out of reach: its folder is missing or empty (a drive not mounted?). The "
                                   "screen is not opened this time and stays on the screen list."));
      screens.KeepListed(entry, i);
      continue;
    }
    screens.LoadScreen(entry.path, entry.name, true);
  }
}

void LoadWelcomeScreens(const std::string& login, ScreenSink& screens) {
  const auto builtIn = resources::WelcomeScreens();
  for (const std::string& file : WelcomeScreenFiles()) {
    // Never in place of a layout the user has (a copy from a run that
    // never reached its close).
    const std::string copy = WelcomeCopyPath(login, file);
    std::error_code ec;
    if (std::filesystem::exists(copy, ec)) {
      screens.LoadScreen(copy, {}, true);
    } else if (std::filesystem::exists(GetAppDir() + file, ec)) {
      if (screens.LoadScreen(GetAppDir() + file, {}, false)) screens.SaveLastScreenAs(copy);
    } else {
      // The folder could not take it (a full disk at the first start):
      // the program's own bytes open it, and the user's copy is written
      // once there is room.
      const auto it = std::find_if(builtIn.begin(), builtIn.end(),
                                   [&file](const resources::EmbeddedFile& f) { return file == f.name; });
      if (it != builtIn.end()) screens.LoadScreenBytes(std::string(it->bytes), copy);
    }
  }
}

}  // namespace

bool ReadIniXmlScreens(const IniXml& ini, const std::string& login, bool remember, ScreenSink& screens) {
  std::string told = FileNotice(ini);
  if (!remember) {
    if (!told.empty()) screens.Notice(told);
    return screens.ScreenCount() > 0;
  }
  std::vector<std::string> others = ini.Logins();
  others.erase(std::remove(others.begin(), others.end(), login), others.end());
  std::optional<UserScreenList> list = ini.UserList(login);
  std::vector<StoredScreen> entries;
  if (list) {
    entries = list->screens;
    if (ini.Source() == IniXml::Record::Copy && ini.Damaged()) told += CopyDiffers(ini, login, *list);
    if (list->salvaged) {
      // Only the login's own files are certainly its: they follow what
      // was read, and an entry one of them restores is no longer lost.
      for (const std::string& file : LoginScreenFiles(login, others))
        if (!Lists(entries, file)) entries.push_back({file, {}});
      std::erase_if(list->lost,
                    [&entries](const StoredScreen& e) { return !e.path.empty() && Lists(entries, e.path); });
      told += SalvagedNotice(ini, *list);
    }
  } else {
    for (const std::string& file : LoginScreenFiles(login, others)) entries.push_back({file, {}});
    // A login without a list and without files of its own is new: the
    // welcome screens, in silence unless the file was not read whole or
    // may have lost lists whole.
    if (!entries.empty() || !told.empty() || !ini.Unread().empty())
      told += NoListNotice(ini, login, !entries.empty(), !told.empty());
  }
  if (!told.empty()) {
    Log("ini.xml: told at the start: " + told);
    screens.Notice(told);
  }
  if (!list && entries.empty()) {
    LoadWelcomeScreens(login, screens);
    return screens.ScreenCount() > 0;
  }
  LoadEntries(entries, screens);
  return screens.ScreenCount() > 0;
}

void SetLeftScreenFilesAside(const IniXml& ini, const std::string& login, const std::vector<std::string>& left,
                             const std::function<bool(const std::string&)>& open) {
  // Only the login's own files in the program folder come back when a list
  // is rebuilt from the files there; a file kept elsewhere stays as the
  // user left it.
  std::vector<std::string> others = ini.Logins();
  others.erase(std::remove(others.begin(), others.end(), login), others.end());
  const std::vector<std::string> own = LoginScreenFiles(login, others);
  std::vector<std::string> done;
  for (const std::string& path : left) {
    // A file loaded again since it was left is in use.
    if ((open && open(path)) || std::find(own.begin(), own.end(), path) == own.end() ||
        std::find(done.begin(), done.end(), path) != done.end())
      continue;
    done.push_back(path);
    // An earlier removal's copy of the same name stays: the next free name
    // is taken.
    const platform::files::SetAsideResult aside = platform::files::MoveAside(path, ".deleted");
    Log("Screen file no tab holds " + path +
        (aside ? " set aside as " + aside.kept.string() : " could not be set aside: " + aside.error));
  }
}
