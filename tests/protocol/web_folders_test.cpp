// The web folders' addresses: HTTPS by default, replaceable by settings,
// and only by addresses a download can use.
#include <gtest/gtest.h>

#include "protocol/web_folders.h"

TEST(WebFolders, DefaultsUseHttps) {
  const WebFolders folders;
  // Searching backwards from position 0 can match only at the very start, so 0 means the prefix is
  // there and npos means it is not.
  EXPECT_EQ(folders.GetUpdateFolder().rfind("https://", 0), 0u);
  EXPECT_EQ(folders.GetChartsFolder().rfind("https://", 0), 0u);
  // The 8 is the length of "/charts/", so the substring is exactly the folder's tail.
  EXPECT_EQ(folders.GetChartsFolder().substr(folders.GetChartsFolder().size() - 8), "/charts/");
  EXPECT_EQ(folders.UpdateFile("ip.xml"), std::string(WebFolders::kDefaultUpdateFolder) + "ip.xml");
}

TEST(WebFolders, SettingsReplaceThemWithUsableAddressesOnly) {
  struct Case {
    const char* url;
    bool update;  // accepted as the update folder
    bool charts;  // accepted as the charts folder
    // What an accepting getter returns, closing slash included; null where both setters refuse,
    // since it is then never read.
    const char* stored;
  } cases[] = {
      {"http://127.0.0.1:8080/update", true, false, "http://127.0.0.1:8080/update/"},
      {"https://files.example/fx/charts/", true, true, "https://files.example/fx/charts/"},
      {"http://127.0.0.1:8080/charts", true, true, "http://127.0.0.1:8080/charts/"},
      {"ftp://files.example/charts/", false, false, nullptr},
      {"files.example/charts/", false, false, nullptr},
      {"http:///charts/", false, false, nullptr},
      {"http://host/a b/charts/", false, false, nullptr},
  };
  for (const Case& c : cases) {
    WebFolders folders;
    EXPECT_EQ(folders.SetUpdateFolder(c.url), c.update) << c.url;
    EXPECT_EQ(folders.SetChartsFolder(c.url), c.charts) << c.url;
    EXPECT_EQ(folders.GetUpdateFolder(), c.update ? c.stored : WebFolders::kDefaultUpdateFolder) << c.url;
    EXPECT_EQ(folders.GetChartsFolder(), c.charts ? c.stored : WebFolders::kDefaultChartsFolder) << c.url;
  }
  // The current folders are shared by the whole process, so they are put back at the end for later
  // tests.
  const WebFolders before = WebFolders::Current();
  WebFolders local;
  ASSERT_TRUE(local.SetChartsFolder("http://127.0.0.1:9/charts/"));
  WebFolders::SetCurrent(local);
  EXPECT_EQ(WebFolders::Current().ChartsFile("2009_1-EURUSD-1.txt.zip"), "http://127.0.0.1:9/charts/2009_1-EURUSD-1.txt.zip");
  WebFolders::SetCurrent(before);
}
