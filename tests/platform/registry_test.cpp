/*
 * Checks a key/value store that lives in one text file: values go in and out through free
 * functions, or through a key object that must be opened or created before it reads. The fixture
 * points the store at a file in its own temporary folder, so its cases share nothing on disk.
 * Besides plain round trips, the cases cover the file's permission bits, lines the store does not
 * understand, a proxy setting derived from the environment, and a store that cannot be read at
 * all.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/dialogs.h"

#include "tests/support/test_support.h"

namespace r = platform::registry;

namespace {

// Member order matters: dir must exist before store builds a path from it, and it is destroyed
// last. Nothing here creates "sub", so the first write has to make the folder itself.
struct RegistryTest : ::testing::Test {
  testsupport::TempDir dir;
  testsupport::ScopedEnv store{"CORVANT_REGISTRY", (dir.path() / "sub" / "registry").string()};
  // Overrides the http_proxy of the machine running the tests, which would otherwise appear as a
  // ProxyServer value.
  testsupport::ScopedEnv proxy{"http_proxy", ""};
};

}  // namespace

TEST_F(RegistryTest, ValuesRoundTripPrivatelyAndNamesIgnoreCase) {
  EXPECT_FALSE(r::ReadString("FxHvC_Reg", "PromoCode"));
  ASSERT_TRUE(r::WriteString("FxHvC_Reg", "PromoCode", "AB-12"));
  // Texts that look like the file's own syntax stay texts.
  ASSERT_TRUE(r::WriteString("Control Panel\\International", "sDecimal", "=[x]%0A\nЮ"));
  // Another spelling must replace AB-12, not add a second value beside it.
  ASSERT_TRUE(r::WriteString("fxhvc_reg", "PROMOCODE", "CD-34"));

  EXPECT_EQ(r::ReadString("FXHVC_REG", "promocode"), "CD-34");
  EXPECT_EQ(r::ReadString("Control Panel\\International", "sDecimal"), "=[x]%0A\nЮ");
  EXPECT_TRUE(r::KeyExists("fxHVC_reg"));
  EXPECT_FALSE(r::KeyExists("Other"));

  // The struct keyword is needed because stat is also the name of the function called below.
  struct stat st {};
  ASSERT_EQ(::stat(r::StoreFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_TRUE(r::DeleteValue("FxHvC_Reg", "PromoCode"));
  EXPECT_FALSE(r::ReadString("FxHvC_Reg", "PromoCode"));
  // A key outlives its last value: only DeleteValue ran, and PromoCode was all the key held.
  EXPECT_TRUE(r::KeyExists("FxHvC_Reg"));
}

// A write must bring a file loosened to 0644 back to 0600 and still carry over the value stored
// earlier.
TEST_F(RegistryTest, StoreKeptPrivateEvenWhenItWasReadable) {
  ASSERT_TRUE(r::WriteString("K", "a", "1"));
  ASSERT_EQ(::chmod(r::StoreFile().c_str(), 0644), 0);
  ASSERT_TRUE(r::WriteString("K", "b", "2"));
  struct stat st {};
  ASSERT_EQ(::stat(r::StoreFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(r::ReadString("K", "a"), "1");
}

// The default limit acts like a 100-byte buffer that includes the terminator: 99 characters are
// returned, 100 give no value rather than a shortened one.
TEST_F(RegistryTest, KeyReadsOnlyValuesThatFitTheBuffer) {
  r::RegistryKey key("FxHvC_Reg");
  EXPECT_FALSE(key.Open());
  EXPECT_FALSE(key.ReadString("PromoCode"));
  ASSERT_TRUE(key.Create());
  ASSERT_TRUE(key.SetString("PromoCode", std::string(99, 'x')));
  EXPECT_EQ(key.ReadString("PromoCode")->size(), 99u);
  // Cyrillic letters are one byte each in the ANSI code page.
  ASSERT_TRUE(key.SetString("PromoCode", std::string(100, 'x')));
  EXPECT_FALSE(key.ReadString("PromoCode"));
  ASSERT_TRUE(key.SetString("Name", "Привет"));
  // Six letters plus a terminator need exactly 7 bytes; counted as UTF-8 the same word would take
  // 12 and be refused.
  EXPECT_EQ(key.ReadString("Name", 7), "Привет");
  EXPECT_FALSE(key.ReadString("Name", 6));
  key.Close();
  EXPECT_FALSE(key.ReadString("Name"));

  // A second object, spelled in another case, finds the key that Create made.
  r::RegistryKey again("fxhvc_reg");
  EXPECT_TRUE(again.Open());
}

TEST(RegistryProxy, ProxyServerFromUrl) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://u:p@h:8080/", "h:8080"},
      {"http://h:8080", "h:8080"},
      {"h:3128", "h:3128"},
      {"https://proxy.example:443/path?q", "proxy.example:443"},
      {"socks5://a@b@10.0.0.1:1080", "10.0.0.1:1080"},
      {"http://[::1]:8080/", "[::1]:8080"},
      {"http://host/", "host"},
  };
  for (auto [url, want] : cases) EXPECT_EQ(r::ProxyServerFromUrl(url), want) << url;
}

TEST_F(RegistryTest, InternetSettingsProxyComesFromTheEnvironment) {
  const auto key = std::string(r::kInternetSettingsKey);
  EXPECT_FALSE(r::ReadString(key, "ProxyServer"));
  r::RegistryKey closed(key);
  EXPECT_FALSE(closed.Open());
  {
    // Nothing has been stored under this key yet, so both the value and the key's existence come
    // from the variable for as long as this scope lasts.
    testsupport::ScopedEnv env("http_proxy", "http://u:p@h:8080/");
    EXPECT_EQ(r::ReadString(key, "ProxyServer"), "h:8080");
    r::RegistryKey k(key);
    ASSERT_TRUE(k.Open());
    EXPECT_EQ(k.ReadString("proxyserver"), "h:8080");
  }
  // Without the variable a stored value is read as it is.
  ASSERT_TRUE(r::WriteString(key, "ProxyServer", "http=p:1"));
  EXPECT_EQ(r::ReadString(key, "ProxyServer"), "http=p:1");
}

// The file is shared with other programs and hand edits: what is not ours
// stays where it was through a write, and none of it is read as a value.
TEST_F(RegistryTest, LinesThatAreNotValuesSurviveAWrite) {
  // No write has run yet to create the folder, and an ofstream does not create one.
  std::filesystem::create_directories(r::StoreFile().parent_path());
  const std::string foreign =
      "; written by hand\n"
      "[Other]\n"
      "no equals sign here\n"
      "kept=1\n"
      "[Broken header\n"
      "lost=2\n"
      "[K]\n"
      "a=old\n"
      "\x01 odd bytes \xff\n";
  { std::ofstream(r::StoreFile(), std::ios::binary) << foreign; }

  EXPECT_FALSE(r::ReadString("Broken header", "lost")) << "a line under a broken header belongs to no key";
  EXPECT_FALSE(r::ReadString("Other", "lost")) << "nor to the key before it";
  ASSERT_TRUE(r::WriteString("K", "a", "new"));
  // A new value goes to the end of its key's section, here after the odd bytes; a changed one
  // keeps its line, as a=new shows.
  ASSERT_TRUE(r::WriteString("K", "b", "2"));
  // Only the kept=1 line goes; the header and the unparsed line under it stay.
  ASSERT_TRUE(r::DeleteValue("Other", "kept"));

  EXPECT_EQ(testsupport::ReadFile(r::StoreFile()),
            "; written by hand\n"
            "[Other]\n"
            "no equals sign here\n"
            "[Broken header\n"
            "lost=2\n"
            "[K]\n"
            "a=new\n"
            "\x01 odd bytes \xff\n"
            "b=2\n");
  EXPECT_EQ(r::ReadString("K", "a"), "new");
}

// A folder (or an unreadable file) in the store's place: the error box names
// the file and the reason once, values read as missing, changes are refused
// and nothing is replaced; no exception leaves the store.
TEST_F(RegistryTest, AStoreThatCannotBeReadShowsTheBoxAndReadsAsMissing) {
  auto boxes = std::make_shared<platform::ui::ScriptedDialogs>();
  auto previous = platform::ui::SetDialogHandler(boxes);
  std::filesystem::create_directories(r::StoreFile());

  EXPECT_FALSE(r::ReadString("FxHvC_Reg", "PromoCode"));
  // Repeats the failed read to show that it brings no second box.
  EXPECT_FALSE(r::ReadString("FxHvC_Reg", "PromoCode"));
  EXPECT_FALSE(r::KeyExists("FxHvC_Reg"));
  r::RegistryKey key("FxHvC_Reg");
  EXPECT_FALSE(key.Open());
  EXPECT_FALSE(key.Create());
  EXPECT_FALSE(r::WriteString("FxHvC_Reg", "PromoCode", "x"));
  EXPECT_TRUE(std::filesystem::is_directory(r::StoreFile()));
  // Only EXPECTs stand between the swap and this line, so a failed check cannot skip the restore;
  // the ASSERT that may return early comes after it.
  platform::ui::SetDialogHandler(previous);

  const auto records = boxes->Records();
  // The two reads, KeyExists and Open share the first box; Create and WriteString share the
  // second.
  ASSERT_EQ(records.size(), 2u) << "one box for the read, one for the refused change";
  for (const auto& box : records) {
    EXPECT_EQ(box.kind, platform::ui::NoticeKind::Error);
    EXPECT_NE(box.text.find(r::StoreFile().string()), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("Is a directory"), std::string::npos) << box.text;
  }
  EXPECT_NE(records[0].text.find("не читается"), std::string::npos) << records[0].text;
  EXPECT_NE(records[1].text.find("не записывается"), std::string::npos) << records[1].text;
}
