/*
 * Keeps the current text apart from a ring of earlier ones: Record moves the current state into
 * the ring, and Undo copies the latest one back.
 */
#include "strategy/edit_history.h"

void EditHistory::Reset(const std::string& text) {
  for (EditState& slot : m_ring) slot = EditState{};
  m_index = -1;
  m_count = 0;
  m_current = EditState{text, 0, 0, true};
}

void EditHistory::Record(const std::string& text, int selStart, int selEnd) {
  if (m_current.valid) {
    m_index = (m_index + 1) % kSlots;
    m_ring[m_index] = std::move(m_current);
    if (m_count < kSlots) ++m_count;  // else the oldest state was overwritten
  }
  m_current = EditState{text, selStart, selEnd, true};
}

bool EditHistory::Undo(EditState& state) {
  if (m_count == 0) return false;
  m_current = m_ring[m_index];
  --m_count;
  // Stepping below slot 0 wraps to slot 99 while states remain.
  if (--m_index < 0 && m_count > 0) m_index = kSlots - 1;
  state = m_current;
  return true;
}
