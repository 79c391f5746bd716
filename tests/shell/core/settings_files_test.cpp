#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <regex>

#include "foundation/sound_settings.h"
#include "platform/files/atomic_file.h"
#include "platform/files/set_aside.h"
#include "platform/profile/private_profile.h"
#include "platform/registry/registry.h"
#include "platform/ui/dialogs.h"
#include "protocol/web_folders.h"
#include "shell/core/app_folders.h"
#include "shell/core/app_profile.h"
#include "shell/core/ini_xml.h"
#include "shell/core/promo_code.h"
#include "shell/core/screen_paths.h"
#include "shell/core/single_instance.h"
#include "tests/support/file_screens.h"
#include "tests/support/test_support.h"

using testsupport::FileScreens;
using testsupport::ListOf;
using testsupport::PathOf;
using testsupport::ScreenFile;

TEST(AppFolders, TrailingSlashAndSubFolders) {
  testsupport::ScopedHome home;
  EXPECT_EQ(GetAppDir(), home.path().string() + "/");
  EXPECT_EQ(GetCacheDir(), home.path().string() + "/CACHE/");
  EXPECT_EQ(GetHistoryDir(), home.path().string() + "/HISTORY/");
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / "HISTORY"));
  EXPECT_EQ(InstanceName("C:\\Trade\\"), "C__Trade_");
  EXPECT_EQ(InstanceName("/home/a/x/"), "_home_a_x_");
}

// A second copy that reaches the running copy's program folder by another
// path (a link, a doubled or "." separator) and with a runtime folder of its
// own is still the second copy on that folder.
TEST(SingleInstance, AnyPathToTheRunningCopysFolderIsRefused) {
  auto boxes = std::make_shared<platform::ui::ScriptedDialogs>();
  const auto previous = platform::ui::SetDialogHandler(boxes);
  testsupport::TempDir dir;
  const auto home = dir.path() / "home";
  std::filesystem::create_directory(home);
  std::filesystem::create_directory_symlink(home, dir.path() / "link");
  std::optional<testsupport::ScopedEnv> runtime(std::in_place, "XDG_RUNTIME_DIR", (dir.path() / "run1").string());
  std::filesystem::create_directory(dir.path() / "run1");
  std::optional<testsupport::ScopedEnv> program(std::in_place, "CORVANT_HOME", home.string());
  platform::instance_lock::InstanceLock running;
  ASSERT_TRUE(CheckSingleInstance(false, running));

  std::filesystem::create_directory(dir.path() / "run2");
  runtime.emplace("XDG_RUNTIME_DIR", (dir.path() / "run2").string());
  const std::string d = dir.path().string();
  for (const std::string& path : {home.string(), d + "/link", d + "/link/", d + "//home", d + "/./home"}) {
    program.emplace("CORVANT_HOME", path);
    platform::instance_lock::InstanceLock second;
    EXPECT_FALSE(CheckSingleInstance(false, second)) << path;
    EXPECT_TRUE(CheckSingleInstance(true, second)) << path;
  }
  const auto records = boxes->Records();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records.back().text, SingleInstanceRefusedText());
  EXPECT_EQ(records.back().kind, platform::ui::NoticeKind::Error);

  running.Release();
  program.emplace("CORVANT_HOME", d + "/link");
  platform::instance_lock::InstanceLock after;
  EXPECT_TRUE(CheckSingleInstance(false, after));
  platform::ui::SetDialogHandler(previous);
}

TEST(StoredPaths, RelativeToTheProgramFolder) {
  struct Case {
    const char* path;
    const char* folder;
    bool windows;
    const char* text;
    bool relative;
  };
  const Case cases[] = {
      {"C:\\Trade\\Screens\\A.scr", "C:\\Trade\\", true, "screens\\a.scr", true},
      {"D:\\Other\\A.scr", "C:\\Trade\\", true, "d:\\other\\a.scr", false},
      // The old rule removes every occurrence of the folder.
      {"C:\\T\\x\\C:\\T\\y.scr", "C:\\T\\", true, "x\\y.scr", true},
      {"/h/x/Alice.scr", "/h/x/", false, "Alice.scr", true},
      {"/h/x/Sub/B.scr", "/h/x/", false, "Sub/B.scr", true},
      {"/y/A.scr", "/h/x/", false, "/y/A.scr", false},
      // Names differ by case here: no match, and nothing lower-cased.
      {"/H/X/A.scr", "/h/x/", false, "/H/X/A.scr", false},
      {"/h/x/a/h/x/b.scr", "/h/x/", false, "a/h/x/b.scr", true},
  };
  for (const auto& c : cases) {
    const auto s = MakeRelativePath(c.path, c.folder, c.windows);
    EXPECT_EQ(s.text, c.text) << c.path;
    EXPECT_EQ(s.relative, c.relative) << c.path;
  }
  testsupport::ScopedHome home;
  EXPECT_EQ(ResolveStoredPath("screens\\a.scr", true), GetAppDir() + "screens/a.scr");
  EXPECT_EQ(ResolveStoredPath("/y/A.scr", false), "/y/A.scr");
}

