#pragma once
// Syntax colouring of script texts: a classifier that turns the text into
// runs of the editor's colour table, line by line. Comments are the text
// between "{" and "}" (braces included, no nesting), strings the text
// between double quotes (quotes included); both carry over line ends. A word
// is a run of ASCII letters, digits, "_" and "$"; it is coloured by the
// first word list that holds it, a word without an ASCII letter is a number,
// and the last word of the whole text stays uncoloured. Letters outside A-Z
// (Cyrillic) separate words and are never coloured.
//
// Positions are UTF-16 code units, the editor's own, so the editor's text
// needs no conversion.
#include <string>
#include <string_view>
#include <vector>

namespace script_colour {

// Indexes of the editor's colour table.
enum Colour : int {
  kPlain = 0,
  kComment = 1,
  kString = 2,
  kReserved = 3,
  kFunction = 4,
  kHighlight = 5,  // background of the highlighted (error) line
  kExtra = 6,
  kNoise = 9,
  kNumber = 12,
};
inline constexpr int kColourCount = 13;
// The table's colour as 0xRRGGBB (kPlain: black, the automatic colour).
unsigned ColourRgb(int colour);

struct Run {
  int start = 0;   // in the line
  int length = 0;
  int colour = kPlain;
};

// What one line leaves open for the next.
struct LineState {
  bool inComment = false;
  bool inString = false;
  int Pack() const { return (inComment ? 1 : 0) | (inString ? 2 : 0); }
  static LineState Unpack(int packed) {
    if (packed < 0) packed = 0;
    return {(packed & 1) != 0, (packed & 2) != 0};
  }
};

// Colours one line (without its line break); `state` is what the line
// before left open and becomes what this one leaves. On the last line of the
// text the trailing word is not coloured. Runs come in order, adjacent runs
// of one colour merged; plain text has no run.
void ColourLine(std::u16string_view line, LineState& state, bool lastLine, std::vector<Run>& runs);

struct TextRun {
  int line = 0;
  int column = 0;
  int length = 0;
  int colour = kPlain;
};
// The runs of a whole text, lines split at "\n" (a "\r" is a separator that
// shows nothing).
std::vector<TextRun> ColourText(std::u16string_view text);
// The text in UTF-8 as UTF-16 (a malformed byte becomes U+FFFD).
std::u16string Utf16FromUtf8(std::string_view utf8);

}  // namespace script_colour
