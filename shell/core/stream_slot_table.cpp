/*
 * Claims and frees stream slots; test and write share one hold of the lock, so two views cannot
 * both win a number.
 */
#include "shell/core/stream_slot_table.h"

bool StreamSlotTable::registerView(int n, Gpp_ChartView* view) {
  std::lock_guard lock(m_lock);
  if (!isValid(n) || m_slots[n - 1]) return false;
  m_slots[n - 1] = view;
  return true;
}

bool StreamSlotTable::release(int n, const Gpp_ChartView* view) {
  std::lock_guard lock(m_lock);
  if (!isValid(n) || m_slots[n - 1] != view) return false;
  m_slots[n - 1] = nullptr;
  return true;
}
