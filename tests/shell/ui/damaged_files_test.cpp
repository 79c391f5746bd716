// The terminal started over a program folder whose files were damaged
// after a run of the user's: whatever the damage, every screen file the
// user had is still there byte for byte (or its damaged bytes are kept
// beside it as ".damaged"), the screen list still names every screen after
// a normal close, and the one box of the start-up names the damaged file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "shell/ui/marlo_app.h"
#include "shell/ui/screen.h"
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

// A screen file the trader picks to load: one that cannot be read is said
// to be so and changes nothing; one read in part is kept as ".damaged"
// before the screen it gives can be saved over it.
TEST_F(DamagedFolder, AScreenFileChosenToLoadIsToldWhenItIsDamaged) {
  const std::string layout = files["alice_Welcome3.scr"];
  const fs::path noise = home / "noise.scr", holed = home / "holed.scr";
  testsupport::WriteFile(noise, Noise(400, 4));
  const std::string withNul = std::string(layout).insert(layout.size() / 2, 1, '\0');
  testsupport::WriteFile(holed, withNul);
  ASSERT_TRUE(terminal.Start());
  Settle();
  CMarloApp& app = *terminal.app;
  CScreen* before = app.GetCurrentScreen();
  terminal.dialogs->QueueFileAnswers({noise.string(), holed.string()});
  app.OnCommand(app_cmd::kLoadScreen);
  EXPECT_EQ(app.GetCurrentScreen(), before);
  ASSERT_EQ(terminal.dialogs->Records().size(), 1u);
  EXPECT_EQ(terminal.dialogs->Records()[0].caption, noise.string());
  EXPECT_EQ(terminal.dialogs->Records()[0].kind, platform::ui::NoticeKind::Error);

  app.OnCommand(app_cmd::kLoadScreen);
  ASSERT_EQ(app.GetCurrentScreen()->GetPath(), holed.string());
  EXPECT_EQ(testsupport::ReadFile(home / "holed.scr.damaged"), withNul);
  ASSERT_EQ(terminal.dialogs->Records().size(), 2u);
  EXPECT_NE(terminal.dialogs->Records()[1].text.find(holed.string() + ".damaged"), std::string::npos);
  terminal.End();
}

}  // namespace
