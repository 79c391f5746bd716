/*
 * Splits script text into coloured runs and turns UTF-8 into UTF-16. ColourText cuts the text at
 * line breaks and gives each line to ColourLine with one shared LineState, so an open comment or
 * string runs on into the next line. ColourLine gathers words itself and leaves the characters
 * between them, and whatever stands in a comment or string, to LineColourer, which joins touching
 * runs of one colour.
 */
#include "strategy/script_colour.h"

#include "script/el_word_trie.h"

namespace script_colour {

unsigned ColourRgb(int colour) {
  static constexpr unsigned table[kColourCount] = {
      0x000000, 0xC0C0C0, 0xFF0000, 0x0000FF, 0x800080, 0xFFFF00, 0x008080,
      0x00FF00, 0x800000, 0x008000, 0x00FFFF, 0x000080, 0xFF00FF,
  };
  // An index outside the table gives 0, the same black as kPlain.
  return colour >= 0 && colour < kColourCount ? table[colour] : 0;
}

namespace {

bool IsScriptLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsWordChar(char16_t c) { return IsScriptLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$'; }

// The first list that holds the word wins, so the order of the lookups decides the colour of a
// word found in two lists. Without a letter no list is asked: "12" and "_" both come out as
// kNumber.
int WordColour(std::u16string_view word, bool hasLetter) {
  if (!hasLetter) return kNumber;
  // Word characters are ASCII, so the narrow copy is exact.
  std::string narrow(word.begin(), word.end());
  if (script::EL_GetReservedWords().Contains(narrow)) return kReserved;
  if (script::EL_GetNoiseWords().Contains(narrow)) return kNoise;
  if (script::EL_GetExtraWords().Contains(narrow)) return kExtra;
  if (script::EL_GetFunctionNames().Contains(narrow)) return kFunction;
  return kPlain;
}

class LineColourer {
 public:
  explicit LineColourer(std::vector<Run>& runs) : m_runs(runs) {}

  void Add(int start, int length, int colour) {
    if (colour == kPlain || length <= 0) return;
    if (!m_runs.empty()) {
      Run& last = m_runs.back();
      // Separator adds one character at a time; joining here makes "ab" with its quotes one run of
      // length 4 instead of four runs.
      if (last.colour == colour && last.start + last.length == start) {
        last.length += length;
        return;
      }
    }
    m_runs.push_back({start, length, colour});
  }

  // A character outside a word: its colour, and what it opens or closes.
  void Separator(char16_t c, int at, LineState& state) {
    const int current = state.inComment ? kComment : state.inString ? kString : kPlain;
    switch (c) {
      case u'{':
        // A brace within a string is string text and opens no comment.
        if (state.inString) break;
        state.inComment = true;
        Add(at, 1, kComment);
        return;
      case u'}':
        // The brace keeps the colour it stands in; the comment ends after it.
        Add(at, 1, current);
        if (!state.inString) state.inComment = false;
        return;
      case u'"':
        if (state.inComment) break;
        Add(at, 1, kString);
        state.inString = !state.inString;
        return;
      default:
        break;
    }
    Add(at, 1, current);
  }

 private:
  std::vector<Run>& m_runs;
};

}  // namespace

void ColourLine(std::u16string_view line, LineState& state, bool lastLine, std::vector<Run>& runs) {
  runs.clear();
  LineColourer out(runs);
  int wordStart = -1;
  bool hasLetter = false;
  auto flush = [&](int end) {
    if (wordStart < 0) return;
    out.Add(wordStart, end - wordStart, WordColour(line.substr(wordStart, end - wordStart), hasLetter));
    wordStart = -1;
    hasLetter = false;
  };
  const int size = static_cast<int>(line.size());
  for (int i = 0; i < size; ++i) {
    const char16_t c = line[i];
    // No word is pending here: the character that opened the comment or string flushed it first,
    // and a new line starts without one.
    if (state.inComment || state.inString) {
      out.Separator(c, i, state);
    } else if (IsWordChar(c)) {
      if (wordStart < 0) wordStart = i;
      if (IsScriptLetter(c)) hasLetter = true;
    } else {
      flush(i);
      out.Separator(c, i, state);
    }
  }
  // The line break separates the trailing word; the text's end does not.
  if (!lastLine) flush(size);
}

std::vector<TextRun> ColourText(std::u16string_view text) {
  std::vector<TextRun> result;
  std::vector<Run> runs;
  LineState state;
  int line = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = text.find(u'\n', from);
    const bool last = end == std::u16string_view::npos;
    // A text that ends in a line break gets one more, empty line as its last, so the word before
    // that break is still coloured.
    ColourLine(text.substr(from, last ? std::u16string_view::npos : end - from), state, last, runs);
    for (const Run& r : runs) result.push_back({line, r.start, r.length, r.colour});
    if (last) break;
    from = end + 1;
    ++line;
  }
  return result;
}

std::u16string Utf16FromUtf8(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // How many continuation bytes the lead byte calls for; -1 for a byte that cannot lead.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = extra >= 0;
    for (int k = 1; ok && k <= extra; ++k) {
      if (i + k >= utf8.size()) {
        ok = false;
        break;
      }
      const auto t = static_cast<unsigned char>(utf8[i + k]);
      if ((t & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if (!ok) {
      out.push_back(u'\uFFFD');
      // Only one byte is passed over, so the next is tried as a lead byte and a good character
      // after a broken one is kept.
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(extra) + 1;
    if (cp >= 0x10000) {
      // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, which gives 0xD83D and
      // 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace script_colour