TEST(IniXml, RewritesOnlyTheCurrentUser) {
  testsupport::ScopedHome home;
  const std::string dir = GetAppDir();
  const std::string b_element =
      "\r\n\t<user login=\"B\">\r\n\t\t<screens>\r\n\t\t\t<path isRelative=\"0\">/else/where.scr</path>"
      "\r\n\t\t\t<path isRelative=\"1\">b 1.scr</path>\r\n\t\t</screens>\r\n\t</user>";
  testsupport::WriteFile(home.path() / "ini.xml",
                         "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Velmora_Parameters v=\"1.0\">"
                         "\r\n\t<Sounds>\r\n\t\t<SysMsg>false</SysMsg>\r\n\t\t<News>true</News>\r\n\t</Sounds>"
                         "\r\n\t<user login=\"A\">\r\n\t\t<screens>\r\n\t\t\t<path isRelative=\"1\">old.scr</path>"
                         "\r\n\t\t</screens>\r\n\t</user>" +
                             b_element + "\r\n</Velmora_Parameters>");
  IniXml ini;
  ini.Read();
  EXPECT_FALSE(SoundSettings::Global().sysMsg);
  EXPECT_TRUE(SoundSettings::Global().stratOrder);  // missing: on
  EXPECT_EQ(ini.UserScreens("A"), (std::vector<std::string>{dir + "old.scr"}));
  EXPECT_EQ(ini.UserScreens("B"), (std::vector<std::string>{"/else/where.scr", dir + "b 1.scr"}));
  EXPECT_FALSE(ini.UserScreens("C"));

  ASSERT_TRUE(ini.Write("A", {dir + "Screens/New.scr"}));
  const std::string text = testsupport::ReadFile(home.path() / "ini.xml");
  EXPECT_NE(text.find(b_element), std::string::npos) << text;
  EXPECT_NE(text.find("<path isRelative=\"1\">Screens/New.scr</path>"), std::string::npos) << text;
  EXPECT_EQ(text.find("old.scr"), std::string::npos);
  EXPECT_NE(text.find("<SysMsg>false</SysMsg>"), std::string::npos);
  // Written again (a close taken back, then made again), with the tabs'
  // names: the other users are still there.
  ASSERT_TRUE(ini.Write("A", {dir + "Screens/New.scr", "/x.scr"}, {"Мой экран", "A&B \"C\""}));
  const std::string again = testsupport::ReadFile(home.path() / "ini.xml");
  EXPECT_NE(again.find(b_element), std::string::npos) << again;
  IniXml reread;
  reread.Read();
  EXPECT_EQ(reread.UserScreenEntries("A"),
            (std::vector<StoredScreen>{{dir + "Screens/New.scr", "Мой экран"}, {"/x.scr", "A&B \"C\""}}));
  EXPECT_EQ(reread.UserScreens("B"), (std::vector<std::string>{"/else/where.scr", dir + "b 1.scr"}));
  SoundSettings::Global().sysMsg = true;
}

// Only "user" elements hold a login's screens, when read as when written:
// a foreign element with the same login before it neither stands in for the
// user nor makes the user's screens change after another login's save.
TEST(IniXml, AnotherElementWithTheLoginIsNoUser) {
  testsupport::ScopedHome home;
  testsupport::WriteFile(home.path() / "ini.xml",
                         "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Velmora_Parameters v=\"1.0\">"
                         "\r\n\t<u+ser login=\"A\"><screens><path isRelative=\"0\">/foreign.scr</path></screens></u+ser>"
                         "\r\n\t<user login=\"A\"><screens><path isRelative=\"0\">/a.scr</path></screens></user>"
                         "\r\n</Velmora_Parameters>");
  IniXml ini;
  ini.Read();
  EXPECT_EQ(ini.UserScreens("A"), (std::vector<std::string>{"/a.scr"}));
  ASSERT_TRUE(ini.Write("B", {"/b.scr"}));
  IniXml again;
  again.Read();
  EXPECT_EQ(again.UserScreens("A"), (std::vector<std::string>{"/a.scr"}));
  EXPECT_EQ(again.UserScreens("B"), (std::vector<std::string>{"/b.scr"}));
}

// ini.xml is every user's: a damaged one is kept as it was, never rewritten
// with one login alone, and the logins that could be read stay.
TEST(IniXml, ADamagedFileIsKeptAndNoOtherUserIsLost) {
  const auto user = [](const char* login) {
    return std::string("\r\n\t<user login=\"") + login +
           "\">\r\n\t\t<screens>\r\n\t\t\t<path isRelative=\"0\">/" + login +
           ".scr</path>\r\n\t\t</screens>\r\n\t</user>";
  };
  const std::string sound = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Velmora_Parameters v=\"1.0\">" +
                            user("alice") + user("bob") + user("carol") + "\r\n</Velmora_Parameters>";
  const auto carolAt = sound.find("carol");
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> kept;
  } cases[] = {
      {"a NUL in carol's element", std::string(sound).insert(carolAt, 1, '\0'), {"alice", "bob"}},
      {"cut in half", sound.substr(0, sound.size() / 2), {}},
      {"a stray &", std::string(sound).insert(carolAt, 1, '&'), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScopedHome home;
    testsupport::WriteFile(home.path() / "ini.xml", c.bytes);
    IniXml ini;
    ini.Read();
    ASSERT_TRUE(ini.Write("dave", {"/dave.scr"}));
    EXPECT_EQ(testsupport::ReadFile(home.path() / "ini.xml.damaged"), c.bytes);
    IniXml again;
    again.Read();
    EXPECT_EQ(again.UserScreens("dave"), (std::vector<std::string>{"/dave.scr"}));
    for (const std::string& login : c.kept)
      EXPECT_EQ(again.UserScreens(login), (std::vector<std::string>{"/" + login + ".scr"})) << login;
    EXPECT_FALSE(again.UserScreens("carol"));
  }
  // A login the file cannot hold is refused when given, the file untouched.
  testsupport::ScopedHome home;
  testsupport::WriteFile(home.path() / "ini.xml", sound);
  IniXml ini;
  ini.Read();
  EXPECT_FALSE(ini.Write("名前", {"/x.scr"}));
  EXPECT_EQ(testsupport::ReadFile(home.path() / "ini.xml"), sound);
}

