#pragma once
// Reading a rates archive: a zip file whose first member is a text of bar
// lines "month/day/year,HHMM,open,high,low,close,volume" (LF or CRLF ends,
// ascending time). Each line becomes a bar whose time is its local date and
// time (bar_time.h).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "chart/bars/gpp_bar.h"
#include "data/archive_spec.h"

// Why an archive was not imported.
struct ArchiveImportError {
  enum Kind {
    None,
    Refused,    // its name, period, dates or instrument (nothing was read)
    NoBarFile,  // the bar cache file cannot be opened
    NotZip,     // missing, not a zip file, or no member
    Damaged,    // the member cannot be read whole (cut off, bad checksum)
    Malformed,  // a line is not a bar line, or is too long
  };
  Kind m_kind = None;
  int m_line = 0;  // the 1-based line of a Malformed error
  std::string m_message;

  // The archive file itself is unusable: a downloaded copy is to be deleted
  // and fetched again.
  bool fileIsBroken() const { return m_kind == NotZip || m_kind == Damaged || m_kind == Malformed; }
};

// What an archive may hold: bars in [m_from, m_to), in ascending time, at
// most m_maxBars of them (one per period of the range).
struct ArchiveBounds {
  std::int32_t m_from = 0;
  std::int32_t m_to = 0;
  std::size_t m_maxBars = 0;

  static ArchiveBounds of(const ArchiveSpec& spec);
};

// The bars of the archive's first member, in file order. Blank lines are
// skipped. False, with the reason, when the file is not a zip, cannot be
// read whole, or holds a line that is not a bar line (the first such line is
// named); the bars are then incomplete and must not be used. With bounds, a
// line outside them (out of the range, out of time order, or one bar more
// than the range has periods) is a malformed line too, so the bars never
// take more memory than the range can fill.
bool ReadRatesArchive(const std::filesystem::path& path, std::vector<Gpp_Bar>& bars, ArchiveImportError* error = nullptr,
                      const ArchiveBounds* bounds = nullptr);

// One bar line (without its line end) into a bar; false when it does not
// parse or its date or time does not exist. Text after the volume is
// ignored.
bool ParseRatesLine(std::string_view line, Gpp_Bar& bar, Gpp_LocalTimeCache& times);

// Writes an archive of one member holding `text` (the server side of the
// archives, and tests). False when the file cannot be written.
bool WriteRatesArchive(const std::filesystem::path& path, std::string_view memberName, std::string_view text);
