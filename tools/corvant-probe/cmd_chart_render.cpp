// corvant-probe chart render: a bars file drawn as the chart view draws it
// (price graph, rulers, one chart type), printed or exported, and written
// as a picture or as the recording of its drawing calls.
#ifdef CORVANT_GDI_QT
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chart/color_scheme_store.h"
#include "chart/picture/memory_canvas_picture.h"
#include "chart/price_chart.h"
#include "chart/price_graph.h"
#include "chart/stand_in_chart_host.h"
#include "chart/time_ruler.h"
#include "platform/gdi/memory_canvas.h"
#include "platform/gdi/qt/qt_dc.h"
#include "platform/gdi/recording_dc.h"
#include "platform/text/text.h"
#include "script/el_exceptions.h"
#include "strategy/trading_strategy.h"
#include "strategy/user_indicator.h"
#include "tools/corvant-probe/bars_file.h"
#include "tools/corvant-probe/chart_script_host.h"
#include "tools/corvant-probe/probe.h"

namespace {

namespace g = platform::gdi;
constexpr const char* kName = "chart render";

// The position in names is the chart type code handed to applyType, so the order must not change:
// "candles" gives 2. A missing or unknown type gives -1, which Render answers with the usage text.
// The bound 7 has to follow the length of the array.
int TypeCode(const std::string& type) {
  static const char* const names[] = {"line", "bars", "candles", "pf", "renko", "kagi", "linebreak"};
  for (int i = 0; i < 7; ++i)
    if (type == names[i]) return i;
  return -1;
}

// Only a dot after the last slash counts: "out.d/pic" has its dot at 3 and its slash at 5, so the
// result is empty, while "a/b.PNG" gives "png".
std::string Extension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  // tolower is undefined for negative values other than EOF, and a plain char may be negative,
  // hence the step through unsigned char.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Hands the code back so that a caller can report and return in one statement. Render passes 2 for
// option values it rejects itself and 1 for failures met while reading, loading scripts or
// writing.
int Fail(const std::string& why, int code) {
  std::fprintf(stderr, "corvant-probe chart render: %s\n", why.c_str());
  return code;
}

int Render(const probe::Args& args) {
  const std::string file = probe::Option(args, "--bars");
  const std::string out = probe::Option(args, "--out");
  const int type = TypeCode(probe::Option(args, "--type"));
  const long long width = probe::IntOption(args, "--width", 0);
  const long long height = probe::IntOption(args, "--height", 0);
  const long long period = probe::IntOption(args, "--period", 60);
  if (file.empty() || out.empty() || type < 0) return probe::Usage(kName);
  // Checked while still long long, so the casts to int further down cannot cut a huge value to a
  // small one.
  if (width < 1 || height < 1 || width > 16384 || height > 16384)
    return Fail("--width and --height must be 1 to 16384 pixels", 2);
  const std::string ext = Extension(out);
  const bool recording = ext == "txt";
  if (ext != "png" && ext != "bmp" && ext != "jpg" && ext != "jpeg" && ext != "gif" && !recording)
    return Fail("--out wants a .png, .bmp, .jpg, .gif or .txt file", 2);
  Gpp_ChartTypeSettings settings;
  if (probe::HasFlag(args, "--settings") && !probe::ParseChartTypeSettings(probe::Option(args, "--settings"), settings))
    return Fail("--settings wants five whole numbers A,B,C,D,E", 2);
  double pip = 0.0001, ppb = 0;
  // One loop parses both numbers through pointers to their variables. An option not given is
  // skipped and leaves its default, 0.0001 for pip and 0 for ppb.
  for (auto [name, target] : {std::pair{"--pip", &pip}, std::pair{"--ppb", &ppb}}) {
    if (!probe::HasFlag(args, name)) continue;
    const auto v = platform::text::ParseDouble(probe::Option(args, name));
    if (!v) return Fail(std::string(name) + " wants a number", 2);
    *target = *v;
  }
  // A ppb of 0 means "not given" further down, so an explicit 0 is refused here. The range is
  // tested in negated form because comparisons with NaN are false, which makes NaN fail too.
  if (probe::HasFlag(args, "--ppb") && !(ppb > 0 && ppb <= 10000)) return Fail("--ppb wants a number above 0", 2);

  std::vector<Gpp_Bar> bars;
  std::string error;
  if (!probe::ReadBarsFile(file, bars, error)) return Fail(error, 1);
  // With an indicator the chart is the headless script chart; its price
  // graph draws the bars as the plain one does.
  std::unique_ptr<probe::ChartScriptHost> scripts;
  // The host keeps a plain pointer to the series and the graph one to the host. Destruction runs
  // against the order of declaration, so graph, host and series go in that order; keep the
  // declarations as they are.
  std::unique_ptr<Gpp_VectorBarSeries> series;
  std::unique_ptr<Gpp_StandInChartHost> plainHost;
  std::unique_ptr<Gpp_PriceGraph> plainGraph;
  const bool withIndicator = probe::HasFlag(args, "--indicator");
  const bool withStrategy = probe::HasFlag(args, "--strategy");
  // Their --input values name different things.
  if (withIndicator && withStrategy) return Fail("--indicator and --strategy go one at a time", 2);
  if (withIndicator || withStrategy) {
    // The -1 is the value chart strategy passes in the same place when it has no --live-from. The
    // other branch moves bars away, so nothing after it may read the vector.
    scripts = std::make_unique<probe::ChartScriptHost>(args, bars, -1, 0, static_cast<int>(period));
  } else {
    series = std::make_unique<Gpp_VectorBarSeries>(static_cast<std::int32_t>(period), std::move(bars));
    plainHost = std::make_unique<Gpp_StandInChartHost>(series.get());
  }
  // From here on both kinds of chart are reached through the host and graph references, so the
  // later steps need no second version.
  Gpp_StandInChartHost& host = scripts ? scripts->chart().host() : *plainHost;
  host.pip = pip;
  if (probe::HasFlag(args, "--watermark")) host.watermark = probe::Option(args, "--watermark");
  if (!scripts) plainGraph = std::make_unique<Gpp_PriceGraph>(&host, &host, 0, 0, 8);
  Gpp_PriceGraph& graph = scripts ? scripts->chart().graph() : *plainGraph;
  graph.setSize(static_cast<int>(width), static_cast<int>(height));
  if (probe::HasFlag(args, "--scheme")) {
    const std::string name = probe::Option(args, "--scheme");
    Gpp_ColorSchemeStore store;
    store.load();
    if (!store.isPreset(name) && !store.isUserScheme(name)) return Fail("no colour scheme \"" + name + "\"", 2);
    graph.setColorScheme(store.lookup(name));
  }
  graph.priceChart().applyType(type, settings);
  if (withIndicator) {
    const std::string name = probe::Option(args, "--indicator");
    try {
      // A null result means a bad input, a thrown error an indicator that cannot be loaded; both
      // end with 1. The run is awaited because the drawing below must find its results finished.
      Gpp_UserIndicator* indicator = scripts->insertIndicator(name);
      if (!indicator) return Fail("an input given does not parse or names no input", 1);
      indicator->WaitForRun();
    } catch (const script::EL_DeserializationError&) {
      return Fail("cannot load indicator " + name, 1);
    }
  }
  if (withStrategy) {
    const std::string name = probe::Option(args, "--strategy");
    // Its confirmed sheet starts its back-test (or optimisation).
    TradingStrategy* strategy = scripts->insertStrategy(name, error, true);
    if (!strategy) return Fail(error, 1);
    strategy->WaitForRun();
    strategy->waitForOptimization();
  }

  // Comes before the first device is made, since Qt needs a GUI application object before text can
  // be drawn into an image.
  g::EnsureGuiApplication();
  // With .txt this device is itself the result, as its recorded text is written at the end, so it
  // has the full size. Otherwise it is only a 1 by 1 pattern for the canvas, whose own image is
  // saved.
  std::unique_ptr<g::Dc> reference;
  if (recording)
    reference = std::make_unique<g::RecordingDc>(static_cast<int>(width), static_cast<int>(height));
  else
    reference = std::make_unique<g::QImageDc>(1, 1);
  graph.setDevice(*reference);
  if (ppb > 0) {
    // The last bars at P pixels a bar, the newest at the right edge.
    TimeRuler& ruler = *graph.timeRulers().front();
    const Gpp_BarSeries* shown = host.series();
    // Bar i covers i - 0.5 to i + 0.5, so the right edge lies half a bar past the last index. With
    // 100 bars, a strip 800 wide and ppb 8, the scope is -0.5 to 99.5, exactly all bars. Fewer
    // bars leave empty room on the left.
    const double upper = (shown ? shown->count() : 0) - 0.5;
    ruler.setScope(Gpp_Interval(upper - ruler.strip().width / ppb, upper));
  }

  std::unique_ptr<g::MemoryCanvas> canvas;
  // --export wins when --print is given as well. With neither, paint is used in place of draw.
  if (probe::HasFlag(args, "--export")) {
    canvas = graph.exportPicture(*reference);
  } else if (probe::HasFlag(args, "--print")) {
    canvas = std::make_unique<g::MemoryCanvas>(*reference, static_cast<int>(width), static_cast<int>(height),
                                               g::AsBrush(g::GetStockObject(g::WHITE_BRUSH)));
    graph.draw(canvas->dc(), true);
  } else {
    canvas = std::make_unique<g::MemoryCanvas>(*reference, static_cast<int>(width), static_cast<int>(height));
    graph.paint(canvas->dc());
  }

  if (recording) {
    // Binary mode keeps the line ends as recorded. A failed open leaves the stream in its failed
    // state, so the one test of flush catches that as well as a failed write.
    std::ofstream text(out, std::ios::binary | std::ios::trunc);
    text << static_cast<const g::RecordingDc&>(*reference).text();
    if (!text.flush()) return Fail("cannot write " + out, 1);
  } else if (ext == "png") {
    // The cast relies on the canvas taking its kind of device from the reference, a QImageDc in
    // this branch. Naming "PNG" keeps Qt from choosing the format by the file name.
    if (!static_cast<const g::QImageDc&>(canvas->dc()).image().save(QString::fromStdString(out), "PNG"))
      return Fail("cannot write " + out, 1);
  } else if (!WritePictureFile(*canvas, out, error)) {
    return Fail(error, 1);
  }
  return 0;
}

}  // namespace

// --input, --mode, --function-dir and --files-dir are not read in Render; they reach the script
// host through args, so they matter only with --indicator or --strategy.
PROBE_COMMAND(kName,
              "--bars FILE.csv --type bars|candles|line|pf|renko|kagi|linebreak --width W --height H [--scheme NAME] "
              "[--period M] [--pip P] [--settings A,B,C,D,E] [--ppb P] [--print] [--export] [--watermark TEXT] "
              "[--indicator NAME [--input NAME=VALUE]... | --strategy NAME [--input SIGNAL.NAME=VALUE]... [--mode N]] "
              "[--function-dir DIR] [--files-dir DIR] --out FILE.png|bmp|jpg|gif|txt",
              Render);
#endif
