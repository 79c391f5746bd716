#include "platform/profile/private_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <random>

#include "tests/support/test_support.h"

using platform::profile::PrivateProfile;

namespace {

struct ProfileTest : ::testing::Test {
  testsupport::TempDir dir;
  std::filesystem::path file = dir.path() / "Velmora.ini";
  PrivateProfile ini{file};
};

}  // namespace

TEST_F(ProfileTest, ReadsLikeThePlatform) {
  // windows-1251 on disk, LF and CR LF mixed, blanks, quotes, a duplicate
  // section and key (the first that holds a key counts), text before any
  // section.
  testsupport::WriteFile(file,
                         "orphan=1\n"
                         "; comment\r\n"
                         " [ System ] \r\n"
                         "  IP Main  =  1.2.3.4  \r\n"
                         "ip main=9.9.9.9\n"
                         "quoted=\"  a b \"\n"
                         "single='x'\n"
                         "half=\"x\n"
                         "name=\xcf\xf0\xe8\xe2\xe5\xf2\n"
                         "port main= 2001xyz\n"
                         "hex=0x1F\n"
                         "neg=-5\n"
                         "junk=abc\n"
                         "empty=\n"
                         "[system]\n"
                         "other=2\n");
  EXPECT_EQ(ini.GetString("SYSTEM", "ip main", "d"), "1.2.3.4");
  EXPECT_EQ(ini.GetString("system", "quoted"), "  a b ");
  EXPECT_EQ(ini.GetString("system", "single"), "x");
  EXPECT_EQ(ini.GetString("system", "half"), "\"x");
  EXPECT_EQ(ini.GetString("system", "name"), "Привет");
  EXPECT_EQ(ini.GetString("system", "empty", "d"), "");
  EXPECT_EQ(ini.GetString("system", "other", "d"), "2");  // only the second section holds it
  EXPECT_EQ(ini.GetString("system", "orphan", "d"), "d");
  EXPECT_EQ(ini.GetString("proxy", "addr", "dflt"), "dflt");
  EXPECT_EQ(ini.GetInt("system", "port main", 7), 2001);
  EXPECT_EQ(ini.GetInt("system", "hex", 7), 31);
  EXPECT_EQ(ini.GetInt("system", "neg", 7), -5);
  EXPECT_EQ(ini.GetInt("system", "junk", 7), 0);
  EXPECT_EQ(ini.GetInt("system", "missing", 7), 7);
}

TEST_F(ProfileTest, WritesKeepForeignLinesAndOrder) {
  testsupport::WriteFile(file,
                         "; written by hand\n"
                         "[Recent File List]\n"
                         "File1=C:\\a.scr\n"
                         "\n"
                         "[system]\n"
                         "ip main=1.1.1.1\n"
                         "garbage line\n"
                         "\n"
                         "[Settings]\n"
                         "PreviewPages=1\n");
  ASSERT_TRUE(ini.WriteString("SYSTEM", "IP MAIN", "5.6.7.8"));
  ASSERT_TRUE(ini.WriteInt("system", "port main", 2001));
  ASSERT_TRUE(ini.WriteString("proxy", "login", "Иван"));
  ASSERT_TRUE(ini.WriteString("Settings", "PreviewPages", std::nullopt));
  EXPECT_EQ(testsupport::ReadFile(file),
            "; written by hand\r\n"
            "[Recent File List]\r\n"
            "File1=C:\\a.scr\r\n"
            "\r\n"
            "[system]\r\n"
            "IP MAIN=5.6.7.8\r\n"
            "garbage line\r\n"
            "port main=2001\r\n"
            "\r\n"
            "[Settings]\r\n"
            "[proxy]\r\n"
            "login=\xc8\xe2\xe0\xed\r\n");
  ASSERT_TRUE(ini.DeleteSection("recent file list"));
  EXPECT_EQ(ini.GetString("Recent File List", "File1", "none"), "none");
  EXPECT_EQ(ini.GetString("system", "ip main"), "5.6.7.8");
  EXPECT_EQ(ini.GetString("proxy", "login"), "Иван");
}

