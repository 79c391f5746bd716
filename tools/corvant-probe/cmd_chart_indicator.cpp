// corvant-probe chart indicator: a user indicator placed on a headless chart
// (from its name, as the chart's insert command places it, or from a saved
// chart's element), run over a bars file, then its values, hit tests and
// element printed.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chart/price_ruler.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/text/text.h"
#include "script/el_exceptions.h"
#include "script/el_script.h"
#include "strategy/script_host_ui.h"
#include "strategy/stand_in_script_chart.h"
#include "strategy/user_indicator.h"
#include "tools/corvant-probe/bars_file.h"
#include "tools/corvant-probe/chart_script_host.h"
#include "tools/corvant-probe/cmd_script.h"
#include "tools/corvant-probe/probe.h"

namespace {

// Runs one user indicator over a bars file without a window and prints what it produced. Indicator
// checks the options, gives the bars to a ChartScriptHost, and gets the indicator from a name or a
// saved XML element. It waits for the run and feeds any live bars, and only then prints values and
// hit tests and saves the element, so all of these show the state after the last bar.
constexpr const char* kName = "chart indicator";

// Returns the given code so that callers can report and leave in one statement; 2 is used for
// malformed options, 1 for work that failed.
int Fail(const std::string& why, int code) {
  std::fprintf(stderr, "corvant-probe %s: %s\n", kName, why.c_str());
  return code;
}

// The first element of that name, depth first.
const XML_Parser::Tag* FindElement(const XML_Parser::Tag* tag, const char* name) {
  // A null tag counts as no match, so the root can be passed without a check.
  if (!tag) return nullptr;
  if (std::string(tag->GetName()) == name) return tag;
  for (int i = 0; i < tag->GetChildCount(); ++i)
    if (const XML_Parser::Tag* found = FindElement(tag->GetChild(i), name)) return found;
  return nullptr;
}

void PrintValues(Gpp_UserIndicator& indicator, int bars) {
  std::printf("bar,PLOT1,PLOT2,PLOT3,PLOT4\n");
  // Plot positions are offset from chart bars by the run's shift: with a shift of 3, bar 0 is read
  // from position 3.
  const int shift = indicator.RunShift();
  for (int bar = 0; bar < bars; ++bar) {
    std::printf("%d", bar);
    for (int p = 0; p < script::EL_IndicatorContext::PlotCount; ++p) {
      const auto value = indicator.Plot(p).GetAt(bar + shift);
      // A bar without a value prints an empty cell, which keeps the columns aligned.
      std::printf(",%s", value ? probe_script::Shortest(*value).c_str() : "");
    }
    std::printf("\n");
  }
}

// "BAR,VALUE[,TOL]": hit test at that point, bar tolerance 0.5.
bool PrintHit(Gpp_UserIndicator& indicator, const std::string& spec) {
  std::vector<double> numbers;
  std::size_t start = 0;
  while (start <= spec.size()) {
    const std::size_t comma = spec.find(',', start);
    // For the last number comma is npos and the length becomes huge; substr cuts it to the rest of
    // the text. "12,1.3" gives 12 from position 0, then 1.3 from position 3.
    const auto number = platform::text::ParseDouble(spec.substr(start, comma - start));
    if (!number) return false;
    numbers.push_back(*number);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (numbers.size() < 2 || numbers.size() > 3) return false;
  Gpp_HitPoint point;
  point.bar = numbers[0];
  point.value = numbers[1];
  point.barTolerance = 0.5;
  point.valueTolerance = numbers.size() == 3 ? numbers[2] : 0.001;
  const bool hit = indicator.hitTest(point);
  std::printf("hit %d %d\n", indicator.hitPlot(), indicator.hitBar());
  // A miss is still a proper answer; false is kept for a spec that does not parse.
  if (!hit) return true;
  const std::string tooltip = indicator.tooltipText();
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = tooltip.find('\n', from);
    std::printf("tooltip: %s\n", tooltip.substr(from, end - from).c_str());
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return true;
}

int Indicator(const probe::Args& args) {
  // These options take a value, and naming them keeps that value from being counted as the
  // indicator's name.
  const auto rest = probe::Positional(args, {"--bars", "--period", "--input", "--xml", "--save", "--live-from", "--keep", "--hit"});
  const std::string xmlPath = probe::Option(args, "--xml");
  const std::string barsPath = probe::Option(args, "--bars");
  if (barsPath.empty() || rest.size() > 1 || (rest.empty() && xmlPath.empty())) return probe::Usage(kName);
  std::vector<Gpp_Bar> bars;
  std::string error;
  if (!probe::ReadBarsFile(barsPath, bars, error)) return Fail(error, 1);
  const long long liveFrom = probe::IntOption(args, "--live-from", -1);
  const long long keep = probe::IntOption(args, "--keep", 0);
  // The flag is checked because -1 only stands for an absent option. N may equal the bar count,
  // which leaves no bars to append.
  if (probe::HasFlag(args, "--live-from") && (liveFrom < 0 || liveFrom > static_cast<long long>(bars.size())))
    return Fail("--live-from wants a bar count of the file", 2);
  if (keep < 0) return Fail("--keep wants a bar count", 2);

  probe::ChartScriptHost chart(args, bars, liveFrom, static_cast<int>(keep));
  // Declared outside the try so that the tree outlives the loadIndicator call that reads an
  // element inside it.
  std::unique_ptr<XML_Parser::Tag> root;
  Gpp_UserIndicator* indicator = nullptr;
  try {
    // If both a name and --xml are given, the saved element is used and the name ignored.
    if (!xmlPath.empty()) {
      root.reset(XML_Parser::Parser().ParseFile(xmlPath));
      const XML_Parser::Tag* element = FindElement(root.get(), "Gpp_UserIndicator");
      if (!element) return Fail("no Gpp_UserIndicator element in " + xmlPath, 1);
      indicator = chart.loadIndicator(element);
    } else {
      indicator = chart.insertIndicator(rest[0]);
    }
  } catch (const script::EL_DeserializationError&) {
    return Fail("cannot load indicator " + (rest.empty() ? xmlPath : rest[0]), 1);
  }
  if (!indicator) return Fail("an input given does not parse or names no input", 1);
  // The run has to be over before its state, values or hits are read below.
  indicator->WaitForRun();
  if (indicator->notLoaded()) std::printf("not run: %s\n", indicator->notLoadedText().c_str());
  if (probe::HasFlag(args, "--live-from")) {
    // Bars go in one at a time, as they would on a live chart: with 100 bars and N = 90, ten
    // appends follow the first run.
    for (std::size_t i = static_cast<std::size_t>(liveFrom); i < bars.size(); ++i) chart.chart().append(bars[i]);
    std::printf("shift %d\n", indicator->RunShift());
  }
  if (probe::HasFlag(args, "--values")) PrintValues(*indicator, chart.chart().series().count());
  // The arguments are walked by hand because --hit may be repeated, and each point is tested in
  // the order given.
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--hit" && !PrintHit(*indicator, args[i + 1])) return Fail("--hit wants BAR,VALUE[,TOL]", 2);
  if (probe::HasFlag(args, "--save")) {
    XML_Parser::Writer writer;
    if (!writer.Open(probe::Option(args, "--save"))) return Fail("cannot write " + probe::Option(args, "--save"), 1);
    indicator->saveXML(writer);
    // Close is checked as well as Open, so a failure while finishing the file also ends with 1.
    if (!writer.Close()) return Fail("cannot write " + probe::Option(args, "--save"), 1);
  }
  return 0;
}

}  // namespace

PROBE_COMMAND(kName,
              "NAME|--xml IN --bars FILE.csv [--period M] [--input NAME=VALUE]... [--save OUT] "
              "[--live-from N [--keep K]] [--values] [--hit BAR,VALUE[,TOL]]... [--function-dir DIR] [--files-dir DIR]",
              Indicator);