TEST(IniXml, LoginsWithMarkupRoundTrip) {
  testsupport::ScopedHome home;
  const std::string odd = "A&B<\"x\">";
  IniXml first;
  first.Read();
  ASSERT_TRUE(first.Write("plain", {"/p.scr"}));
  IniXml second;
  second.Read();
  ASSERT_TRUE(second.Write(odd, {"/q&<.scr"}));
  IniXml third;
  third.Read();
  EXPECT_EQ(third.UserScreens(odd), (std::vector<std::string>{"/q&<.scr"}));
  EXPECT_EQ(third.UserScreens("plain"), (std::vector<std::string>{"/p.scr"}));
  // No screens: the file stays as it was.
  const auto before = testsupport::ReadFile(home.path() / "ini.xml");
  EXPECT_TRUE(third.Write(odd, {}));
  EXPECT_EQ(testsupport::ReadFile(home.path() / "ini.xml"), before);
}

TEST(IniXml, ScreensAtStartUp) {
  testsupport::ScopedHome home;
  const std::string dir = GetAppDir();
  testsupport::WriteFile(home.path() / "Welcome1.scr", "1");
  testsupport::WriteFile(home.path() / "Welcome3.scr", "3");
  IniXml none;
  none.Read();
  {
    // No file: the welcome screens, saved as the user's copies under a
    // file name the login cannot steer elsewhere; those the folder lacks
    // (a first start on a full disk) come from the program's own bytes.
    FileScreens screens;
    EXPECT_TRUE(ReadIniXmlScreens(none, "../x/y", true, screens));
    EXPECT_EQ(screens.tried, (std::vector<std::string>{dir + "Welcome1.scr", dir + "Welcome3.scr"}));
    const std::string copy = dir + "%2E.%2Fx%2Fy_Welcome";
    EXPECT_EQ(screens.loaded, (std::vector<std::string>{copy + "1.scr", copy + "2.scr", copy + "3.scr",
                                                        copy + "4.scr", copy + "5.scr"}));
    EXPECT_EQ(screens.fromProgram, (std::vector<std::string>{copy + "2.scr", copy + "4.scr", copy + "5.scr"}));
    EXPECT_TRUE(screens.notices.empty());
  }
  {
    FileScreens screens;
    EXPECT_FALSE(ReadIniXmlScreens(none, "u", false, screens));
    EXPECT_TRUE(screens.tried.empty());
  }
  ASSERT_TRUE(none.Write("u", {dir + "Welcome3.scr", dir + "gone.scr"}));
  IniXml saved;
  saved.Read();
  FileScreens screens;
  EXPECT_TRUE(ReadIniXmlScreens(saved, "u", true, screens));
  EXPECT_EQ(screens.tried, (std::vector<std::string>{dir + "Welcome3.scr", dir + "gone.scr"}));
  EXPECT_EQ(screens.loaded, (std::vector<std::string>{dir + "Welcome3.scr"}));
}

