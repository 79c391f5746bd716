#include "chat/core/smiley_text_content.h"

#include "chat/core/smiley_table.h"

using namespace platform::gdi;

namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The part of a text one row lays out: at most kMaxRowTextBytes, cut before
// a character that would not fit whole.
std::string_view CutForRow(std::string_view text) {
  if (text.size() <= SmileyTextContent::kMaxRowTextBytes) return text;
  std::size_t end = SmileyTextContent::kMaxRowTextBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the character at `at` belongs to a number seen from the code's
// side `step`: a digit, or a decimal point or comma with a digit beyond.
bool NumberAt(std::string_view word, std::ptrdiff_t at, std::ptrdiff_t step) {
  const auto inside = [&](std::ptrdiff_t i) { return i >= 0 && i < static_cast<std::ptrdiff_t>(word.size()); };
  if (!inside(at)) return false;
  const char c = word[static_cast<std::size_t>(at)];
  if (IsDigit(c)) return true;
  return (c == '.' || c == ',') && inside(at + step) && IsDigit(word[static_cast<std::size_t>(at + step)]);
}

// A code written inside a number ("1.0850]:->", "18-)") is part of the
// number's text, not a picture.
bool InsideNumber(std::string_view word, std::size_t at, std::size_t length) {
  const auto begin = static_cast<std::ptrdiff_t>(at), end = static_cast<std::ptrdiff_t>(at + length);
  return NumberAt(word, begin - 1, -1) || NumberAt(word, end, +1);
}

}  // namespace

SmileyTextContent::SmileyTextContent(RichListOwner* owner, COLORREF pictureBackground, COLORREF selectionBackground)
    : m_pictureBackground(pictureBackground), m_list(owner, pictureBackground, selectionBackground) {}

void SmileyTextContent::createContents(Dc& reference) {
  m_reference = &reference;
  SmileyTable& table = SmileyTable::Global();
  for (int i = 0; i < smileys::kCount; ++i) {
    picture(i).copyFrom(table.slot(i));
    picture(i).setBackground(m_pictureBackground);
  }
  m_codes.clear();
  m_primaryCodes.clear();
  for (int i = 0; i < smileys::kCount; ++i) m_codes[std::string(smileys::kSmileys[static_cast<std::size_t>(i)].code)] = &picture(i);
  for (const auto& [code, copy] : m_codes) m_primaryCodes[copy] = code;
  for (const smileys::SmileyAlias& alias : smileys::kAliases) m_codes[std::string(alias.code)] = &picture(alias.slot);
  if (!table.trie().hasCodes())
    for (const auto& entry : m_codes) table.trie().insert(entry.first);
  for (AnimatedGif& copy : m_pictures) copy.prepare(reference);
}

SIZE SmileyTextContent::measure(const std::string& text) {
  if (!m_reference) return {};
  m_list.font().select(*m_reference);
  const SIZE size = m_reference->GetTextExtent(text);
  m_list.font().restore(*m_reference);
  return size;
}

void SmileyTextContent::addPlainText(int column, const std::string& text, COLORREF colour) {
  const std::string_view shown = CutForRow(text);
  addTextRun(column, std::string(shown), colour);
  if (shown.size() < text.size()) addTextRun(column, kCutMark, colour);
}

void SmileyTextContent::addTextRun(int column, const std::string& text, COLORREF colour) {
  const SIZE size = measure(text);
  m_list.addTextRun(text, size.cx, size.cy, -1, column, colour);
}

void SmileyTextContent::addWord(int column, std::string_view word, COLORREF colour) {
  const SmileyTrie::Split split = SmileyTable::Global().trie().split(word);
  if (!split.found) {
    addTextRun(column, std::string(word), colour);
    return;
  }
  // Pieces that are no picture join their neighbours: the trie's greedy
  // walk cuts "1.0850" at the "8" that begins "8-)", and a word must not
  // fall apart where no picture stands.
  std::string text;
  std::size_t at = 0;
  for (const std::string& piece : split.pieces) {
    const auto code = piece.empty() ? m_codes.end() : m_codes.find(piece);
    if (code != m_codes.end() && !InsideNumber(word, at, piece.size())) {
      if (!text.empty()) addTextRun(column, text, colour);
      text.clear();
      m_list.addPictureRun(code->second, -1, column, piece);
    } else {
      text += piece;
    }
    at += piece.size();
  }
  if (!text.empty()) addTextRun(column, text, colour);
}

void SmileyTextContent::addText(int column, const std::string& text, COLORREF colour) {
  // One pass over the text: each blank or tab ends a word, so two in a row
  // give an empty word (one more gap).
  const std::string_view shown = Trimmed(CutForRow(text));
  std::size_t start = 0;
  for (std::size_t at; (at = shown.find_first_of(" \t", start)) != std::string_view::npos; start = at + 1)
    addWord(column, shown.substr(start, at - start), colour);
  addWord(column, shown.substr(start), colour);
  if (shown.size() < Trimmed(text).size()) addTextRun(column, kCutMark, colour);
}

bool SmileyTextContent::tick() {
  bool any = false;
  for (std::size_t i = 0; i < m_pictures.size(); ++i) {
    m_changed[i] = m_pictures[i].tick();
    any = any || m_changed[i];
  }
  return any;
}

bool SmileyTextContent::changed(const AnimatedGif* picture) const {
  const int slot = slotOf(picture);
  return slot >= 0 && m_changed[static_cast<std::size_t>(slot)];
}

int SmileyTextContent::slotOf(const AnimatedGif* picture) const {
  if (picture < m_pictures.data() || picture >= m_pictures.data() + m_pictures.size()) return -1;
  return static_cast<int>(picture - m_pictures.data());
}

std::string SmileyTextContent::primaryCode(const AnimatedGif* picture) const {
  const auto it = m_primaryCodes.find(picture);
  return it == m_primaryCodes.end() ? std::string() : it->second;
}
