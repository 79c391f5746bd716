#pragma once
// The cells of the table views without the grid: each view's row model
// writes text, data, colours and a picture per cell, and the grid view only
// paints them. Colours are COLORREF 0xBBGGRR; kGridColour means the grid's
// own colour.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ole_date_time.h"

namespace trading {

using COLORREF = std::uint32_t;
inline constexpr COLORREF kGridColour = 0xFF000000;  // the grid's own colour

struct TableCell {
  std::string text;
  std::intptr_t data = 0;
  COLORREF background = kGridColour;
  COLORREF foreground = kGridColour;
  int picture = -1;  // -1: none
  bool operator==(const TableCell&) const = default;
};

// Rows of cells; row 0 is the header. Growing keeps the cells there are.
class TableRows {
 public:
  explicit TableRows(int columns = 0) : m_columns(columns) {}
  int RowCount() const { return static_cast<int>(m_rows.size()); }
  int ColumnCount() const { return m_columns; }
  void SetColumnCount(int columns);
  void SetRowCount(int rows);
  TableCell& At(int row, int column) { return m_rows.at(row).at(column); }
  const TableCell& At(int row, int column) const { return m_rows.at(row).at(column); }
  void SetText(int row, int column, std::string text) { At(row, column).text = std::move(text); }
  const std::string& Text(int row, int column) const { return At(row, column).text; }
  // Row 0's texts.
  void SetHeader(const std::vector<std::string>& texts);
  // Every cell of a row in one background.
  void PaintRow(int row, COLORREF background);

 private:
  int m_columns;
  std::vector<std::vector<TableCell>> m_rows;
};

// 1234567 -> "1,234,567"; a negative number keeps its sign before the groups.
std::string FormatVolume(long long n);
// What a cell shows for a value the terminal cannot know: a volume, a
// trade's current price or its profit while the instrument list lacks the
// instrument (none came, or its cache did not read). A 0 would read as a
// trade of nothing, a price of nothing, a trade at break-even.
inline constexpr const char* kUnknownCell = "?";
// FormatVolume, or kUnknownCell for nullopt.
std::string VolumeCell(const std::optional<long long>& volume);
// The money and price cells of the views. A value that shows as zero shows
// as a zero without a sign: a break-even trade's -0.001 at two decimals
// reads "0.00", a zero the server sent negative "0", never "-0.00" or "-0".
// A number without a fixed precision ("%-4.9g": at least four characters,
// left-aligned), or with `precision` decimals.
std::string CellNumber(double value, int precision = -1);
// The same rule for a number in a printf format of one double ("%.9g").
std::string NumberText(const char* format, double value);
// What the client paid (commission, interest) is shown negated; nothing
// paid reads "0", never "-0".
inline double Charged(double amount) { return 0.0 - amount; }
std::string CellInt(long long value);

// The totals rows stand whatever one record of the server holds: a value
// that is no finite number is left out of its column's total (its own row
// still shows it), a sum that grows past the numbers shows nothing, and
// volumes stop at the largest whole number instead of wrapping.
void AddToTotal(double& total, double value);
std::string TotalNumber(double total, int precision = -1);
void AddToTotal(long long& total, long long value);
// A total with a volume that is not known is not known either.
void AddToTotal(std::optional<long long>& total, const std::optional<long long>& value);
// A whole number of points from a server's double: truncated, 0 for NaN,
// held to the int range (a cast of anything else is undefined).
int WholePoints(double value);
// "%d/%m/%Y" and "%H:%M:%S"; empty for an invalid date.
std::string CellDate(const OleDateTime& when);
std::string CellTime(const OleDateTime& when);

}  // namespace trading
