// corvant-uiprobe props and dialog objects|color-scheme|chart-type: a chart's
// Graph read from a file over bars from a file, then one object's or ruler's
// property dialog as the chart view opens it, or one page of the chart's
// properties sheet; the Graph can be saved afterwards.
//
// The chart engine comes before any Qt header: a drawer has an "emit" step,
// which Qt's keyword macro would take away.
#include "chart/color_scheme_store.h"
#include "chart/price_chart.h"
#include "chart/price_graph.h"
#include "chart/price_ruler.h"
#include "chart/stand_in_chart_host.h"
#include "chart/time_ruler.h"

#include <QApplication>
#include <cstdio>
#include <memory>

#include "chart/ui/chart_pages.h"
#include "chart/ui/object_sheets.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/gdi/recording_dc.h"
#include "tools/corvant-probe/bars_file.h"
#include "tools/corvant-uiprobe/dialog_nouns.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace uiprobe {
namespace {

// Opens a chart's property dialogs without a chart view, lets the session's steps drive them and
// prints how they ended. LoadChart builds bars, host and graph from files; RunProps then edits one
// object or ruler, while RunChartPage shows a sheet holding a single page. The dialogs call back
// through hooks for nested sheets, colour popups and the scheme name, so these are set before a
// dialog opens, and the sheet runner is cleared once it has closed. SaveChart comes last and
// writes the graph as the dialog left it.
const XML_Parser::Tag* FindGraph(const XML_Parser::Tag* tag) {
  if (!tag) return nullptr;
  // The tag itself is tested before its children, so Graph may be the root or lie at any depth,
  // and the first one in document order wins.
  if (std::string_view(tag->GetName()) == "Graph") return tag;
  for (int i = 0; i < tag->GetChildCount(); ++i)
    if (const XML_Parser::Tag* found = FindGraph(tag->GetChild(i))) return found;
  return nullptr;
}

// The chart without its view: bars, host and graph, the Graph loaded.
struct LoadedChart {
  // The order matters: members are destroyed from the last up, so the graph goes before the host
  // it points to, and the host before its bars.
  std::unique_ptr<Gpp_VectorBarSeries> bars;
  std::unique_ptr<Gpp_StandInChartHost> host;
  std::unique_ptr<Gpp_PriceGraph> graph;
};

bool LoadChart(const Args& a, const std::string& noun, LoadedChart& chart) {
  std::vector<Gpp_Bar> bars;
  std::string error;
  const std::string feed = Option(a, "--feed");
  if (feed.empty() || !probe::ReadBarsFile(feed, bars, error)) {
    // Only the message matters here; the code UsageError returns is dropped, and callers return 2
    // themselves when they get false.
    UsageError(noun, feed.empty() ? "wants --feed BARS.csv" : error);
    return false;
  }
  chart.bars = std::make_unique<Gpp_VectorBarSeries>(static_cast<int>(IntOption(a, "--period", 60)), std::move(bars));
  chart.host = std::make_unique<Gpp_StandInChartHost>(chart.bars.get());
  chart.graph = std::make_unique<Gpp_PriceGraph>(chart.host.get(), chart.host.get(), 0, 0, 8);
  chart.graph->setSize(800, 500);
  if (const std::string file = Option(a, "--graph"); !file.empty()) {
    XML_Parser::Parser parser;
    std::unique_ptr<XML_Parser::Tag> root(parser.ParseFile(file));
    // The element points into the tree that root owns, so it has to be loaded before this block
    // ends. FindGraph takes a null root, which leads to the same message as a file without a
    // Graph.
    const XML_Parser::Tag* element = FindGraph(root.get());
    if (!element) {
      UsageError(noun, "no Graph element in " + file);
      return false;
    }
    chart.graph->loadXML(element);
  }
  // Same size as the graph was given above. The context is dropped on return; the dialogs then
  // open over a graph that has been painted once.
  platform::gdi::RecordingDc window(800, 500);
  chart.graph->paint(window);
  return true;
}

bool SaveChart(const Args& a, const std::string& noun, Gpp_PriceGraph& graph) {
  const std::string out = Option(a, "--save");
  // Nothing to save counts as success.
  if (out.empty()) return true;
  XML_Parser::Writer writer;
  // UsageError returns 2, so comparing with 0 prints the message and gives false in one
  // expression.
  if (!writer.Open(out)) return UsageError(noun, "cannot write " + out) == 0;
  graph.saveXML(writer);
  // A failed Close is a failed save too; the message is printed only then, because || stops at a
  // successful Close.
  return writer.Close() || UsageError(noun, "cannot write " + out) == 0;
}

// The colour popups of a sheet answer --popup; the scheme name box
// answers --input (nothing: cancelled).
void ScriptSheet(const Args& a, QWidget* sheet) {
  // The search goes down through nested widgets but finds only buttons that already exist, so a
  // sheet needs its pages before this call.
  for (KColorPickBtn* button : sheet->findChildren<KColorPickBtn*>())
    button->SetPopupRunner(ScriptedColorPopup(Option(a, "--popup", "cancel")));
}

void ScriptNameBox(const Args& a) {
  // An empty --input counts as not given, and the name box is then cancelled.
  const bool given = !Option(a, "--input").empty();
  const std::string answer = Option(a, "--input");
  // The asker is kept beyond this call, so it captures its values by copy.
  Gpp_ColorSchemeDlg::setNameAsker([given, answer](const std::string& title, const std::string&,
                                                   const std::string& suggested) -> std::optional<std::string> {
    std::printf("input: %s [%s] -> %s\n", title.c_str(), suggested.c_str(), given ? answer.c_str() : "(cancel)");
    if (!given) return std::nullopt;
    return answer;
  });
}

// --object N (the N-th object of the graph, 1-based) | --ruler price:I|time:I.
int RunProps(Session& session) {
  const Args& a = session.args();
  LoadedChart chart;
  if (!LoadChart(a, "props", chart)) return 2;
  InstallChartObjectSheets();
  // Set before editProperties below, which is where the sheet gets opened. It holds references to
  // the session and its arguments, so it must not be called after this run.
  SetChartSheetRunner([&session, &a](Gpp_ChartPropertiesSheet& sheet) {
    ScriptSheet(a, &sheet);
    session.RunStepsOn(&sheet);
    // Still open after the steps: shown as it is, then left with Cancel.
    if (sheet.isVisible()) {
      session.Present(&sheet);
      sheet.reject();
    }
    // A sheet closed by a step such as "press ok" keeps its own result; one that had to be
    // rejected above reports a cancel.
    return sheet.result();
  });
  Gpp_GraphElement* target = nullptr;
  // --object goes before --ruler when both are given, and zero or a negative number counts as not
  // given. The upper bound is checked before the cast: --object 3 needs at least three objects and
  // takes index 2.
  if (const long long n = IntOption(a, "--object", 0); n > 0) {
    if (n > static_cast<long long>(chart.graph->objects().size())) return UsageError("props", "no object " + std::to_string(n));
    target = chart.graph->objects()[static_cast<std::size_t>(n - 1)].get();
  } else if (const std::string ruler = Option(a, "--ruler"); !ruler.empty()) {
    const auto colon = ruler.find(':');
    // For price:2 the text after the colon gives 2, hence panes()[1]. Without a colon, or with no
    // number after it, the index is 0 and fails the range checks below.
    const int index = colon == std::string::npos ? 0 : std::atoi(ruler.c_str() + colon + 1);
    const std::string kind = ruler.substr(0, colon);
    if (kind == "price" && index >= 1 && index <= static_cast<int>(chart.graph->panes().size()))
      target = chart.graph->panes()[static_cast<std::size_t>(index - 1)].get();
    else if (kind == "time" && index >= 1 && index <= static_cast<int>(chart.graph->timeRulers().size()))
      target = chart.graph->timeRulers()[static_cast<std::size_t>(index - 1)].get();
    else
      return UsageError("props", "--ruler wants price:I or time:I of an existing ruler");
  } else {
    return UsageError("props", "wants --object N or --ruler price:I|time:I");
  }
  const bool ok = target->editProperties(nullptr);
  std::printf("result=%s\n", ok ? "ok" : "cancel");
  SetChartSheetRunner(nullptr);
  // The graph is saved after a cancel as well, and the exit code tells only whether that worked: a
  // cancelled dialog still ends with 0.
  return SaveChart(a, "props", *chart.graph) ? 0 : 2;
}

int RunChartPage(Session& session, const std::string& which) {
  const Args& a = session.args();
  LoadedChart chart;
  if (!LoadChart(a, "dialog", chart)) return 2;
  InstallChartObjectSheets();
  // The objects' own sheets opened from the list run the rest of the steps.
  SetChartSheetRunner([&session](Gpp_ChartPropertiesSheet& sheet) {
    // Unlike in RunProps, a nested sheet left open by the steps is rejected without being
    // presented.
    session.RunStepsOn(&sheet);
    if (sheet.isVisible()) sheet.reject();
    return sheet.result();
  });
  Gpp_ColorSchemeStore store;
  auto* sheet = new Gpp_ChartPropertiesSheet("Свойства графика", nullptr);
  Gpp_PriceGraph& graph = *chart.graph;
  // Handed to the page to call when the chart needs repainting. It refers to the local graph, so
  // the sheet with its page has to be deleted before this function returns.
  auto redraw = [&graph] {
    platform::gdi::RecordingDc window(800, 500);
    graph.paint(window);
  };
  if (which == "color-scheme") {
    ScriptNameBox(a);
    auto* page = new Gpp_ColorSchemeDlg(graph, store, redraw, sheet);
    // Only this page is tied to the sheet's rejection: leaving by Cancel or Escape also runs the
    // page's own cancel.
    QObject::connect(sheet, &QDialog::rejected, page, &Gpp_ColorSchemeDlg::cancel);
    sheet->addPage(page, "Цветовая схема");
  } else if (which == "chart-type") {
    sheet->addPage(new Gpp_PriceChartPropsDlg(graph.priceChart(), redraw, sheet), "Вид");
  } else {
    // The headless chart runs no scripts: it has no run state to give.
    sheet->addPage(new Gpp_ObjectsListDlg(graph, nullptr, redraw, sheet), "Объекты");
  }
  // After the page is added, so that its colour buttons are found.
  ScriptSheet(a, sheet);
  const int rc = session.Present(sheet);
  // Read before the sheet is deleted. A sheet that was never accepted, even one still open after
  // the steps, prints cancel.
  std::printf("result=%s\n", sheet->result() == QDialog::Accepted ? "ok" : "cancel");
  delete sheet;
  SetChartSheetRunner(nullptr);
  Gpp_ColorSchemeDlg::setNameAsker(nullptr);
  if (which == "color-scheme") {
    // Names match the scheme's colours by position, so the list has to follow the order of the
    // indices. A colour added without a name here would leave a null pointer for the printing
    // below.
    static const char* kNames[Gpp_ColorScheme::Count] = {"Background", "Frame",      "Grid",     "GridSeparator", "RulerText",
                                                          "RulerTextBackGround", "Chart", "CandleUp", "CandleDown"};
    // Taken from the graph after the sheet is gone, so it shows what remained after OK or Cancel.
    const Gpp_ColorScheme scheme = graph.colorScheme();
    for (int i = 0; i < Gpp_ColorScheme::Count; ++i)
      std::printf("%s %d,%d,%d\n", kNames[i], platform::gdi::GetRValue(scheme[i]), platform::gdi::GetGValue(scheme[i]),
                  platform::gdi::GetBValue(scheme[i]));
  } else if (which == "chart-type") {
    PriceChart& priceChart = graph.priceChart();
    Gpp_ChartTypeSettings s;
    priceChart.drawer().getSettings(s);
    std::printf("type=%d width=%d settings=%d,%d,%d,%d,%d\n", priceChart.type(), priceChart.width(), s.boxSize, s.reversal,
                s.brickSize, s.kagiReversal, s.lineCount);
  }
  // A failed save replaces the result of the steps with 2.
  if (!SaveChart(a, "dialog", graph)) return 2;
  return rc;
}

// A noun's function takes only the session, so these wrappers fix the page name. RunChartPage
// shows the objects list for a name it does not compare with.
int RunObjects(Session& session) { return RunChartPage(session, "objects"); }
int RunColorScheme(Session& session) { return RunChartPage(session, "color-scheme"); }
int RunChartType(Session& session) { return RunChartPage(session, "chart-type"); }

}  // namespace

// The usage is more than help: main checks the command line against a noun's usage text, so a new
// option has to be named there as well as read in the code.
UIPROBE_NOUN("props",
             "props --graph FILE.xml --feed BARS.csv [--period M] (--object N | --ruler price:I|time:I) [--popup pick:N]\n"
             "      [--save OUT.xml]: the object's (N: 1-based list position) or ruler's property dialog as a chart view\n"
             "      opens it, driven by the steps; prints result=ok|cancel, then saves the Graph",
             RunProps);

UIPROBE_DIALOG("objects", "--graph FILE.xml --feed BARS.csv [--period M] [--save OUT.xml]: the chart's objects list page", RunObjects);
UIPROBE_DIALOG("color-scheme",
               "--graph FILE.xml --feed BARS.csv [--period M] [--popup pick:N] [--input NAME] [--save OUT.xml]: the colour scheme page;\n"
               "      after closing prints the nine `Name R,G,B` of the chart's scheme",
               RunColorScheme);
UIPROBE_DIALOG("chart-type",
               "--graph FILE.xml --feed BARS.csv [--period M] [--save OUT.xml]: the chart type page; after closing prints\n"
               "      type=T width=W settings=A,B,C,D,E",
               RunChartType);

}  // namespace uiprobe
