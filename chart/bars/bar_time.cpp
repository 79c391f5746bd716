/*
 * Converts between local calendar time and 32-bit seconds, using the C library's time zone rules.
 * The cache serves runs of times on the same day: it finds that day's midnight once and adds the
 * clock time, falling back to a full conversion on days that are not 24 hours long.
 */
#include "chart/bars/bar_time.h"

#include <ctime>

namespace {

std::int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // A negative flag lets mktime decide whether daylight saving applies.
  parts.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&parts));
}

std::int32_t Low32(std::int64_t seconds) {
  // Keeps the low 32 bits, so -1 stays -1 and 2147483648 wraps to -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds)));
}

}  // namespace

std::int32_t Gpp_LocalToTime(int year, int month, int day, int hour, int minute, int second) {
  return Low32(LocalSeconds(year, month, day, hour, minute, second));
}

std::int32_t Gpp_DateToTime(const OleDateTime& value) {
  if (value.GetStatus() != OleDateTime::valid) return 0;
  const int year = value.GetYear();
  if (year < 0) return 0;
  return Gpp_LocalToTime(year, value.GetMonth(), value.GetDay(), value.GetHour(), value.GetMinute(),
                         value.GetSecond());
}

OleDateTime Gpp_TimeToDate(std::int32_t time) {
  const std::time_t seconds = time;
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return OleDateTime(0.0);
  return OleDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec);
}

std::int32_t Gpp_LocalTimeCache::convert(int year, int month, int day, int hour, int minute, int second) {
  if (year != m_year || month != m_month || day != m_day) {
    m_year = year;
    m_month = month;
    m_day = day;
    m_midnight = LocalSeconds(year, month, day, 0, 0, 0);
    // mktime normalises day + 1, so 32 January becomes 1 February. A clock change makes the
    // difference other than 86400.
    m_linear = LocalSeconds(year, month, day + 1, 0, 0, 0) - m_midnight == 86400;
  }
  if (!m_linear) return Gpp_LocalToTime(year, month, day, hour, minute, second);
  // 01:02:03 adds 3723 seconds to midnight.
  return Low32(m_midnight + hour * 3600 + minute * 60 + second);
}
