#include "chart/time_grid.h"

#include <ctime>

Gpp_LocalTime Gpp_LocalTimeOf(std::int32_t time) {
  const std::time_t t = time;
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday + 1};
}

namespace {

std::int64_t DateKey(int y, int m, int d) { return static_cast<std::int64_t>(y) * 10000 + m * 100 + d; }

int MonthLength(int year, int month) {
  static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && year % 4 == 0 ? 29 : lengths[month - 1];
}

}  // namespace

std::int64_t Gpp_CalendarKey(Gpp_CalendarUnit unit, const Gpp_LocalTime& t) {
  switch (unit) {
    case Gpp_CalendarUnit::Day: return t.month * 100 + t.day;
    case Gpp_CalendarUnit::Week: {
      int y = t.year, m = t.month;
      int d = t.day + (t.weekday == 1 ? 1 : 9 - t.weekday);
      if (d > MonthLength(y, m)) {
        d -= MonthLength(y, m);
        if (++m > 12) m = 1, ++y;
      }
      return DateKey(y, m, d);
    }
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
  const std::int64_t window = static_cast<std::int64_t>(Gpp_CalendarSpanDays(unit)) * 86400 / period;
  return static_cast<int>(window < 1 ? 1 : window);
}

bool Gpp_NextBoundary(const Gpp_TimeMap& map, Gpp_CalendarUnit unit, int& p, Gpp_LocalTime& out) {
  const int window = Gpp_BoundaryWindow(unit, map.period());
  if (window == 0) return false;
  int lo = p;
  int hi = p + window;
  const std::int64_t k0 = Gpp_CalendarKey(unit, Gpp_LocalTimeOf(map.timeAt(p)));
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
