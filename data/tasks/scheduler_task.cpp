/*
 * Keeps a task's two window lists, the attached windows and those still owed their first data, and
 * finds its clock and session through the owner, or the program-wide ones while it has none.
 */
#include "data/tasks/scheduler_task.h"

#include <algorithm>

#include "data/data_clock.h"
#include "data/data_manager.h"
#include "protocol/session_manager.h"

bool SchedulerTask::attach(WindowHandle view) {
  if (view == platform::ui::kNoWindow) return false;
  m_views.push_back(view);
  m_newViews.push_back(view);
  onAttach(view);
  return true;
}

bool SchedulerTask::detach(WindowHandle view) {
  const auto it = std::find(m_views.begin(), m_views.end(), view);
  if (it == m_views.end()) return false;
  m_views.erase(it);
  // Kept in step with the attached list: a window that has gone again is
  // not fed.
  if (const auto fresh = std::find(m_newViews.begin(), m_newViews.end(), view); fresh != m_newViews.end())
    m_newViews.erase(fresh);
  onDetach(view);
  return true;
}

std::vector<SchedulerTask::WindowHandle> SchedulerTask::takeNewViews() {
  std::vector<WindowHandle> views;
  // The swap empties the member before the caller sends anything, so a window attached during the
  // feeding waits for the next call.
  views.swap(m_newViews);
  return views;
}

const DataClock& SchedulerTask::clock() const { return m_owner ? m_owner->Clock() : *SystemDataClock(); }

SessionManager& SchedulerTask::session() const { return m_owner ? m_owner->Session() : SessionManager::Global(); }
