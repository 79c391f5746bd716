#include "chat/core/smiley_text_content.h"

#include "chat/core/smiley_table.h"

using namespace platform::gdi;

namespace {

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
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
  const SIZE size = measure(text);
  m_list.addTextRun(text, size.cx, size.cy, -1, column, colour);
}

void SmileyTextContent::addPiece(int column, const std::string& piece, COLORREF colour) {
  if (const auto it = m_codes.find(piece); it != m_codes.end()) {
    m_list.addPictureRun(it->second, -1, column, piece);
    return;
  }
  addPlainText(column, piece, colour);
}

void SmileyTextContent::addText(int column, const std::string& text, COLORREF colour) {
  const SmileyTrie& trie = SmileyTable::Global().trie();
  auto addWord = [&](const std::string& word) {
    const SmileyTrie::Split split = trie.split(word);
    if (!split.found) {
      addPiece(column, word, colour);
      return;
    }
    for (const std::string& piece : split.pieces)
      if (!piece.empty()) addPiece(column, piece, colour);
  };
  std::string rest = Trimmed(text);
  for (std::size_t at; (at = rest.find_first_of(" \t")) != std::string::npos;) {
    const std::string word = Trimmed(rest.substr(0, at));
    rest.erase(0, at + 1);
    addWord(word);
  }
  addWord(rest);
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
