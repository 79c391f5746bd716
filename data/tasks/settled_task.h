#pragma once
// SettledTask: the settled (closed) positions of a date period, query 73
// ("0", from date, to date), shown with WM_USER+201 and cached in
// "SETTLED_<period>.xml". Views whose filters have the same date period
// share it; a settled-trades server event and a reconnect refresh it.
#include <string>

#include "data/tasks/npp_table_task_impl.h"
#include "data/tasks/task_params.h"

class SettledTask : public Npp_TableTaskImpl<QueryResponse::SETTLED> {
 public:
  // Fixes the query's dates, then takes the cached table, when there is
  // one, as its first data.
  explicit SettledTask(const Npp_SettledParams& params);
  // Writes the current table to the cache file (nothing without one).
  ~SettledTask() override;

  bool matches(const ViewTaskKey& key) const override;
  void onSettledChanged() override { refresh(); }
  void beforeExecute() override { query().SetParam(0, 0); }
  std::string name() const override { return "Npp_SettledParams"; }

  const std::string& cacheFileName() const { return m_cacheFile; }

 private:
  Npp_SettledParams m_params;
  std::string m_cacheFile;
};
