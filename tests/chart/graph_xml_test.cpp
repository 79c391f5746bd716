/*
 * Checks that a price graph survives its XML form: what loadXML builds from an element, what
 * saveXML writes, and that the two agree. Most tests parse a hand-written element, load it into a
 * sized Gpp_PriceGraph and look at its rulers, panes and objects. Saved text is then searched for
 * fragments, or loaded into a fresh graph and saved again to compare the bytes. Damaged, partial
 * and old-style elements go through the same path and must still give a usable graph.
 */
#include <gtest/gtest.h>

#include "chart/inert_object.h"
#include "chart/price_chart.h"
#include "chart/price_graph.h"
#include "chart/stand_in_chart_host.h"
#include "chart/stand_in_graph.h"
#include "platform/gdi/recording_dc.h"
#include "tests/chart/chart_test_support.h"

namespace g = platform::gdi;

namespace {

// A "Graph" element of a test, as a screen file would hold it.
std::unique_ptr<XML_Parser::Tag> GraphElement(const std::string& inner, const std::string& attributes = " version=\"2\"") {
  // The attributes follow the tag name directly, so a non-empty string has to begin with a space.
  // OldLayout passes an empty one to get an element without a version.
  return ParseXml("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Graph" + attributes + ">" + inner + "</Graph>");
}

class GraphXmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bars.bars() = EvenBars(200, 1231113600, 3600);
    // Flat bars, with all four prices at 1.0.
    for (auto& b : bars.bars()) b.open = b.close = b.high = b.low = 1.0;
    graph.setSize(800, 600);
  }
  std::string Save() {
    return WriteXml([&](XML_Parser::Writer& w) { graph.saveXML(w); }).text;
  }
  // Saved, then loaded into a fresh graph.
  std::string Reload(Gpp_PriceGraph& into) {
    const WrittenXml xml = WriteXml([&](XML_Parser::Writer& w) { graph.saveXML(w); });
    into.loadXML(xml.first());
    return xml.text;
  }
  // Positions count from 1, so the first pane gives 1.
  int PaneOf(const Gpp_GraphObject* object) { return graph.paneNumber(object->pane()); }

  // Declaration order matters: the host holds a pointer to the bars and the graph pointers to the
  // host, so the graph must be built last and destroyed first.
  Gpp_VectorBarSeries bars{60};
  Gpp_StandInChartHost host{&bars};
  Gpp_PriceGraph graph{&host, &host, 0, 16, 8};
};

// The ids 7 and 9 only link objects to panes inside the element. After loading, pane 7 is position
// 1 and pane 9 position 2, and saving writes those positions instead.
TEST_F(GraphXmlTest, PaneIdentitiesAreMatchedWithinTheElementAndWrittenAsPositions) {
  const auto e = GraphElement(
      "<VRulers><PriceRuler id=\"7\"><y1>0</y1><y2>300</y2></PriceRuler>"
      "<PriceRuler id=\"9\"><y1>300</y1><y2>400</y2></PriceRuler></VRulers>"
      "<Objects><PriceChart class=\"1\" pane=\"7\"><type>1</type></PriceChart>"
      "<TradingStrategy class=\"12\" pane=\"9\"><kept a=\"1\">x<deep>y</deep></kept></TradingStrategy>"
      "<CurPriceLine class=\"6\" pane=\"7\"/><Unknown class=\"99\" pane=\"7\"/>"
      "<Lost class=\"2\" pane=\"12\"/></Objects>");
  graph.loadXML(e.get());
  ASSERT_EQ(graph.panes().size(), 2u);
  // Class 6 and unknown classes build nothing; classes without a maker here
  // (the strategy, an indicator) are kept as they are; an unmatched pane is
  // none.
  ASSERT_EQ(graph.objects().size(), 3u);
  EXPECT_EQ(&graph.priceChart(), graph.objects()[0].get());
  EXPECT_EQ(graph.priceChart().type(), 1);
  EXPECT_EQ(PaneOf(graph.objects()[0].get()), 1);
  // Having no maker here, the strategy becomes an inert object that still reports its class id and
  // carries its nested content into the next save.
  auto* inert = dynamic_cast<Gpp_InertObject*>(graph.objects()[1].get());
  ASSERT_TRUE(inert);
  EXPECT_EQ(PaneOf(inert), 2);
  EXPECT_EQ(inert->classId(), 12);
  EXPECT_EQ(graph.objects()[2]->pane(), nullptr);
  EXPECT_EQ(graph.panes()[1]->objectCount(), 1);

  const std::string once = Save();
  EXPECT_NE(once.find("<PriceRuler id=\"1\">"), std::string::npos);
  EXPECT_NE(once.find("<PriceRuler id=\"2\">"), std::string::npos);
  EXPECT_NE(once.find("<TradingStrategy class=\"12\" pane=\"2\">\r\n\t\t\t\t<kept a=\"1\">x\r\n\t\t\t\t\t<deep>y</deep>"),
            std::string::npos)
      << once;
  // Pane 12 matched nothing, so the object has no pane and is written with position 0.
  EXPECT_NE(once.find("<Lost class=\"2\" pane=\"0\">"), std::string::npos);
  // Load, save, load, save: the last two files are the same bytes.
  Gpp_PriceGraph second{&host, &host, 0, 16, 8};
  second.setSize(800, 600);
  // The written element is a temporary that lives until this statement ends, which is long enough
  // for loadXML to read it.
  second.loadXML(WriteXml([&](XML_Parser::Writer& w) { graph.saveXML(w); }).first());
  Gpp_PriceGraph third{&host, &host, 0, 16, 8};
  third.setSize(800, 600);
  const WrittenXml secondText = WriteXml([&](XML_Parser::Writer& w) { second.saveXML(w); });
  third.loadXML(secondText.first());
  EXPECT_EQ(WriteXml([&](XML_Parser::Writer& w) { third.saveXML(w); }).text, secondText.text);
}