TEST_F(ProfileTest, NewFileAndPrivateMode) {
  PrivateProfile secret(file, true);
  ASSERT_TRUE(secret.WriteString("proxy", "password", "s3cret"));
  EXPECT_EQ(testsupport::ReadFile(file), "[proxy]\r\npassword=s3cret\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Removing what is not there changes nothing and succeeds.
  EXPECT_TRUE(secret.WriteString("none", "x", std::nullopt));
  EXPECT_TRUE(secret.DeleteSection("none"));
}

// A write whose file would come out byte for byte the same leaves the file
// alone (no replacement); any other byte, or a private file that others may
// read, is written as before.
TEST_F(ProfileTest, AWriteThatChangesNoByteLeavesTheFileAlone) {
  const auto inode = [this] {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_ino;
  };
  ASSERT_TRUE(ini.WriteString("system", "ip main", "1.2.3.4"));
  const auto first = inode();
  ASSERT_TRUE(ini.WriteString("system", "ip main", "1.2.3.4"));
  EXPECT_EQ(inode(), first) << "the same bytes";
  ASSERT_TRUE(ini.WriteString("system", "ip main", "5.6.7.8"));
  EXPECT_NE(inode(), first) << "another value";
  EXPECT_EQ(ini.GetString("system", "ip main"), "5.6.7.8");

  testsupport::WriteFile(file, "[system]\nip main=5.6.7.8\n");
  ASSERT_TRUE(ini.WriteString("system", "ip main", "5.6.7.8"));
  EXPECT_EQ(testsupport::ReadFile(file), "[system]\r\nip main=5.6.7.8\r\n") << "other line ends";

  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  PrivateProfile secret(file, true);
  ASSERT_TRUE(secret.WriteString("system", "ip main", "5.6.7.8"));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a private file others could read";
  EXPECT_EQ(testsupport::ReadFile(file), "[system]\r\nip main=5.6.7.8\r\n");
}

TEST_F(ProfileTest, UnreadableFileIsNotOverwritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  testsupport::WriteFile(file, "[a]\nk=1\n");
  ASSERT_EQ(::chmod(file.c_str(), 0200), 0);
  EXPECT_FALSE(ini.WriteString("a", "j", "2"));
  ::chmod(file.c_str(), 0600);
  EXPECT_EQ(testsupport::ReadFile(file), "[a]\nk=1\n");
}

// A file that is no text is set aside whole and written again with its
// whole lines: the servers under a header the damage ran into stay, nothing
// of the damage does. Text of any form is left alone, whatever an editor
// made of it.
TEST_F(ProfileTest, ADamagedFileIsSetAsideAndWrittenAgainClean) {
  std::mt19937 random(7);
  std::string noise(300, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xFF);
  noise.back() = 'x';  // runs into the header below
  const std::string good = "[system]\r\nip main=10.0.0.1\r\nport main=7001\r\n[proxy]\r\nlogin=\xc8\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::string clean;
    const char* kept;  // each damage keeps the copies of those before it
  } cases[] = {
      {"random bytes on top", noise + good, good, "Velmora.ini.damaged"},
      {"all zeros", std::string(512, '\0'), "", "Velmora.ini.damaged.2"},
      {"a NUL in a key", std::string("[system]\r\nip main=1.2.3.4\r\nport ma") + '\0' + "in=5\r\n[proxy]\nlogin=a",
       "[system]\r\nip main=1.2.3.4\r\n[proxy]\r\nlogin=a\r\n", "Velmora.ini.damaged.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(file, c.bytes);
    const auto repair = platform::profile::RepairProfile(file, true);
    EXPECT_EQ(repair.found, platform::profile::ProfileRepair::Found::Damaged);
    EXPECT_TRUE(repair.rewritten);
    ASSERT_EQ(repair.kept, dir.path() / c.kept);
    EXPECT_EQ(testsupport::ReadFile(repair.kept), c.bytes);
    EXPECT_EQ(testsupport::ReadFile(file), c.clean);
    for (const auto& written : {file, repair.kept}) {
      struct stat st {};
      ASSERT_EQ(::stat(written.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u) << written;
    }
  }
  EXPECT_EQ(ini.GetString("system", "ip main"), "1.2.3.4");
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "Velmora.ini.damaged"), noise + good);

  for (const Case& c : cases) std::filesystem::remove(dir.path() / c.kept);
  const std::string text = "[system]\nip main = 1.2.3.4\ngarbage line\n\xc8=\xc8\n[open";
  testsupport::WriteFile(file, text);
  EXPECT_EQ(platform::profile::RepairProfile(file, true).found, platform::profile::ProfileRepair::Found::Fine);
  EXPECT_EQ(testsupport::ReadFile(file), text);
  testsupport::WriteFile(file, "");
  EXPECT_EQ(platform::profile::RepairProfile(file, true).found, platform::profile::ProfileRepair::Found::Empty);
  EXPECT_EQ(testsupport::ReadFile(file), "");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Velmora.ini.damaged"));
  std::filesystem::remove(file);
  EXPECT_EQ(platform::profile::RepairProfile(file, true).found, platform::profile::ProfileRepair::Found::Missing);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(ProfileInt, ParsesLikeThePlatform) {
  const std::pair<const char*, int> cases[] = {
      {"12", 12}, {"  -3x", -3}, {"+4", 4}, {"0x10", 16}, {"0XfF", 255}, {"", 0}, {"x1", 0}, {"0x", 0},
  };
  for (auto [text, want] : cases) EXPECT_EQ(platform::profile::ParseProfileInt(text), want) << text;
}

// What is no file where the profile should be is set aside by its name and
// never opened: a FIFO would wait for a writer for ever, /dev/zero would
// fill the memory, /dev/null would pass for an empty file. A file too long
// to be a profile goes aside whole; a folder may hold the user's files and
// stays. Reads and writes meanwhile never wait and never overwrite it.
TEST_F(ProfileTest, WhatIsNoFileIsSetAsideUnread) {
  using Found = platform::profile::ProfileRepair::Found;
  const std::string tooLong(platform::profile::kMaxProfileBytes + 1, ' ');
  struct Case {
    const char* what;
    std::function<void()> make;
    Found found;
    // What stands at "Velmora.ini.damaged" afterwards (or, for the folder,
    // still at the file's place).
    std::function<bool(const std::filesystem::path&)> kept;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, Found::NotAFile,
       [](const auto& p) { return std::filesystem::is_fifo(std::filesystem::symlink_status(p)); }},
      {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file); }, Found::NotAFile,
       [](const auto& p) { return std::filesystem::read_symlink(p) == "/dev/zero"; }},
      {"a link to /dev/null", [&] { std::filesystem::create_symlink("/dev/null", file); }, Found::NotAFile,
       [](const auto& p) { return std::filesystem::read_symlink(p) == "/dev/null"; }},
      {"a file too long", [&] { testsupport::WriteFile(file, "[system]\r\n" + tooLong); }, Found::TooLong,
       [&](const auto& p) { return testsupport::ReadFile(p) == "[system]\r\n" + tooLong; }},
      {"a folder", [&] { std::filesystem::create_directory(file); }, Found::Unreadable,
       [](const auto& p) { return std::filesystem::is_directory(p); }},
  };
  const auto kept = dir.path() / "Velmora.ini.damaged";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(file);
    std::filesystem::remove(kept);
    c.make();
    // Before the repair, as when it could not set the entry aside.
    EXPECT_EQ(testsupport::RunBounded([&] { return ini.GetString("system", "ip main", "none"); }),
              std::optional<std::string>("none"));
    EXPECT_EQ(testsupport::RunBounded(
                  [&] { return ini.WriteString("system", "ip main", "1.2.3.4") ? "written" : "refused"; }),
              std::optional<std::string>("refused"));
    const auto repaired = testsupport::RunBounded([&] {
      const auto repair = platform::profile::RepairProfile(file, true);
      return std::to_string(static_cast<int>(repair.found)) + " " + repair.kept.string();
    });
    const bool aside = c.found != Found::Unreadable;
    EXPECT_EQ(repaired, std::to_string(static_cast<int>(c.found)) + " " + (aside ? kept.string() : ""));
    EXPECT_TRUE(c.kept(aside ? kept : file));
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(file)), !aside);
  }
  // Once aside, the next write makes a file again.
  std::filesystem::remove(kept);
  std::filesystem::remove_all(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  ASSERT_EQ(testsupport::RunBounded(
                [&] { return std::to_string(static_cast<int>(platform::profile::RepairProfile(file, true).found)); }),
            std::to_string(static_cast<int>(Found::NotAFile)));
  ASSERT_TRUE(ini.WriteString("system", "ip main", "1.2.3.4"));
  EXPECT_EQ(testsupport::ReadFile(file), "[system]\r\nip main=1.2.3.4\r\n");
}

