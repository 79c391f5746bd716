#include "data/rates_archive.h"

#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "foundation/ole_date_time.h"
#include "platform/text/text.h"

namespace {

// Longest line: the reader of the format kept lines in a 1024-byte buffer
// with its terminating zero.
constexpr std::size_t kMaxLine = 1023;
// A short bar line with its line feed, "1/1/2008,0000,1,1,1,1,0\n": the
// member's size over it is at least its number of bars, nearly always.
constexpr std::size_t kMinLine = 24;

void SkipBlanks(std::string_view& s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
}

template <class T>
bool TakeNumber(std::string_view& s, T& value) {
  SkipBlanks(s);
  const char* begin = s.data();
  if (!s.empty() && s.front() == '+') ++begin;
  const auto [end, ec] = std::from_chars(begin, s.data() + s.size(), value);
  if (ec != std::errc() || end == begin) return false;
  s.remove_prefix(static_cast<std::size_t>(end - s.data()));
  if constexpr (std::is_floating_point_v<T>) return std::isfinite(value);
  return true;
}

bool TakeChar(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

// Two digits of the HHMM field.
bool TakeTwoDigits(std::string_view& s, int& value) {
  SkipBlanks(s);
  if (s.size() < 2 || s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9') return false;
  value = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  return true;
}

}  // namespace

bool ParseRatesLine(std::string_view s, Gpp_Bar& bar, Gpp_LocalTimeCache& times) {
  int month = 0, day = 0, year = 0, hour = 0, minute = 0;
  bar.clear();
  if (!TakeNumber(s, month) || !TakeChar(s, '/') || !TakeNumber(s, day) || !TakeChar(s, '/') ||
      !TakeNumber(s, year) || !TakeChar(s, ',') || !TakeTwoDigits(s, hour) || !TakeTwoDigits(s, minute) ||
      !TakeChar(s, ',') || !TakeNumber(s, bar.open) || !TakeChar(s, ',') || !TakeNumber(s, bar.high) ||
      !TakeChar(s, ',') || !TakeNumber(s, bar.low) || !TakeChar(s, ',') || !TakeNumber(s, bar.close) ||
      !TakeChar(s, ',') || !TakeNumber(s, bar.volume))
    return false;
  if (OleDateTime(year, month, day, hour, minute, 0).GetStatus() != OleDateTime::valid) return false;
  bar.time = times.convert(year, month, day, hour, minute, 0);
  return true;
}

namespace {

struct ZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};

bool Fail(ArchiveImportError* error, ArchiveImportError::Kind kind, std::string message, int line = 0) {
  if (error) *error = ArchiveImportError{kind, line, std::move(message)};
  return false;
}

// Cuts the member's bytes into lines as they arrive and parses each.
class LineReader {
 public:
  LineReader(std::vector<Gpp_Bar>& bars, ArchiveImportError* error, const ArchiveBounds* bounds)
      : m_bars(bars), m_error(error), m_bounds(bounds) {}

  bool feed(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t lf = bytes.find('\n');
      const std::string_view piece = bytes.substr(0, lf);
      if (lf != std::string_view::npos && m_line.empty()) {
        // A whole line inside the block: parsed where it lies.
        if (!endLine(Trimmed(piece))) return false;
      } else {
        m_line.append(piece);
        if (m_line.size() > kMaxLine + 1) return tooLong();
        if (lf == std::string_view::npos) break;
        const std::string line = std::move(m_line);
        m_line.clear();
        if (!endLine(Trimmed(line))) return false;
      }
      bytes.remove_prefix(lf + 1);
    }
    return true;
  }
  // The member's end ends its last line.
  bool finish() {
    if (m_line.empty()) return true;
    const std::string line = std::move(m_line);
    m_line.clear();
    return endLine(Trimmed(line));
  }

 private:
  // Carriage returns are dropped wherever they stand. Usually there is one,
  // before the line feed: the view then just ends before it.
  std::string_view Trimmed(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find('\r') == std::string_view::npos) return line;
    m_clean.clear();
    for (char c : line)
      if (c != '\r') m_clean.push_back(c);
    return m_clean;
  }
  bool endLine(std::string_view line) {
    ++m_number;
    if (line.size() > kMaxLine) return tooLong();
    if (line.empty()) return true;  // blank lines are skipped
    Gpp_Bar bar;
    if (!ParseRatesLine(line, bar, m_times)) return malformed("is not a bar line");
    if (m_bounds) {
      if (bar.time < m_bounds->m_from || bar.time >= m_bounds->m_to) return malformed("lies outside the archive's months");
      if (!m_bars.empty() && bar.time <= m_bars.back().time) return malformed("is out of time order");
      if (m_bars.size() >= m_bounds->m_maxBars) return malformed("is one bar more than the archive's periods");
    }
    m_bars.push_back(bar);
    return true;
  }
  bool malformed(const char* what) {
    return Fail(m_error, ArchiveImportError::Malformed, platform::text::FormatC("line %d %s", m_number, what),
                m_number);
  }
  bool tooLong() {
    const int line = m_line.empty() ? m_number : m_number + 1;
    return Fail(m_error, ArchiveImportError::Malformed,
                platform::text::FormatC("line %d is longer than %d characters", line, int(kMaxLine)), line);
  }

