// The terminal started over a program folder whose files were damaged or
// removed after a run of the user's, or closed on a full disk: whatever
// happened, every screen file the user had is still there byte for byte
// (or its damaged bytes are kept beside it as ".damaged"), the screen list
// names every screen the user kept, and the boxes name the file and the
// screen as its tab showed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <map>
#include <random>

#include <sys/stat.h>

#include "foundation/scoped_seam.h"
#include "platform/files/atomic_file.h"
#include "platform/text/text.h"
#include "shell/core/ini_xml.h"
#include "shell/core/screen_paths.h"

#include "shell/ui/marlo_app.h"
#include "shell/ui/screen.h"
#include "tests/support/file_screens.h"
#include "tests/support/offline_terminal.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using test_support::Settle;

constexpr const char* kServers =
    "[system]\r\nip main=10.9.8.7\r\nip res=10.9.8.6\r\nport main=7001\r\nport res=7002\r\n";

std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

struct DamagedFolder : ::testing::Test {
  test_support::OfflineTerminal terminal{"corvant_damaged"};
  const fs::path& home = terminal.home;

  // A run as the user makes one: the welcome screens become alice's, and
  // screens 1 and 2 are shown, so their files hold the windows they had.
  void SetUp() override {
    testsupport::WriteFile(home / "Velmora.ini", kServers);
    ASSERT_TRUE(terminal.Start());
    terminal.app->SelectScreen(1, true);
    terminal.app->SelectScreen(2, true);
    Settle();
    terminal.End();
    for (int n = 1; n <= 5; ++n) {
      const std::string name = "alice_Welcome" + std::to_string(n) + ".scr";
      files[name] = testsupport::ReadFile(home / name);
    }
    list = ListedScreens();
    ASSERT_EQ(list.size(), 5u);
  }

  // The next start and a normal close; the texts of the boxes shown.
  std::vector<std::string> RunAgain() {
    terminal.dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
    platform::ui::SetDialogHandler(terminal.dialogs);
    EXPECT_TRUE(terminal.Start());
    Settle();
    servers = terminal.app->Servers();
    screenNames.clear();
    for (int i = 0; i < terminal.app->Screens().Count(); ++i)
      screenNames.push_back(terminal.app->Screens().At(i)->Name());
    terminal.End();
    std::vector<std::string> texts;
    for (const auto& record : terminal.dialogs->Records()) texts.push_back(record.text);
    return texts;
  }

  // Every file of the program folder and its bytes (folders left out).
  std::map<std::string, std::string> Folder() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::directory_iterator(home))
      if (entry.is_regular_file() && entry.path().filename() != "Brimla.log")
        all[entry.path().filename().string()] = testsupport::ReadFile(entry.path());
    return all;
  }

  std::vector<std::string> ListedScreens() const {
    std::vector<std::string> paths;
    const std::string text = testsupport::ReadFile(home / "ini.xml");
    for (std::size_t at = text.find("<path"); at != std::string::npos; at = text.find("<path", at + 1)) {
      const auto from = text.find('>', at) + 1;
      paths.push_back(text.substr(from, text.find('<', from) - from));
    }
    return paths;
  }

  std::map<std::string, std::string> files;  // each screen file after the user's run
  std::vector<std::string> list;             // the screen list after it
  ServerSettings servers;
  std::vector<std::string> screenNames;
};

