// The external feed program's set-up: its App Paths entry and its two ini
// files byte for byte, where they go, and the feed login from the settings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "export/core/external_program_setup.h"
#include "platform/profile/private_profile.h"
#include "platform/registry/registry.h"
#include "tests/support/test_support.h"

namespace {

// The binary mode keeps every \r\n as it stands in the file, which the byte comparisons need. A
// file that cannot be opened reads as an empty text, so it fails the comparison instead of
// stopping the test.
std::string SetupFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(ExternalProgramSetup, TheEntryAndBothFilesByteForByte) {
  testsupport::ScopedHome home;
  testsupport::ScopedEnv registry("CORVANT_REGISTRY", (home.path() / "registry").string());
  testsupport::ScopedEnv windows("CORVANT_WINDOWS_DIR", (home.path() / "win").string());
  // The stream below does not create folders, so the folder has to exist first. The old winros.ini
  // is put there so that the comparison also proves that the set-up replaces the file and leaves
  // no tail of the former text.
  std::filesystem::create_directories(home.path() / "win");
  { std::ofstream(home.path() / "win" / "winros.ini") << "old content that is longer than nothing\n"; }

  std::string error;
  ASSERT_TRUE(quote_export::SetUpExternalProgram(&error)) << error;
  const std::string folder = home.path().string();
  EXPECT_EQ(platform::registry::ReadString(quote_export::kAppPathsKey, "Path").value_or("(none)"), folder);
  EXPECT_EQ(SetupFileText(home.path() / "win" / "winros.ini"),
            "[winros]\r\nInternetConnection=01\r\nstartpath=" + folder +
                "\r\nProductCode=Signal\r\nLocalServer=1\r\nInternetUserName=Rerud\r\nInternetPassword=Rerud\r\n"
                "freeze=0\r\nRegional=0\r\n\r\n[TickApp]\r\nStart=0\r\nDays=1\r\nVisible=0\r\n\r\n[NewsApp]\r\n"
                "Days=5\r\nVisible=0\r\nStart=1\r\n\r\n[HistApp]\r\nDays=10\r\nVisible=0\r\nStart=0\r\n");
  EXPECT_EQ(SetupFileText(home.path() / "win" / "reader.ini"),
            "[NewsApp]\r\nDays=5\r\nVisible=0\r\n\r\n[LAYOUTFRAME]\r\nHostIPAddress=127.0.0.1\r\n");
  for (const char* name : {"winros.ini", "reader.ini"}) {
    struct stat info {};
    // The mask drops the file type and special bits and keeps the nine permission bits; 0600 is
    // read and write for the owner alone.
    ASSERT_EQ(::stat((home.path() / "win" / name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name << " holds the feed's password";
  }

  // One stored login is expected back as both the user name and the password. The second run goes
  // over files that already exist, so a changed setting has to reach winros.ini without removing
  // anything first.
  platform::profile::PrivateProfile(home.path() / "Velmora.ini", true).WriteString("export", "feed login", "Other");
  ASSERT_TRUE(quote_export::SetUpExternalProgram(&error)) << error;
  EXPECT_NE(SetupFileText(home.path() / "win" / "winros.ini").find("InternetUserName=Other\r\nInternetPassword=Other\r\n"),
            std::string::npos);
}

TEST(ExternalProgramSetup, TheWindowsFolder) {
  testsupport::ScopedHome home;
  testsupport::ScopedEnv own("CORVANT_WINDOWS_DIR", "");
  {
    // The block ends this override before the same variable is set again below, so the two
    // settings do not nest.
    testsupport::ScopedEnv wine("WINEPREFIX", "/home/u/.wine");
    EXPECT_EQ(quote_export::WindowsFolder(), "/home/u/.wine/drive_c/windows");
  }
  testsupport::ScopedEnv wine("WINEPREFIX", "");
  EXPECT_EQ(quote_export::WindowsFolder(), home.path() / "WINDOWS");
}

}  // namespace
