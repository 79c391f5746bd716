/*
 * Checks FieldString, a text read as a list of fields that are numbered from 0 and divided by '|'
 * unless a call names another separator. Most checks are tables of small lambdas that RunCases
 * runs in turn, comparing each result with the expected text; results of other types are compared
 * directly or turned into text first. The cases centre on limits: negative or too large positions,
 * empty fields, empty search texts and letters of more than one byte. Some tests switch to a
 * Russian locale, whose decimal comma must not change how numbers are read or written.
 */
#include "foundation/strutil/field_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "tests/support/test_support.h"

namespace {

// Holds a call to make rather than its result, so that each case is run by RunCases and reported
// under its own description.
struct Case {
  const char* what;
  std::function<std::string()> run;
  std::string expected;
};

// The lambdas run before this returns, so they may capture the test's local variables by
// reference. A failed case does not stop those after it.
void RunCases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
}

// Turns counts and positions into text so that they fit the same table as the other results.
std::string Int(int v) { return std::to_string(v); }

}  // namespace

TEST(FieldStringFields, ReadingFieldsAndRanges) {
  const FieldString abc("a|b|c");
  const FieldString ab("a|b");
  // A range keeps the number of fields asked for: fields 1 to 3 of "a|b" are "b" and two empty
  // ones, hence "b||". A negative last index means the end of the list, whereas a negative single
  // index gives an empty text. The last case shows that a separator given to one call does not
  // change the default for later objects.
  RunCases({
      {"field 1", [&] { return abc.GetField(1); }, "b"},
      {"field past the end", [&] { return abc.GetField(5); }, ""},
      {"negative field", [&] { return abc.GetField(-1); }, ""},
      {"range past the end keeps its field count", [&] { return ab.GetFields(1, 3); }, "b||"},
      {"last < 0 means the last field", [&] { return abc.GetFields(1, -1); }, "b|c"},
      {"whole list", [&] { return abc.GetFields(0, -1); }, "a|b|c"},
      {"first = last + 1 holds no field", [&] { return abc.GetFields(2, 1); }, ""},
      {"first > last + 1", [&] { return abc.GetFields(3, 1); }, ""},
      {"empty text holds one empty field", [] { return FieldString("").GetFields(0, -1); }, ""},
      {"empty fields count", [] { return FieldString("||x").GetField(2); }, "x"},
      {"separator of the call", [] { return FieldString("a;b|c;d").GetFields(1, 2, U';'); }, "b|c;d"},
      {"Cyrillic separator", [] { return FieldString("один№два№три").GetField(2, U'№'); }, "три"},
      {"the call's separator is not kept", [] { FieldString("a;b").GetField(0, U';'); return FieldString("a;b|c").GetField(1); }, "c"},
  });
}

TEST(FieldStringFields, SettingFields) {
  // Writing past the end first adds the missing fields: "a|b" has fields 0 and 1, so setting field
  // 3 creates an empty field 2 and gives "a|b||x". A negative index leaves the text as it was.
  RunCases({
      {"past the end appends separators", [] { return FieldString("a|b").SetField(3, "x"); }, "a|b||x"},
      {"in the middle", [] { return FieldString("a|b|c").SetField(1, "Юг"); }, "a|Юг|c"},
      {"emptied", [] { return FieldString("a|b|c").SetField(1, ""); }, "a||c"},
      {"on the empty text", [] { return FieldString("").SetField(0, "x"); }, "x"},
      {"negative index", [] { return FieldString("a|b").SetField(-1, "x"); }, "a|b"},
  });
}

