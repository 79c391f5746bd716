#pragma once
// What a window that shows smileys holds, apart from the window itself: its
// own copies of the 60 smiley pictures (on its background colour), the map
// from every code to its copy, and the rich list it fills. Texts go in word
// by word; a word is cut into pieces by the global smiley trie, and a piece
// that is exactly a code becomes that picture. The host window (a Qt
// widget, or nothing in the headless tools) gives the device context that
// measures texts and runs the 10 ms timer that calls tick().
//
// A piece of a word that is no code, or a code written inside a number
// ("1.0850]:->", "18-)": a digit, or a point or comma before a digit, on
// either side), stays text and joins the text beside it, so a word falls
// apart only where a picture stands. One call lays out at most
// kMaxRowTextBytes of its text: a server's message of megabytes would
// otherwise keep every viewer's window busy; the rest is shown cut, with
// kCutMark after what is shown.
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "chat/core/animated_gif.h"
#include "chat/core/rich_list_ctrl.h"
#include "chat/core/smiley_codes.h"

class SmileyTextContent {
 public:
  static constexpr std::size_t kMaxRowTextBytes = 1024;
  static constexpr const char* kCutMark = "\u2026";  // the ellipsis

  SmileyTextContent(RichListOwner* owner, COLORREF pictureBackground, COLORREF selectionBackground);

  // Copies the global pictures, registers the codes (and fills the global
  // trie once per run), prepares the copies on the reference context,
  // which also measures every text added later and must outlive this.
  void createContents(platform::gdi::Dc& reference);

  int addRow() { return m_list.addRow(); }
  // One text run in the last row (cut as above).
  void addPlainText(int column, const std::string& text, COLORREF colour);
  // The text word by word (blanks and tabs separate words; two in a row
  // give an empty run), smiley codes as pictures; the colour is the texts'.
  void addText(int column, const std::string& text, COLORREF colour);
  void clearRows() { m_list.clear(); }

  // One timer tick of every picture copy; true when any shows another
  // frame (changed() then tells which).
  bool tick();
  bool changed(const AnimatedGif* picture) const;

  RichListCtrl& list() { return m_list; }
  const RichListCtrl& list() const { return m_list; }
  AnimatedGif& picture(int slot) { return m_pictures[static_cast<std::size_t>(slot)]; }
  // The slot of one of this window's copies, -1 for any other picture.
  int slotOf(const AnimatedGif* picture) const;
  // The primary code of a copy (empty for any other picture).
  std::string primaryCode(const AnimatedGif* picture) const;
  platform::gdi::Dc* reference() const { return m_reference; }

 private:
  void addWord(int column, std::string_view word, COLORREF colour);
  void addTextRun(int column, const std::string& text, COLORREF colour);
  platform::gdi::SIZE measure(const std::string& text);

  COLORREF m_pictureBackground;
  std::array<AnimatedGif, smileys::kCount> m_pictures;
  std::map<std::string, AnimatedGif*, std::less<>> m_codes;
  std::map<const AnimatedGif*, std::string> m_primaryCodes;
  RichListCtrl m_list;
  platform::gdi::Dc* m_reference = nullptr;
  std::array<bool, smileys::kCount> m_changed{};
};
