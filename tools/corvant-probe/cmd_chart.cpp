// corvant-probe chart: the chart engine's axis pieces from the command line
// (time grid, calendar keys, price steps), drawn through the recording
// backend so the figures do not depend on fonts.
#include <cstdio>

#include "chart/data_source.h"
#include "chart/drawing_context.h"
#include "chart/price_ruler.h"
#include "chart/time_ruler.h"
#include "platform/gdi/recording_dc.h"
#include "tools/corvant-probe/bars_file.h"
#include "tools/corvant-probe/probe.h"

namespace {

// Prints what the chart engine's axis code computes, one subcommand per piece: TimeGrid lays out a
// time ruler over a bars file and lists its unit and labels, Calendar prints the week or quarter
// key of dates, and NiceStep the rounded price steps. The three share no state. Calendar and
// NiceStep print as they go, so lines for earlier arguments are already out when a bad one ends
// the command with 1.
bool ParseDate(const std::string& text, int& y, int& m, int& d, int& hh, int& mm, int& ss) {
  hh = mm = ss = 0;
  // The count tells how far the text was read: "2009-01-12" gives 3, "2009-01-12 10:30" gives 5
  // with seconds left at 0, and "2009-01-12 10" gives 4 and is refused.
  const int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &m, &d, &hh, &mm, &ss);
  return n == 3 || n >= 5;
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

int TimeGrid(const probe::Args& args) {
  const std::string file = probe::Option(args, "--bars");
  const long long width = probe::IntOption(args, "--width", 600);
  const long long period = probe::IntOption(args, "--period", 1);
  // The upper bound also keeps the later casts of width to int exact.
  if (file.empty() || width < 1 || width > 100000) return probe::Usage("chart timegrid");
  std::vector<Gpp_Bar> bars;
  std::string error;
  if (!probe::ReadBarsFile(file, bars, error)) {
    std::fprintf(stderr, "corvant-probe chart: %s\n", error.c_str());
    return 1;
  }
  // Counted before std::move hands the bars to the series; afterwards the vector's size could not
  // be relied on.
  const int n = static_cast<int>(bars.size());
  // A box-chart series has no fixed period.
  Gpp_VectorBarSeries series(static_cast<std::int32_t>(period), std::move(bars), probe::HasFlag(args, "--box") ? 0 : -1);
  Gpp_FixedDataSource source(&series);
  TimeRuler ruler(nullptr, &source);
  ruler.setRect(0, 0, static_cast<double>(width), 30);
  ruler.addValueRange(Gpp_Interval(0, n - 1));
  platform::gdi::RecordingDc window(static_cast<int>(width), 100);
  Gpp_PriceDrawingContext dc(nullptr, Gpp_ColorScheme::standard());
  dc.prepareCanvas(window, static_cast<int>(width), 100);
  ruler.layoutGrid(dc);
  const Gpp_TimeGridUnit* unit = ruler.gridUnit();
  // Having no grid unit is a valid result, so it exits with 0.
  if (!unit) {
    std::printf("unit=none\n");
    return 0;
  }
  std::printf("unit=%s every=%d\n", Gpp_TimeUnitName(unit->kind()), unit->every());
  for (const auto& label : ruler.labels())
    std::printf("%d %s %s %s %s\n", label.x, label.major ? "major" : "minor", Quote(label.main).c_str(),
                Quote(label.date).c_str(), Quote(label.suffix).c_str());
  return 0;
}

int Calendar(const probe::Args& args) {
  if (args.size() < 2) return probe::Usage("chart calendar");
  Gpp_CalendarUnit unit;
  if (args[0] == "week")
    unit = Gpp_CalendarUnit::Week;
  else if (args[0] == "quarter")
    unit = Gpp_CalendarUnit::Quarter;
  else
    return probe::Usage("chart calendar");
  for (std::size_t i = 1; i < args.size(); ++i) {
    int y, m, d, hh, mm, ss;
    if (!ParseDate(args[i], y, m, d, hh, mm, ss)) {
      std::fprintf(stderr, "corvant-probe chart: not a date: %s\n", args[i].c_str());
      return 1;
    }
    const std::int64_t key = Gpp_CalendarKey(unit, Gpp_LocalTimeOf(Gpp_LocalToTime(y, m, d, hh, mm, ss)));
    // The key holds the date as decimal digits: 20090112 gives 2009, then 200901 % 100 = 1, then
    // 12.
    std::printf("%04d-%02d-%02d\n", static_cast<int>(key / 10000), static_cast<int>(key / 100 % 100),
                static_cast<int>(key % 100));
  }
  return 0;
}

int NiceStep(const probe::Args& args) {
  if (args.empty()) return probe::Usage("chart nicestep");
  for (std::size_t i = 0; i < args.size(); ++i) {
    char* end = nullptr;
    const double raw = std::strtod(args[i].c_str(), &end);
    // Written as !(raw > 0) so that "nan", which strtod accepts, is refused as well. Empty text
    // yields 0 and fails here too.
    if (*end || !(raw > 0)) {
      std::fprintf(stderr, "corvant-probe chart: not a positive step: %s\n", args[i].c_str());
      return 1;
    }
    int e = 0;
    const double step = PriceRuler::niceStep(raw, e);
    std::printf("%g %d\n", step, e);
  }
  return 0;
}

}  // namespace

PROBE_COMMAND("chart timegrid", "--bars FILE.csv [--width W] [--period M] [--box]", TimeGrid);
PROBE_COMMAND("chart calendar", "week|quarter DATE...", Calendar);
PROBE_COMMAND("chart nicestep", "STEP...", NiceStep);