TEST_F(DamagedFolder, NoScreenOfTheUserIsLostAndTheDamagedFileIsNamed) {
  const std::string ini = testsupport::ReadFile(home / "ini.xml");
  const std::string chart = files["alice_Welcome2.scr"];
  struct Case {
    const char* what;
    std::string file;
    std::string bytes;
  } cases[] = {
      {"ini.xml of random bytes", "ini.xml", Noise(500, 1)},
      {"ini.xml cut", "ini.xml", ini.substr(0, ini.size() / 2)},
      {"ini.xml empty", "ini.xml", ""},
      {"a screen file cut", "alice_Welcome2.scr", chart.substr(0, 600)},
      {"a screen file of random bytes", "alice_Welcome3.scr", Noise(700, 2)},
      {"a screen file empty", "alice_Welcome2.scr", ""},
      {"a NUL inside a screen file", "alice_Welcome3.scr",
       std::string(files["alice_Welcome3.scr"]).insert(files["alice_Welcome3.scr"].size() / 2, 1, '\0')},
      {"Velmora.ini with random bytes on top", "Velmora.ini", Noise(300, 3) + "x" + kServers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(home / "ini.xml", ini);
    testsupport::WriteFile(home / "Velmora.ini", kServers);
    for (const auto& [name, bytes] : files) testsupport::WriteFile(home / name, bytes);
    for (const auto& entry : fs::directory_iterator(home))
      if (entry.path().extension() == ".damaged") fs::remove(entry.path());
    testsupport::WriteFile(home / c.file, c.bytes);

    const std::vector<std::string> boxes = RunAgain();

    EXPECT_EQ(testsupport::ReadFile(home / (c.file + ".damaged")), c.bytes);
    for (const auto& [name, bytes] : files)
      EXPECT_EQ(testsupport::ReadFile(home / name), name == c.file ? c.bytes : bytes)
          << name << (name == c.file ? ": a screen never shown is not written" : "");
    EXPECT_EQ(ListedScreens(), list);
    EXPECT_EQ(servers.addresses[0], "10.9.8.7");
    EXPECT_EQ(servers.ports[0], 7001u);
    EXPECT_EQ(boxes.size(), 1u);
    if (boxes.empty()) continue;
    const std::string path = (home / c.file).string();
    EXPECT_NE(boxes[0].find(path), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(path + ".damaged"), std::string::npos) << boxes[0];
  }
}

TEST_F(DamagedFolder, AScreenFileThatIsNoFileIsToldAlsoWhenTheListIsRebuilt) {
  // The list is lost and one of the login's screen files is a FIFO: the
  // start neither hangs on it nor passes it over in silence.
  testsupport::WriteFile(home / "ini.xml", Noise(400, 4));
  const fs::path fifo = home / "alice_Welcome4.scr";
  fs::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::string> boxes = RunAgain();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(fifo.string()), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find(fifo.string() + ".damaged"), std::string::npos) << boxes[0];
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo.string() + ".damaged")));
  for (const auto& [name, bytes] : files) {
    if (name != "alice_Welcome4.scr") {
      EXPECT_EQ(testsupport::ReadFile(home / name), bytes) << name;
    }
  }
}

// A screen whose file could not be read keeps its tab and its name; once
// shown it is saved over its file only when the damaged bytes are kept
// beside it, and a file that is there but cannot be read is never written.
TEST_F(DamagedFolder, AScreenWithoutItsFileIsSavedOnlyWhereNothingIsLost) {
  const fs::path chart = home / "alice_Welcome2.scr";
  const std::string cut = files["alice_Welcome2.scr"].substr(0, 600);
  testsupport::WriteFile(chart, cut);
  ASSERT_TRUE(terminal.Start());
  CScreen* screen = static_cast<CScreen*>(terminal.app->Screens().At(1));
  EXPECT_EQ(screen->GetName(), "Графики");
  EXPECT_EQ(screen->GetPath(), chart.string());
  terminal.app->SelectScreen(1, true);
  Settle();
  terminal.End();
  EXPECT_EQ(testsupport::ReadFile(home / "alice_Welcome2.scr.damaged"), cut);
  EXPECT_EQ(ListedScreens(), list);
  RunAgain();
  EXPECT_EQ(screenNames.at(1), "Графики");

  // A folder where the file was: it cannot be read, nor copied.
  fs::remove(chart);
  fs::create_directory(chart);
  testsupport::WriteFile(chart / "mine.txt", "keep");
  terminal.dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  platform::ui::SetDialogHandler(terminal.dialogs);
  ASSERT_TRUE(terminal.Start());
  terminal.app->SelectScreen(1, true);
  Settle();
  terminal.End();
  EXPECT_EQ(testsupport::ReadFile(chart / "mine.txt"), "keep");
  EXPECT_EQ(ListedScreens(), list);
  bool refused = false;
  for (const auto& record : terminal.dialogs->Records())
    refused = refused || record.text.find("Экран не сохранён: его файл " + chart.string()) == 0;
  EXPECT_TRUE(refused);
}

