/*
 * Ties a settled-positions query and its cache file to one date period, loading the table on
 * construction and saving it on destruction.
 */
#include "data/tasks/settled_task.h"

#include "data/tasks/table_task_dates.h"

SettledTask::SettledTask(const Npp_SettledParams& params)
    : m_params(params), m_cacheFile(PeriodCacheFileName("SETTLED", params.filter().Period())) {
  // Comes before the dates, since beforeExecute resets the parameter at index 0.
  query().AddParam(0);
  AddPeriodParams(query(), m_params.filter().Period());
  loadCache(m_cacheFile);
}

SettledTask::~SettledTask() { saveCache(m_cacheFile); }

bool SettledTask::matches(const ViewTaskKey& key) const {
  const auto* other = key.paramsAs<Npp_SettledParams>(task_kind::kSettled);
  return other && m_params.sameDatePeriod(*other);
}
