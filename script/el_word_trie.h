#pragma once
// Word sets of the script language: a trie over the characters of script
// words that ignores letter case, and the four global lists the parser and
// the script editor ask (noise, reserved, extra and user function names).
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace script {

class EL_WordTrie {
 public:
  EL_WordTrie();
  ~EL_WordTrie();
  EL_WordTrie(const EL_WordTrie&) = delete;
  EL_WordTrie& operator=(const EL_WordTrie&) = delete;

  // Adds a word. A character outside letters, digits, "_" and "$" stops the
  // insertion there, so such a word is never found.
  void Insert(std::string_view word);
  void Add(std::string_view word) { Insert(word); }
  // Whether `word` is a whole word of the set, letters compared without case.
  bool Contains(std::string_view word) const;
  void Clear();
  // Number of distinct words inserted.
  int Count() const { return m_count; }

 private:
  struct Node {
    std::array<std::unique_ptr<Node>, 38> child;
    bool terminal = false;
  };
  std::unique_ptr<Node> m_root;
  int m_count = 0;
};

// The list of user function names is refilled on the interface thread while
// a compile thread may read it, so every access takes its lock.
class EL_SharedWordTrie {
 public:
  void Add(std::string_view word);
  void Insert(std::string_view word) { Add(word); }
  bool Contains(std::string_view word) const;
  void Clear();
  // Clears and fills in one step, so a reader never sees a half-filled list.
  void Replace(const std::vector<std::string>& words);
  int Count() const;

 private:
  mutable std::mutex m_lock;
  EL_WordTrie m_words;
};

const EL_WordTrie& EL_GetNoiseWords();     // ON, AT, THE, OF
const EL_WordTrie& EL_GetReservedWords();  // the language's own words (231)
const EL_WordTrie& EL_GetExtraWords();     // empty
EL_SharedWordTrie& EL_GetFunctionNames();  // known user functions

}  // namespace script
