// The editor's syntax colouring: words by list, numbers, comments, strings,
// the text's last word, state carried over lines.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "script/el_word_trie.h"
#include "strategy/script_colour.h"

namespace {

using namespace script_colour;

// "LINE COLUMN LENGTH COLOUR" per run, ";"-separated.
std::string Runs(const std::string& utf8) {
  std::ostringstream out;
  for (const TextRun& r : ColourText(Utf16FromUtf8(utf8)))
    out << (out.tellp() > 0 ? ";" : "") << r.line << ' ' << r.column << ' ' << r.length << ' ' << r.colour;
  return out.str();
}

struct ColourCase {
  const char* text;
  const char* runs;
};

class ScriptColourTable : public ::testing::TestWithParam<ColourCase> {
 protected:
  void SetUp() override { script::EL_GetFunctionNames().Replace({"MYFUNC"}); }
  void TearDown() override { script::EL_GetFunctionNames().Clear(); }
};

TEST_P(ScriptColourTable, Runs) { EXPECT_EQ(Runs(GetParam().text), GetParam().runs) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptColourTable,
    ::testing::Values(
        // The text's last word is never coloured; a blank after it is enough.
        ColourCase{"BEGIN", ""}, ColourCase{"BEGIN x", "0 0 5 3"}, ColourCase{"BEGIN ", "0 0 5 3"},
        // Letters compare without case.
        ColourCase{"begin Begin ", "0 0 5 3;0 6 5 3"},
        // Numbers: no ASCII letter; a word with a letter never is one.
        ColourCase{"123 _x1 x1 ", "0 0 3 12"}, ColourCase{"_1 $ 1.5 ", "0 0 2 12;0 3 1 12;0 5 1 12;0 7 1 12"},
        // Noise words and user functions.
        ColourCase{"ON myfunc ", "0 0 2 9;0 3 6 4"},
        // A quoted text and a lone quote inside a comment start no string.
        ColourCase{"{a \"b\" c} x ", "0 0 9 1"}, ColourCase{"{a \" c} begin ", "0 0 7 1;0 8 5 3"},
        // Braces inside a string start no comment.
        ColourCase{"\"{x}\" begin ", "0 0 5 2;0 6 5 3"},
        // Comments do not nest: the first "}" ends them.
        ColourCase{"{a {b} zz} ", "0 0 6 1"},
        // A word touching a comment or a string is still coloured.
        ColourCase{"begin{c}end\"s\" ", "0 0 5 3;0 5 3 1;0 8 3 3;0 11 3 2"},
        // Comments and strings carry over line ends; the line break ends a word.
        ColourCase{"{a\nb} begin\nend", "0 0 2 1;1 0 2 1;1 3 5 3"},
        ColourCase{"\"a\nb\" x", "0 0 2 2;1 0 2 2"},
        // Cyrillic letters separate words and are never coloured.
        ColourCase{"begin слово end ", "0 0 5 3;0 12 3 3"},
        ColourCase{"beginслово", "0 0 5 3"}));

TEST(ScriptColour, LineStateRoundTrips) {
  for (int packed = 0; packed < 4; ++packed) EXPECT_EQ(LineState::Unpack(packed).Pack(), packed);
  EXPECT_EQ(LineState::Unpack(-1).Pack(), 0);  // a block never coloured
}

TEST(ScriptColour, TableColours) {
  EXPECT_EQ(ColourRgb(kComment), 0xC0C0C0u);
  EXPECT_EQ(ColourRgb(kReserved), 0x0000FFu);
  EXPECT_EQ(ColourRgb(kHighlight), 0xFFFF00u);
  EXPECT_EQ(ColourRgb(kNumber), 0xFF00FFu);
  EXPECT_EQ(ColourRgb(99), 0u);
}

}  // namespace
