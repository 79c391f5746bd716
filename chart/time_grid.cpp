/*
 * Converts bar times to local calendar dates and finds the bar index where a day, week, month,
 * quarter or year changes. A time becomes a Gpp_LocalTime, Gpp_CalendarKey reduces that to one
 * number per unit, and Gpp_NextBoundary bisects the bar indices for the place where the number
 * changes. The cache is a separate, faster route to the same dates for long runs of times.
 */
#include "chart/time_grid.h"

#include <ctime>

Gpp_LocalTime Gpp_LocalTimeOf(std::int32_t time) {
  const std::time_t t = time;
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday + 1};
}

namespace {

// The civil date-time of seconds since 1970-01-01 00:00 (no zone).
Gpp_LocalTime CivilTime(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division truncates towards zero, so times before 1970 are moved to the day below: -1 becomes
  // day -1, second 86399.
  if (rest < 0) rest += 86400, --days;
  Gpp_LocalTime t;
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  t.weekday = static_cast<int>(((days + 4) % 7 + 7) % 7) + 1;  // 1970-01-01 was a Thursday
  // Days to year, month and day over 400-year eras starting in March.
  const std::int64_t z = days + 719468;
  // The shift by 719468 counts from 1 March of year 0, which puts the leap day last in its year;
  // doe is then 0..146096, for negative days too.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  return t;
}

bool SameTime(const Gpp_LocalTime& a, const Gpp_LocalTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second && a.weekday == b.weekday;
}

std::int64_t DateKey(int y, int m, int d) { return static_cast<std::int64_t>(y) * 10000 + m * 100 + d; }

int MonthLength(int year, int month) {
  static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && year % 4 == 0 ? 29 : lengths[month - 1];
}

}  // namespace

Gpp_LocalTime Gpp_LocalTimeOfCache::of(std::int32_t time) {
  // The initial range [1, 0) is empty, so the first call looks the offset up.
  if (time >= m_begin && time < m_end) return CivilTime(time + m_offset);
  // Rounds down to the hour for negative times as well: -1 gives -3600.
  std::int64_t begin = time - ((time % 3600) + 3600) % 3600;
  std::tm first{}, last{};
  const std::time_t a = static_cast<std::time_t>(begin), b = static_cast<std::time_t>(begin + 3599);
  localtime_r(&a, &first);
  localtime_r(&b, &last);
  const Gpp_LocalTime start = {first.tm_year + 1900, first.tm_mon + 1, first.tm_mday, first.tm_hour,
                               first.tm_min,        first.tm_sec,     first.tm_wday + 1};
  // A zone whose clock is not UTC plus an offset (leap seconds) is read
  // time by time too.
  if (first.tm_gmtoff != last.tm_gmtoff || !SameTime(CivilTime(begin + first.tm_gmtoff), start))
    return Gpp_LocalTimeOf(time);
  m_begin = begin;
  m_end = begin + 3600;
  m_offset = first.tm_gmtoff;
  return CivilTime(time + m_offset);
}

std::int64_t Gpp_CalendarKey(Gpp_CalendarUnit unit, const Gpp_LocalTime& t) {
  switch (unit) {
    case Gpp_CalendarUnit::Day: return t.month * 100 + t.day;
    case Gpp_CalendarUnit::Week: {
      int y = t.year, m = t.month;
      // Days to the next Monday: Sunday adds 1, Monday 7, Saturday 2.
      int d = t.day + (t.weekday == 1 ? 1 : 9 - t.weekday);
      if (d > MonthLength(y, m)) {
        d -= MonthLength(y, m);
        if (++m > 12) m = 1, ++y;
      }
      return DateKey(y, m, d);
    }
    // The month alone repeats after a year, which the 32-day search window cannot reach.
    case Gpp_CalendarUnit::Month: return t.month;
    case Gpp_CalendarUnit::Quarter: return DateKey(t.year, t.month - (t.month - 1) % 3, 1);
    case Gpp_CalendarUnit::Year: return t.year;
  }
  return 0;
}

int Gpp_CalendarSpanDays(Gpp_CalendarUnit unit) {
  switch (unit) {
    case Gpp_CalendarUnit::Day: return 2;
    case Gpp_CalendarUnit::Week: return 8;
    case Gpp_CalendarUnit::Month: return 32;
    case Gpp_CalendarUnit::Quarter: return 93;
    case Gpp_CalendarUnit::Year: return 367;
  }
  return 2;
}

int Gpp_BoundaryWindow(Gpp_CalendarUnit unit, std::int32_t period) {
  if (period <= 0) return 0;
  // Hourly bars and a day give 2 * 86400 / 3600 = 48 indices. Bars longer than the span give 0,
  // raised to 1 so that the search still advances.
  const std::int64_t window = static_cast<std::int64_t>(Gpp_CalendarSpanDays(unit)) * 86400 / period;
  return static_cast<int>(window < 1 ? 1 : window);
}

bool Gpp_NextBoundary(const Gpp_TimeMap& map, Gpp_CalendarUnit unit, int& p, Gpp_LocalTime& out) {
  const int window = Gpp_BoundaryWindow(unit, map.period());
  if (window == 0) return false;
  int lo = p;
  int hi = p + window;
  const std::int64_t k0 = Gpp_CalendarKey(unit, Gpp_LocalTimeOf(map.timeAt(p)));
  // lo keeps the key of p, while hi is assumed to lie past the change and is not tested itself. A
  // window of 1 skips the loop and moves p by one bar.
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    if (Gpp_CalendarKey(unit, Gpp_LocalTimeOf(map.timeAt(mid))) == k0)
      lo = mid;
    else
      hi = mid;
  }
  p = hi;
  out = Gpp_LocalTimeOf(map.timeAt(hi));
  return true;
}
