/*
 * Rounds the whole time once and splits it afterwards, so a rounding up carries through seconds
 * and hours into the date.
 */
#include "foundation/time_text.h"

#include <cmath>

#include "platform/text/text.h"

std::string TimeWithMilliseconds(const OleDateTime& time) {
  constexpr long long kDay = 86400000;
  // Written as a negation so that a NaN day count is refused too.
  if (time.GetStatus() != OleDateTime::valid || !(time.GetDays() >= 0)) return {};
  // 1.5 days gives 129600000 ms: day 1 with 43200000 left, 1899-12-31 12:00:00.000.
  const long long ms = std::llround(time.GetDays() * static_cast<double>(kDay));
  const long long day = ms / kDay, of = ms % kDay;
  const OleDateTime date(static_cast<double>(day));
  if (date.GetYear() < 0) return {};
  return date.Format("%Y-%m-%d") + platform::text::FormatC(" %02d:%02d:%02d.%03d", static_cast<int>(of / 3600000),
                                                           static_cast<int>(of / 60000 % 60),
                                                           static_cast<int>(of / 1000 % 60), static_cast<int>(of % 1000));
}
