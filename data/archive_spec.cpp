/*
 * Works with archive periods, calendar ranges, numbered parts of a year and archive file names.
 * ArchivePart steps through parts of a given length and carries into the year. ParseArchiveName
 * splits a name into its fields by shape alone; ArchiveNamePeriod then turns the number and letter
 * it found into minutes, or refuses them with 0.
 */
#include "data/archive_spec.h"

#include <charconv>

#include "chart/bars/bar_time.h"

int MonthsPerArchive(int period) {
  switch (period) {
    case 1: return 1;
    case 240:
    case 1440: return 12;
    default: return 3;
  }
}

namespace {

bool ValidYearMonth(int year, int month) { return year > 1900 && year < 2100 && month >= 1 && month <= 12; }

}  // namespace

bool ArchiveSpec::setFirst(int year, int month) {
  if (!ValidYearMonth(year, month)) return false;
  m_firstYear = year;
  m_firstMonth = month;
  return true;
}

bool ArchiveSpec::setEnd(int year, int month) {
  if (!ValidYearMonth(year, month)) return false;
  m_endYear = year;
  m_endMonth = month;
  return true;
}

std::int32_t ArchiveSpec::fromTime() const { return Gpp_LocalToTime(m_firstYear, m_firstMonth, 1, 0, 0, 0); }
std::int32_t ArchiveSpec::toTime() const { return Gpp_LocalToTime(m_endYear, m_endMonth, 1, 0, 0, 0); }

void ArchivePart::next() {
  // With 3 months a part there are 12 / 3 = 4 parts, so part 4 of 2008 is followed by part 1 of
  // 2009.
  if (++m_part > partsPerYear()) {
    m_part = 1;
    ++m_year;
  }
}

void ArchivePart::previous() {
  if (--m_part < 1) {
    m_part = partsPerYear();
    --m_year;
  }
}

namespace {

// Reads 1 to 9 decimal digits at the cursor.
bool TakeNumber(std::string_view& s, int& value) {
  // The scan may reach a tenth digit, so that a longer number is refused instead of being split.
  // Nine digits always fit an int, so from_chars cannot overflow.
  std::size_t n = 0;
  while (n < s.size() && n < 10 && s[n] >= '0' && s[n] <= '9') ++n;
  if (n == 0 || n > 9) return false;
  std::from_chars(s.data(), s.data() + n, value);
  s.remove_prefix(n);
  return true;
}

bool TakeChar(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<ArchiveName> ParseArchiveName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view s = path.substr(slash + 1);
  ArchiveName name;
  if (!TakeNumber(s, name.m_year) || !TakeChar(s, '_') || !TakeNumber(s, name.m_part) || !TakeChar(s, '-'))
    return std::nullopt;
  const std::size_t dash = s.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 64) return std::nullopt;
  name.m_code.assign(s.substr(0, dash));
  s.remove_prefix(dash + 1);
  // For 2008_2-EURUSD-1H.txt.zip the number takes "1" and leaves "H.txt.zip": the letter is its
  // first character, and the rest is ignored.
  if (!TakeNumber(s, name.m_periodNumber) || s.empty()) return std::nullopt;
  name.m_periodLetter = s.front();
  return name;
}

int ArchiveNamePeriod(int number, char letter) {
  switch (number) {
    case 1:
      switch (letter) {
        case 'D': return 1440;
        case 'H': return 60;
        case 'M': return 1;
        default: return 0;
      }
    case 4: return 240;
    case 5: return 5;
    case 15: return 15;
    case 30: return 30;
    default: return 0;
  }
}
