/*
 * Builds each export text in one string: a header, then a pass over the series from bar 0 up.
 * Every bar's time becomes local time through a cache that lives for the whole pass; date and time
 * parts go through Field, and Prices ends the line with prices and volume. Both layouts share
 * these helpers and differ in column order, separators and the leading ticker and period.
 */
#include "chart/chart_export.h"

#include <charconv>
#include <cstdio>

#include "chart/bars/bar_series.h"
#include "chart/period_text.h"
#include "chart/time_grid.h"

namespace {

// Appends snprintf's text; `room` bounds one bar line.
template <class... Args>
void Append(std::string& out, const char* format, Args... args) {
  char line[256];
  const int n = std::snprintf(line, sizeof line, format, args...);
  // snprintf returns the length the whole text needs, so the count is cut to the 255 characters
  // the buffer can hold; an error (negative) appends nothing.
  if (n > 0) out.append(line, static_cast<std::size_t>(std::min<int>(n, sizeof line - 1)));
}

// Appends `value` as exactly `width` decimal digits (zero-padded; the
// fields are never negative nor wider).
void Digits(std::string& out, int value, int width) {
  char digits[4];
  // Fills from the right, so 7 at width 2 gives "07". The buffer limits width to 4.
  for (int i = width - 1; i >= 0; --i, value /= 10) digits[i] = static_cast<char>('0' + value % 10);
  out.append(digits, static_cast<std::size_t>(width));
}

// A field "%02d"/"%04d" would print: the digits, or snprintf's text for a
// value that does not fit them.
void Field(std::string& out, int value, int width) {
  // The fast path takes 0..99 or 0..9999; a year of 12345 goes to snprintf and prints all five
  // digits.
  if (value >= 0 && value < (width == 2 ? 100 : 10000)) Digits(out, value, width);
  else Append(out, width == 2 ? "%02d" : "%04d", value);
}

}  // namespace

void Gpp_AppendNumber(std::string& out, double value) {
  char text[64];
  // The precision form prints exactly what printf's "%.6g" prints in the
  // "C" locale, several times faster.
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
  // Six significant digits without trailing zeros: 1.234567 gives "1.23457" and 1.10 gives "1.1".
  out.append(text, end);
}

namespace {

// ",O,H,L,C,V" of bar i.
void Prices(std::string& out, const Gpp_BarSeries& series, int i) {
  for (const double value : {series.open(i), series.upperValue(i), series.lowerValue(i), series.close(i)}) {
    out += ',';
    Gpp_AppendNumber(out, value);
  }
  char text[16];
  out += ',';
  // The cast drops any fraction, so the volume prints as a whole number.
  out.append(text, std::to_chars(text, text + sizeof text, static_cast<int>(series.volume(i))).ptr);
}

const char* PeriodCode(int period) {
  switch (period) {
    case 1: return "1";
    case 5: return "5";
    case 15: return "15";
    case 30: return "30";
    case 60: return "60";
    case 240: return "240";
    case 1440: return "D";
    default: return "";
  }
}

}  // namespace

std::string Gpp_OmegaText(const Gpp_BarSeries& series) {
  std::string text = "\"Date\",\"Time\",\"O\",\"H\",\"L\",\"C\",\"V\"";
  // An estimate per line to spare regrowth; longer lines still fit, as the string grows.
  text.reserve(text.size() + static_cast<std::size_t>(series.count()) * 56);
  Gpp_LocalTimeOfCache local;
  for (int i = 0; i < series.count(); ++i) {
    const Gpp_LocalTime t = local.of(series.time(i));
    text += "\r\n";
    Field(text, t.month, 2);
    text += '/';
    Field(text, t.day, 2);
    text += '/';
    Field(text, t.year, 4);
    text += ',';
    Field(text, t.hour, 2);
    Field(text, t.minute, 2);
    Prices(text, series, i);
  }
  return text;
}

std::string Gpp_MetastockText(const Gpp_BarSeries& series, const std::string& ticker, int period) {
  std::string text = "<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>";
  // Cuts to 64 bytes, then copies up to the first NUL, if there is one.
  const std::string head = ticker.substr(0, 64).c_str();  // as "%s" printed it
  const char* code = PeriodCode(period);
  text.reserve(text.size() + static_cast<std::size_t>(series.count()) * 64);
  Gpp_LocalTimeOfCache local;
  for (int i = 0; i < series.count(); ++i) {
    const Gpp_LocalTime t = local.of(series.time(i));
    text += "\r\n";
    text += head;
    text += ',';
    // An empty code still leaves both commas, so the columns keep their places.
    text += code;
    text += ',';
    Field(text, t.year, 4);
    Field(text, t.month, 2);
    Field(text, t.day, 2);
    text += ',';
    Field(text, t.hour, 2);
    Field(text, t.minute, 2);
    Field(text, t.second, 2);
    Prices(text, series, i);
  }
  return text;
}

std::string Gpp_ChartFileBaseName(const std::string& instrument, int period) {
  std::string name;
  // The filter runs over the joined text, period included: "EUR/USD" loses its slash, and other
  // characters pass unchanged.
  for (char c : instrument + "_" + Gpp_PeriodShortText(period))
    if (c != '/' && c != ' ') name += c;
  return name;
}
