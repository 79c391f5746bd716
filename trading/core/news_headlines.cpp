/*
 * Builds headline rows from the news store, the latest taken on top, and tracks each story's state
 * through the row's image. Update takes only ids above m_largestId, so it can run repeatedly;
 * Choose marks a story as asked, and StoryArrived marks it as here.
 */
#include "trading/core/news_headlines.h"

#include "data/tasks/news_stores.h"

namespace trading {

void HeadlineList::Update(const NewsStore& store, const std::function<bool(int id)>& storyCached) {
  if (m_largestId < 0) m_rows.clear();
  for (std::size_t i = 0; i < store.size(); ++i) {
    const NewsEntry& entry = store.at(i);
    // Ids must rise along the store: after 9, an 8 is skipped for good.
    if (entry.id <= m_largestId) continue;
    m_largestId = entry.id;
    HeadlineRow row;
    row.id = entry.id;
    row.headline = entry.header;
    row.time = entry.time;
    row.timeText = entry.time.GetStatus() == OleDateTime::valid ? entry.time.Format(" %d.%m %H:%M") : std::string();
    row.image = storyCached && storyCached(entry.id) ? kStoryHere : (entry.state == 0 ? -1 : entry.state);
    m_rows.insert(m_rows.begin(), std::move(row));
  }
}

std::optional<HeadlineList::Choice> HeadlineList::Choose(int row) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return std::nullopt;
  HeadlineRow& chosen = m_rows[static_cast<std::size_t>(row)];
  // Ids below 1 have no story to ask for, so the headline itself is returned.
  if (chosen.id < 1) return Choice{std::nullopt, chosen.headline};
  chosen.image = kStoryAsked;
  return Choice{chosen.id, {}};
}

void HeadlineList::StoryArrived(int id, const std::string& text) {
  if (text.empty()) return;
  for (HeadlineRow& row : m_rows)
    if (row.id == id) row.image = kStoryHere;
}

std::vector<int> HeadlineList::RowsOfDay(int year, int month, int day) const {
  std::vector<int> rows;
  // These indexes go stale once Update inserts rows at the front.
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    const OleDateTime& t = m_rows[i].time;
    if (t.GetYear() == year && t.GetMonth() == month && t.GetDay() == day) rows.push_back(static_cast<int>(i));
  }
  return rows;
}

}  // namespace trading
