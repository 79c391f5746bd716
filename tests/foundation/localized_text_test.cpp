/*
 * Checks small foundation helpers by their results alone. The text look-ups run against a local
 * table, except for one test that reads the program's own table. The version test calls a rule
 * that takes its numbers as arguments, then sets state on the shared OsVersionInfo instance. The
 * helper tests watch side effects: a changed argument, the order of deletions, a count that
 * outlives its array.
 */
#include "foundation/localized_text.h"

#include <gtest/gtest.h>

#include <map>

#include "foundation/app_service.h"
#include "foundation/heap_array.h"
#include "foundation/helpers.h"
#include "resources/string_ids.h"

TEST(LocalizedText, AlwaysTheRussianText) {
  EXPECT_EQ(LocalizedText("Открыть", "Open"), "Открыть");
  EXPECT_EQ(LocalizedText("", "Open"), "");
}

TEST(RuResString, LooksUpOnlyTheRussianTable) {
  // Id 17 has no Russian text and id 18 is absent; both must give empty text, not the English one.
  const resources::StringEntry table[] = {
      {15, "пятнадцать", "fifteen"},
      {16, "шестнадцать", "sixteen"},
      {17, nullptr, "English only"},
  };
  EXPECT_EQ(RuResString(15, table).GetText(), "пятнадцать");
  EXPECT_EQ(RuResString(16, table).GetText(), "шестнадцать");
  EXPECT_EQ(RuResString(17, table).GetText(), "");
  EXPECT_EQ(RuResString(18, table).GetText(), "");
  EXPECT_STREQ(static_cast<const char*>(RuResString(15, table)), "пятнадцать");
}

TEST(RuResString, TheProgramTableIsSortedAndHasTheTitle) {
  const auto table = resources::StringTable();
  // The strict comparison refuses duplicate ids as well as disorder.
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].id, table[i].id);
  EXPECT_EQ(RuResString(IDS_APP_TITLE).GetText(), "Corvant Pro");
}

TEST(OsVersionInfo, XpOrLater) {
  struct Case {
    // The minor number decides only within major 5: 5.0 fails and 5.1 passes, while 4.90 fails and
    // 6.0 passes.
    unsigned major, minor;
    bool expected;
  } cases[] = {{5, 0, false}, {5, 1, true}, {5, 2, true}, {6, 0, true}, {4, 90, false}};
  for (const auto& c : cases)
    EXPECT_EQ(OsVersionInfo::IsXPOrLater(c.major, c.minor), c.expected) << c.major << "." << c.minor;
  OsVersionInfo& info = OsVersionInfo::instance();
  EXPECT_TRUE(info.Init(7));
  EXPECT_EQ(info.MainWindow(), 7u);
  EXPECT_TRUE(info.IsXPOrLater());
}

TEST(Helpers, UpperCaseCopyChangesTheArgumentToo) {
  std::string text = "abc счёт";
  const std::string copy = UpperCaseCopy(text);
  EXPECT_EQ(copy, "ABC СЧЁТ");
  EXPECT_EQ(text, "ABC СЧЁТ");
}

TEST(Helpers, FormatStringUsesTheCLocale) { EXPECT_EQ(FormatString("%d-%.2f", 3, 1.5), "3-1.50"); }

TEST(Helpers, DeleteMapValuesInKeyOrderSkippingNulls) {
  // Static because the destructor of a local class cannot use an automatic variable of the
  // enclosing function.
  static std::vector<int> deleted;
  struct Value {
    virtual ~Value() { deleted.push_back(key); }
    int key = 0;
  };
  std::map<int, Value*> map;
  for (int k : {3, 1, 2}) {
    map[k] = new Value;
    map[k]->key = k;
  }
  map[4] = nullptr;
  deleted.clear();
  DeleteMapValues(map);
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(deleted, (std::vector<int>{1, 2, 3}));
}

TEST(Helpers, HeapArrayReleaseKeepsTheCount) {
  KHeapArray<char> a(16);
  ASSERT_NE(a.get(), nullptr);
  // A kept count of 16 beside a null pointer means count() does not tell whether the array is
  // still held.
  a.release();
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(a.count(), 16u);
  a.release();  // twice is harmless
}
