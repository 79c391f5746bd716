/*
 * Stores the cell grid a table view paints and turns volumes, prices, sums, points and dates into
 * cell text. The row models size the table first, then write cells by row and column, with row 0
 * as the header. Column sums go through the AddToTotal overloads and come out through TotalNumber
 * or VolumeCell, so one bad or unknown record cannot spoil the text of a total.
 */
#include "trading/core/table_cells.h"

#include <cmath>
#include <limits>

#include "platform/text/text.h"

namespace trading {

void TableRows::SetColumnCount(int columns) {
  m_columns = columns;
  for (auto& row : m_rows) row.resize(static_cast<std::size_t>(columns));
}

void TableRows::SetRowCount(int rows) {
  // Rows that stay keep their old cells, so a caller that wants blank rows shrinks the table first
  // and then grows it. A negative count empties it.
  m_rows.resize(static_cast<std::size_t>(rows < 0 ? 0 : rows), std::vector<TableCell>(m_columns));
}

void TableRows::SetHeader(const std::vector<std::string>& texts) {
  if (m_rows.empty()) SetRowCount(1);
  for (int c = 0; c < m_columns && c < static_cast<int>(texts.size()); ++c) SetText(0, c, texts[c]);
}

void TableRows::PaintRow(int row, COLORREF background) {
  for (TableCell& cell : m_rows.at(row)) cell.background = background;
}

std::string FormatVolume(long long n) {
  // The magnitude unsigned: -n of the smallest long long does not exist.
  const unsigned long long magnitude = n < 0 ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  const std::string digits = std::to_string(magnitude);
  std::string text = n < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits left are a multiple of three: for 1234567 that is at i =
    // 1 (6 left) and i = 4 (3 left).
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string VolumeCell(const std::optional<long long>& volume) {
  return volume ? FormatVolume(*volume) : std::string(kUnknownCell);
}

namespace {

// A signed text whose digits are all zeros ("-0.00", "-0   ", "-0e+00"):
// not a NaN or an infinity, which keep their sign.
bool ShowsNegativeZero(const std::string& text) {
  if (text.empty() || text[0] != '-') return false;
  bool zero = false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    // The exponent's digits do not decide whether the value is zero, so the scan ends here.
    if (c == 'e' || c == 'E') break;
    if (c == '0') zero = true;
    else if (c != '.' && c != ' ') return false;
  }
  return zero;
}

}  // namespace

std::string NumberText(const char* format, double value) {
  std::string text = platform::text::FormatC(format, value);
  // The same format of a plain zero keeps the field's width and padding.
  return ShowsNegativeZero(text) ? platform::text::FormatC(format, 0.0) : text;
}

std::string CellNumber(double value, int precision) {
  if (precision < 0) return NumberText("%-4.9g", value);
  std::string text = platform::text::FormatC("%.*f", precision, value);
  return ShowsNegativeZero(text) ? platform::text::FormatC("%.*f", precision, 0.0) : text;
}

std::string CellInt(long long value) { return std::to_string(value); }

void AddToTotal(double& total, double value) {
  if (std::isfinite(value)) total += value;
}

std::string TotalNumber(double total, int precision) {
  return std::isfinite(total) ? CellNumber(total, precision) : std::string();
}

void AddToTotal(long long& total, long long value) {
  // Overflow needs both numbers of one sign, so the sign of value tells which limit was passed.
  if (__builtin_add_overflow(total, value, &total))
    total = value < 0 ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
}

void AddToTotal(std::optional<long long>& total, const std::optional<long long>& value) {
  // Once unknown, a total stays unknown, whatever known volumes follow.
  if (!total) return;
  if (!value) {
    total.reset();
    return;
  }
  AddToTotal(*total, *value);
}

int WholePoints(double value) {
  // NaN fails both range comparisons below and would reach the cast, so it is caught first.
  // Infinities and 3e9 stop at the limits; -2.7 gives -2.
  if (std::isnan(value)) return 0;
  const double whole = std::trunc(value);
  if (whole <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (whole >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(whole);
}

std::string CellDate(const OleDateTime& when) {
  return when.GetStatus() == OleDateTime::valid ? when.Format("%d/%m/%Y") : std::string();
}

std::string CellTime(const OleDateTime& when) {
  return when.GetStatus() == OleDateTime::valid ? when.Format("%H:%M:%S") : std::string();
}

}  // namespace trading
