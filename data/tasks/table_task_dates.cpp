/*
 * Turns a filter's date period into query parameters and a cache file name.
 */
#include "data/tasks/table_task_dates.h"

#include "data/npp_query.h"
#include "data/table_filter.h"

void AddPeriodParams(GenericQuery& query, const DatePeriodFilter& period) {
  query.AddParam(period.GetFrom());
  query.AddParam(period.GetTo());
}

std::string PeriodCacheFileName(const std::string& prefix, const DatePeriodFilter& period) {
  // A fixed word in place of the date keeps the name the same on later days, so the cache is found
  // again.
  const std::string to = period.IsTillToday() ? "today" : period.GetTo().Format("%Y%m%d");
  return prefix + "_" + period.GetFrom().Format("%Y%m%d") + "_" + to + ".xml";
}
