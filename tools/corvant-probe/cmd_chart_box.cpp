// corvant-probe chart box: the box-chart series of a bars file, one element
// a line, as the chart builds it (optionally in two steps, as a live chart
// does when new bars arrive).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chart/series/box_series.h"
#include "platform/text/text.h"
#include "tools/corvant-probe/bars_file.h"
#include "tools/corvant-probe/probe.h"

namespace {

// Builds one box-chart series from a bars file and prints its elements. Box checks the options,
// reads the bars into a Gpp_LiveBarSeries and has the Gpp_BoxSeries build from it. With
// --update-from the same series object is built twice, first from the leading N bars and then from
// all of them.
constexpr const char* kName = "chart box";

// 0 stands for an unknown or absent kind and leads Box to the usage text; the other codes go to
// Gpp_BoxSeries::Create.
int KindCode(const std::string& kind) {
  if (kind == "pf") return 3;
  if (kind == "renko") return 4;
  if (kind == "kagi") return 5;
  if (kind == "linebreak") return 6;
  return 0;
}

int Box(const probe::Args& args) {
  const int code = KindCode(probe::Option(args, "--kind"));
  const std::string file = probe::Option(args, "--bars");
  if (!code || file.empty()) return probe::Usage(kName);
  Gpp_ChartTypeSettings settings;
  // Asking for the flag first separates an absent option, which keeps the default settings, from a
  // malformed one, which is an error.
  if (probe::HasFlag(args, "--settings") && !probe::ParseChartTypeSettings(probe::Option(args, "--settings"), settings)) {
    std::fprintf(stderr, "corvant-probe chart box: --settings wants five whole numbers A,B,C,D,E\n");
    return 2;
  }
  double pip = 0.0001;
  if (probe::HasFlag(args, "--pip")) {
    const auto v = platform::text::ParseDouble(probe::Option(args, "--pip"));
    if (!v) {
      std::fprintf(stderr, "corvant-probe chart box: --pip wants a number\n");
      return 2;
    }
    pip = *v;
  }
  std::vector<Gpp_Bar> bars;
  std::string error;
  if (!probe::ReadBarsFile(file, bars, error)) {
    std::fprintf(stderr, "corvant-probe chart box: %s\n", error.c_str());
    return 1;
  }

  const auto series = Gpp_BoxSeries::Create(code, settings, [pip] { return pip; });
  Gpp_LiveBarSeries source;
  if (probe::HasFlag(args, "--update-from")) {
    const long long n = probe::IntOption(args, "--update-from", 0);
    if (n < 0) return probe::Usage(kName);
    // N beyond the file is cut to its length: 250 with 100 bars makes both builds see all 100.
    // Negative N was refused above, as the cast would turn it into a huge count.
    const auto first = std::min(bars.size(), static_cast<std::size_t>(n));
    source.assignBars(std::span(bars.data(), first), 1);
    series->build(&source);
  }
  source.assignBars(bars, 1);
  series->build(&source);

  for (const Gpp_Bar& b : series->bars())
    std::printf("%s %.5f %.5f %.5f %.5f\n", Gpp_TimeToDate(b.time).Format("%Y-%m-%d %H:%M:%S").c_str(), b.open, b.high,
                b.low, b.close);
  return 0;
}

PROBE_COMMAND(kName,
              "--kind pf|renko|kagi|linebreak --bars FILE.csv [--pip P] [--settings A,B,C,D,E] [--update-from N]",
              Box);

}  // namespace
