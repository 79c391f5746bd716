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
      // The walk takes "O:-" (it begins "O:-)"), which is no code.
      {"O:-(", {"text O:-", "text ("}},
      {":-(", {"picture 2 :-("}},
      {"*NOT", {"text *NO", "text T"}},
      {"a  b", {"text a", "text ", "text b"}},
      {"=)", {"picture 1 =)"}},
      {"@}--''--", {"picture 13 @}--''--"}},
      {"  padded\tword  ", {"text padded", "text word"}},
      {"привет :-)", {"text привет", "picture 1 :-)"}},
      // Codes match case-sensitively; a star alone begins many codes.
      {"*profit*", {"text *", "text profit", "text *"}},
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
