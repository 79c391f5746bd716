#pragma once
// The program's smileys: the 60 animated pictures (slot i is the built-in
// GIF 553 + i) and the code trie that cuts chat texts into pieces.
//
// SmileyTrie::split walks greedily: at each position it takes the longest
// prefix of the text that is also a prefix of some code, whether or not
// that prefix is a whole code. "O:-(" thus gives "O:-" (a prefix of "O:-)")
// and "(", neither a code, so no picture shows, although ":-(" alone is
// one. Callers look each piece up in their own code map.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "chat/core/animated_gif.h"
#include "chat/core/smiley_codes.h"

class SmileyTrie {
 public:
  void insert(std::string_view code);
  bool hasCodes() const { return !m_root.children.empty(); }
  // The length of the longest prefix of text[at...] that begins some code.
  std::size_t matchLength(std::string_view text, std::size_t at) const;

  struct Split {
    std::vector<std::string> pieces;
    bool found = false;  // more than one piece
  };
  Split split(std::string_view word) const;

 private:
  struct Node {
    bool terminal = false;
    std::map<char, std::unique_ptr<Node>> children;
  };
  Node m_root;
};

class SmileyTable {
 public:
  static SmileyTable& Global();

  // Every slot from its built-in picture; a slot that fails keeps no
  // frames. A slot is decoded when it is first asked for (any thread), so
  // the start-up does not wait for the 600 frames of pictures that only a
  // chat window shows; until this is called the slots stay empty.
  void loadPictures();
  AnimatedGif& slot(int i) { return loaded(i); }
  const AnimatedGif& slot(int i) const { return loaded(i); }
  SmileyTrie& trie() { return m_trie; }

 private:
  AnimatedGif& loaded(int i) const;

  mutable std::vector<AnimatedGif> m_slots = std::vector<AnimatedGif>(smileys::kCount);
  std::atomic<bool> m_wanted{false};
  mutable std::unique_ptr<std::atomic<bool>[]> m_decoded{new std::atomic<bool>[smileys::kCount]{}};
  mutable std::mutex m_decoding;
  SmileyTrie m_trie;
};