// A line the platform reads as nothing but that ends in a section header
// (a stray byte at the file's start, printable junk on the header's line)
// is that header: its keys are read, and a write goes under it instead of
// adding the section again. A key whose value ends in brackets and a
// comment naming a section stay what they are.
TEST_F(ProfileTest, AHeaderAfterPrintableJunkKeepsItsSection) {
  const std::string keys = "ip main=10.0.0.1\r\nport main=7001\r\n";
  struct Case {
    const char* what;
    std::string first;  // the line before the keys
    bool section;       // whether the keys are read as [system]'s
  } cases[] = {
      {"a question mark", "?[system]", true},
      {"the printable tail of junk", "\xc0\xe9\x80\xab~ [ system ] ", true},
      {"a header of its own", "[system]", true},
      {"a key whose value ends in brackets", "password=x[system]", false},
      {"a comment", "; copied from [system]", false},
      {"brackets with nothing inside", "?[]", false},
      {"a header with text after it", "?[system]x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(file, c.first + "\r\n" + keys);
    EXPECT_EQ(ini.GetString("system", "ip main", "none"), c.section ? "10.0.0.1" : "none");
    EXPECT_EQ(ini.GetInt("system", "port main", 2001), c.section ? 7001 : 2001);
    ASSERT_TRUE(ini.WriteString("system", "port main", "7002"));
    EXPECT_EQ(testsupport::ReadFile(file), c.section ? c.first + "\r\nip main=10.0.0.1\r\nport main=7002\r\n"
                                                     : c.first + "\r\n" + keys + "[system]\r\nport main=7002\r\n");
  }
  // A damaged file written again keeps such a header, made plain.
  std::string damaged = "?[system]\r\n" + keys + "[proxy]\r\nlogin=a";
  damaged += '\0';
  damaged += "b\r\n";
  testsupport::WriteFile(file, damaged);
  EXPECT_EQ(platform::profile::RepairProfile(file, false).found, platform::profile::ProfileRepair::Found::Damaged);
  EXPECT_EQ(testsupport::ReadFile(file), "[system]\r\n" + keys + "[proxy]\r\n");
}

// Of two sections of one name, a key is read from the one that holds it
// and written there: a header of junk before the real one (or after it)
// neither hides the values nor takes defaults written under it; a key no
// section holds goes to the one with values.
TEST_F(ProfileTest, OfTwoSectionsOfOneNameTheOneWithValuesHolds) {
  const std::string real = "[system]\r\nip main=10.0.0.1\r\nport main=7001\r\n";
  struct Case {
    const char* what;
    std::string before, after;  // around the section with values
  } cases[] = {
      {"junk and a header on one line before it", "junk[system]\r\n", ""},
      {"an empty header of its own before it", "[System]\r\n\r\n", ""},
      {"a header with only a comment before it", "[system]\r\n; nothing\r\n[proxy]\r\nlogin=a\r\n", ""},
      {"an empty header after it", "", "[system]\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(file, c.before + real + c.after);
    EXPECT_EQ(ini.GetString("system", "ip main", "none"), "10.0.0.1");
    EXPECT_EQ(ini.GetInt("system", "port main", 2001), 7001);
    ASSERT_TRUE(ini.WriteString("system", "ip main", "10.0.0.1"));
    ASSERT_TRUE(ini.WriteString("system", "port main", "7002"));
    ASSERT_TRUE(ini.WriteString("system", "ip res", "10.0.0.2"));
    EXPECT_EQ(testsupport::ReadFile(file),
              c.before + "[system]\r\nip main=10.0.0.1\r\nport main=7002\r\nip res=10.0.0.2\r\n" + c.after);
    EXPECT_EQ(ini.GetString("system", "ip res", "none"), "10.0.0.2");
  }
  // Removing the section removes every one of its name.
  testsupport::WriteFile(file, "junk[system]\r\n" + real + "[proxy]\r\nlogin=a\r\n");
  ASSERT_TRUE(ini.DeleteSection("system"));
  EXPECT_EQ(testsupport::ReadFile(file), "[proxy]\r\nlogin=a\r\n");
}

// The reader takes a file of kMaxProfileBytes at most: a write that would
// make it longer is refused and says so, the old file stays byte for byte,
// and a write that keeps it within the bound goes through.
TEST_F(ProfileTest, NoWriteMakesAFileItsReaderRefuses) {
  const std::string head = "[system]\r\nip main=10.0.0.1\r\n[notes]\r\n";
  const std::size_t room = platform::profile::kMaxProfileBytes - head.size() - std::string("n=\r\n").size();
  const std::string full = head + "n=" + std::string(room, 'x') + "\r\n";
  ASSERT_EQ(full.size(), platform::profile::kMaxProfileBytes);
  struct Case {
    const char* what;
    const char* key;
    const char* value;
    bool written;
  } cases[] = {
      {"the same length", "ip main", "10.0.0.2", true},
      {"one byte longer", "ip main", "10.0.0.22", false},
      {"a new key", "ip res", "1", false},
      {"one byte shorter", "ip main", "10.0.0.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(file, full);
    EXPECT_EQ(ini.WriteString("system", c.key, c.value), c.written);
    if (c.written) {
      EXPECT_EQ(ini.LastFailure(), platform::profile::WriteFailure::None);
      EXPECT_EQ(ini.GetString("system", c.key), c.value) << "the file written is read";
      continue;
    }
    EXPECT_EQ(ini.LastFailure(), platform::profile::WriteFailure::TooLarge);
    EXPECT_NE(ini.LastFailureText().find("over the 4194304"), std::string::npos) << ini.LastFailureText();
    EXPECT_EQ(testsupport::ReadFile(file), full);
  }
}