TEST(AppProfile, DefaultsWrittenInOrderPrivately) {
  testsupport::ScopedHome home;
  testsupport::WriteFile(home.path() / "Velmora.ini", "[Recent File List]\r\nFile1=x.scr\r\n");
  ServerSettings servers;
  ProxySettings proxy;
  ReadProfile(servers, proxy);
  EXPECT_EQ(servers.addresses[0], kDefaultServerAddress);
  EXPECT_EQ(servers.ports[0], 2001u);
  EXPECT_EQ(servers.ports[1], 443u);
  ASSERT_TRUE(WriteProfile(servers, proxy));
  EXPECT_EQ(testsupport::ReadFile(home.path() / "Velmora.ini"),
            "[Recent File List]\r\nFile1=x.scr\r\n"
            "[system]\r\nip main=127.0.0.1\r\nip res=127.0.0.1\r\nport main=2001\r\nport res=443\r\n"
            "[proxy]\r\nis On=0\r\naddr=0.0.0.0\r\nport=0\r\nlogin=\r\npassword=\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((home.path() / "Velmora.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AppProfile, ValuesRoundTripAndBadAddressKeepsTheOld) {
  testsupport::ScopedHome home;
  ServerSettings servers{{"10.0.0.1", "10.0.0.2"}, {7000, 7001}};
  ProxySettings proxy;
  proxy.SetUseProxy(true);
  proxy.SetAddress(TextToHostAddress("192.168.1.9"));
  proxy.SetPort(3128);
  proxy.SetLogin("Иван");
  proxy.SetPassword("p=w ;");
  ASSERT_TRUE(WriteProfile(servers, proxy));
  ServerSettings s2;
  ProxySettings p2;
  ReadProfile(s2, p2);
  EXPECT_EQ(s2.addresses, servers.addresses);
  EXPECT_EQ(s2.ports, servers.ports);
  EXPECT_TRUE(p2.GetUseProxy());
  EXPECT_EQ(p2.GetAddressText(), "192.168.1.9");
  EXPECT_EQ(p2.GetPort(), 3128);
  EXPECT_EQ(p2.GetLogin(), "Иван");
  EXPECT_EQ(p2.GetPassword(), "p=w ;");

  testsupport::WriteFile(home.path() / "Velmora.ini", "[proxy]\r\naddr=proxy.example\r\nport=70000\r\n");
  ProxySettings p3;
  p3.SetAddress(TextToHostAddress("1.2.3.4"));
  ReadProfile(s2, p3);
  EXPECT_EQ(p3.GetAddressText(), "1.2.3.4");
  EXPECT_EQ(p3.GetPort(), 70000 % 65536);
}

// Connection settings entered on a day the program folder takes no write
// (a full disk, a folder or a file system without the right to write): the
// box names the file and the reason, the file keeps its bytes, and the
// settings entered hold for the rest of the run, for every reader of the
// file. The same settings at the next logon are not told again, other ones
// are; with room again they are written.
TEST(AppProfile, SettingsThatCannotBeWrittenAreToldAndHeldForTheRun) {
  struct Case {
    const char* what;
    int error;
    const char* reason;
  } cases[] = {
      {"a full disk", ENOSPC, "На устройстве не осталось места"},
      {"a folder without the right to write", EACCES, "Отказано в доступе"},
      {"a read-only file system", EROFS, "Файловая система доступна только для чтения"},
  };
  const ServerSettings servers{{"10.0.0.1", "10.0.0.2"}, {7000, 7001}};
  ProxySettings typed;
  typed.SetUseProxy(true);
  typed.SetAddress(TextToHostAddress("192.168.1.9"));
  typed.SetPort(3128);
  typed.SetLogin("proxy user");
  typed.SetPassword("secret");
  const auto proxyText = [](const ProxySettings& p) {
    return std::to_string(p.GetUseProxy()) + " " + p.GetAddressText() + ":" + std::to_string(p.GetPort()) + " " +
           p.GetLogin() + " " + p.GetPassword();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScopedHome home;
    auto dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
    const auto previousDialogs = platform::ui::SetDialogHandler(dialogs);
    const std::string file = ProfileFile();
    ASSERT_TRUE(WriteProfile(servers, ProxySettings()));
    const std::string before = testsupport::ReadFile(file);

    platform::files::SetWriteFault([&c](const auto&) { return c.error; });
    EXPECT_FALSE(WriteProfile(servers, typed));
    EXPECT_EQ(testsupport::ReadFile(file), before);
    ASSERT_EQ(dialogs->Records().size(), 1u);
    const std::string text = dialogs->Records()[0].text;
    EXPECT_NE(text.find("Файл настроек соединения " + file + " не записан: " + c.reason), std::string::npos) << text;
    EXPECT_NE(text.find("Прежний файл оставлен как есть. Введённые настройки действуют в этом сеансе и будут "
                        "записаны в файл при следующем входе, переподключении или закрытии программы, как только "
                        "запись станет возможной."),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << "no password in a box";
    ServerSettings read;
    ProxySettings proxy;
    ReadProfile(read, proxy);
    EXPECT_EQ(proxyText(proxy), proxyText(typed)) << "held for the run";
    EXPECT_EQ(read.addresses, servers.addresses);

    EXPECT_FALSE(WriteProfile(servers, typed)) << "the next logon";
    EXPECT_EQ(dialogs->Records().size(), 1u) << "told once";
    ProxySettings other = typed;
    other.SetPort(8080);
    EXPECT_FALSE(WriteProfile(servers, other));
    EXPECT_EQ(dialogs->Records().size(), 2u) << "other settings are told";

    std::string why;
    EXPECT_FALSE(WriteHeldProfile(&why)) << "a reconnect on the full disk";
    EXPECT_NE(why.find(file + " не записан: " + c.reason), std::string::npos) << why;
    EXPECT_EQ(testsupport::ReadFile(file), before);

    // Room again: the next reconnect or close writes what was held.
    platform::files::SetWriteFault({});
    EXPECT_TRUE(WriteHeldProfile());
    EXPECT_NE(testsupport::ReadFile(file).find("port=8080\r\n"), std::string::npos);
    EXPECT_NE(testsupport::ReadFile(file).find("login=proxy user\r\n"), std::string::npos);
    ReadProfile(read, proxy);
    EXPECT_EQ(proxyText(proxy), proxyText(other));
    EXPECT_EQ(dialogs->Records().size(), 2u) << "nothing more to tell";
    const std::string written = testsupport::ReadFile(file);
    EXPECT_TRUE(WriteHeldProfile()) << "nothing waits any more";
    EXPECT_EQ(testsupport::ReadFile(file), written);
    EXPECT_TRUE(WriteProfile(servers, other));
    platform::ui::SetDialogHandler(previousDialogs);
  }
}

// A first start on a full disk where nothing was typed: the box says the
// file was not made and the defaults hold, not that typed settings do; the
// file is made once there is room. Settings the file already holds are not
// held when it cannot be written, and the box says only that, once.
TEST(AppProfile, AFirstStartOnAFullDiskSpeaksOfNoTypedSettings) {
  testsupport::ScopedHome home;
  auto dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  const auto previousDialogs = platform::ui::SetDialogHandler(dialogs);
  const std::string file = ProfileFile();
  ServerSettings servers;
  ProxySettings proxy;
  ReadProfile(servers, proxy);
  platform::files::SetWriteFault([](const auto&) { return ENOSPC; });
  EXPECT_FALSE(WriteProfile(servers, proxy));
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(dialogs->Records().size(), 1u);
  const std::string text = dialogs->Records()[0].text;
  EXPECT_NE(text.find("Файл настроек соединения " + file + " не записан: На устройстве не осталось места. "
                      "Действуют настройки по умолчанию; они будут записаны в файл"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Введённые"), std::string::npos) << text;
  EXPECT_EQ(text.find("Прежний файл"), std::string::npos) << text;
  platform::files::SetWriteFault({});
  EXPECT_TRUE(WriteHeldProfile());
  EXPECT_NE(testsupport::ReadFile(file).find("port main=2001\r\n"), std::string::npos);

  // The same settings in other words ("02001"): the write would change
  // the file's bytes, not what it holds.
  const std::string same = std::regex_replace(testsupport::ReadFile(file), std::regex("port main=2001"), "port main=02001");
  testsupport::WriteFile(file, same);
  platform::files::SetWriteFault([](const auto&) { return ENOSPC; });
  EXPECT_FALSE(WriteProfile(servers, proxy)) << "what the file holds already";
  ASSERT_EQ(dialogs->Records().size(), 2u);
  EXPECT_EQ(dialogs->Records()[1].text, "Файл настроек соединения " + file +
                                            " не записан: На устройстве не осталось места. Прежний файл оставлен как "
                                            "есть.");
  EXPECT_FALSE(WriteProfile(servers, proxy)) << "the next logon";
  EXPECT_EQ(dialogs->Records().size(), 2u) << "told once";
  platform::files::SetWriteFault({});
  EXPECT_TRUE(WriteHeldProfile());
  EXPECT_EQ(testsupport::ReadFile(file), same) << "nothing was held";
  platform::ui::SetDialogHandler(previousDialogs);
}

// A damaged settings file is told at start-up, and the servers it still
// holds are the ones read, not the defaults.
TEST(AppProfile, ADamagedFileIsToldAndItsServersKept) {
  testsupport::ScopedHome home;
  const std::string file = GetAppDir() + "Velmora.ini";
  const std::string servers = "[system]\r\nip main=10.1.2.3\r\nip res=10.1.2.4\r\nport main=7001\r\nport res=7002\r\n";
  testsupport::WriteFile(file, std::string("\x01\x02garbage\xff") + servers);
  const std::optional<std::string> notice = RepairProfileFile();
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find("повреждён: " + file), std::string::npos) << *notice;
  EXPECT_NE(notice->find("сохранена как " + file + ".damaged"), std::string::npos) << *notice;
  EXPECT_EQ(testsupport::ReadFile(file), servers);
  ServerSettings read;
  ProxySettings proxy;
  ReadProfile(read, proxy);
  EXPECT_EQ(read.addresses[0], "10.1.2.3");
  EXPECT_EQ(read.ports[0], 7001u);
  EXPECT_FALSE(RepairProfileFile()) << "told once";
  testsupport::WriteFile(file, "");
  const std::optional<std::string> empty = RepairProfileFile();
  ASSERT_TRUE(empty);
  EXPECT_NE(empty->find("пуст: " + file), std::string::npos) << *empty;
}

// A damaged Velmora.ini whose cleaned copy cannot be written, or that
// cannot be set aside: the trader's file stays where it was, byte for
// byte, this run reads the servers from its sound lines, and the box says
// what happened and why, in Russian. Once the disk has room again, the
// next start mends it.
TEST(AppProfile, ADamagedFileThatCannotBeWrittenAgainStaysInPlace) {
  namespace fs = std::filesystem;
  const std::string servers = "[system]\r\nip main=10.1.2.3\r\nip res=10.1.2.4\r\nport main=7001\r\nport res=7002\r\n";
  const std::string damaged = std::string("\x01\x02garbage\xff") + servers;
  const auto fault = [](int error) {
    return [error] { platform::files::SetWriteFault([error](const auto&) { return error; }); };
  };
  const auto fillSeries = [] {
    for (int n = 1; n <= platform::files::kMaxSetAsideCopies; ++n)
      testsupport::WriteFile(platform::files::SetAsideName(ProfileFile(), platform::files::kDamagedSuffix, n), "x");
  };
  struct Case {
    const char* what;
    std::function<void()> harm, heal;
    std::string reason;
  } cases[] = {
      {"a full disk", fault(ENOSPC), [] { platform::files::SetWriteFault({}); }, "На устройстве не осталось места"},
      {"a read-only file system", fault(EROFS), [] { platform::files::SetWriteFault({}); },
       "Файловая система доступна только для чтения"},
      {"every name for a copy taken", fillSeries, [] {}, "в папке уже 1000 его копий"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScopedHome home;
    const std::string file = ProfileFile();
    testsupport::WriteFile(file, damaged);
    c.harm();
    const std::optional<std::string> notice = RepairProfileFile();
    ServerSettings read;
    ProxySettings proxy;
    ReadProfile(read, proxy);
    c.heal();
    EXPECT_EQ(testsupport::ReadFile(file), damaged) << "the trader's file in place, as it was";
    EXPECT_FALSE(fs::exists(file + ".damaged") && testsupport::ReadFile(file + ".damaged") == damaged);
    EXPECT_EQ(read.addresses[0], "10.1.2.3");
    EXPECT_EQ(read.addresses[1], "10.1.2.4");
    EXPECT_EQ(read.ports[0], 7001u);
    EXPECT_EQ(read.ports[1], 7002u);
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("повреждён: " + file + ". Отложить его и записать заново без повреждённых строк не удалось: " +
                           c.reason),
              std::string::npos)
        << *notice;
    EXPECT_NE(notice->find("Файл оставлен как есть; настройки взяты из строк, которые удалось прочитать."),
              std::string::npos)
        << *notice;
    EXPECT_EQ(notice->find("нет адреса"), std::string::npos) << "the servers are there: " << *notice;
    std::size_t temporary = 0;
    for (const auto& entry : fs::directory_iterator(home.path()))
      temporary += entry.path().filename().string().find(".tmp") != std::string::npos;
    EXPECT_EQ(temporary, 0u) << "no cleaned copy left behind";
  }
  // Room again: the next start sets it aside and writes it clean.
  testsupport::ScopedHome home;
  testsupport::WriteFile(ProfileFile(), damaged);
  platform::files::SetWriteFault([](const auto&) { return ENOSPC; });
  EXPECT_TRUE(RepairProfileFile());
  platform::files::SetWriteFault({});
  const std::optional<std::string> mended = RepairProfileFile();
  ASSERT_TRUE(mended);
  EXPECT_NE(mended->find("Файл записан заново"), std::string::npos) << *mended;
  EXPECT_EQ(testsupport::ReadFile(ProfileFile()), servers);
  EXPECT_EQ(testsupport::ReadFile(ProfileFile() + ".damaged"), damaged);
}

// What the start-up finds where Velmora.ini should be, the one text the
// trader is told of it, the servers then read, and what the file and its
// ".damaged" hold afterwards. Nothing waits on a FIFO or reads a device;
// whatever lost the servers, the text names the settings file.
TEST(AppProfile, EveryFileThatGivesNoServerIsNamed) {
  namespace fs = std::filesystem;
  testsupport::ScopedHome home;
  const fs::path file = GetAppDir() + "Velmora.ini", kept = file.string() + ".damaged";
  const std::string servers = "ip main=10.1.2.3\r\nip res=10.1.2.4\r\nport main=7001\r\nport res=7002\r\n";
  const std::string whole = "[system]\r\n" + servers;
  const std::string tooLong = whole + std::string(platform::profile::kMaxProfileBytes, ';');
  const std::string defaults = std::string(kDefaultServerAddress) + ":" + std::to_string(kDefaultMainPort);
  struct Case {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> told;  // parts of the one text; none: nothing told
    std::string main;               // the main server read, address:port
    // What stands at the file's place and at ".damaged" afterwards:
    // bytes, "FIFO", "-> target" for a link, "none".
    std::string after, aside;
  } cases[] = {
      {"whole", [&] { testsupport::WriteFile(file, whole); }, {}, "10.1.2.3:7001", whole, "none"},
      {"missing", [] {}, {}, defaults, "none", "none"},
      {"a question mark before the header",
       [&] { testsupport::WriteFile(file, "?" + whole); },
       {},
       "10.1.2.3:7001",
       "?" + whole,
       "none"},
      {"printable junk on the header's line",
       [&] { testsupport::WriteFile(file, "\xc0\x80\xab" + whole); },
       {},
       "10.1.2.3:7001",
       "\xc0\x80\xab" + whole,
       "none"},
      {"cut in half",
       [&] { testsupport::WriteFile(file, whole.substr(0, whole.size() / 2)); },
       {"В файле настроек соединения " + file.string() + " нет порта основного сервера, порта резервного сервера",
        "взяты значения по умолчанию"},
       "10.1.2.3:" + std::to_string(kDefaultMainPort),
       whole.substr(0, whole.size() / 2),
       "none"},
      {"keys under no section",
       [&] { testsupport::WriteFile(file, servers); },
       {"В файле настроек соединения " + file.string() +
        " нет адреса основного сервера, порта основного сервера, адреса резервного сервера, порта резервного сервера"},
       defaults,
       servers,
       "none"},
      {"damaged, the servers cut",
       [&] { testsupport::WriteFile(file, "\x01" + whole.substr(0, 28)); },
       {"повреждён: " + file.string(),
        "В нём нет порта основного сервера, адреса резервного сервера, порта резервного сервера"},
       "10.1.2.3:" + std::to_string(kDefaultMainPort),
       "[system]\r\nip main=10.1.2.3\r\n",
       "\x01" + whole.substr(0, 28)},
      {"a FIFO",
       [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
       {"Файл настроек соединения " + file.string() + " не является обычным файлом",
        "не читался и переименован в " + kept.string(), "Взяты настройки по умолчанию"},
       defaults,
       "none",
       "FIFO"},
      {"a link to /dev/zero",
       [&] { fs::create_symlink("/dev/zero", file); },
       {"Файл настроек соединения " + file.string() + " не является обычным файлом",
        "не читался и переименован в " + kept.string()},
       defaults,
       "none",
       "-> /dev/zero"},
      {"too long",
       [&] { testsupport::WriteFile(file, tooLong); },
       {"Файл настроек соединения " + file.string() + " слишком велик", "не читался и переименован в " + kept.string()},
       defaults,
       "none",
       tooLong},
  };
  const auto at = [](const fs::path& p) -> std::string {
    const auto status = fs::symlink_status(p);
    if (!fs::exists(status)) return "none";
    if (fs::is_fifo(status)) return "FIFO";
    if (fs::is_symlink(status)) return "-> " + fs::read_symlink(p).string();
    return testsupport::ReadFile(p);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file);
    fs::remove(kept);
    c.make();
    const std::optional<std::string> told =
        testsupport::RunBounded([] { return RepairProfileFile().value_or("(nothing)"); });
    ASSERT_TRUE(told) << "the repair never ended";
    if (c.told.empty()) {
      EXPECT_EQ(*told, "(nothing)");
    }
    for (const std::string& part : c.told) EXPECT_NE(told->find(part), std::string::npos) << *told;
    EXPECT_EQ(at(file), c.after);
    EXPECT_EQ(at(kept), c.aside);
    ServerSettings read;
    ProxySettings proxy;
    ReadProfile(read, proxy);
    EXPECT_EQ(read.addresses[0] + ":" + std::to_string(read.ports[0]), c.main);
  }
}

TEST(AppProfile, TheWebFoldersBaseIsASetting) {
  testsupport::ScopedHome home;
  const WebFolders before = WebFolders::Current();
  struct Case {
    const char* ini;
    const char* update;
    const char* charts;
  };
  for (const Case& c :
       {Case{"", WebFolders::kDefaultUpdateFolder, WebFolders::kDefaultChartsFolder},
        Case{"web=http://127.0.0.1:8123", "http://127.0.0.1:8123/update/", "http://127.0.0.1:8123/charts/"},
        Case{"web=ftp://host/", WebFolders::kDefaultUpdateFolder, WebFolders::kDefaultChartsFolder}}) {
    SCOPED_TRACE(c.ini);
    WebFolders::SetCurrent(WebFolders());
    testsupport::WriteFile(home.path() / "Velmora.ini", std::string("[system]\r\n") + c.ini + "\r\n");
    ServerSettings servers;
    ProxySettings proxy;
    ReadProfile(servers, proxy);
    EXPECT_EQ(WebFolders::Current().GetUpdateFolder(), c.update);
    EXPECT_EQ(WebFolders::Current().GetChartsFolder(), c.charts);
  }
  WebFolders::SetCurrent(before);
}

TEST(PromoCode, FromTheRegistry) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv store("CORVANT_REGISTRY", (dir.path() / "registry").string());
  LoadPromoCode();
  EXPECT_EQ(PromoSuffix(), "|");
  ASSERT_TRUE(platform::registry::WriteString("FxHvC_Reg", "PromoCode", "SPRING25"));
  LoadPromoCode();
  EXPECT_EQ(PromoSuffix(), "|SPRING25");
  ASSERT_TRUE(platform::registry::WriteString("FxHvC_Reg", "PromoCode", std::string(100, 'x')));
  LoadPromoCode();
  EXPECT_EQ(PromoSuffix(), "|");
}

// A file damaged a second time after its first copy was set aside: the
// first copy stays as it was, the second goes to the next free name, and
// the trader is told that one; the same damage found again, start after
// start, makes no further copy.
TEST(SetAsideCopies, ASecondDamageKeepsTheFirstCopy) {
  struct Case {
    const char* file;
    std::string first, second;
    // Meets the damaged file as the start-up does; the copy it names.
    std::function<std::string()> meet;
  } cases[] = {
      {"ini.xml", "<?xml version=\"1.0\"?><Velmora_Parameters><user login=\"a\">&</user></Velmora_Parameters>",
       "<?xml version=\"1.0\"?><Velmora_Parameters><user login=\"b\">&</user></Velmora_Parameters>",
       [] {
         IniXml ini;
         ini.Read();
         return ini.Damage().kept.string();
       }},
      {"Velmora.ini", "\x01[system]\r\nip main=10.0.0.1\r\n", "\x02[system]\r\nip main=10.0.0.2\r\n",
       [] {
         const std::optional<std::string> notice = RepairProfileFile();
         return notice ? *notice : std::string();
       }},
      {"alice_Main.scr", "<?xml version=\"1.0\"?><Screen name=\"A\" version=\"2\"><Nodes>",
       "<?xml version=\"1.0\"?><Screen name=\"B\" version=\"2\"><Nodes>",
       [] {
         std::string kept;
         int error = 0;
         EXPECT_TRUE(shell::KeepDamagedScreenFile(GetAppDir() + "alice_Main.scr", kept, error)) << error;
         return kept;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testsupport::ScopedHome home;
    const std::filesystem::path file = home.path() / c.file;
    const std::string copy1 = file.string() + ".damaged", copy2 = file.string() + ".damaged.2";
    testsupport::WriteFile(file, c.first);
    EXPECT_NE(c.meet().find(copy1), std::string::npos);
    testsupport::WriteFile(file, c.second);
    const std::string told = c.meet();
    EXPECT_NE(told.find(copy2), std::string::npos) << told;
    EXPECT_EQ(testsupport::ReadFile(copy1), c.first);
    EXPECT_EQ(testsupport::ReadFile(copy2), c.second);
    if (std::string_view(c.file) == "Velmora.ini") {  // the box names the newest and counts them all
      EXPECT_NE(told.find("(в папке 2 копии, вместе "), std::string::npos) << told;
    }
    // The same damage met at each of ten more starts: the copy it has is
    // named, and the folder still holds two.
    for (int start = 0; start < 10; ++start) {
      testsupport::WriteFile(file, c.second);
      const std::string again = c.meet();
      EXPECT_NE(again.find(copy2), std::string::npos) << again;
      if (std::string_view(c.file) == "Velmora.ini") {
        EXPECT_NE(again.find("(в папке 2 копии, вместе "), std::string::npos) << again;
      }
    }
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".damaged.3"));
    EXPECT_EQ(platform::files::CountSetAside(file).count, 2);
  }
}

// The thousandth damage of ini.xml: no name is left for its copy, so the
// file stays as it is and the close does not write over it; the trader
// hears why in Russian.
TEST(IniXml, AListThatCannotBeSetAsideIsNotWrittenOver) {
  testsupport::ScopedHome home;
  const std::string file = GetAppDir() + "ini.xml";
  for (int n = 1; n <= platform::files::kMaxSetAsideCopies; ++n)
    testsupport::WriteFile(platform::files::SetAsideName(file, platform::files::kDamagedSuffix, n), "x");
  const std::string damaged(XML_Parser::kMaxSharedFileBytes + 1, ';');
  testsupport::WriteFile(file, damaged);
  testsupport::WriteFile(GetAppDir() + "u_A.scr", "a");
  IniXml ini;
  ini.Read();
  FileScreens screens;
  ReadIniXmlScreens(ini, "u", true, screens);
  ASSERT_EQ(screens.notices.size(), 1u);
  EXPECT_NE(screens.notices[0].find("Сохранить его копию не удалось: в папке уже 1000 его копий; удалите ненужные"),
            std::string::npos)
      << screens.notices[0];
  std::string reason;
  EXPECT_FALSE(ini.Write("u", {GetAppDir() + "u_A.scr"}, {"A"}, &reason));
  EXPECT_NE(reason.find(file + " не перезаписан: он прочитан не целиком, а сохранить его копию не удалось"),
            std::string::npos)
      << reason;
  EXPECT_TRUE(testsupport::ReadFile(file) == damaged) << "left as it was";
}


// A listed screen whose folder is not there, cannot be read, or is empty
// (a drive or a network folder not mounted for this start) is left out of
// this run, told, and kept in the list at its place; a file missing from a
// folder that holds other files is gone and goes to the sink as before.
TEST(IniXml, AFileOutOfReachKeepsItsPlaceInTheList) {
  testsupport::ScopedHome home;
  const std::string dir = GetAppDir();
  const std::filesystem::path mount = home.path() / "mnt";
  std::filesystem::create_directories(mount / "empty");
  std::filesystem::create_directories(mount / "full");
  testsupport::WriteFile(mount / "full" / "other.scr", ScreenFile("Other"));
  testsupport::WriteFile(home.path() / "u_A.scr", ScreenFile("Alpha"));
  struct Case {
    const char* what;
    std::string path;
    bool outOfReach;
  } cases[] = {
      {"a folder that is not there", (mount / "share" / "b.scr").string(), true},
      {"an empty folder", (mount / "empty" / "b.scr").string(), true},
      {"a folder with other files", (mount / "full" / "b.scr").string(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FileOutOfReach(c.path), c.outOfReach);
    testsupport::WriteFile(home.path() / "ini.xml", ListOf(PathOf("u_A.scr", "Alpha") + PathOf(c.path, "Beta", "0")));
    IniXml ini;
    ini.Read();
    FileScreens screens;
    ReadIniXmlScreens(ini, "u", true, screens);
    EXPECT_EQ(screens.loaded, (std::vector<std::string>{dir + "u_A.scr"}));
    if (c.outOfReach) {
      EXPECT_EQ(screens.tried, (std::vector<std::string>{dir + "u_A.scr"}));
      EXPECT_EQ(screens.kept, (std::vector<std::string>{c.path + "@1"}));
      ASSERT_EQ(screens.notices.size(), 1u);
      EXPECT_NE(screens.notices[0].find("«Beta» (" + c.path + ") недоступен"), std::string::npos) << screens.notices[0];
    } else {
      EXPECT_EQ(screens.tried, (std::vector<std::string>{dir + "u_A.scr", c.path}));
      EXPECT_TRUE(screens.kept.empty());
      EXPECT_TRUE(screens.notices.empty());
    }
  }
}

// Velmora.ini with junk and a header on the line before the real [system]:
// the servers of the real section are read and logged on to, nothing is
// said to be missing, and the settings written back go there: the empty
// header of junk takes no defaults.
TEST(AppProfile, AHeaderOfJunkBeforeTheRealSectionTakesNothing) {
  testsupport::ScopedHome home;
  const std::string file = GetAppDir() + "Velmora.ini";
  const std::string bytes =
      "junk[system]\r\n[system]\r\nip main=10.1.2.3\r\nip res=10.1.2.4\r\nport main=7001\r\nport res=7002\r\n";
  testsupport::WriteFile(file, bytes);
  EXPECT_FALSE(RepairProfileFile());
  ServerSettings servers;
  ProxySettings proxy;
  ReadProfile(servers, proxy);
  EXPECT_EQ(servers.addresses[0], "10.1.2.3");
  EXPECT_EQ(servers.addresses[1], "10.1.2.4");
  EXPECT_EQ(servers.ports[0], 7001u);
  EXPECT_EQ(servers.ports[1], 7002u);
  ASSERT_TRUE(WriteProfile(servers, proxy));
  const std::string written = testsupport::ReadFile(file);
  EXPECT_EQ(written.substr(0, bytes.size()), bytes) << written;
  ServerSettings again;
  ReadProfile(again, proxy);
  EXPECT_EQ(again.addresses, servers.addresses);
  EXPECT_EQ(again.ports, servers.ports);
}

// Settings files near their readers' bound: a write that would pass it is
// refused with the reason, the trader is told (Velmora.ini) or hears it at
// the close (ini.xml), and the old file stays, so the next start reads it.
TEST(SettingsFiles, NoneIsWrittenPastTheBoundItsReaderTakes) {
  auto dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  platform::ui::SetDialogHandler(dialogs);
  {
    testsupport::ScopedHome home;
    const std::string file = GetAppDir() + "Velmora.ini";
    const std::string head =
        "[system]\r\nip main=10.0.0.1\r\nip res=10.0.0.1\r\nport main=2001\r\nport res=443\r\n"
        "[proxy]\r\nis On=0\r\naddr=0.0.0.0\r\nport=0\r\nlogin=\r\npassword=\r\n[notes]\r\n";
    const std::string full =
        head + "n=" + std::string(platform::profile::kMaxProfileBytes - head.size() - 4, 'x') + "\r\n";
    testsupport::WriteFile(file, full);
    ServerSettings servers;
    ProxySettings proxy;
    ReadProfile(servers, proxy);
    EXPECT_TRUE(WriteProfile(servers, proxy)) << "the same bytes";
    servers.addresses[0] = "10.0.0.10";
    EXPECT_FALSE(WriteProfile(servers, proxy));
    EXPECT_EQ(testsupport::ReadFile(file), full);
    ASSERT_EQ(dialogs->Records().size(), 1u);
    EXPECT_NE(dialogs->Records()[0].text.find(file + " не записан: он стал бы больше 4 МБ"), std::string::npos)
        << dialogs->Records()[0].text;
  }
  {
    testsupport::ScopedHome home;
    // Another user's list fills the file nearly to its bound.
    std::string paths;
    while (paths.size() < XML_Parser::kMaxSharedFileBytes - 400)
      paths += PathOf("v_" + std::string(200, 'v') + ".scr", "V");
    const std::string bytes =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Velmora_Parameters v=\"1.0\">\r\n\t<Sounds>\r\n\t\t"
        "<SysMsg>true</SysMsg>\r\n\t\t<News>true</News>\r\n\t\t<StratOrder>true</StratOrder>\r\n\t</Sounds>\r\n\t"
        "<user login=\"v\">\r\n\t\t<screens>" +
        paths + "\r\n\t\t</screens>\r\n\t</user>\r\n</Velmora_Parameters>";
    ASSERT_LE(bytes.size(), XML_Parser::kMaxSharedFileBytes);
    testsupport::WriteFile(home.path() / "ini.xml", bytes);
    IniXml ini;
    ini.Read();
    ASSERT_FALSE(ini.Damaged());
    std::string reason;
    EXPECT_FALSE(ini.Write("u", {GetAppDir() + "u_" + std::string(300, 'a') + ".scr"}, {"A"}, &reason));
    EXPECT_NE(reason.find("он стал бы больше 4 МБ"), std::string::npos) << reason;
    EXPECT_EQ(testsupport::ReadFile(home.path() / "ini.xml"), bytes);
    EXPECT_TRUE(ini.Write("u", {GetAppDir() + "u_A.scr"}, {"A"}, &reason)) << "a list within the bound";
  }
  platform::ui::SetDialogHandler(nullptr);
}
