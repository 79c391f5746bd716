// The screen lists of "ini.xml" are restored only from what is certain: a
// list that reads whole as it stands, else the copy the terminal keeps
// beside the file, else the entries a damaged file still holds exactly and
// the login's own screen files; what could not be restored is named. A
// login never gets another's screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/app_folders.h"
#include "shell/core/ini_xml.h"
#include "tests/support/file_screens.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testsupport::FileOf;
using testsupport::FileScreens;
using testsupport::ListOf;
using testsupport::PathOf;
using testsupport::ScreenFile;
using testsupport::UserOf;

namespace {

// A start of `login` over the program folder as it stands.
struct Start {
  explicit Start(const std::string& login) {
    ini.Read();
    ReadIniXmlScreens(ini, login, true, screens);
  }
  IniXml ini;
  FileScreens screens;
};

// The lists written as a close writes them: the file and its copy.
void Close(const std::string& login, const std::vector<StoredScreen>& tabs) {
  IniXml ini;
  ini.Read();
  std::vector<std::string> paths, names;
  for (const StoredScreen& tab : tabs) {
    paths.push_back(tab.path);
    names.push_back(tab.name);
  }
  ASSERT_TRUE(ini.Write(login, paths, names));
}

std::vector<std::string> PathsOf(const std::vector<StoredScreen>& tabs) {
  std::vector<std::string> paths;
  for (const StoredScreen& tab : tabs) paths.push_back(tab.path);
  return paths;
}

void WriteScreens(const std::vector<StoredScreen>& tabs) {
  for (const StoredScreen& tab : tabs) testsupport::WriteFile(tab.path, ScreenFile(tab.name));
}

void RemoveSetAside() {
  for (const auto& entry : fs::directory_iterator(GetAppDir()))
    if (entry.path().string().find(".damaged") != std::string::npos) fs::remove(entry.path());
}

// The screens of two users as their closes leave them, the other user's
// closed first: the file then holds the login's list first. The file's
// bytes (its copy holds the same).
std::string TwoUsers(const std::string& login, const std::vector<StoredScreen>& tabs, const std::string& otherLogin,
                     const std::vector<StoredScreen>& other) {
  WriteScreens(tabs);
  WriteScreens(other);
  Close(otherLogin, other);
  Close(login, tabs);
  return testsupport::ReadFile(IniXmlFile());
}

// The file damaged to `bytes` after the run that wrote `copy` beside it,
// with that copy or without.
void Damage(const std::string& bytes, const std::string& copy, bool withCopy) {
  RemoveSetAside();
  testsupport::WriteFile(IniXmlFile(), bytes);
  if (withCopy)
    testsupport::WriteFile(IniXmlCopyFile(), copy);
  else
    fs::remove(IniXmlCopyFile());
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every screen of the login's tabs was opened, or named with its path in
// what the trader was told, or the list broke off and the trader was told
// so; nothing else was opened.
void ExpectOpenedOrTold(const FileScreens& screens, const std::vector<StoredScreen>& tabs) {
  const std::string told = screens.Told();
  const std::vector<std::string> mine = PathsOf(tabs);
  for (const std::string& path : screens.loaded)
    EXPECT_NE(std::find(mine.begin(), mine.end(), path), mine.end()) << path << " is not the login's\n" << told;
  const bool broke = Has(told, "Список оборван") || Has(told, "Экраны из других папок так не вернуть");
  for (const StoredScreen& tab : tabs) {
    const bool opened = std::find(screens.loaded.begin(), screens.loaded.end(), tab.path) != screens.loaded.end();
    EXPECT_TRUE(opened || Has(told, tab.path) || broke) << tab.path << " is neither opened nor told\n" << told;
  }
}

}  // namespace

// A list that reads whole is the truth: a listed file that is gone (the
// trader deleted it, or one byte of its path changed in a way the file
// still reads) is left to the screen list, which tells it once; the file
// is not called damaged, no copy of it is kept, no other file stands in
// for the screen, and the close writes the list without it.
TEST(ScreenListRestore, AWholeListWithAFileGoneIsNotCalledDamaged) {
  testsupport::TempDir elsewhere;
  testsupport::WriteFile(elsewhere.path() / "other.scr", ScreenFile("Other"));
  const std::string outside = (elsewhere.path() / "Out.scr").string();
  struct Case {
    const char* what;
    std::function<void()> harm;
    std::string gone;  // the path the list names that is not there
  };
  testsupport::ScopedHome home;
  const std::string dir = GetAppDir();
  const std::vector<StoredScreen> tabs = {{dir + "u_A.scr", "Alpha"}, {outside, "Out"}, {dir + "u_B.scr", "Beta"}};
  const auto changed = [](const std::string& from, const std::string& to) {
    std::string bytes = testsupport::ReadFile(IniXmlFile());
    testsupport::WriteFile(IniXmlFile(), bytes.replace(bytes.find(from), from.size(), to));
  };
  const Case cases[] = {
      {"a file of the program folder deleted", [&] { fs::remove(dir + "u_B.scr"); }, dir + "u_B.scr"},
      {"a file of another folder deleted", [&] { fs::remove(outside); }, outside},
      {"a letter of a path", [&] { changed("u_B.scr", "u_C.scr"); }, dir + "u_C.scr"},
      {"a letter of another folder's file", [&] { changed("Out.scr", "Ou4.scr"); },
       (elsewhere.path() / "Ou4.scr").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteScreens(tabs);
    Close("u", tabs);
    c.harm();
    const Start start("u");
    EXPECT_FALSE(start.ini.Damaged());
    EXPECT_EQ(start.ini.Source(), IniXml::Record::File);
    EXPECT_TRUE(start.screens.notices.empty()) << start.screens.Told();
    EXPECT_NE(std::find(start.screens.tried.begin(), start.screens.tried.end(), c.gone), start.screens.tried.end());
    std::vector<std::string> wanted;
    for (const StoredScreen& tab : tabs)
      if (fs::exists(tab.path) &&
          testsupport::ReadFile(IniXmlFile()).find(fs::path(tab.path).filename().string()) != std::string::npos)
        wanted.push_back(tab.path);
    EXPECT_EQ(start.screens.loaded, wanted);
    EXPECT_FALSE(fs::exists(dir + "ini.xml.damaged"));
    // Closed with what was opened: the next start has nothing to say.
    std::vector<StoredScreen> kept;
    for (const StoredScreen& tab : tabs)
      if (std::find(wanted.begin(), wanted.end(), tab.path) != wanted.end()) kept.push_back(tab);
    Close("u", kept);
    const Start next("u");
    EXPECT_EQ(next.screens.tried, wanted);
    EXPECT_TRUE(next.screens.notices.empty());
  }
}

// Two logins of which one begins with the other and "_" ("demo" and
// "demo_2") on one program folder, each with screens in the folder and
// elsewhere. Whichever element the damage reaches (a NUL or a flipped bit
// in a start tag, a block zeroed over the seam between the two, a cut),
// with either element first: each login opens its own tabs only, never
// the other's. With the copy beside the file each opens exactly its tabs;
// without one each tab is opened or told.
TEST(ScreenListRestore, LoginsThatPrefixEachOtherNeverCross) {
  testsupport::TempDir elsewhere(true);
  const std::string out1 = (elsewhere.path() / "Out 1.scr").string(), out2 = (elsewhere.path() / "Out 2.scr").string();
  testsupport::ScopedHome home(true);
  const std::string dir = GetAppDir();
  const std::vector<StoredScreen> demo = {
      {dir + "demo_Welcome1.scr", "Котировки"}, {out1, "Out1"}, {dir + "demo_Charts.scr", "Charts"}};
  const std::vector<StoredScreen> demo2 = {
      {dir + "demo_2_Welcome1.scr", "Quotes2"}, {dir + "demo_2_Deals.scr", "Deals"}, {out2, "Out2"}};
  WriteScreens(demo);
  WriteScreens(demo2);
  for (const bool demoFirst : {true, false}) {
    // The login closed last comes first in the file.
    Close(demoFirst ? "demo_2" : "demo", demoFirst ? demo2 : demo);
    Close(demoFirst ? "demo" : "demo_2", demoFirst ? demo : demo2);
    const std::string good = testsupport::ReadFile(IniXmlFile());
    const std::string copy = testsupport::ReadFile(IniXmlCopyFile());
    ASSERT_EQ(good, copy);
    const std::size_t demoAt = good.find("<user login=\"demo\">");
    const std::size_t demo2At = good.find("<user login=\"demo_2\">");
    const std::size_t seam = good.find("</screens>", std::min(demoAt, demo2At));
    std::vector<std::pair<std::string, std::string>> damages = {
        {"a NUL in demo's start tag", std::string(good).insert(demoAt + 14, 1, '\0')},
        {"a NUL in demo_2's start tag", std::string(good).insert(demo2At + 14, 1, '\0')},
        {"a flipped bit in demo's login", std::string(good).replace(demoAt + 13, 1, "f")},
        {"a flipped bit in demo_2's '_'", std::string(good).replace(demo2At + 17, 1, "o")},
        {"cut inside demo's list", good.substr(0, good.find("</path>", demoAt) + 3)},
        {"cut inside demo_2's list", good.substr(0, good.find("</path>", demo2At) + 3)},
    };
    for (std::size_t at = seam; at < seam + 48; at += 4)
      damages.push_back({"8 bytes zeroed at the seam +" + std::to_string(at - seam),
                         std::string(good).replace(at, 8, std::string(8, '\0'))});
    for (const auto& [what, bytes] : damages)
      for (const bool withCopy : {true, false})
        for (const std::string login : {"demo", "demo_2"}) {
          SCOPED_TRACE(what + (withCopy ? ", with the copy" : ", without the copy") + ", started as " + login +
                       (demoFirst ? ", demo first" : ", demo_2 first"));
          Damage(bytes, copy, withCopy);
          const Start start(login);
          const std::vector<StoredScreen>& tabs = login == "demo" ? demo : demo2;
          if (withCopy) {
            EXPECT_EQ(start.screens.loaded, PathsOf(tabs)) << start.screens.Told();
          } else {
            ExpectOpenedOrTold(start.screens, tabs);
          }
          // The file written at once keeps the other login's screens his.
          const std::string other = login == "demo" ? "demo_2" : "demo";
          IniXml after;
          after.Read();
          EXPECT_FALSE(after.Damaged());
          const std::vector<std::string> mine = PathsOf(tabs);
          if (const auto list = after.UserList(other)) {
            for (const StoredScreen& entry : list->screens) {
              EXPECT_EQ(std::find(mine.begin(), mine.end(), entry.path), mine.end()) << entry.path;
            }
          }
        }
    RemoveSetAside();
  }
}

// The file cut at each boundary between two entries of the login's list
// (and where the list's end tag begins): with the copy beside it the list
// comes back whole, and the trader hears it was restored from the copy;
// without one the entries before the cut and the login's own files in the
// program folder come back, and the trader hears the list broke off. The
// other user, whose list the cut took, gets his own files at his next
// start and is told that his list was not there.
TEST(ScreenListRestore, ACutAtEveryEntryBoundary) {
  testsupport::TempDir elsewhere(true);
  testsupport::ScopedHome home(true);
  const std::string dir = GetAppDir();
  const std::vector<StoredScreen> tabs = {{dir + "u_A.scr", "A"},
                                          {(elsewhere.path() / "Out.scr").string(), "Out"},
                                          {dir + "u_B.scr", "B"},
                                          {dir + "Моя раскладка.scr", "Своя"},
                                          {(elsewhere.path() / "Out2.scr").string(), "Out2"}};
  const std::vector<StoredScreen> other = {{dir + "v_A.scr", "V"}};
  const std::string good = TwoUsers("u", tabs, "v", other);
  const std::string& copy = good;
  std::vector<std::size_t> cuts;
  for (std::size_t at = good.find("\r\n\t\t\t<path"); at < good.find("</screens>");
       at = good.find("\r\n\t\t\t<path", at + 1))
    cuts.push_back(at);
  cuts.push_back(good.find("\r\n\t\t</screens>"));
  ASSERT_EQ(cuts.size(), tabs.size() + 1);
  for (std::size_t k = 0; k < cuts.size(); ++k)
    for (const bool withCopy : {true, false}) {
      SCOPED_TRACE("cut before entry " + std::to_string(k) + (withCopy ? ", with the copy" : ", without it"));
      Damage(good.substr(0, cuts[k]), copy, withCopy);
      const Start start("u");
      ASSERT_EQ(start.screens.notices.size(), 1u);
      const std::string& told = start.screens.notices[0];
      EXPECT_TRUE(Has(told, IniXmlFile() + " повреждён или обрезан")) << told;
      if (withCopy) {
        EXPECT_EQ(start.screens.loaded, PathsOf(tabs));
        EXPECT_TRUE(Has(told, "Списки экранов восстановлены из его копии " + IniXmlCopyFile())) << told;
        EXPECT_EQ(Start("v").screens.loaded, PathsOf(other));
        continue;
      }
      std::vector<std::string> wanted;
      for (std::size_t i = 0; i < k; ++i) wanted.push_back(tabs[i].path);
      for (const char* own : {"u_A.scr", "u_B.scr"})
        if (std::find(wanted.begin(), wanted.end(), dir + own) == wanted.end()) wanted.push_back(dir + own);
      EXPECT_EQ(start.screens.loaded, wanted);
      EXPECT_TRUE(Has(told, "Точной копии списка экранов не было")) << told;
      EXPECT_TRUE(Has(told, "Список оборван: записи после места обрыва, если они были, не прочитаны.")) << told;
      EXPECT_TRUE(Has(told, "откройте их командой «Загрузить...»")) << told;
      // The other user's list was cut away with the rest: his own files,
      // and he hears the file was damaged and his list not found in it.
      const Start v("v");
      EXPECT_EQ(v.screens.loaded, PathsOf(other));
      ASSERT_EQ(v.screens.notices.size(), 1u);
      EXPECT_TRUE(Has(v.screens.notices[0], IniXmlFile() + " был повреждён (его копия сохранена как " + IniXmlFile() +
                                                ".damaged), и списка экранов пользователя «v» в нём не найдено"))
          << v.screens.notices[0];
      EXPECT_TRUE(Has(v.screens.notices[0], "Экраны из других папок так не вернуть")) << v.screens.notices[0];
    }
}

// Each bit of each byte of each "<path" of the file flipped: with the copy
// the login opens exactly its tabs and hears the list was restored from
// the copy; without it every tab is opened or named, the other user's
// never.
TEST(ScreenListRestore, EveryFlipOfEveryPathTag) {
  testsupport::TempDir elsewhere(true);
  testsupport::ScopedHome home(true);
  const std::string dir = GetAppDir();
  const std::vector<StoredScreen> tabs = {
      {dir + "u_A.scr", "A"}, {dir + "u_B.scr", "B"}, {(elsewhere.path() / "О б.scr").string(), "Out"},
      {dir + "u_C.scr", "C"}, {dir + "u_D.scr", "D"}, {dir + "u_E.scr", "E"}};
  const std::vector<StoredScreen> other = {{dir + "v_A.scr", "V"}, {(elsewhere.path() / "v.scr").string(), "VO"}};
  const std::string good = TwoUsers("u", tabs, "v", other);
  const std::string& copy = good;
  std::vector<std::size_t> tags;
  for (std::size_t at = good.find("<path"); at != std::string::npos; at = good.find("<path", at + 1))
    tags.push_back(at);
  ASSERT_EQ(tags.size(), tabs.size() + other.size());
  int damaged = 0;
  for (const std::size_t tag : tags)
    for (std::size_t byte = tag; byte < tag + 5; ++byte)
      for (int bit = 0; bit < 8; ++bit)
        for (const bool withCopy : {true, false}) {
          SCOPED_TRACE("byte " + std::to_string(byte) + ", bit " + std::to_string(bit) +
                       (withCopy ? ", with the copy" : ", without it"));
          std::string bytes = good;
          bytes[byte] = static_cast<char>(bytes[byte] ^ (1 << bit));
          Damage(bytes, copy, withCopy);
          const Start start("u");
          damaged += start.ini.Damaged();
          if (withCopy) {
            EXPECT_EQ(start.screens.loaded, PathsOf(tabs));
            EXPECT_TRUE(Has(start.screens.Told(), "восстановлены из его копии")) << start.screens.Told();
          } else {
            ExpectOpenedOrTold(start.screens, tabs);
          }
        }
  EXPECT_EQ(damaged, static_cast<int>(tags.size()) * 5 * 8 * 2) << "every flip is damage the file tells";
}

// What a whole file lacks or holds twice of a login is not guessed: a
// login whose name lost a letter (so the file lacks a login its copy
// names), two elements of one login, a path whose "isRelative" the writer
// never gives it are damage, and the copy gives the list, told; a list
// that names a file twice opens it once and says so.
TEST(ScreenListRestore, WhatAWholeFileLacksComesFromTheCopy) {
  testsupport::TempDir elsewhere;
  testsupport::ScopedHome home;
  const std::string dir = GetAppDir();
  const std::vector<StoredScreen> tabs = {{dir + "u_A.scr", "A"}, {(elsewhere.path() / "Out.scr").string(), "Out"}};
  const std::vector<StoredScreen> other = {{dir + "w_A.scr", "W"}};
  const std::string good = TwoUsers("u", tabs, "w", other);
  const auto changed = [&good](const std::string& from, const std::string& to) {
    return std::string(good).replace(good.find(from), from.size(), to);
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool damaged;
    const char* told;
  } cases[] = {
      // The file lacks a login its copy names: the terminal never drops
      // a list, so the file was changed outside it.
      {"the login's letter", changed("login=\"u\"", "login=\"q\""), true, "Списки экранов восстановлены из его копии"},
      {"the other login made the login", changed("login=\"w\"", "login=\"u\""), true,
       "Списки экранов восстановлены из его копии"},
      // A full path read as one under the program folder, a path of the
      // program folder read as a full one: never written so.
      {"isRelative of another folder's screen made 1",
       changed("isRelative=\"0\" name=\"Out\"", "isRelative=\"1\" name=\"Out\""), true,
       "Списки экранов восстановлены из его копии"},
      {"isRelative of the program folder's screen made 0",
       changed("isRelative=\"1\" name=\"A\"", "isRelative=\"0\" name=\"A\""), true,
       "Списки экранов восстановлены из его копии"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(IniXmlFile(), c.bytes);
    const Start start("u");
    EXPECT_EQ(start.ini.Damaged(), c.damaged);
    EXPECT_EQ(start.screens.loaded, PathsOf(tabs));
    EXPECT_TRUE(Has(start.screens.Told(), c.told)) << start.screens.Told();
    Close("u", tabs);
  }
  // A file named twice by a list read whole.
  testsupport::WriteFile(IniXmlFile(), FileOf(UserOf("u", PathOf("u_A.scr", "A") + PathOf("u_A.scr", "A2")) +
                                              UserOf("w", PathOf("w_A.scr", "W"))));
  const Start twice("u");
  EXPECT_FALSE(twice.ini.Damaged());
  EXPECT_EQ(twice.screens.tried, std::vector<std::string>{dir + "u_A.scr"});
  ASSERT_EQ(twice.screens.notices.size(), 1u);
  EXPECT_TRUE(Has(twice.screens.notices[0], "называет файл " + dir + "u_A.scr дважды: экран «A2» не открыт"))
      << twice.screens.notices[0];
}

// A damaged file whose list of the login still reads whole but is not the
// copy's (changed by hand, then damaged elsewhere): the copy's list opens,
// and the trader hears what each holds that the other does not.
TEST(ScreenListRestore, AListRestoredFromTheCopyToldWhatDiffers) {
  testsupport::TempDir elsewhere;
  testsupport::ScopedHome home;
  const std::string dir = GetAppDir();
  const std::string outside = (elsewhere.path() / "Out.scr").string();
  const std::vector<StoredScreen> tabs = {{dir + "u_A.scr", "A"}, {outside, "Out"}};
  const std::vector<StoredScreen> other = {{dir + "w_A.scr", "W"}};
  WriteScreens({{dir + "u_Extra.scr", "Extra"}});
  TwoUsers("u", tabs, "w", other);
  std::string bytes = FileOf(UserOf("u", PathOf("u_A.scr", "A") + PathOf("u_Extra.scr", "Extra")) +
                             UserOf("w", PathOf("w_A.scr", "W")));
  bytes.insert(bytes.find("w_A.scr"), 1, '\0');
  testsupport::WriteFile(IniXmlFile(), bytes);
  const Start start("u");
  EXPECT_EQ(start.ini.Source(), IniXml::Record::Copy);
  EXPECT_EQ(start.screens.loaded, PathsOf(tabs));
  ASSERT_EQ(start.screens.notices.size(), 1u);
  const std::string& told = start.screens.notices[0];
  EXPECT_TRUE(Has(
      told, "В повреждённом файле есть экраны, которых нет в копии: «Extra» (" + dir + "u_Extra.scr); они не открыты."))
      << told;
  EXPECT_TRUE(
      Has(told, "В копии есть экраны, которых не было в повреждённом файле: «Out» (" + outside + "); они открыты."))
      << told;
}

// Without a copy, a damaged entry is named with what can be read of it
// (its tab's name, its path as far as it goes), never mended to a file;
// the entries after it are named too; the login's own files come back.
TEST(ScreenListRestore, WithoutACopyWhatCannotBeRestoredIsNamed) {
  testsupport::TempDir elsewhere;
  const std::string outside = (elsewhere.path() / "Outside.scr").string();
  testsupport::WriteFile(outside, ScreenFile("Out"));
  const std::string list = ListOf(PathOf("u_A.scr", "A") + PathOf(outside, "Out", "0") + PathOf("mine.scr", "Mine") +
                                  PathOf("u_B.scr", "B"));
  const std::size_t path = list.find(outside);
  const std::string noise(12, '\x8f');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> loaded;  // in the program folder, or "OUT"
    std::vector<std::string> told;
  } cases[] = {
      {"cut inside the path",
       list.substr(0, path + 6),
       {"u_A.scr", "u_B.scr"},
       {"«Out» (" + outside.substr(0, 6) + ")", "Список оборван"}},
      {"cut inside the tab's name",
       list.substr(0, list.find("name=\"Out\"") + 8),
       {"u_A.scr", "u_B.scr"},
       {"«Ou» (путь к файлу не читается)", "Список оборван"}},
      {"noise over the path's end",
       std::string(list).replace(path + outside.size() - 8, 12, noise),
       {"u_A.scr", "u_B.scr"},
       {"«Out» (" + outside.substr(0, outside.size() - 8), "«Mine» (", "mine.scr)"}},
      {"noise over the tab's name and the path's start",
       std::string(list).replace(path - 6, 12, noise),
       {"u_A.scr", "u_B.scr"},
       {outside.substr(6) + ")", "«Mine» ("}},
      {"a NUL in the third entry",
       std::string(list).insert(list.find("mine.scr"), 1, '\0'),
       {"u_A.scr", "OUT", "u_B.scr"},
       {"«Mine» (", "mine.scr)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScopedHome home;
    const std::string dir = GetAppDir();
    for (const char* file : {"u_A.scr", "u_B.scr", "mine.scr"}) testsupport::WriteFile(dir + file, ScreenFile(file));
    testsupport::WriteFile(IniXmlFile(), c.bytes);
    const Start start("u");
    EXPECT_EQ(start.ini.Source(), IniXml::Record::Salvage);
    std::vector<std::string> wanted;
    for (const std::string& file : c.loaded) wanted.push_back(file == "OUT" ? outside : dir + file);
    EXPECT_EQ(start.screens.loaded, wanted);
    ASSERT_EQ(start.screens.notices.size(), 1u);
    const std::string& told = start.screens.notices[0];
    EXPECT_TRUE(Has(told, "Не удалось восстановить: ") || Has(told, "Список оборван")) << told;
    for (const std::string& part : c.told) EXPECT_TRUE(Has(told, part)) << part << "\n" << told;
    EXPECT_TRUE(Has(told, "откройте их командой «Загрузить...» меню экранов")) << told;
  }
}

// A list salvaged at another user's start: the file written at once keeps
// what could be restored and what could not, so its user hears of it at
// his next start (his own files follow the entries); his close then
// writes the list as it stands, and the start after that is silent. A run
// ended right after the salvage leaves a file that reads whole with the
// same lists.
TEST(ScreenListRestore, ASalvagedListIsToldToItsUserAtHisNextStart) {
  testsupport::TempDir elsewhere;
  testsupport::ScopedHome home;
  const std::string dir = GetAppDir();
  const std::vector<StoredScreen> tabs = {{dir + "u_A.scr", "A"}};
  const std::vector<StoredScreen> other = {
      {dir + "v_A.scr", "VA"}, {(elsewhere.path() / "v out.scr").string(), "VO"}, {dir + "v_B.scr", "VB"}};
  TwoUsers("u", tabs, "v", other);
  fs::remove(IniXmlCopyFile());
  std::string bytes = testsupport::ReadFile(IniXmlFile());
  bytes[bytes.find("<path isRelative=\"1\" name=\"VA\"")] = '=';
  testsupport::WriteFile(IniXmlFile(), bytes);
  {
    const Start u("u");
    EXPECT_EQ(u.screens.loaded, PathsOf(tabs));
    EXPECT_TRUE(Has(u.screens.Told(), IniXmlFile() + " повреждён")) << u.screens.Told();
    EXPECT_FALSE(Has(u.screens.Told(), "«VA»")) << "another user's screens are his to hear of";
  }
  const std::string kept = dir + "ini.xml.damaged";
  EXPECT_EQ(testsupport::ReadFile(kept), bytes);
  const Start v("v");
  EXPECT_FALSE(v.ini.Damaged());
  EXPECT_EQ(v.screens.loaded, (std::vector<std::string>{dir + "v_A.scr", dir + "v_B.scr"}));
  ASSERT_EQ(v.screens.notices.size(), 1u);
  const std::string& told = v.screens.notices[0];
  EXPECT_TRUE(Has(told, IniXmlFile() + " был повреждён; его копия сохранена как " + kept)) << told;
  // Its own files came back; the screen of another folder did not.
  EXPECT_TRUE(Has(told, "Не удалось восстановить: «VO» (" + other[1].path + ").")) << told;
  Close("v", {other[0], other[2]});
  const Start again("v");
  EXPECT_TRUE(again.screens.notices.empty()) << again.screens.Told();
  EXPECT_EQ(again.screens.loaded, (std::vector<std::string>{dir + "v_A.scr", dir + "v_B.scr"}));
}

// Files no tab holds any more are set aside once the list is written, so
// that no list rebuilt from the login's files brings them back: only the
// login's own files of the program folder that no screen has open; a file
// of another folder, a welcome file, another login's file (one whose
// login begins with this one's among them) stay.
TEST(ScreenListRestore, OnlyTheLoginsOwnLeftFilesAreSetAside) {
  testsupport::TempDir elsewhere;
  testsupport::ScopedHome home;
  const std::string dir = GetAppDir();
  const std::string outside = (elsewhere.path() / "u_X.scr").string();
  for (const std::string& file : {dir + "u_A.scr", dir + "u_B.scr", dir + "Welcome1.scr", dir + "u_2_Welcome1.scr",
                                  dir + "u_2_Deals.scr", outside})
    testsupport::WriteFile(file, ScreenFile(file));
  IniXml ini;
  ini.Read();
  ASSERT_TRUE(ini.Write("u", {dir + "u_B.scr"}, {"B"}));
  SetLeftScreenFilesAside(
      ini, "u",
      {dir + "u_A.scr", dir + "u_B.scr", dir + "Welcome1.scr", dir + "u_2_Deals.scr", outside, dir + "u_A.scr"},
      [&dir](const std::string& path) { return path == dir + "u_B.scr"; });
  EXPECT_FALSE(fs::exists(dir + "u_A.scr"));
  EXPECT_TRUE(fs::exists(dir + "u_A.scr.deleted"));
  EXPECT_FALSE(fs::exists(dir + "u_A.scr.deleted.2"));
  for (const std::string& file : {dir + "u_B.scr", dir + "Welcome1.scr", dir + "u_2_Deals.scr", outside})
    EXPECT_TRUE(fs::exists(file)) << file;
}
