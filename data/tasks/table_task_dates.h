#pragma once
// What the dated table tasks (account, settled, orders history, position
// review) take from their filter's date period when they are made: the
// query's date texts and the period part of their cache file's name. Both
// are fixed for the life of the task; a till-today period ends at 23:59:59
// of the day the task was made.
#include <string>

class DatePeriodFilter;
class GenericQuery;

// Appends the from and to dates ("%Y-%m-%d %H:%M:%S").
void AddPeriodParams(GenericQuery& query, const DatePeriodFilter& period);
// PREFIX_from_to.xml, dates as "%Y%m%d" and the to date "today" for a
// till-today period: "ACCOUNT_20090105_today.xml".
std::string PeriodCacheFileName(const std::string& prefix, const DatePeriodFilter& period);
