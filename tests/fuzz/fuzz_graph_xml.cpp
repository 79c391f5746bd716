// Fuzz target of the chart graph's reader: the "Graph" element a screen
// file keeps for every chart (rulers, panes, colour scheme, objects of any
// class, the older layout of earlier versions).
//
// Input: a windows-1251 XML document whose root is the Graph element.
// Beyond "no crash" it checks that the graph read draws, and that a graph
// saved, read into a fresh graph and saved again gives the same bytes the
// second time as the first (a reader and writer that agree).
#include <cstdint>
#include <memory>
#include <string>

#include "chart/data_source.h"
#include "chart/price_graph.h"
#include "chart/stand_in_chart_host.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/gdi/recording_dc.h"
#include "platform/text/text.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

constexpr const char* kTarget = "fuzz_graph_xml";

// A day of hourly bars, so that loaded objects have times to stand on.
Gpp_VectorBarSeries& Bars() {
  static Gpp_VectorBarSeries* bars = [] {
    auto* series = new Gpp_VectorBarSeries(60);
    for (int i = 0; i < 48; ++i) {
      Gpp_Bar bar;
      bar.time = 1231113600 + i * 3600;
      bar.open = bar.close = 1.25 + 0.001 * (i % 7);
      bar.high = bar.close + 0.002;
      bar.low = bar.close - 0.002;
      series->bars().push_back(bar);
    }
    return series;
  }();
  return *bars;
}

struct Chart {
  Gpp_StandInChartHost host{&Bars()};
  Gpp_PriceGraph graph{&host, &host, 0, 16, 8};
  Chart() { graph.setSize(640, 400); }
};

// The graph saved as a file's bytes, and that file parsed.
std::string Saved(Gpp_PriceGraph& graph, std::unique_ptr<XML_Parser::Tag>& parsed) {
  const auto path = fuzzsupport::ScratchDir(kTarget) / "graph.xml";
  XML_Parser::Writer writer;
  fuzzsupport::Check(writer.Open(path), kTarget, "the scratch file opens");
  writer.OpenElement("Root");
  graph.saveXML(writer);
  writer.CloseElement("Root");
  fuzzsupport::Check(writer.Close(), kTarget, "the graph is written");
  XML_Parser::Parser parser;
  std::unique_ptr<XML_Parser::Tag> root(parser.ParseFile(path));
  fuzzsupport::Check(root && root->GetChildCount() == 1, kTarget, "a written graph parses");
  parsed = std::move(root);
  return fuzzsupport::ReadAll(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = platform::text::FromCp1251(std::string_view(reinterpret_cast<const char*>(data), size));
  XML_Parser::Parser parser;
  const std::unique_ptr<XML_Parser::Tag> element(parser.ParseString(text));
  if (!element) return 0;

  Chart first;
  first.graph.loadXML(element.get());
  platform::gdi::RecordingDc dc;
  first.graph.draw(dc, false);

  std::unique_ptr<XML_Parser::Tag> once;
  Saved(first.graph, once);
  Chart second;
  second.graph.loadXML(once->GetChild(0));
  std::unique_ptr<XML_Parser::Tag> twice;
  const std::string secondBytes = Saved(second.graph, twice);
  Chart third;
  third.graph.loadXML(twice->GetChild(0));
  std::unique_ptr<XML_Parser::Tag> thrice;
  fuzzsupport::Check(Saved(third.graph, thrice) == secondBytes, kTarget,
                     "a graph saved, read and saved again gives the same bytes");
  return 0;
}
