/*
 * Owns the screens in tab order and keeps the current and previous indexes right as screens come,
 * go and move. Both are positions, not pointers, so an operation that shifts the screens must also
 * shift them. Screens are shown through SelectScreen alone, which records the old current index as
 * previous.
 */
#include "shell/core/screen_list.h"

#include <algorithm>

namespace shell {

ScreenItem* ScreenList::At(int index) const {
  return index >= 0 && index < Count() ? m_screens[static_cast<std::size_t>(index)].get() : nullptr;
}

void ScreenList::Append(std::unique_ptr<ScreenItem> screen) { m_screens.push_back(std::move(screen)); }

bool ScreenList::SelectScreen(int index, bool hideCurrent) {
  if (index < 0 || index >= Count()) return false;
  if (hideCurrent && index == m_current) return true;
  if (hideCurrent && m_current >= 0) At(m_current)->Hide();
  m_previous = m_current;
  m_current = index;
  At(m_current)->Show();
  return true;
}

bool ScreenList::MoveScreen(int t) {
  if (t < 0 || t >= Count() || t == m_current || m_current < 0) return false;
  auto moved = std::move(m_screens[static_cast<std::size_t>(m_current)]);
  m_screens.erase(m_screens.begin() + m_current);
  m_screens.insert(m_screens.begin() + t, std::move(moved));
  // Screens between the two positions slide by one. Moving the current screen from 1 to 3 turns a
  // previous of 2 into 1.
  if (m_current < t && m_previous > m_current && m_previous <= t) --m_previous;
  if (t < m_current && m_previous >= t && m_previous < m_current) ++m_previous;
  m_current = t;
  At(m_current)->RepaintTabs();
  return true;
}

bool ScreenList::DeleteScreen(int index) {
  if (Count() < 2 || index < 0 || index >= Count()) return false;
  const bool wasCurrent = index == m_current;
  if (wasCurrent) At(index)->Hide();
  m_screens.erase(m_screens.begin() + index);
  // Previous follows its screen as MoveScreen keeps it; a removed one is none.
  if (m_previous == index)
    m_previous = -1;
  else if (m_previous > index)
    --m_previous;
  if (wasCurrent) {
    m_current = -1;
    // Saved because SelectScreen would overwrite it with the -1 just put into m_current.
    const int previous = m_previous;
    SelectScreen(0, false);
    // Screen 0 is now the current one and cannot be its own previous.
    m_previous = previous == 0 ? -1 : previous;
    return true;
  }
  if (index < m_current) --m_current;
  At(m_current)->RepaintTabs();
  return true;
}

void ScreenList::NewScreen(std::unique_ptr<ScreenItem> screen) {
  m_screens.push_back(std::move(screen));
  SelectScreen(Count() - 1, true);
}

bool ScreenList::ReplaceScreen(int index, std::unique_ptr<ScreenItem> screen) {
  if (index < 0 || index >= Count()) return false;
  if (index == m_current) At(index)->Hide();
  m_screens[static_cast<std::size_t>(index)] = std::move(screen);
  const int previous = m_previous;
  const bool wasCurrent = index == m_current;
  SelectScreen(index, false);
  // SelectScreen has just recorded the replaced screen's own index as previous; this restores the
  // real one.
  if (wasCurrent) m_previous = previous;
  return true;
}

std::vector<std::string> ScreenList::Names() const {
  std::vector<std::string> names;
  for (const auto& s : m_screens) names.push_back(s->Name());
  return names;
}

void ScreenList::Clear() {
  while (!m_screens.empty()) m_screens.pop_back();
  m_current = m_previous = -1;
}

}  // namespace shell