// A screen file the trader picks to load: one that cannot be read, or
// that reads but holds no layout the screen can show, is said to be so and
// changes nothing; one read in part is kept as ".damaged" before the
// screen it gives can be saved over it.
TEST_F(DamagedFolder, AScreenFileChosenToLoadIsToldWhenItIsDamaged) {
  const std::string layout = files["alice_Welcome3.scr"];
  const fs::path noise = home / "noise.scr", holed = home / "holed.scr", doubled = home / "doubled.scr";
  testsupport::WriteFile(noise, Noise(400, 4));
  // A NUL in an element after the layout: that element is lost, the
  // layout stands.
  const std::string withNul =
      std::string(layout).insert(layout.rfind("</Nodes>") + 8, std::string("\r\n\t<x>\0</x>", 11));
  testsupport::WriteFile(holed, withNul);
  // A pane's Node given twice: well-formed, but no layout.
  const auto pane = layout.find("<Node row=\"1\" col=\"0\" LEVEL=\"2\"");
  const std::string twice =
      std::string(layout).insert(pane, layout.substr(pane, layout.find("</Node>", pane) + 7 - pane));
  testsupport::WriteFile(doubled, twice);
  ASSERT_TRUE(terminal.Start());
  Settle();
  CMarloApp& app = *terminal.app;
  CScreen* before = app.GetCurrentScreen();
  terminal.dialogs->QueueFileAnswers({noise.string(), doubled.string(), holed.string()});
  const char* refusals[] = {"Файл экрана не удалось прочитать", "Файл экрана не содержит раскладки"};
  for (std::size_t i = 0; i < 2; ++i) {
    app.OnCommand(app_cmd::kLoadScreen);
    EXPECT_EQ(app.GetCurrentScreen(), before);
    ASSERT_EQ(terminal.dialogs->Records().size(), i + 1);
    EXPECT_EQ(terminal.dialogs->Records()[i].caption, (i ? doubled : noise).string());
    EXPECT_EQ(terminal.dialogs->Records()[i].text.find(refusals[i]), 0u) << terminal.dialogs->Records()[i].text;
    EXPECT_EQ(terminal.dialogs->Records()[i].kind, platform::ui::NoticeKind::Error);
  }
  EXPECT_EQ(testsupport::ReadFile(doubled), twice);
  EXPECT_FALSE(fs::exists(doubled.string() + ".damaged")) << "a file not loaded is not written";

  app.OnCommand(app_cmd::kLoadScreen);
  ASSERT_EQ(app.GetCurrentScreen()->GetPath(), holed.string());
  EXPECT_EQ(testsupport::ReadFile(home / "holed.scr.damaged"), withNul);
  ASSERT_EQ(terminal.dialogs->Records().size(), 3u);
  EXPECT_NE(terminal.dialogs->Records()[2].text.find(holed.string() + ".damaged"), std::string::npos);
  terminal.End();
}

// A screen whose file is gone altogether holds nothing of the user's: it
// is left out and said once, by the name its tab showed and the file's
// path, and no empty layout is saved under its name; a file that is there
// but cannot be read (a link to a file out of reach) keeps its tab.
TEST_F(DamagedFolder, AScreenWhoseFileIsGoneIsLeftOutAndToldOnce) {
  struct Case {
    const char* what;
    std::string file;
    std::function<void(const fs::path&)> harm;
    bool keptInTheList;
  } cases[] = {
      {"removed", "alice_Welcome3.scr", [](const fs::path& p) { fs::remove(p); }, false},
      {"removed, the first", "alice_Welcome1.scr", [](const fs::path& p) { fs::remove(p); }, false},
      {"a link to nothing", "alice_Welcome3.scr",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_symlink(p.parent_path() / "elsewhere" / "gone.scr", p);
       },
       true},
  };
  const std::string ini = testsupport::ReadFile(home / "ini.xml");
  const std::map<std::string, std::string> names = {{"alice_Welcome1.scr", "Котировки"},
                                                     {"alice_Welcome3.scr", "Ордера"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(home / "ini.xml", ini);
    for (const auto& [name, bytes] : files) {
      fs::remove(home / name);
      testsupport::WriteFile(home / name, bytes);
    }
    const fs::path gone = home / c.file;
    c.harm(gone);
    const std::map<std::string, std::string> before = Folder();

    const std::vector<std::string> boxes = RunAgain();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("«" + names.at(c.file) + "» (" + gone.string() + ")"), std::string::npos) << boxes[0];
    EXPECT_EQ(std::find(screenNames.begin(), screenNames.end(), names.at(c.file)) != screenNames.end(),
              c.keptInTheList);
    EXPECT_EQ(screenNames.size(), c.keptInTheList ? 5u : 4u);
    std::vector<std::string> listed = list;
    if (!c.keptInTheList) listed.erase(std::find(listed.begin(), listed.end(), c.file));
    EXPECT_EQ(ListedScreens(), listed);
    std::map<std::string, std::string> after = Folder();
    std::map<std::string, std::string> wanted = before;
    for (const char* list : {"ini.xml", "ini.xml.copy"}) {
      after.erase(list);
      wanted.erase(list);
    }
    EXPECT_EQ(after, wanted) << "no screen file written, none made";
    EXPECT_EQ(fs::is_symlink(gone), c.keptInTheList);

    // Said once: the next start has nothing to say.
    if (!c.keptInTheList) {
      EXPECT_TRUE(RunAgain().empty());
    }
  }
}

