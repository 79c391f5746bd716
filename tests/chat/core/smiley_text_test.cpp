// Texts into runs: words, smiley codes found by the greedy trie walk, and
// the rows they make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/core/smiley_table.h"
#include "chat/core/smiley_text_content.h"
#include "platform/gdi/recording_dc.h"

namespace {

class SmileyTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SmileyTable::Global().loadPictures();
    content.list().setFont(12, 6, platform::gdi::FW_NORMAL, "Verdana");
    content.createContents(dc);
  }
  // "text PIECE" or "picture SLOT CODE" for each run of one text.
  std::vector<std::string> Runs(const std::string& text) {
    const int row = content.addRow();
    content.addText(0, text, 0);
    std::vector<std::string> out;
    for (const auto& run : content.list().row(row).cells[0]->runs)
      out.push_back(run->picture() ? "picture " + std::to_string(content.slotOf(run->picture())) + " " + run->text
                                   : "text " + run->text);
    return out;
  }

  platform::gdi::RecordingDc dc;
  SmileyTextContent content{nullptr, 0xFFFFFF, 0xFFF2F2};
};

using V = std::vector<std::string>;

TEST_F(SmileyTextTest, WordsAndCodesBecomeRuns) {
  const struct {
    const char* text;
    V runs;
  } cases[] = {
      {"a :-) b", {"text a", "picture 1 :-)", "text b"}},
      {"x]:->y", {"text x", "picture 11 ]:->", "text y"}},
      // The walk takes "O:-" (it begins "O:-)"), which is no code: the word
      // stays whole.
      {"O:-(", {"text O:-("}},
      {":-(", {"picture 2 :-("}},
      {"*NOT", {"text *NOT"}},
      {"a  b", {"text a", "text ", "text b"}},
      {"=)", {"picture 1 =)"}},
      {"@}--''--", {"picture 13 @}--''--"}},
      {"  padded\tword  ", {"text padded", "text word"}},
      {"привет :-)", {"text привет", "picture 1 :-)"}},
      // Codes match case-sensitively; a star alone begins many codes.
      {"*profit*", {"text *profit*"}},
      // Numbers stay whole: the "8" that begins "8-)" cuts nothing, and a
      // code touching a digit (or a point or comma before one) is text.
      {"Стоп под 1.0850 ]:-> 1,25 :)",
       {"text Стоп", "text под", "text 1.0850", "picture 11 ]:->", "text 1,25", "picture 1 :)"}},
      {"1.0850]:->", {"text 1.0850]:->"}},
      {"]:->1,25", {"text ]:->1,25"}},
      {"1.8-)", {"text 1.8-)"}},
      {"5%)", {"text 5%)"}},
      {"1.8-)", {"text 1.8-)"}},
      {"1.:)", {"text 1.:)"}},
      {"8-)", {"picture 4 8-)"}},
      {"x8-)y", {"text x", "picture 4 8-)", "text y"}},
      {"Ну,:)", {"text Ну,", "picture 1 :)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Runs(c.text), c.runs) << c.text;
}

TEST_F(SmileyTextTest, AnEmptyRunIsOneMoreGap) {
  RichListCtrl& l = content.list();
  l.setGaps(2, 5);
  content.addRow();
  content.addText(0, "ab cd", 0);
  content.addRow();
  content.addText(0, "ab  cd", 0);
  l.resize(dc, 400, 200);
  // Six pixels a character: "cd" moves right by one gap.
  EXPECT_EQ(l.row(0).cells[0]->runs[1]->x, 12 + 2);
  EXPECT_EQ(l.row(1).cells[0]->runs[2]->x, 12 + 2 + 0 + 2);
}

// A message of megabytes lays out its first kMaxRowTextBytes and a mark;
// the plain texts of the other columns are cut alike.
TEST_F(SmileyTextTest, ALongTextIsCutWithAMark) {
  std::string huge;
  while (huge.size() < (2u << 20)) huge += "a :) ";
  const V runs = Runs(huge);
  ASSERT_GT(runs.size(), 2u);
  EXPECT_LE(runs.size(), SmileyTextContent::kMaxRowTextBytes);
  EXPECT_EQ(runs.back(), std::string("text ") + SmileyTextContent::kCutMark);
  EXPECT_EQ(runs[0], "text a");
  EXPECT_EQ(runs[1], "picture 1 :)");

  // A cut never splits a character; a text that fits keeps no mark.
  const std::string cyrillic(SmileyTextContent::kMaxRowTextBytes + 1, 'x');
  const V cut = Runs("я" + cyrillic);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0], "text я" + std::string(SmileyTextContent::kMaxRowTextBytes - 2, 'x'));
  EXPECT_EQ(Runs("  fits  ").size(), 1u);
  EXPECT_EQ(Runs(std::string(SmileyTextContent::kMaxRowTextBytes, 'b') + "   ").size(), 1u) << "only blanks cut";

  const int row = content.addRow();
  content.addPlainText(0, std::string(3u << 20, 'n'), 0);
  ASSERT_EQ(content.list().row(row).cells.size(), 1u);
  const auto& plain = content.list().row(row).cells[0]->runs;
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0]->text.size(), SmileyTextContent::kMaxRowTextBytes);
  EXPECT_EQ(plain[1]->text, SmileyTextContent::kCutMark);
}

TEST_F(SmileyTextTest, EveryCodeNamesItsPrimaryOrAlias) {
  for (int i = 0; i < smileys::kCount; ++i) {
    const std::string code(smileys::kSmileys[static_cast<std::size_t>(i)].code);
    EXPECT_EQ(Runs(code), V{"picture " + std::to_string(i) + " " + code});
    EXPECT_EQ(content.primaryCode(&content.picture(i)), code);
  }
  EXPECT_EQ(content.slotOf(&SmileyTable::Global().slot(1)), -1);
}

TEST(SmileyTrieTest, MatchLengthIsTheLongestCodePrefix) {
  SmileyTrie trie;
  EXPECT_FALSE(trie.hasCodes());
  trie.insert(":-)");
  trie.insert(":-(");
  trie.insert("*NO*");
  EXPECT_TRUE(trie.hasCodes());
  EXPECT_EQ(trie.matchLength(":-)", 0), 3u);
  EXPECT_EQ(trie.matchLength("x:-", 1), 2u);
  EXPECT_EQ(trie.matchLength("*NOT", 0), 3u);
  EXPECT_EQ(trie.matchLength("abc", 0), 0u);
  const SmileyTrie::Split none = trie.split("plain");
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.pieces, V{"plain"});
  EXPECT_EQ(trie.split("a:-)b").pieces, (V{"a", ":-)", "b"}));
}

}  // namespace