TEST(FieldStringFields, TypedReadsAndSearches) {
  testsupport::ScopedLocale russian("ru_RU.UTF-8");  // decimal comma: must not matter
  const FieldString f("12abc|99999999999|-7|1.5|Юг||0|2.50");
  // The number is read from the leading digits and the rest is ignored; a field without digits,
  // such as field 4, gives 0.
  EXPECT_EQ(f.GetFieldInt(0), 12);
  EXPECT_EQ(f.GetFieldInt(1), INT_MAX) << "atoi saturates";
  EXPECT_EQ(f.GetFieldInt(4), 0);
  EXPECT_DOUBLE_EQ(f.GetFieldDouble(3), 1.5);
  // A field is true when its number is not zero, so -7 counts as true.
  EXPECT_TRUE(f.GetFieldBool(2));
  EXPECT_FALSE(f.GetFieldBool(6));
  EXPECT_EQ(f.GetFieldChar(4), U'Ю');
  EXPECT_EQ(f.GetFieldChar(5), U'\0');

  EXPECT_EQ(f.FindField("Юг"), 4);
  EXPECT_EQ(f.FindField(""), 5);
  // A text search compares the whole field, so "12" does not match "12abc", while the search by
  // number below reads that field as 12 and finds it.
  EXPECT_EQ(f.FindField("12"), -1);
  EXPECT_EQ(f.FindFieldInt(12), 0);
  EXPECT_EQ(f.FindFieldInt(0), 4) << "the first field whose atoi is 0";
  // Values are compared, not spellings: 2.5 finds the field written "2.50".
  EXPECT_EQ(f.FindFieldDouble(2.5), 7);
  EXPECT_EQ(f.FindFieldDouble(3.0), -1);
  EXPECT_EQ(f.FindFieldChar(U'Ю'), 4);
  // Just the first character of each field is compared, so '1' finds "12abc" in field 0.
  EXPECT_EQ(f.FindFieldChar(U'1'), 0);
  // The search uses the same reading as GetFieldBool: field 4 has no digits, reads as 0 and is the
  // first false one.
  EXPECT_EQ(f.FindFieldBool(false), 4);
  EXPECT_EQ(f.FindFieldBool(true), 0);
}

TEST(FieldStringFields, Sorting) {
  testsupport::ScopedLocale russian("ru_RU.UTF-8");
  // The numeric sorts write each field anew from its value, so "2.50" comes back as "2.5", "3x" as
  // "3" and "abc" as "0". The character sort likewise keeps just the first letter, turning "a1"
  // into "a". The text sort keeps its fields whole. The number of fields stays the same, empty
  // ones included.
  RunCases({
      {"doubles", [] { return FieldString("10|2.50|3").SortAsDouble(); }, "2.5|3|10"},
      {"doubles with nan and inf", [] { return FieldString("nan|1|-inf|0.5").SortAsDouble(); }, "-inf|0.5|1|nan"},
      {"ints", [] { return FieldString("10|-2|3x|abc").SortAsInt(); }, "-2|0|3|10"},
      // windows-1251 byte order: B(42) a(61) b(62) Ё(A8) ё(B8) Я(DF); code
      // point order would put Я before ё.
      {"texts", [] { return FieldString("b|Я|ё|a|Ё|B|").SortAsText(); }, "|B|a|b|Ё|ё|Я"},
      {"one field", [] { return FieldString("x").SortAsText(); }, "x"},
      // Signed bytes: Я (0xDF) is negative and comes first; an empty field
      // (no character) sorts as 0.
      {"chars", [] { return FieldString("b|Яма|a1||").SortAsChar(); }, "Я|||a|b"},
  });
}

// '§' is the byte 0xA7 of windows-1251; inside the program only that
// character stands for '*', never the byte 0xA7 inside another character
// (the Cyrillic 'Ч' is D0 A7 in UTF-8).
TEST(FieldStringEditing, FillTemplate) {
  // Stars are filled from left to right, and an empty field ends the filling, so "a||c" fills one
  // star and leaves two. A '§' in the template becomes a plain star that takes no field. Inserted
  // texts are not searched again: the star and '§' of "x*§" stay, and the second star of the
  // template still gets "y".
  RunCases({
      {"two stars", [] { return FieldString("Buy * at *").FillTemplate("EURUSD|1.25"); }, "Buy EURUSD at 1.25"},
      {"literal star", [] { return FieldString("§ * §").FillTemplate("x"); }, "* x *"},
      {"Cyrillic untouched", [] { return FieldString("Чек *").FillTemplate("Ч"); }, "Чек Ч"},
      {"fields stop at the first empty one", [] { return FieldString("* * *").FillTemplate("a||c"); }, "a * *"},
      {"more stars than fields", [] { return FieldString("* *").FillTemplate("a"); }, "a *"},
      {"more fields than stars", [] { return FieldString("*").FillTemplate("a|b"); }, "a"},
      {"field texts are inserted as they are", [] { return FieldString("[*] [*]").FillTemplate("x*§|y"); },
       "[x*§] [y]"},
  });
}

