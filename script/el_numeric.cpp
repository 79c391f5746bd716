/*
 * Works out integer powers, rounding, packed dates and times, day serials, numbers read from text
 * and plane distances, with no mutable state between calls. The date readers cut decimal digit
 * groups off with EL_Remainder and EL_IntPart. EL_DateToSerial passes those pieces to
 * EL_DaySerial, and EL_SerialToDate searches the same YearBase and DaysBeforeMonth backwards, so
 * both directions must keep sharing these two helpers to stay inverse.
 */
#include "script/el_numeric.h"

#include <cmath>
#include <limits>

namespace script {

int32_t EL_IntPower(int32_t base, int32_t exponent) {
  // Unsigned arithmetic wraps where signed arithmetic would be undefined.
  uint32_t result = 1;
  uint32_t b = static_cast<uint32_t>(base);
  // Negating after the cast keeps INT32_MIN defined: its magnitude 2147483648 fits uint32_t but
  // not int32_t.
  uint32_t e = exponent < 0 ? 0u - static_cast<uint32_t>(exponent) : static_cast<uint32_t>(exponent);
  while (e != 0) {
    // Each set bit of e multiplies in one repeated square: 3^5 takes 3 and 81, giving 243.
    if (e & 1u) result *= b;
    b *= b;
    e >>= 1;
  }
  const auto power = static_cast<int32_t>(result);
  if (exponent >= 0) return power;
  if (power == 0) return 0;
  return 1 / power;
}

double EL_RoundTo(double x, int decimals) {
  const double p = static_cast<double>(EL_IntPower(10, decimals));
  // Halves go toward positive infinity, for negatives too: -1.25 to one decimal is floor(-12) / 10
  // = -1.2.
  return std::floor(x * p + 0.5) / p;
}

double EL_IntPart(double x) {
  double whole = 0;
  std::modf(x, &whole);
  return whole;
}

double EL_FracPart(double x) {
  double whole = 0;
  return std::modf(x, &whole);
}

double EL_Remainder(double x, double divisor) {
  // Repeated subtraction never ends for +inf and stops changing a huge x;
  // fmod gives the same result for the whole numbers dates and times are.
  if (!std::isfinite(x) || !(divisor > 0)) return x;
  // A negative x is below every accepted divisor, so it comes back unchanged: -5 by 3 stays -5.
  if (!(x >= divisor)) return x;
  return std::fmod(x, divisor);
}

double EL_DateToYear(double date) { return EL_IntPart(date * 0.0001); }
// For 1090115 the remainder 115 becomes 1.15, then month 1.
double EL_DateToMonth(double date) { return EL_IntPart(EL_Remainder(date, 10000) * 0.01); }
double EL_DateToDay(double date) { return EL_Remainder(date, 100); }
double EL_TimeToHour(double time) { return EL_IntPart(time * 0.01); }
double EL_TimeToMinute(double time) { return EL_Remainder(time, 100); }

double EL_MakeDate(int yearsSince1900, int month, int day) {
  return static_cast<double>(yearsSince1900) * 10000 + static_cast<double>(month) * 100 + day;
}

namespace {

// Rounds down for a positive d, where plain division rounds toward zero: -1 by 4 gives -1. Years
// before 1900 need this.
int64_t FloorDiv(int64_t v, int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }
int64_t FloorDiv4(int64_t v) { return FloorDiv(v, 4); }

int64_t DaysBeforeMonth(int64_t year, int month) {
  static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  if (month < 1 || month > 12) return 0;
  const bool leap = year % 4 == 0;
  return before[month - 1] + (leap && month > 2 ? 1 : 0);
}

// Serial of 1 January of `year` minus one.
int64_t YearBase(int64_t year) { return year * 365 + FloorDiv4(year - 1897) - 693500; }

}  // namespace

double EL_DaySerial(int year, int month, int day) {
  // YearBase is 0 for 1900 and 366 for 1901, which makes 1 January 1900 serial 1. A day past the
  // month's end runs on: 31 February 2004 equals 2 March.
  return static_cast<double>(YearBase(year) + DaysBeforeMonth(year, month) + day);
}

double EL_DateToSerial(double date) {
  return EL_DaySerial(EL_ToInt(EL_DateToYear(date)) + 1900, EL_ToInt(EL_DateToMonth(date)),
                      EL_ToInt(EL_DateToDay(date)));
}

double EL_SerialToDate(double serial) {
  // NaN has to leave before the clamp, because fmin returns the numeric operand and would turn it
  // into 1e12.
  if (std::isnan(serial)) return 0;
  // Far outside any chart the date cannot be held exactly anyway; keep the
  // arithmetic inside 64 bits.
  const double clamped = std::fmax(-1e12, std::fmin(1e12, serial));
  const auto s = static_cast<int64_t>(clamped);
  // Four years are 1461 days in this calendar; start from the estimate and
  // settle on the year whose 1 January is not after the serial.
  int64_t year = 1900 + FloorDiv((s - 1) * 4, 1461);
  while (YearBase(year) + 1 > s) --year;
  while (YearBase(year + 1) + 1 <= s) ++year;
  const int64_t dayOfYear = s - YearBase(year);  // from 1
  // Serial 60 is day 60 of 1900; 60 days precede March, so the walk stops at February, day 29.
  int month = 12;
  while (month > 1 && DaysBeforeMonth(year, month) >= dayOfYear) --month;
  const int64_t day = dayOfYear - DaysBeforeMonth(year, month);
  return static_cast<double>(year - 1900) * 10000 + month * 100 + static_cast<double>(day);
}

double EL_NumberFromText(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  double whole = 0, fraction = 0, scale = 1, sign = 1;
  bool point = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      const double digit = c - '0';
      if (point) {
        scale *= 0.1;
        fraction += digit * scale;
      } else {
        whole = whole * 10 + digit;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else if (c == '-' && i == 0) {
      sign = -1;
    } else if (c == '+') {
      continue;
    } else {
      break;
    }
  }
  return (whole + fraction) * sign;
}

double EL_PointDistance(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

double EL_PointToSegmentDistance(double x1, double y1, double x2, double y2, double x, double y) {
  const double length = EL_PointDistance(x1, y1, x2, y2);
  const double d0 = EL_PointDistance(x1, y1, x, y);
  // Equal end points have no direction, and the division below would be 0 / 0.
  if (length == 0) return d0;
  const double ux = (x2 - x1) / length, uy = (y2 - y1) / length;
  // t is how far along the segment the point projects. For (0, 0)-(10, 0), point (3, 4) has t = 3
  // and distance 4, while (13, 4) has t = 13 and is measured from the end, giving 5.
  const double t = (x - x1) * ux + (y - y1) * uy;
  if (t < 0) return d0;
  if (t > length) return EL_PointDistance(x2, y2, x, y);
  return std::fabs((x - x1) * (-uy) + ux * (y - y1));
}

}  // namespace script