// A screen file that is moved aside unread (too large to be a layout, or
// no regular file) leaves nothing at its path: the screen keeps its tab,
// its place in the list and its name also when it was never shown, so the
// next start neither drops it nor tells of it again, and the entry set
// aside stays as it was.
TEST_F(DamagedFolder, AScreenWhoseFileWasMovedAsideKeepsItsPlace) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> harm;
  } cases[] = {
      {"a file over the bound (sparse)",
       [](const fs::path& p) { fs::resize_file(p, shell::kMaxScreenFileBytes + 1); }},
      {"a FIFO",
       [](const fs::path& p) {
         fs::remove(p);
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
       }},
  };
  const std::string ini = testsupport::ReadFile(home / "ini.xml");
  const fs::path file = home / "alice_Welcome3.scr";  // "Ордера", not shown at the start
  const fs::path aside = home / "alice_Welcome3.scr.damaged";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(home / "ini.xml", ini);
    fs::remove(aside);
    fs::remove(file);
    testsupport::WriteFile(file, files["alice_Welcome3.scr"]);
    c.harm(file);
    const fs::file_type harmed = fs::symlink_status(file).type();

    const std::vector<std::string> boxes = RunAgain();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("«Ордера» (" + file.string() + ")"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(aside.string()), std::string::npos) << boxes[0];
    EXPECT_EQ(fs::symlink_status(aside).type(), harmed);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << "the empty screen is written in its place";
    EXPECT_EQ(ListedScreens(), list);

    // The next start opens the empty screen it was closed with, in silence.
    EXPECT_TRUE(RunAgain().empty());
    EXPECT_EQ(ListedScreens(), list);
    EXPECT_EQ(screenNames.size(), 5u);
    EXPECT_NE(std::find(screenNames.begin(), screenNames.end(), "Ордера"), screenNames.end());
    EXPECT_EQ(fs::symlink_status(aside).type(), harmed);
    if (harmed == fs::file_type::regular) {
      EXPECT_EQ(fs::file_size(aside), shell::kMaxScreenFileBytes + 1);
    }
  }
}

