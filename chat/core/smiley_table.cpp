/*
 * Cuts words at smiley codes with a character trie, and decodes smiley pictures on demand.
 * loadPictures only raises a flag; from then on the first request for a slot decodes it under a
 * lock.
 */
#include "chat/core/smiley_table.h"

void SmileyTrie::insert(std::string_view code) {
  Node* node = &m_root;
  for (char c : code) {
    std::unique_ptr<Node>& child = node->children[c];
    if (!child) child = std::make_unique<Node>();
    node = child.get();
  }
  node->terminal = true;
}

std::size_t SmileyTrie::matchLength(std::string_view text, std::size_t at) const {
  const Node* node = &m_root;
  std::size_t n = 0;
  while (at + n < text.size()) {
    const auto it = node->children.find(text[at + n]);
    if (it == node->children.end()) break;
    node = it->second.get();
    ++n;
  }
  return n;
}

// Plain text and matches alternate, with empty pieces where no text lies between: "hi:)" gives
// "hi", ":)" and "".
SmileyTrie::Split SmileyTrie::split(std::string_view word) const {
  Split out;
  out.pieces.emplace_back();
  for (std::size_t p = 0; p < word.size();) {
    const std::size_t n = matchLength(word, p);
    if (n > 0) {
      out.pieces.emplace_back(word.substr(p, n));
      out.pieces.emplace_back();
      p += n;
    } else {
      out.pieces.back() += word[p++];
    }
  }
  out.found = out.pieces.size() > 1;
  return out;
}

SmileyTable& SmileyTable::Global() {
  static SmileyTable table;
  return table;
}

void SmileyTable::loadPictures() { m_wanted = true; }

AnimatedGif& SmileyTable::loaded(int i) const {
  AnimatedGif& gif = m_slots[static_cast<std::size_t>(i)];
  // The acquire load pairs with the release store below, so a thread that sees the mark also sees
  // the finished picture.
  if (!m_wanted.load(std::memory_order_acquire) || m_decoded[i].load(std::memory_order_acquire)) return gif;
  std::lock_guard lock(m_decoding);
  if (!m_decoded[i].load(std::memory_order_relaxed)) {
    gif.loadFromResource(smileys::kFirstResource + i);
    // Set whatever the load's outcome, so a failed slot is not tried again.
    m_decoded[i].store(true, std::memory_order_release);
  }
  return gif;
}
