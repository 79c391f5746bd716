/*
 * Checks that colour schemes survive being written as XML and read back, and that a store keeps
 * users' schemes in its file. The store tests change one store and then load the same file into a
 * fresh one, so the results come from disk and not from memory. Each successful change reaches the
 * file at once, with no separate save call. When the file could not be read whole, the first
 * change also has to leave its old bytes in a copy beside it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/color_scheme_store.h"
#include "platform/text/text.h"
#include "tests/chart/chart_test_support.h"

namespace g = platform::gdi;

namespace {

TEST(ColorSchemeXml, MissingColoursTakeTheirDefaults) {
  const auto only = ParseXml(
      "<?xml version=\"1.0\"?><GraphColorScheme name=\"x\"><Background R=\"1\" G=\"2\" B=\"3\"/>"
      "<Grid R=\"9\"/></GraphColorScheme>");
  // A colour that is present but lacks channels reads those as 0, so Grid with only R="9" becomes
  // (9, 0, 0). Missing colours differ: one copies Grid, one has a fixed default and the rest are
  // 0.
  const Gpp_ColorScheme s = Gpp_ReadColorScheme(only.get());
  EXPECT_EQ(s[Gpp_ColorScheme::Background], g::RGB(1, 2, 3));
  EXPECT_EQ(s[Gpp_ColorScheme::Grid], g::RGB(9, 0, 0));
  EXPECT_EQ(s[Gpp_ColorScheme::GridSeparator], g::RGB(9, 0, 0));  // Grid's value
  EXPECT_EQ(s[Gpp_ColorScheme::RulerTextBackGround], g::RGB(128, 162, 189));
  for (int i : {Gpp_ColorScheme::Frame, Gpp_ColorScheme::RulerText, Gpp_ColorScheme::Chart, Gpp_ColorScheme::CandleUp,
                Gpp_ColorScheme::CandleDown})
    EXPECT_EQ(s[i], 0u) << i;
  // No element at all gives the standard scheme, not the per-colour defaults above.
  EXPECT_EQ(Gpp_ReadColorScheme(nullptr), Gpp_ColorScheme::standard());

  const WrittenXml xml = WriteXml([](XML_Parser::Writer& w) { Gpp_WriteColorScheme(w, "Mine", Gpp_ColorScheme::standard()); });
  // The text is matched with its CRLF and tabs, so a change of layout in the writer fails here
  // even if the scheme still reads back.
  EXPECT_NE(xml.text.find("<GraphColorScheme name=\"Mine\">\r\n\t\t<Background R=\"255\" G=\"255\" B=\"255\"/>"),
            std::string::npos)
      << xml.text;
  EXPECT_EQ(Gpp_ReadColorScheme(xml.first()), Gpp_ColorScheme::standard());
}

TEST(ColorSchemeStore, UserSchemesAreStoredAndReloaded) {
  testsupport::TempDir dir;
  const auto file = dir.path() / "UserColorSchemes.xml";
  Gpp_ColorSchemeStore store(file);
  store.load();  // no file yet: no user schemes
  EXPECT_TRUE(store.userSchemes().empty());
  EXPECT_EQ(store.presets().size(), 10u);

  Gpp_ColorScheme dark = Gpp_ColorScheme::standard();
  dark[Gpp_ColorScheme::Background] = 0;
  // Holds XML markup characters and Cyrillic letters, so the name must pass through both escaping
  // and the file's encoding.
  const std::string odd = "A&B \"x\" <y> Моя";
  ASSERT_TRUE(store.setUserScheme(odd, dark));
  ASSERT_TRUE(store.setUserScheme("Standard", dark));  // kept, but the preset wins the look-up
  EXPECT_FALSE(store.setUserScheme("名前", dark));       // windows-1251 has no such letters
  EXPECT_EQ(store.lookup("Standard"), Gpp_ColorScheme::standard());
  EXPECT_EQ(store.lookup("nothing"), Gpp_ColorScheme::standard());

  Gpp_ColorSchemeStore again(file);
  again.load();
  // Two, not three: the refused name left nothing behind in the file.
  EXPECT_EQ(again.userSchemes().size(), 2u);
  EXPECT_TRUE(again.isUserScheme(odd));
  EXPECT_TRUE(again.isUserScheme("Standard"));
  EXPECT_EQ(again.lookup(odd), dark);
  EXPECT_TRUE(again.deleteUserScheme(odd));
  EXPECT_FALSE(again.deleteUserScheme(odd));
  // A third store shows that the deletion was written too, leaving the user's own "Standard".
  Gpp_ColorSchemeStore third(file);
  third.load();
  EXPECT_EQ(third.userSchemes().size(), 1u);
}

// Three users' schemes in the shared file, then the file damaged: a save
// never rewrites it with what could be read. The damaged file is kept as
// it was, beside a new one with the new scheme and whatever could be read.
TEST(ColorSchemeStore, ADamagedFileIsKeptAndNoUsersSchemeIsLost) {
  // The red channel tells the users apart, so a scheme's colour shows whose it is.
  const auto scheme = [](const char* name, int r) {
    return std::string("\r\n\t<GraphColorScheme name=\"") + name + "\">\r\n\t\t<Background R=\"" +
           std::to_string(r) + "\" G=\"0\" B=\"0\"/>\r\n\t</GraphColorScheme>";
  };
  const std::string sound = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<UserColorSchemes>" +
                            scheme("Alice", 1) + scheme("Bob", 2) + scheme("Carol", 3) + "\r\n</UserColorSchemes>";
  // An offset into `sound`. Each case damages its own copy, so the offset stays right for all of
  // them.
  const auto carolAt = sound.find("Carol");
  // What can be read does not simply grow with the length of the file: the cut 20 bytes into
  // Carol's name yields nothing, while the shorter half still yields Alice. The expected names are
  // therefore listed for each case.
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> read;  // what the reader takes of it
  } cases[] = {
      {"a NUL in Carol's scheme", std::string(sound).insert(carolAt, 1, '\0'), {"Alice", "Bob"}},
      {"cut inside Carol's scheme", sound.substr(0, carolAt + 20), {}},
      {"cut in half", sound.substr(0, sound.size() / 2), {"Alice"}},
      {"a stray &", std::string(sound).insert(carolAt, 1, '&'), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const auto file = dir.path() / "UserColorSchemes.xml";
    testsupport::WriteFile(file, c.bytes);
    Gpp_ColorSchemeStore store(file);
    store.load();
    std::vector<std::string> read;
    for (const auto& [name, scheme] : store.userSchemes()) read.push_back(name);
    EXPECT_EQ(read, c.read);
    // The first change after a damaged load is what puts the old bytes aside; the next line
    // compares the copy with them byte for byte.
    ASSERT_TRUE(store.setUserScheme("Dave", Gpp_ColorScheme::standard()));
    EXPECT_EQ(testsupport::ReadFile(dir.path() / "UserColorSchemes.xml.damaged"), c.bytes);
    Gpp_ColorSchemeStore again(file);
    again.load();
    EXPECT_TRUE(again.isUserScheme("Dave"));
    for (const auto& name : c.read) EXPECT_TRUE(again.isUserScheme(name)) << name;
    // The names read plus Dave, so nothing half-read has slipped in as an additional scheme.
    EXPECT_EQ(again.userSchemes().size(), c.read.size() + 1);
  }
  // A sound file is rewritten in place, every scheme kept.
  testsupport::TempDir dir;
  const auto file = dir.path() / "UserColorSchemes.xml";
  testsupport::WriteFile(file, sound);
  Gpp_ColorSchemeStore store(file);
  store.load();
  ASSERT_TRUE(store.setUserScheme("Dave", Gpp_ColorScheme::standard()));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "UserColorSchemes.xml.damaged"));
  Gpp_ColorSchemeStore again(file);
  again.load();
  EXPECT_EQ(again.userSchemes().size(), 4u);
  EXPECT_EQ(again.lookup("Carol")[Gpp_ColorScheme::Background], g::RGB(3, 0, 0));

  // A name holding the one byte windows-1251 leaves undefined (0x98) is
  // carried through a save like any other.
  testsupport::WriteFile(file, std::string(sound).replace(carolAt, 5, "Ca\x98rol"));
  Gpp_ColorSchemeStore odd(file);
  odd.load();
  // The store holds names in the program's own encoding, so the raw bytes must be converted before
  // the look-up. In the literal, the escape ends at 98 because r is not a hex digit.
  const std::string name = platform::text::FromCp1251("Ca\x98rol");
  ASSERT_TRUE(odd.isUserScheme(name));
  ASSERT_TRUE(odd.setUserScheme("Erin", Gpp_ColorScheme::standard()));
  Gpp_ColorSchemeStore oddAgain(file);
  oddAgain.load();
  EXPECT_TRUE(oddAgain.isUserScheme(name));
  // Looks for the raw byte on disk, since a matching look-up alone would not show how it was
  // written.
  EXPECT_NE(testsupport::ReadFile(file).find("Ca\x98rol"), std::string::npos);
}

}  // namespace
