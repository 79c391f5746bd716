/*
 * Looks a text up by id with a binary search, so the table must be sorted by ascending id.
 */
#include "foundation/localized_text.h"

#include <algorithm>

RuResString::RuResString(unsigned id) : RuResString(id, resources::StringTable()) {}

RuResString::RuResString(unsigned id, std::span<const resources::StringEntry> table) {
  const auto it = std::lower_bound(table.begin(), table.end(), id,
                                   [](const resources::StringEntry& e, unsigned v) { return e.id < v; });
  // An unknown id or a null Russian text leaves m_text empty.
  if (it != table.end() && it->id == id && it->ru) m_text = it->ru;
}
