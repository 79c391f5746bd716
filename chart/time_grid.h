#pragma once
// Calendar pieces of the time grid: local date-times of bar times, the
// calendar keys that change at day, week, month, quarter and year
// boundaries, and the search for the next boundary over bar indices.
#include <cstdint>

#include "chart/bars/time_map.h"

struct Gpp_LocalTime {
  int year = 1970;
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 5;  // 1 Sunday .. 7 Saturday
};

// The local wall-clock date-time of a bar time (the TZ rules).
Gpp_LocalTime Gpp_LocalTimeOf(std::int32_t time);

// The same conversion for many times in a row (the exports of a whole
// chart): the zone's offset is looked up once per hour of time and the
// date is then computed, which gives what Gpp_LocalTimeOf gives. An hour
// whose two ends have different offsets (a clock change inside it) is
// converted time by time.
class Gpp_LocalTimeOfCache {
 public:
  Gpp_LocalTime of(std::int32_t time);

 private:
  std::int64_t m_begin = 1;  // the hour [m_begin, m_end) of a known offset
  std::int64_t m_end = 0;
  long m_offset = 0;         // seconds east of UTC
};

enum class Gpp_CalendarUnit { Day, Week, Month, Quarter, Year };

// The key of a unit, equal for all times inside one unit:
// day: month and day; week: the date of the next Monday (a Monday gives the
// following one); month: the month; quarter: the quarter's first day; year:
// the year. Dates are encoded YYYYMMDD.
std::int64_t Gpp_CalendarKey(Gpp_CalendarUnit unit, const Gpp_LocalTime& t);

// The search span of a unit in days: 2, 8, 32, 93, 367.
int Gpp_CalendarSpanDays(Gpp_CalendarUnit unit);

// The window of the boundary search from p, in bar indices.
int Gpp_BoundaryWindow(Gpp_CalendarUnit unit, std::int32_t periodSeconds);

// Moves p to the first index whose key differs from that of p, searching a
// window of one span (the key changes at most once inside it; indices past
// the data are extrapolated by the map), and gives its local date-time.
// With a period of 0 there is no window: p stays and the result is false.
bool Gpp_NextBoundary(const Gpp_TimeMap& map, Gpp_CalendarUnit unit, int& p, Gpp_LocalTime& out);
