#pragma once
// Bar times: 32-bit seconds since 1970-01-01 00:00 UTC of a bar's local wall
// clock date and time, converted by the machine's time-zone rules (daylight
// saving decided by the rules, not by the caller). Bar records, the bar cache
// files, their index and their plans all use this one conversion.
#include <cstdint>

#include "foundation/ole_date_time.h"

// The seconds of a local date-time (mktime with daylight saving left to the
// rules); only the low 32 bits remain. An invalid or null value gives 0.
std::int32_t Gpp_DateToTime(const OleDateTime& value);

// The same from the parts of a local date and time. Parts out of range are
// normalised the way mktime does (the 32nd of January is the 1st of
// February).
std::int32_t Gpp_LocalToTime(int year, int month, int day, int hour, int minute, int second);

// The reverse: the local date-time of a bar time.
OleDateTime Gpp_TimeToDate(std::int32_t time);

// Gpp_LocalToTime for long runs of times that mostly share their day (the
// lines of a rates archive): a day whose local midnight and the next one lie
// exactly 24 hours apart has no clock change, so its times are the midnight
// plus the hours and minutes; any other day is converted time by time. The
// results are exactly those of Gpp_LocalToTime. Parts must be in range (as a
// valid OleDateTime's are).
class Gpp_LocalTimeCache {
 public:
  std::int32_t convert(int year, int month, int day, int hour, int minute, int second);

 private:
  int m_year = 0, m_month = 0, m_day = 0;  // the cached day; 0: none
  std::int64_t m_midnight = 0;
  bool m_linear = false;  // the cached day is exactly 86400 seconds long
};
