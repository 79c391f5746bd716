#pragma once
// The script editor's undo history: whole copies of the text with their
// selection, the last 100 earlier states in a ring. Undo steps are not
// recorded again, so undoing walks back and never forward.
#include <array>
#include <string>

struct EditState {
  std::string text;
  int selStart = 0;
  int selEnd = 0;
  bool valid = false;
};

class EditHistory {
 public:
  static constexpr int kSlots = 100;

  // No earlier state; the text with the selection 0, 0 is current.
  void Reset(const std::string& text);
  // Pushes the current state (when there is one) and makes this one current.
  void Record(const std::string& text, int selStart, int selEnd);
  // The latest earlier state becomes current and is returned; false when
  // there is none.
  bool Undo(EditState& state);
  int Count() const { return m_count; }
  const EditState& Current() const { return m_current; }

 private:
  std::array<EditState, kSlots> m_ring;
  EditState m_current;
  int m_index = -1;  // the latest earlier state
  int m_count = 0;
};
