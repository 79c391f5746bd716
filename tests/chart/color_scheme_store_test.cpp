#include <gtest/gtest.h>

#include "chart/color_scheme_store.h"
#include "tests/chart/chart_test_support.h"

namespace g = platform::gdi;

namespace {

TEST(ColorSchemeXml, MissingColoursTakeTheirDefaults) {
  const auto only = ParseXml(
      "<?xml version=\"1.0\"?><GraphColorScheme name=\"x\"><Background R=\"1\" G=\"2\" B=\"3\"/>"
      "<Grid R=\"9\"/></GraphColorScheme>");
  const Gpp_ColorScheme s = Gpp_ReadColorScheme(only.get());
  EXPECT_EQ(s[Gpp_ColorScheme::Background], g::RGB(1, 2, 3));
  EXPECT_EQ(s[Gpp_ColorScheme::Grid], g::RGB(9, 0, 0));
  EXPECT_EQ(s[Gpp_ColorScheme::GridSeparator], g::RGB(9, 0, 0));  // Grid's value
  EXPECT_EQ(s[Gpp_ColorScheme::RulerTextBackGround], g::RGB(128, 162, 189));
  for (int i : {Gpp_ColorScheme::Frame, Gpp_ColorScheme::RulerText, Gpp_ColorScheme::Chart, Gpp_ColorScheme::CandleUp,
                Gpp_ColorScheme::CandleDown})
    EXPECT_EQ(s[i], 0u) << i;
  EXPECT_EQ(Gpp_ReadColorScheme(nullptr), Gpp_ColorScheme::standard());

  const WrittenXml xml = WriteXml([](XML_Parser::Writer& w) { Gpp_WriteColorScheme(w, "Mine", Gpp_ColorScheme::standard()); });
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
  const std::string odd = "A&B \"x\" <y> Моя";
  ASSERT_TRUE(store.setUserScheme(odd, dark));
  ASSERT_TRUE(store.setUserScheme("Standard", dark));  // kept, but the preset wins the look-up
  EXPECT_FALSE(store.setUserScheme("名前", dark));       // windows-1251 has no such letters
  EXPECT_EQ(store.lookup("Standard"), Gpp_ColorScheme::standard());
  EXPECT_EQ(store.lookup("nothing"), Gpp_ColorScheme::standard());

  Gpp_ColorSchemeStore again(file);
  again.load();
  EXPECT_EQ(again.userSchemes().size(), 2u);
  EXPECT_TRUE(again.isUserScheme(odd));
  EXPECT_TRUE(again.isUserScheme("Standard"));
  EXPECT_EQ(again.lookup(odd), dark);
  EXPECT_TRUE(again.deleteUserScheme(odd));
  EXPECT_FALSE(again.deleteUserScheme(odd));
  Gpp_ColorSchemeStore third(file);
  third.load();
  EXPECT_EQ(third.userSchemes().size(), 1u);
}

}  // namespace
