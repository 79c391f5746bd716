/*
 * Prepares outgoing chat text by dropping angle brackets without damaging smileys that contain
 * them. CleanMessage gathers each blank-separated word, has the shared trie cut it up, and lets
 * IsSmileyCode decide which pieces stay whole. The trie is filled on first use and then left
 * alone.
 */
#include "chat/core/chat_text.h"

#include "chat/core/smiley_codes.h"
#include "chat/core/smiley_table.h"

namespace chat {

void EnsureSmileyCodes() {
  SmileyTrie& trie = SmileyTable::Global().trie();
  if (trie.hasCodes()) return;
  for (const smileys::SmileyInfo& info : smileys::kSmileys) trie.insert(info.code);
  for (const smileys::SmileyAlias& alias : smileys::kAliases) trie.insert(alias.code);
}

bool IsSmileyCode(const std::string& text) {
  for (const smileys::SmileyInfo& info : smileys::kSmileys)
    if (info.code == text) return true;
  for (const smileys::SmileyAlias& alias : smileys::kAliases)
    if (alias.code == text) return true;
  return false;
}

std::string CleanMessage(const std::string& text) {
  EnsureSmileyCodes();
  const SmileyTrie& trie = SmileyTable::Global().trie();
  std::string out;
  std::string word;
  // Only a piece that is a whole code keeps its '>': "a>:o>" splits into "a", ">:o", an empty
  // piece and ">", and comes out as "a>:o".
  auto flush = [&] {
    for (const std::string& piece : trie.split(word).pieces) {
      if (IsSmileyCode(piece)) {
        out += piece;
        continue;
      }
      for (char c : piece)
        if (c != '>') out += c;
    }
    word.clear();
  };
  for (char c : text) {
    if (c == '<') continue;
    if (c == ' ' || c == '\t') {
      flush();
      out += c;
    } else {
      word += c;
    }
  }
  flush();
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

}  // namespace chat