// Time rulers whose stored widths do not share the chart's width evenly
// (four rulers of 6, 0, 0 and 0 pixels: a damaged element, its first line
// ended by CR LF, as one that is whole), on charts of several widths: the
// layout the first reading gives fills the width and comes back the same
// from every save and read.
TEST_F(GraphXmlTest, UnevenTimeRulersKeepTheirLayoutThroughEverySaveAndRead) {
  const std::string damaged =
      "<?xml\" g=\"1\"?>\r\n<Graph version=\"2\"><CurPrine>1</CueLine><HRulers><iler><x1>0</x1><x2>6type></type>"
      "</Prihart><Ruler></Ty><C\"/><e=\"12/></Objets></Graph>";
  const std::string whole =
      "<?xml version=\"1.0\"?>\r\n<Graph version=\"2\"><HRulers><TimeRuler><x1>0</x1><x2>6</x2></TimeRuler>"
      "<TimeRuler/><TimeRuler/><TimeRuler/></HRulers></Graph>";
  for (const std::string& text : {damaged, whole}) {
    const auto element = ParseXml(text);
    // The damaged text too must yield an element, or the test stops here.
    ASSERT_TRUE(element) << text;
    // Ten neighbouring widths, 640 to 649, give each remainder of a division by four at least
    // twice, so leftover pixels among the four rulers are exercised.
    for (int width = 640; width < 650; ++width) {
      SCOPED_TRACE(text + " at " + std::to_string(width));
      // Each read gets a new graph of the same size, so no layout carries over from an earlier
      // one.
      auto chart = [&] {
        auto made = std::make_unique<Gpp_PriceGraph>(&host, &host, 0, 16, 8);
        made->setSize(width, 400);
        return made;
      };
      const auto first = chart();
      // One parsed element serves all ten widths, which relies on loadXML leaving it unchanged.
      first->loadXML(element.get());
      const auto& rulers = first->timeRulers();
      ASSERT_EQ(rulers.size(), 4u);
      for (std::size_t i = 1; i < rulers.size(); ++i)
        EXPECT_EQ(rulers[i]->strip().left, rulers[i - 1]->strip().right() + first->metrics().rulerGap) << i;
      // The rulers end where the value strips begin.
      EXPECT_EQ(rulers.back()->strip().right(), first->panes().front()->strip().left);
      WrittenXml saved = WriteXml([&](XML_Parser::Writer& w) { first->saveXML(w); });
      for (int round = 1; round <= 3; ++round) {
        const auto next = chart();
        next->loadXML(saved.first());
        WrittenXml again = WriteXml([&](XML_Parser::Writer& w) { next->saveXML(w); });
        // The whole file alike; the rulers' part shown when it is not.
        auto rulersOf = [](const std::string& file) {
          const auto from = file.find("<HRulers>"), to = file.find("</HRulers>");
          return from == std::string::npos || to == std::string::npos ? file : file.substr(from, to - from);
        };
        ASSERT_TRUE(again.text == saved.text) << "round " << round << ":\n"
                                              << rulersOf(saved.text) << "\nthen\n" << rulersOf(again.text);
        // The next round reads what this one wrote, so a drift that builds up over several saves
        // would show as well.
        saved = std::move(again);
      }
    }
  }
}

