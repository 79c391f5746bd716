#pragma once
// Rates archives: zipped text files of bars, one per instrument, period and
// part of a year. ArchiveSpec says what one archive covers; ArchivePart
// counts the parts of the years; the file name says both.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Months one archive covers for a period in minutes: 1 for 1-minute bars,
// 12 for 240 and 1440 minutes, 3 for every other period.
int MonthsPerArchive(int period);

// What an archive covers: [the 1st of the first month 00:00, the 1st of the
// end month 00:00) of one instrument and period.
struct ArchiveSpec {
  std::int32_t m_instrument = 0;
  std::int32_t m_period = 0;  // minutes
  std::int32_t m_firstYear = 0;
  std::int32_t m_firstMonth = 0;
  std::int32_t m_endYear = 0;
  std::int32_t m_endMonth = 0;

  ArchiveSpec() = default;
  ArchiveSpec(std::int32_t instrument, std::int32_t period) : m_instrument(instrument), m_period(period) {}

  // Accept only a month 1 to 12 of a year 1901 to 2099; false (and the archive spec
  // unchanged) otherwise.
  bool setFirst(int year, int month);
  bool setEnd(int year, int month);
  // Both the instrument and the period are known.
  bool isKeyed() const { return m_instrument != 0 && m_period != 0; }
  // The range in bar times.
  std::int32_t fromTime() const;
  std::int32_t toTime() const;
};

// One archive of a year: months per archive m, year, part p (1-based).
struct ArchivePart {
  int m_months = 3;
  int m_year = 0;
  int m_part = 1;

  ArchivePart() = default;
  ArchivePart(int months, int year, int part) : m_months(months), m_year(year), m_part(part) {}
  // The part holding a month of a year.
  static ArchivePart ofMonth(int months, int year, int month) {
    return ArchivePart(months, year, partOfMonth(months, month));
  }

  int firstMonth() const { return (m_part - 1) * m_months + 1; }
  int partsPerYear() const { return 12 / m_months; }
  static int partOfMonth(int months, int month) { return (month - 1) / months + 1; }
  // The following part (part 1 of the next year after the last), and the
  // one before.
  void next();
  void previous();

  // By year, then part.
  std::strong_ordering operator<=>(const ArchivePart& other) const {
    if (auto c = m_year <=> other.m_year; c != 0) return c;
    return m_part <=> other.m_part;
  }
  bool operator==(const ArchivePart& other) const { return m_year == other.m_year && m_part == other.m_part; }
};

// The fields of an archive file name "<year>_<part>-<instrument code>-
// <period number><period letter>...", for example 2008_2-EURUSD-1H.txt.zip.
struct ArchiveName {
  int m_year = 0;
  int m_part = 0;
  std::string m_code;  // 1 to 64 characters, no '-'
  int m_periodNumber = 0;
  char m_periodLetter = 0;
};

// The name part of a path (after the last '/' or '\'), parsed; nullopt for a
// path without a folder separator or a name that does not fit the pattern.
std::optional<ArchiveName> ParseArchiveName(std::string_view path);

// The period of an archive name in minutes (1D 1440, 1H 60, 1M 1, 4 240,
// 5 5, 15 15, 30 30, whatever letter follows 4 to 30); 0 when refused.
int ArchiveNamePeriod(int number, char letter);
