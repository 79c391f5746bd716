/*
 * Turns bar indexes into times and values, and times back into fractional indexes. Inside the
 * series both directions interpolate linearly between neighbouring bars; outside it they count
 * periods from the nearer end. Values are read through valueBar, which takes a negative index as
 * the last bar, so extrapolation must handle such indexes before reading.
 */
#include "chart/bars/bar_series.h"

#include <algorithm>
#include <cmath>

#include "chart/bars/bar_periods.h"
#include "chart/bars/interval.h"
#include "platform/ui/screen_metrics.h"

double Gpp_BarSeries::upperValue(int i) const {
  const Gpp_Bar b = valueBar(i);
  return m_period == 0 ? b.close : b.high;
}

double Gpp_BarSeries::lowerValue(int i) const {
  const Gpp_Bar b = valueBar(i);
  return m_period == 0 ? b.open : b.low;
}

double Gpp_BarSeries::open(int i) const { return valueBar(i).open; }
double Gpp_BarSeries::close(int i) const { return valueBar(i).close; }
OleDateTime Gpp_BarSeries::dateTime(int i) const { return Gpp_TimeToDate(valueBar(i).time); }
std::int32_t Gpp_BarSeries::time(int i) const { return valueBar(i).time; }
std::int32_t Gpp_BarSeries::volume(int i) const { return valueBar(i).volume; }

std::int32_t Gpp_BarSeries::periodSeconds() const { return Gpp_PeriodSeconds(m_period); }

std::int32_t Gpp_BarSeries::timeAtIndex(int i) const {
  const int n = count();
  if (n == 0) return 0;
  const std::int64_t p = periodSeconds();
  if (i < 0) return static_cast<std::int32_t>(time(0) + i * p);
  if (i <= n - 1) return time(i);
  // With 10 bars, index 12 lies three periods after bar 9.
  return static_cast<std::int32_t>(time(n - 1) + static_cast<std::int64_t>(i - n + 1) * p);
}

std::int32_t Gpp_BarSeries::timeOfIndex(double x) const {
  if (count() == 0) return 0;
  // Flooring keeps the neighbours right below zero: -0.5 lies between -1 and 0.
  const double f = std::floor(x);
  const int i = static_cast<int>(f);
  if (x == f) return timeAtIndex(i);
  const Gpp_LinearTransform map(Gpp_Interval(f, f + 1, true),
                                Gpp_Interval(timeAtIndex(i), timeAtIndex(i + 1), true));
  return static_cast<std::int32_t>(std::trunc(map.map(x)));
}

double Gpp_BarSeries::indexOfTime(std::int32_t t) const {
  const int n = count();
  // With one bar lo + 1 could never meet hi, and the search would not end.
  if (n < 2) return 0;
  const std::int32_t first = time(0);
  const std::int32_t last = time(n - 1);
  if (t >= first && t <= last) {
    int lo = 0, hi = n - 1;
    // time(hi) stays at or after t while the gap halves, until two adjacent bars enclose t.
    while (lo + 1 != hi) {
      const int mid = (lo + hi) / 2;
      if (time(mid) < t)
        lo = mid;
      else
        hi = mid;
    }
    const Gpp_LinearTransform map(Gpp_Interval(time(lo), time(hi)), Gpp_Interval(lo, hi));
    return map.map(t);
  }
  // Outside the bars: whole periods from the nearer end, then the fraction
  // of the last one. A series without a period length (derived series)
  // answers the nearer end's index.
  const int a = t > last ? n - 1 : 0;
  const double p = periodSeconds();
  if (p <= 0) return a;
  const double dt = static_cast<double>(t) - time(a);
  // Flooring rounds toward earlier times: with 60-second bars, 30 seconds before bar 0 gives k =
  // -1 and a fraction of 0.5, so -0.5.
  const double k = std::floor(dt / p);
  const double d = time(a) + k * p;
  return a + k + (t - d) / p;
}

bool Gpp_BarSeries::valueRange(int from, int to, double& lower, double& upper) const {
  to = std::min(to, count() - 1);
  const int start = std::max(from, 0);
  // For bars 0 to 3999 on a screen 1000 pixels wide the step is 3; the outer max keeps it at 1 for
  // short ranges, where 0 would never advance.
  const int step = std::max((to - start) / std::max(platform::ui::PrimaryScreenWidth(), 1), 1);
  bool any = false;
  for (int i = start; i <= to; i += step) {
    const double lo = lowerValue(i);
    const double hi = upperValue(i);
    if (!any) {
      lower = lo;
      upper = hi;
      any = true;
    } else {
      lower = std::min(lower, lo);
      upper = std::max(upper, hi);
    }
  }
  return any;
}
