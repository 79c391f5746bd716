/*
 * Converts between calendar parts and a count of days held as a double, with day numbers counted
 * from 1970 as the step between. SetDateTime checks the parts before any arithmetic and stores
 * either a valid value or zero with the invalid status. Split does the reverse, and both the
 * getters and Format take their parts from it, so the rounding and the range test are kept in one
 * place.
 */
#include "foundation/ole_date_time.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "platform/text/text.h"

namespace {

// "%02d" and "%d" of a date's field without a printf call each: grids
// format a time per row for every rates message.
void AppendTwoDigits(std::string& out, int value) {
  if (value < 0 || value > 99) {
    out += platform::text::FormatC("%02d", value);
    return;
  }
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}
void AppendNumber(std::string& out, int value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

constexpr long long kEpochShift = 25569;  // days from 1899-12-30 to 1970-01-01
constexpr double kMinDays = -657434.0;    // 0100-01-01
constexpr double kMaxDays = 2958466.0;    // 10000-01-01

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, so the leap day falls last.
  // 1970-01-01 becomes year 1969, day 306 from March 1; with era 4 and doe 135080 the sum is
  // 719468, which the final subtraction brings to 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of DaysFromCivil. Day 0 becomes 719468, giving era 4, doe 135080, yoe 369 and doy
// 306; mp 10 then means January, which belongs to the next civil year, 1970.
void CivilFromDays(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

OleDateTime::OleDateTime(int year, int month, int day, int hour, int minute, int second) {
  SetDateTime(year, month, day, hour, minute, second);
}

OleDateTime OleDateTime::GetCurrentTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return OleDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec);
}

int OleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  // The month test stands before DaysInMonth, since && stops there and keeps a bad month from
  // indexing outside the table.
  const bool ok = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
                  day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
                  minute <= 59 && second >= 0 && second <= 59;
  if (!ok) {
    m_dt = 0;
    m_status = invalid;
    return 1;
  }
  const long long date = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kEpochShift;
  const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
  // Before day 0 the time is subtracted, moving away from zero: 1899-12-28 18:00 is -2 - 0.75 =
  // -2.75, which Split takes apart into -2 and 0.75 again.
  m_dt = date >= 0 ? static_cast<double>(date) + time : static_cast<double>(date) - time;
  m_status = valid;
  return 0;
}

bool OleDateTime::Split(Parts& parts) const {
  // A NaN compares false, so the negated test turns it away before the cast to an integer, which
  // would be undefined.
  if (m_status != valid || !(m_dt >= kMinDays && m_dt < kMaxDays)) return false;
  long long date = static_cast<long long>(m_dt);  // towards zero: the calendar day
  // Rounds because many times have no exact binary fraction: truncating 28799.9999 would show
  // 07:59:59 instead of 08:00:00.
  long long seconds = std::llround(std::fabs(m_dt - static_cast<double>(date)) * 86400.0);
  if (seconds >= 86400) {  // rounds up to the next midnight
    seconds -= 86400;
    ++date;
  }
  CivilFromDays(date - kEpochShift, parts.year, parts.month, parts.day);
  parts.hour = static_cast<int>(seconds / 3600);
  parts.minute = static_cast<int>(seconds / 60 % 60);
  parts.second = static_cast<int>(seconds % 60);
  return true;
}

int OleDateTime::Part(int Parts::*part) const {
  Parts parts;
  return Split(parts) ? parts.*part : -1;
}

int OleDateTime::GetYear() const { return Part(&Parts::year); }
int OleDateTime::GetMonth() const { return Part(&Parts::month); }
int OleDateTime::GetDay() const { return Part(&Parts::day); }
int OleDateTime::GetHour() const { return Part(&Parts::hour); }
int OleDateTime::GetMinute() const { return Part(&Parts::minute); }
int OleDateTime::GetSecond() const { return Part(&Parts::second); }

std::string OleDateTime::Format(const char* format) const {
  if (m_status == null) return {};
  Parts parts;
  if (!Split(parts)) return "Invalid DateTime";
  std::string out;
  for (const char* p = format; *p; ++p) {
    // A lone % at the end is copied as it is; the test also keeps p from stepping past the
    // terminator.
    if (*p != '%' || !p[1]) {
      out += *p;
      continue;
    }
    switch (*++p) {
      case 'Y': AppendNumber(out, parts.year); break;
      case 'm': AppendTwoDigits(out, parts.month); break;
      case 'd': AppendTwoDigits(out, parts.day); break;
      case 'H': AppendTwoDigits(out, parts.hour); break;
      case 'M': AppendTwoDigits(out, parts.minute); break;
      case 'S': AppendTwoDigits(out, parts.second); break;
      case '%': out += '%'; break;
      default: out += '%'; out += *p;
    }
  }
  return out;
}