  std::vector<Gpp_Bar>& m_bars;
  ArchiveImportError* m_error;
  const ArchiveBounds* m_bounds;
  std::string m_line;   // the start of a line that crosses a block boundary
  std::string m_clean;  // a line without its carriage returns
  int m_number = 0;  // lines ended so far
  Gpp_LocalTimeCache m_times;
};

}  // namespace

ArchiveBounds ArchiveBounds::of(const ArchiveSpec& spec) {
  ArchiveBounds bounds;
  bounds.m_from = spec.fromTime();
  bounds.m_to = spec.toTime();
  const std::int64_t seconds = std::int64_t{bounds.m_to} - bounds.m_from;
  const std::int64_t period = std::max<std::int64_t>(1, spec.m_period) * 60;
  // Bars a period apart: at most this many start within the range.
  bounds.m_maxBars = seconds > 0 ? static_cast<std::size_t>((seconds + period - 1) / period) : 0;
  return bounds;
}

bool ReadRatesArchive(const std::filesystem::path& path, std::vector<Gpp_Bar>& bars, ArchiveImportError* error,
                      const ArchiveBounds* bounds) {
  bars.clear();
  std::unique_ptr<void, ZipCloser> zip(unzOpen64(path.c_str()));
  if (!zip) return Fail(error, ArchiveImportError::NotZip, "not a zip file");
  if (unzGoToFirstFile(zip.get()) != UNZ_OK || unzOpenCurrentFile(zip.get()) != UNZ_OK)
    return Fail(error, ArchiveImportError::NotZip, "the zip file has no readable member");
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    unzCloseCurrentFile(zip.get());
    return Fail(error, ArchiveImportError::Damaged, "the member's information cannot be read");
  }
  if (info.uncompressed_size == 0) {
    unzCloseCurrentFile(zip.get());
    return true;
  }
  // Room for every bar up front: growing a list of a year of minutes copies
  // it and touches its pages again at every step. The member's announced size
  // is only a hint: a hostile one must not make us hold memory that its lines
  // never fill, so without bounds it buys little room, and with them never
  // more than the range can fill (memory reserved but not filled is not
  // touched).
  const ZPOS64_T likely = info.uncompressed_size / kMinLine + 1;
  const std::size_t expected =
      bounds ? static_cast<std::size_t>(std::min<ZPOS64_T>(likely, bounds->m_maxBars))
             : static_cast<std::size_t>(std::min<ZPOS64_T>(likely, 1u << 16));
  bars.reserve(expected);
  LineReader lines(bars, error, bounds);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const int n = unzReadCurrentFile(zip.get(), buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) {
      unzCloseCurrentFile(zip.get());
      return Fail(error, ArchiveImportError::Damaged, "the member is damaged or cut off");
    }
    if (n == 0) break;
    if (!lines.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
      unzCloseCurrentFile(zip.get());
      return false;
    }
  }
  // Closing after the whole member was read checks its CRC.
  if (unzCloseCurrentFile(zip.get()) != UNZ_OK)
    return Fail(error, ArchiveImportError::Damaged, "the member's checksum does not match");
  return lines.finish();
}

bool WriteRatesArchive(const std::filesystem::path& path, std::string_view memberName, std::string_view text) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  zip_fileinfo info{};
  const std::string name(memberName);
  bool ok = zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, text.size() >= 0xFFFFFFFFu) == ZIP_OK;
  if (ok) ok = zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())) == ZIP_OK;
  if (ok) ok = zipCloseFileInZip(zip) == ZIP_OK;
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}
