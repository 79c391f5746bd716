#include "chart/chart_export.h"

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
  if (n > 0) out.append(line, static_cast<std::size_t>(std::min<int>(n, sizeof line - 1)));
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
  text.reserve(text.size() + static_cast<std::size_t>(series.count()) * 56);
  for (int i = 0; i < series.count(); ++i) {
    const Gpp_LocalTime t = Gpp_LocalTimeOf(series.time(i));
    Append(text, "\r\n%02d/%02d/%04d,%02d%02d,%g,%g,%g,%g,%d", t.month, t.day, t.year, t.hour, t.minute, series.open(i),
           series.upperValue(i), series.lowerValue(i), series.close(i), static_cast<int>(series.volume(i)));
  }
  return text;
}

std::string Gpp_MetastockText(const Gpp_BarSeries& series, const std::string& ticker, int period) {
  std::string text = "<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>";
  const std::string head = ticker.substr(0, 64);
  const char* code = PeriodCode(period);
  text.reserve(text.size() + static_cast<std::size_t>(series.count()) * 64);
  for (int i = 0; i < series.count(); ++i) {
    const Gpp_LocalTime t = Gpp_LocalTimeOf(series.time(i));
    Append(text, "\r\n%s,%s,%04d%02d%02d,%02d%02d%02d,%g,%g,%g,%g,%d", head.c_str(), code, t.year, t.month, t.day, t.hour,
           t.minute, t.second, series.open(i), series.upperValue(i), series.lowerValue(i), series.close(i),
           static_cast<int>(series.volume(i)));
  }
  return text;
}

std::string Gpp_ChartFileBaseName(const std::string& instrument, int period) {
  std::string name;
  for (char c : instrument + "_" + Gpp_PeriodShortText(period))
    if (c != '/' && c != ' ') name += c;
  return name;
}