TEST(FieldStringEditing, SearchRemoveAndReplace) {
  const FieldString ru("Привет, мир! МИР");
  // The six letters of the first word take 12 bytes, and the comma and blank one each, so the
  // small-letter match starts at 14. Changing the case must not shift this offset.
  EXPECT_EQ(ru.FindNoCase("МИР"), 14) << "byte offset in the text as given";
  EXPECT_EQ(ru.FindNoCase(U'п'), 0);
  EXPECT_EQ(ru.FindNoCase("xyz"), -1);
  EXPECT_EQ(FieldString("Ärger").FindNoCase("äR"), 0);
  // Removal goes on until no match is left: "aabbx" loses its inner "ab", becomes "abx" and then
  // "x". An empty search text changes nothing. The end of a range is not part of it, so deleting 1
  // to 3 from "abcdef" takes "bc". An end beyond the text is cut to its length, while a negative
  // or reversed range is ignored. Inserting is allowed up to the length itself, but not past it.
  RunCases({
      {"remove first", [] { return FieldString("abcb").RemoveFirst(U'b'); }, "acb"},
      {"remove first, none", [] { return FieldString("abc").RemoveFirst("x"); }, "abc"},
      {"remove first ignoring case", [&] { return ru.RemoveFirstNoCase(" мир"); }, "Привет,! МИР"},
      {"remove all joins new occurrences", [] { return FieldString("aabbx").RemoveAll("ab"); }, "x"},
      {"remove all chars", [] { return FieldString("a-b--c").RemoveAll(U'-'); }, "abc"},
      {"remove all ignoring case, Cyrillic", [] { return FieldString("ААббz").RemoveAllNoCase("аБ"); }, "z"},
      {"remove all of nothing", [] { return FieldString("abc").RemoveAll(""); }, "abc"},
      {"replace first", [] { return FieldString("a.b.c").ReplaceFirst(".", "::"); }, "a::b.c"},
      {"replace first ignoring case", [] { return FieldString("Rate RATE").ReplaceFirstNoCase("rATe", "x"); },
       "x RATE"},
      {"delete range", [] { return FieldString("abcdef").DeleteRange(1, 3); }, "adef"},
      {"delete range, end < 0", [] { return FieldString("abcdef").DeleteRange(1, -1); }, "abcdef"},
      {"delete range, start < 0", [] { return FieldString("abcdef").DeleteRange(-1, 2); }, "abcdef"},
      {"delete range, end < start", [] { return FieldString("abcdef").DeleteRange(3, 1); }, "abcdef"},
      {"delete range past the end", [] { return FieldString("abcdef").DeleteRange(2, 100); }, "ab"},
      {"delete range, start past the end", [] { return FieldString("ab").DeleteRange(5, 6); }, "ab"},
      {"insert", [] { return FieldString("abc").InsertAt("XY", 1); }, "aXYbc"},
      {"insert at the length appends", [] { return FieldString("abc").InsertAt("!", 3); }, "abc!"},
      {"insert past the end", [] { return FieldString("abc").InsertAt("!", 4); }, "abc"},
      {"insert at a negative position", [] { return FieldString("abc").InsertAt("!", -1); }, "abc"},
      {"replace range", [] { return FieldString("abcdef").ReplaceRange(1, 3, "XY"); }, "aXYdef"},
  });
}

TEST(FieldStringEditing, ReplaceAllInPlace) {
  // The new text stands before the old one, in the order of the arguments of ReplaceAll; swapping
  // the two would still compile.
  struct {
    const char* text;
    const char* new_text;
    const char* old_text;
    bool no_case;
    int count;
    const char* result;
  } const cases[] = {
      {"a.b.c", "-", ".", false, 2, "a-b-c"},
      {"aaa", "aa", "a", false, 3, "aaaaaa"},  // the inserted text is not searched again
      {"abc", "x", "z", false, 0, "abc"},
      {"abc", "x", "", false, 0, "abc"},
      {"abAbAB", "x", "AB", true, 3, "xxx"},
      {"мир Мир МИР", "world", "мИр", true, 3, "world world world"},
      {"aaaa", "b", "aa", false, 2, "bb"},
  };
  for (const auto& c : cases) {
    // These methods change the object itself and return the number of replacements, so each case
    // needs a fresh object and checks both.
    FieldString f(c.text);
    const int n = c.no_case ? f.ReplaceAllNoCase(c.new_text, c.old_text) : f.ReplaceAll(c.new_text, c.old_text);
    EXPECT_EQ(n, c.count) << c.text << " / " << c.old_text;
    EXPECT_EQ(f.Text(), c.result) << c.text << " / " << c.old_text;
  }
}