// The owner is never attached, so the only box the graph could write is the dependent one. Finding
// the price chart shows that objects were written at all.
TEST_F(GraphXmlTest, DependentObjectsAreNotSaved) {
  auto owner = std::make_unique<Gpp_BoxObject>(&graph, "owner", 1, 2, 1, 2);
  auto dependent = std::make_unique<Gpp_BoxObject>(&graph, "dependent", 1, 2, 1, 2);
  dependent->setOwner(owner.get());
  graph.attachObject(graph.panes()[0].get(), std::move(dependent));
  const std::string text = Save();
  EXPECT_EQ(text.find("Box"), std::string::npos);
  EXPECT_NE(text.find("<PriceChart class=\"1\" pane=\"1\">"), std::string::npos);
  // The owner is local to this test while the graph belongs to the fixture and outlives it, so the
  // objects are deleted while the owner still exists.
  graph.deleteObjects(-1, true);
}

TEST_F(GraphXmlTest, PartialElementsLeaveARulerAPaneAndAPriceChart) {
  struct Case {
    const char* inner;
    // Objects expected after loading, the price chart included.
    std::size_t objects;
  } cases[] = {
      {"<HRulers/><VRulers/><Objects/>", 1},
      {"<HRulers></HRulers><VRulers></VRulers>", 2},  // the box of the old pane moves to the new one
      {"<Objects><HorizontalLine class=\"4\" pane=\"1\"/></Objects>", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inner);
    Gpp_PriceGraph fresh{&host, &host, 0, 16, 8};
    fresh.setSize(800, 600);
    // Present before the load, to show whether old objects are replaced: an Objects element drops
    // the box, even when empty, and a missing one keeps it.
    fresh.attachObject(fresh.panes()[0].get(), std::make_unique<Gpp_BoxObject>(&fresh, "box", 1, 2, 1, 2));
    fresh.loadXML(GraphElement(c.inner).get());
    ASSERT_EQ(fresh.timeRulers().size(), 1u);
    ASSERT_EQ(fresh.panes().size(), 1u);
    ASSERT_EQ(fresh.objects().size(), c.objects);
    EXPECT_EQ(fresh.priceChart().pane(), fresh.panes()[0].get());
    int onPanes = 0;
    for (auto& o : fresh.objects()) {
      EXPECT_TRUE(!o->pane() || o->pane() == fresh.panes()[0].get());
      onPanes += o->pane() != nullptr;
    }
    // The pane's own count must agree with the objects that point to it.
    EXPECT_EQ(fresh.panes()[0]->objectCount(), onPanes);
    g::RecordingDc window(800, 600);
    fresh.paint(window);
    EXPECT_FALSE(window.lines().empty());
    const std::string saved = WriteXml([&](XML_Parser::Writer& w) { fresh.saveXML(w); }).text;
    EXPECT_NE(saved.find("<PriceRuler id=\"1\">"), std::string::npos);
  }
}

TEST_F(GraphXmlTest, OldLayout) {
  int made = 0;
  // The factory is shared by all graphs and captures a local counter by reference, so it is set
  // before the load and cleared before the test ends.
  Gpp_PriceGraph::setOldIndicatorFactory([&made](Gpp_PriceGraph& graph, const std::string& name, const std::string& patch) {
    ++made;
    return std::make_unique<Gpp_BoxObject>(&graph, name + "/" + patch, 1, 2, 1, 2);
  });
  const auto e = GraphElement(
      "<style>1</style><nSize>200</nSize><nShift>10</nShift><WinSize>50</WinSize><subWinPars>2</subWinPars>"
      "<UserIndicators><i><name_cs>MA</name_cs><patch>p</patch><subWin>1</subWin></i>"
      "<i><name_cs>far</name_cs><subWin>7</subWin></i><i><name_cs>low</name_cs><subWin>-9</subWin></i></UserIndicators>",
      "");
  graph.loadXML(e.get());
  Gpp_PriceGraph::setOldIndicatorFactory(nullptr);
  EXPECT_EQ(made, 3);
  EXPECT_EQ(graph.priceChart().type(), 2);
  // The view ends 10 bars before the 200th, at 190, and spans 50, so it starts at 140.
  EXPECT_DOUBLE_EQ(graph.timeRulers()[0]->scope().lower(), 140);
  EXPECT_DOUBLE_EQ(graph.timeRulers()[0]->scope().upper(), 190);
  ASSERT_EQ(graph.panes().size(), 3u);
  const int unit = graph.panes()[1]->strip().height;
  // The main pane gets three shares of the height and each sub-window one, give or take rounding
  // to pixels.
  EXPECT_NEAR(graph.panes()[0]->strip().height, 3 * unit, 2);
  EXPECT_NEAR(graph.panes()[2]->strip().height, unit, 2);
  // subWin 1 is the third pane; out of range is the main pane.
  ASSERT_EQ(graph.objects().size(), 4u);
  EXPECT_EQ(PaneOf(graph.objects()[1].get()), 3);
  EXPECT_EQ(PaneOf(graph.objects()[2].get()), 1);
  EXPECT_EQ(PaneOf(graph.objects()[3].get()), 1);
  graph.deleteObjects(0, true);
}

}  // namespace
