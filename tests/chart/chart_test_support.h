#pragma once
// Small pieces the chart engine tests share: a graph with a fixed
// instrument and panes, an element written by saveXML and read back, and
// series of evenly spaced bars.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/data_source.h"
#include "chart/graph.h"
#include "chart/price_ruler.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "tests/support/test_support.h"

class TestGraph : public Gpp_Graph {
 public:
  std::int32_t instrument = 7;
  int digits = 5;
  std::vector<const PriceRuler*> panes;
  std::int32_t chartInstrument() const override { return instrument; }
  std::string instrumentName(std::int32_t id) const override { return id == 7 ? "EUR/USD" : ""; }
  int precision() const override { return digits; }
  int paneNumber(const PriceRuler* pane) const override {
    for (std::size_t i = 0; i < panes.size(); ++i)
      if (panes[i] == pane) return static_cast<int>(i) + 1;
    return 0;
  }
  bool editProperties(EL_RunState*) override { return false; }
};

// What write() puts between <Root> and </Root>, and that text parsed.
struct WrittenXml {
  std::string text;
  std::unique_ptr<XML_Parser::Tag> root;
  const XML_Parser::Tag* first() const { return root && root->GetChildCount() ? root->GetChild(0) : nullptr; }
};

inline WrittenXml WriteXml(const std::function<void(XML_Parser::Writer&)>& write) {
  testsupport::TempDir dir;
  const auto path = dir.path() / "out.xml";
  XML_Parser::Writer w;
  w.Open(path);
  w.OpenElement("Root");
  write(w);
  w.CloseElement("Root");
  w.Close();
  WrittenXml out;
  out.text = testsupport::ReadFile(path);
  XML_Parser::Parser parser;
  out.root.reset(parser.ParseFile(path));
  return out;
}

inline std::unique_ptr<XML_Parser::Tag> ParseXml(std::string_view text) {
  XML_Parser::Parser parser;
  return std::unique_ptr<XML_Parser::Tag>(parser.ParseString(text));
}

// n bars from a local start time, one period apart.
inline std::vector<Gpp_Bar> EvenBars(int n, std::int32_t start, std::int32_t step) {
  std::vector<Gpp_Bar> bars(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) bars[static_cast<std::size_t>(i)].time = start + i * step;
  return bars;
}