TEST(FieldStringEditing, CountingPaddingTabsAndNumberFormats) {
  // Tabs fill up to the next multiple of the width, counted in characters: after one Cyrillic
  // letter, two tabs of width 3 add 2 + 3 = 5 blanks. A tab that already stands at a stop adds a
  // full width. The number format takes its width from the whole length and its decimals from what
  // follows the first point: "123.45" has 6 characters and 2 after the point, and "1.2.3" has 5
  // and 3.
  RunCases({
      {"count char", [] { return Int(FieldString("a|b|c").CountChar(U'|')); }, "2"},
      {"count Cyrillic char", [] { return Int(FieldString("аба").CountChar(U'а')); }, "2"},
      {"count text, non-overlapping", [] { return Int(FieldString("aaaaa").CountText("aa")); }, "2"},
      {"count empty text", [] { return Int(FieldString("abc").CountText("")); }, "0"},
      {"2nd separator", [] { return Int(FieldString("a|b|c").FindNth(U'|', 2)); }, "3"},
      {"0th", [] { return Int(FieldString("a|b|c").FindNth(U'|', 0)); }, "0"},
      {"too few", [] { return Int(FieldString("a|b|c").FindNth(U'|', 3)); }, "-1"},
      {"pad counts characters", [] { return FieldString("Юг").PadRight(4); }, "Юг  "},
      {"pad, already long", [] { return FieldString("abcde").PadRight(3); }, "abcde"},
      {"tab", [] { return FieldString("a\tb").ExpandTabs(4); }, "a   b"},
      {"tab at a stop", [] { return FieldString("abcd\te").ExpandTabs(4); }, "abcd    e"},
      {"tabs after a Cyrillic letter", [] { return FieldString("Я\t\tb").ExpandTabs(3); }, "Я     b"},
      {"tab stops restart on each line", [] { return FieldString("ab\n\tc").ExpandTabs(4); }, "ab\n    c"},
      {"tab width 0 refused", [] { return FieldString("a\tb").ExpandTabs(0); }, "a\tb"},
      {"number format", [] { return FieldString("123.45").NumberFormat(); }, "%6.2lf"},
      {"number format without point", [] { return FieldString("1234").NumberFormat(); }, "%4.0lf"},
      {"number format, first point", [] { return FieldString("1.2.3").NumberFormat(); }, "%5.3lf"},
  });
}

TEST(FieldStringHelpers, BuildingTexts) {
  testsupport::ScopedLocale russian("ru_RU.UTF-8");
  // A std::string and a literal are joined in one call, so Join has to accept both kinds of
  // argument together.
  const std::string b = "b";
  EXPECT_EQ(FieldString::Join("a", b), "a|b");
  EXPECT_EQ(FieldString::Join("1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"),
            "1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16");
  EXPECT_EQ(FieldString::FromInt(INT_MIN), "-2147483648");
  EXPECT_EQ(FieldString::FromUnsigned(4294967295u), "4294967295");
  // Without a number of decimals the shortest form is expected, with an exponent for large values;
  // with one, zeros are added up to it, so 2.5 with 3 gives "2.500".
  EXPECT_EQ(FieldString::FromDouble(0.1), "0.1");
  EXPECT_EQ(FieldString::FromDouble(1e20), "1e+20");
  EXPECT_EQ(FieldString::FromDouble(2.5, 3), "2.500");
  EXPECT_EQ(FieldString::RepeatChar(U'ж', 3), "жжж");
  EXPECT_EQ(FieldString::Repeat("ab", 2), "abab");
  EXPECT_EQ(FieldString::Repeat("ab", 0), "");
  // A negative count gives an empty text, just as 0 does.
  EXPECT_EQ(FieldString::RepeatChar('-', -5), "");
}

TEST(FieldStringHelpers, LoadTextFollowsTheUsersLanguage) {
  // Each entry has a Russian and an English text, and either may be null; the other language is
  // then used instead. An id that is not in the table gives an empty text.
  const resources::StringEntry table[] = {
      {10, "Печать", "Print"},
      {11, nullptr, "English only"},
      {12, "Только по-русски", nullptr},
  };
  // LC_ALL and LC_MESSAGES rank above LANG, so values from the machine running the test would
  // otherwise decide the language in place of the LANG set below.
  testsupport::ScopedEnv no_all("LC_ALL", "");
  testsupport::ScopedEnv no_messages("LC_MESSAGES", "");
  {
    testsupport::ScopedEnv lang("LANG", "ru_RU.UTF-8");
    EXPECT_EQ(FieldString::LoadText(10, table), "Печать");
    EXPECT_EQ(FieldString::LoadText(11, table), "English only");
  }
  {
    testsupport::ScopedEnv lang("LANG", "en_GB.UTF-8");
    EXPECT_EQ(FieldString::LoadText(10, table), "Print");
    EXPECT_EQ(FieldString::LoadText(12, table), "Только по-русски");
    EXPECT_EQ(FieldString::LoadText(13, table), "");
    // LANG still asks for English here, so the Russian text can come from LC_ALL alone.
    testsupport::ScopedEnv all("LC_ALL", "ru_RU.UTF-8");
    EXPECT_EQ(FieldString::LoadText(10, table), "Печать") << "LC_ALL comes first";
  }
}