// The screen shown at the start, its file damaged so that it still reads
// but holds no layout (one byte, one bit, a doubled piece): the start says
// so once, its bytes are kept as ".damaged", and the close leaves the file
// as it was. A second, other damage keeps the first copy.
TEST_F(DamagedFolder, AScreenFileWithoutALayoutIsKeptWhole) {
  const std::string ini = testsupport::ReadFile(home / "ini.xml");
  const std::string mine = files["alice_Welcome1.scr"];
  const auto changed = [&mine](const std::string& from, const std::string& to) {
    const auto at = mine.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return std::string(mine).replace(at, from.size(), to);
  };
  const auto pane = mine.find("<Node row=\"0\" col=\"1\"");
  struct Case {
    const char* what;
    std::string bytes;
    const char* copy;
  } cases[] = {
      {"a pane's row 0 made 5", changed("<Node row=\"0\" col=\"1\"", "<Node row=\"5\" col=\"1\""), ".damaged"},
      {"CLASS 2 made 7", changed("CLASS=\"2\"", "CLASS=\"7\""), ".damaged.2"},
      {"a bit of CLASS 2 (a 3)", changed("CLASS=\"2\"", "CLASS=\"3\""), ".damaged.3"},
      {"cols 2 made 7", changed("<cols>2</cols>", "<cols>7</cols>"), ".damaged.4"},
      {"a doubled Node", std::string(mine).insert(pane, mine.substr(pane, mine.find("</Node>", pane) + 7 - pane)),
       ".damaged.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(home / "ini.xml", ini);
    testsupport::WriteFile(home / "alice_Welcome1.scr", c.bytes);

    const std::vector<std::string> boxes = RunAgain();
    EXPECT_EQ(testsupport::ReadFile(home / "alice_Welcome1.scr"), c.bytes) << "not written over at the close";
    EXPECT_EQ(testsupport::ReadFile(home / ("alice_Welcome1.scr" + std::string(c.copy))), c.bytes);
    EXPECT_EQ(testsupport::ReadFile(home / "alice_Welcome1.scr.damaged"), cases[0].bytes) << "the first copy stays";
    EXPECT_EQ(ListedScreens(), list);
    EXPECT_EQ(screenNames.at(0), "Котировки");
    ASSERT_EQ(boxes.size(), 1u);
    const std::string path = (home / "alice_Welcome1.scr").string();
    EXPECT_NE(boxes[0].find("«Котировки» (" + path + ") не содержит раскладки"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(path + c.copy), std::string::npos) << boxes[0];
  }
  // The same damage met again makes no other copy.
  RunAgain();
  EXPECT_FALSE(fs::exists(home / "alice_Welcome1.scr.damaged.6"));
}

// One byte of the screen list changed so that the file still reads whole:
// the list names a file that is not there, or one it names already. A
// list that reads whole is the truth: the screen is left out and told once
// with the path the list gives (and how to open its file again), nothing
// is called damaged, no copy of the list is kept, no other file is taken
// for the screen, and the screen files stay as they were.
TEST_F(DamagedFolder, OneByteOfAWholeListIsToldNotGuessed) {
  const std::string ini = testsupport::ReadFile(home / "ini.xml");
  const auto changed = [&ini](const std::string& from, const std::string& to) {
    const auto at = ini.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return std::string(ini).replace(at, from.size(), to);
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string told;
  } cases[] = {
      {"a digit of the file name", changed("alice_Welcome3.scr", "alice_Welcome8.scr"),
       "«Ордера» (" + (home / "alice_Welcome8.scr").string() + ") не найден; экран убран из списка экранов. Если "
       "файл перенесён, откройте его командой «Загрузить...» меню экранов."},
      {"a bit of the file name", changed("alice_Welcome3.scr", "alice_Welcoee3.scr"),
       "«Ордера» (" + (home / "alice_Welcoee3.scr").string() + ") не найден"},
      {"the file of the screen before it", changed("alice_Welcome3.scr", "alice_Welcome2.scr"),
       "Список экранов называет файл " + (home / "alice_Welcome2.scr").string() + " дважды: экран «Ордера» не открыт."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(home / "ini.xml", c.bytes);
    const std::vector<std::string> boxes = RunAgain();
    std::vector<std::string> without = list;
    without.erase(std::find(without.begin(), without.end(), "alice_Welcome3.scr"));
    EXPECT_EQ(ListedScreens(), without);
    EXPECT_EQ(std::count(screenNames.begin(), screenNames.end(), "Ордера"), 0);
    for (const auto& [name, bytes] : files) EXPECT_EQ(testsupport::ReadFile(home / name), bytes) << name;
    EXPECT_FALSE(fs::exists(home / "ini.xml.damaged"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(c.told), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[0].find("повреждён"), std::string::npos) << boxes[0];
    EXPECT_TRUE(RunAgain().empty()) << "told once";
    testsupport::WriteFile(home / "ini.xml", ini);
  }
}

// One flipped bit in the '<' of the first screen's "path" element used to
// take all five screens out of the list unsaid: the terminal showed one
// empty screen and saved it as the list. So would a flipped "isRelative",
// which names a file nowhere. Now the box names the damaged file, its
// copy and the copy the list comes back from, all five screens open, and
// the close lists all five.
TEST_F(DamagedFolder, ADamagedListLosesNoScreen) {
  const std::string ini = testsupport::ReadFile(home / "ini.xml");
  const std::string orders = platform::text::ToCp1251("Ордера");
  std::string bracket = ini;
  bracket[bracket.find("<path")] = '|';
  std::string relative = ini;
  relative.replace(relative.find("isRelative=\"1\" name=\"" + orders), 14, "isRelative=\"0\"");
  for (const std::string& bytes : {bracket, relative}) {
    for (const auto& entry : fs::directory_iterator(home))
      if (entry.path().string().find(".damaged") != std::string::npos) fs::remove(entry.path());
    testsupport::WriteFile(home / "ini.xml", bytes);
    const std::vector<std::string> boxes = RunAgain();
    EXPECT_EQ(screenNames.size(), 5u);
    EXPECT_EQ(ListedScreens(), list);
    for (const auto& [name, content] : files) EXPECT_EQ(testsupport::ReadFile(home / name), content) << name;
    EXPECT_EQ(testsupport::ReadFile(home / "ini.xml.damaged"), bytes);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find((home / "ini.xml").string() + " повреждён"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find((home / "ini.xml.damaged").string()), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("восстановлены из его копии " + (home / "ini.xml.copy").string()), std::string::npos)
        << boxes[0];
  }
}

// A screen kept in a folder of its own that is out of reach for one start
// (not mounted): that run goes without it and says so, the list keeps it at
// its place, and the next start with the folder back opens it there.
TEST_F(DamagedFolder, AScreenOutOfReachForOneStartComesBackWithItsFolder) {
  const fs::path shared = home.parent_path() / (home.filename().string() + "_share");
  const fs::path away = shared.string() + "_away";
  fs::remove_all(shared);
  fs::remove_all(away);
  fs::create_directories(shared / "screens");
  ASSERT_TRUE(terminal.Start());
  terminal.app->SelectScreen(2, true);
  auto* orders = static_cast<CScreen*>(terminal.app->Screens().At(2));
  ASSERT_TRUE(orders->SaveAs((shared / "screens" / "orders.scr").string()));
  terminal.End();
  const std::vector<std::string> listed = ListedScreens();
  ASSERT_EQ(listed.at(2), (shared / "screens" / "orders.scr").string());
  const std::string layout = testsupport::ReadFile(shared / "screens" / "orders.scr");

  fs::rename(shared, away);
  const std::vector<std::string> boxes = RunAgain();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("«Ордера» (" + (shared / "screens" / "orders.scr").string() + ") недоступен"),
            std::string::npos)
      << boxes[0];
  EXPECT_EQ(screenNames.size(), 4u);
  EXPECT_EQ(ListedScreens(), listed) << "kept in the list at its place";

  fs::rename(away, shared);
  EXPECT_TRUE(RunAgain().empty());
  ASSERT_EQ(screenNames.size(), 5u);
  EXPECT_EQ(screenNames[2], "Ордера");
  EXPECT_EQ(testsupport::ReadFile(shared / "screens" / "orders.scr"), layout);
  fs::remove_all(shared);
}

// A screen removed with Экран → Удалить stays removed. Its file is set
// aside as "<file>.deleted" once the list without it is written; a list
// that cannot be read comes back from the copy kept beside it, and only
// without one is it rebuilt from what read of it and the login's files, so
// a screen file of the login's that the list does not name (one an older
// run left) comes back then, and only then.
TEST_F(DamagedFolder, ARemovedScreenStaysRemoved) {
  ASSERT_TRUE(terminal.Start());
  terminal.app->SelectScreen(2, true);
  ASSERT_TRUE(terminal.app->OnCommand(app_cmd::kRemoveScreen));
  Settle();
  terminal.End();
  EXPECT_FALSE(fs::exists(home / "alice_Welcome3.scr"));
  EXPECT_EQ(testsupport::ReadFile(home / "alice_Welcome3.scr.deleted"), files["alice_Welcome3.scr"]);
  std::vector<std::string> kept = list;
  kept.erase(std::find(kept.begin(), kept.end(), "alice_Welcome3.scr"));
  EXPECT_EQ(ListedScreens(), kept);

  // A screen an older run removed, its file left as it was.
  testsupport::WriteFile(home / "alice_Old.scr", files["alice_Welcome4.scr"]);
  const std::string ini = testsupport::ReadFile(home / "ini.xml");
  const auto alice = ini.find("<user login=\"alice\">");
  const auto aliceEnd = ini.find("</user>", alice) + 7;
  const std::string bob =
      "\r\n\t<user login=\"bob\">\r\n\t\t<screens>\r\n\t\t\t<path isRelative=\"1\">bob_A" + std::string(1, '\0') +
      ".scr</path>\r\n\t\t</screens>\r\n\t</user>";
  struct Case {
    const char* what;
    std::string bytes;
    bool copy;     // the copy the terminal keeps beside the list is there
    bool rebuilt;  // the login's list rebuilt from what read of it and its files
    bool bob;      // the other user's list, with what could not be restored of it, follows the login's
  } cases[] = {
      {"read whole", ini, true, false, false},
      {"the login's own element damaged", std::string(ini).insert(ini.find("alice_Welcome2"), 1, '\0'), true, false,
       false},
      {"random bytes", Noise(500, 5), true, false, false},
      {"another user's element damaged, no copy", std::string(ini).insert(aliceEnd, bob), false, false, true},
      {"the login's own element damaged, no copy", std::string(ini).insert(ini.find("alice_Welcome2"), 1, '\0'),
       false, true, false},
      {"random bytes, no copy", Noise(500, 5), false, true, false},
      {"cut inside the login's element, no copy", ini.substr(0, ini.find("alice_Welcome4")), false, true, false},
  };
  const std::string copy = testsupport::ReadFile(home / "ini.xml.copy");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(home / "ini.xml", c.bytes);
    if (c.copy) testsupport::WriteFile(home / "ini.xml.copy", copy);
    else fs::remove(home / "ini.xml.copy");
    RunAgain();
    EXPECT_EQ(std::count(screenNames.begin(), screenNames.end(), "Ордера"), 0);
    EXPECT_EQ(std::count(screenNames.begin(), screenNames.end(), "Счет"), c.rebuilt ? 2 : 1);
    std::vector<std::string> listed = kept;
    if (c.rebuilt) listed.push_back("alice_Old.scr");
    // The NUL no path holds is dropped from the other user's entry.
    if (c.bob) listed.push_back("bob_A.scr");
    std::vector<std::string> got = ListedScreens();
    // A rebuilt list keeps what could be read in its order; the rest
    // follows.
    if (c.rebuilt) {
      std::sort(got.begin(), got.end());
      std::sort(listed.begin(), listed.end());
    }
    EXPECT_EQ(got, listed);
    EXPECT_FALSE(fs::exists(home / "alice_Welcome3.scr"));
  }
}

// The close on a full disk: the box says which screen and file and why
// ("На устройстве не осталось места"), nothing on the disk is touched, and
// the user may keep the terminal open, free some room and close again,
// which saves what was changed since the start; or close without it.
TEST_F(DamagedFolder, AFullDiskAtTheCloseLosesNothingAndLetsTheTerminalStayOpen) {
  const std::string ini = testsupport::ReadFile(home / "ini.xml");
  struct Case {
    const char* what;
    platform::ui::BoxAnswer answer;
    bool keptOpen;
  } cases[] = {
      {"kept open, then closed with room", platform::ui::BoxAnswer::Yes, true},
      {"closed without the changes", platform::ui::BoxAnswer::No, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(home / "ini.xml", ini);
    for (const auto& [name, bytes] : files) testsupport::WriteFile(home / name, bytes);
    terminal.dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
    platform::ui::SetDialogHandler(terminal.dialogs);
    ASSERT_TRUE(terminal.Start());
    terminal.Show(1024, 768);
    CMarloApp& app = *terminal.app;
    // Changes of the run: a screen shown for the first time, a new one.
    app.SelectScreen(3, true);
    app.OnCommand(app_cmd::kAddScreen);
    Settle();
    const std::map<std::string, std::string> before = Folder();
    std::optional<ScopedSeam<platform::files::WriteFault>> full(
        std::in_place, platform::files::SetWriteFault,
        [this](const fs::path& target) { return target.parent_path() == home ? ENOSPC : 0; });
    terminal.dialogs->QueueQuestionAnswers({c.answer});

    EXPECT_EQ(app.MainFrame()->close(), !c.keptOpen);
    EXPECT_EQ(Folder(), before) << "nothing on the disk touched";
    const auto records = terminal.dialogs->Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].question);
    const std::string& text = records[0].text;
    EXPECT_NE(text.find("«Счет»: Не удалось записать файл " + (home / "alice_Welcome4.scr").string() +
                        ": На устройстве не осталось места"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Не удалось записать файл " + (home / "ini.xml").string() + ": На устройстве не осталось места"),
              std::string::npos)
        << text;
    if (c.keptOpen) {
      // Room is made, and the terminal closed again.
      EXPECT_TRUE(app.MainFrame()->isVisible());
      full.reset();
      EXPECT_TRUE(app.MainFrame()->close());
      EXPECT_EQ(terminal.dialogs->Records().size(), 1u);
    }
    terminal.End();
    full.reset();
    if (c.keptOpen) {
      const std::vector<std::string> listed = ListedScreens();
      ASSERT_EQ(listed.size(), 6u);
      EXPECT_TRUE(fs::exists(home / listed.back())) << "the new screen is saved";
    } else {
      EXPECT_EQ(Folder(), before);
    }
  }
}

// «Сохранить как» of one screen into a folder of another name (Cyrillic,
// with a space) and «Загрузить...» of a file of that folder over another
// screen: the files the two tabs left are set aside when the list is
// written, so nothing rebuilt later brings them back. Then each bit of
// each byte of each "<path" of the list flipped, one at a time: a start
// opens exactly the trader's tabs from the copy kept beside the list, and
// says so; without the copy it opens none but the trader's, and each tab
// it does not open is named, or the list's cut is told.
TEST_F(DamagedFolder, SaveAsAndLoadOverLeaveNoStaleFileAndEveryFlipOpensTheTradersTabs) {
  const fs::path shared = home.parent_path() / (home.filename().string() + " общие экраны");
  fs::remove_all(shared);
  fs::create_directories(shared);
  const fs::path toLoad = shared / "Мой экран.scr";
  testsupport::WriteFile(toLoad, files["alice_Welcome4.scr"]);
  ASSERT_TRUE(terminal.Start());
  CMarloApp& app = *terminal.app;
  app.SelectScreen(1, true);
  terminal.dialogs->QueueFileAnswers({(shared / "Графики 2.scr").string(), toLoad.string()});
  app.OnCommand(app_cmd::kSaveScreenAs);
  app.SelectScreen(2, true);
  app.OnCommand(app_cmd::kLoadScreen);
  Settle();
  std::vector<std::string> tabs;
  for (int i = 0; i < app.Screens().Count(); ++i) tabs.push_back(static_cast<CScreen*>(app.Screens().At(i))->GetPath());
  ASSERT_EQ(tabs.size(), 5u);
  EXPECT_EQ(tabs[1], (shared / "Графики 2.scr").string());
  EXPECT_EQ(tabs[2], toLoad.string());
  terminal.End();
  for (const char* left : {"alice_Welcome2.scr", "alice_Welcome3.scr"}) {
    EXPECT_FALSE(fs::exists(home / left)) << left;
    EXPECT_TRUE(fs::exists(home / (std::string(left) + ".deleted"))) << left;
  }
  for (const std::string& tab : tabs) EXPECT_TRUE(fs::exists(tab)) << tab;

  const std::string good = testsupport::ReadFile(home / "ini.xml");
  const std::string copy = testsupport::ReadFile(home / "ini.xml.copy");
  ASSERT_EQ(good, copy);
  std::vector<std::size_t> tags;
  for (std::size_t at = good.find("<path"); at != std::string::npos; at = good.find("<path", at + 1)) tags.push_back(at);
  ASSERT_EQ(tags.size(), 5u);
  // One of them through the terminal itself: the five tabs, one box.
  std::string flipped = good;
  flipped[tags[2]] = '=';
  testsupport::WriteFile(home / "ini.xml", flipped);
  testsupport::WriteFile(home / "ini.xml.copy", copy);
  const std::vector<std::string> boxes = RunAgain();
  EXPECT_EQ(screenNames.size(), 5u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Списки экранов восстановлены из его копии " + (home / "ini.xml.copy").string()),
            std::string::npos)
      << boxes[0];
  EXPECT_EQ(testsupport::ReadFile(home / "ini.xml"), good);

  // The starts of the flips read the program folder's files from a copy
  // of it in memory: four hundred starts sync no disk.
  testsupport::ScopedHome memory(true);
  for (const auto& entry : fs::directory_iterator(home))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), memory.path() / entry.path().filename());
  std::vector<std::string> tabsThere = tabs;
  for (std::string& tab : tabsThere)
    if (tab.compare(0, home.string().size() + 1, home.string() + "/") == 0)
      tab = (memory.path() / tab.substr(home.string().size() + 1)).string();
  for (const bool withCopy : {true, false})
    for (const std::size_t tag : tags)
      for (std::size_t byte = tag; byte < tag + 5; ++byte)
        for (int bit = 0; bit < 8; ++bit) {
          SCOPED_TRACE("byte " + std::to_string(byte) + ", bit " + std::to_string(bit) +
                       (withCopy ? ", with the copy" : ", without it"));
          std::string bytes = good;
          bytes[byte] = static_cast<char>(bytes[byte] ^ (1 << bit));
          for (const auto& entry : fs::directory_iterator(memory.path()))
            if (entry.path().string().find(".damaged") != std::string::npos) fs::remove(entry.path());
          testsupport::WriteFile(memory.path() / "ini.xml", bytes);
          if (withCopy) testsupport::WriteFile(memory.path() / "ini.xml.copy", copy);
          else fs::remove(memory.path() / "ini.xml.copy");
          IniXml ini;
          ini.Read();
          testsupport::FileScreens screens;
          ReadIniXmlScreens(ini, "alice", true, screens);
          const std::string told = screens.Told();
          EXPECT_NE(told.find((memory.path() / "ini.xml").string() + " повреждён"), std::string::npos) << told;
          if (withCopy) {
            EXPECT_EQ(screens.loaded, tabsThere);
            continue;
          }
          for (const std::string& path : screens.loaded)
            EXPECT_NE(std::find(tabsThere.begin(), tabsThere.end(), path), tabsThere.end()) << path;
          for (const std::string& tab : tabsThere)
            EXPECT_TRUE(std::find(screens.loaded.begin(), screens.loaded.end(), tab) != screens.loaded.end() ||
                        told.find(tab) != std::string::npos || told.find("Список оборван") != std::string::npos)
                << tab << "\n" << told;
        }
  fs::remove_all(shared);
}

