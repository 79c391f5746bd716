/*
 * Exercises a word trie that ignores letter case, then the noise, reserved, extra and
 * function-name lists that getters hand out. The first test fills a trie of its own. The others
 * work on shared lists, so the test that refills the function names empties them again before it
 * ends. A walk over the scanner's keyword table ties that table to the noise and reserved lists.
 */
#include <gtest/gtest.h>

#include <thread>

#include "script/el_scanner.h"
#include "script/el_word_trie.h"

namespace script {
namespace {

TEST(WordTrie, FindsWholeWordsWithoutCase) {
  EL_WordTrie trie;
  trie.Insert("AveRage");
  struct Case {
    const char* word;
    bool found;
  } cases[] = {
      {"AVERAGE", true}, {"average", true}, {"AVERAG", false}, {"AVERAGES", false},
      {"", false},       {"AVER AGE", false}, {"AVERAGE.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(trie.Contains(c.word), c.found) << c.word;

  // A blank stops the insertion: nothing of the word can be found.
  trie.Insert("two words");
  EXPECT_FALSE(trie.Contains("two words"));
  EXPECT_FALSE(trie.Contains("TWO"));
  EXPECT_EQ(trie.Count(), 1);

  // The empty word is absent until it is inserted: the table above expects false for it, this
  // expects true.
  trie.Insert("");
  EXPECT_TRUE(trie.Contains(""));
  trie.Insert("at$_9");
  EXPECT_TRUE(trie.Contains("AT$_9"));
  trie.Clear();
  EXPECT_FALSE(trie.Contains("AVERAGE"));
  EXPECT_EQ(trie.Count(), 0);
}

TEST(WordLists, Contents) {
  EXPECT_EQ(EL_GetNoiseWords().Count(), 4);
  EXPECT_EQ(EL_GetReservedWords().Count(), 231);
  EXPECT_EQ(EL_GetExtraWords().Count(), 0);
  for (const char* w : {"at", "Of", "ON", "the"}) EXPECT_TRUE(EL_GetNoiseWords().Contains(w)) << w;
  EXPECT_FALSE(EL_GetNoiseWords().Contains("ONE"));
  EXPECT_FALSE(EL_GetReservedWords().Contains("AVERAGE"));
  EXPECT_TRUE(EL_GetReservedWords().Contains("DATA50"));
  EXPECT_FALSE(EL_GetReservedWords().Contains("DATA51"));
  EXPECT_FALSE(EL_GetExtraWords().Contains("IF"));

  // Every keyword of the scanner is reserved except the four noise words.
  int count = 0;
  const EL_KeywordEntry* table = EL_KeywordTable(count);
  for (int i = 0; i < count; ++i) {
    const bool noise = EL_GetNoiseWords().Contains(table[i].word);
    // Two bools that must differ: a keyword found in both lists fails here, and so does one found
    // in neither.
    EXPECT_NE(EL_GetReservedWords().Contains(table[i].word), noise) << table[i].word;
  }
}

TEST(WordLists, FunctionNamesRefilledWhileRead) {
  auto& names = EL_GetFunctionNames();
  names.Replace({"MYAVG", "Other"});
  EXPECT_TRUE(names.Contains("myavg"));
  EXPECT_EQ(names.Count(), 2);
  // The answers are dropped on purpose: the loop is there to overlap reads with the refills below,
  // and the join comes before the final Clear and Count.
  std::thread reader([&] {
    for (int i = 0; i < 2000; ++i) (void)names.Contains("MYAVG");
  });
  for (int i = 0; i < 200; ++i) names.Replace({"MYAVG", "F" + std::to_string(i)});
  reader.join();
  names.Clear();
  EXPECT_EQ(names.Count(), 0);
}

}  // namespace
}  // namespace script