// A first start on a full disk: the welcome screens cannot be written into
// the program folder, yet they open, from the program's own bytes; the
// close, once there is room, writes the user's copies and the list names
// them, so the next start opens the same five screens.
TEST(FirstStart, OnAFullDiskTheWelcomeScreensOpenAndAreKeptOnceThereIsRoom) {
  test_support::OfflineTerminal terminal{"corvant_first_full_disk"};
  const fs::path home = terminal.home;
  std::optional<ScopedSeam<platform::files::WriteFault>> full(
      std::in_place, platform::files::SetWriteFault,
      [&home](const fs::path& target) { return target.parent_path() == home ? ENOSPC : 0; });
  ASSERT_TRUE(terminal.Start());
  std::vector<std::string> names;
  for (int i = 0; i < terminal.app->Screens().Count(); ++i) names.push_back(terminal.app->Screens().At(i)->Name());
  ASSERT_EQ(names.size(), 5u);
  EXPECT_FALSE(fs::exists(home / "Welcome1.scr"));
  EXPECT_FALSE(fs::exists(home / "alice_Welcome1.scr"));
  full.reset();
  terminal.End();
  for (int n = 1; n <= 5; ++n) {
    const fs::path copy = home / ("alice_Welcome" + std::to_string(n) + ".scr");
    EXPECT_TRUE(fs::exists(copy)) << copy;
    EXPECT_NE(testsupport::ReadFile(home / "ini.xml").find(copy.filename().string()), std::string::npos) << copy;
  }
  ASSERT_TRUE(terminal.Start());
  std::vector<std::string> again;
  for (int i = 0; i < terminal.app->Screens().Count(); ++i) again.push_back(terminal.app->Screens().At(i)->Name());
  EXPECT_EQ(again, names);
  terminal.End();
}

}  // namespace
