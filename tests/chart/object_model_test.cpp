/*
 * Checks what the chart object base class does for its subclasses: showing an object only on its
 * instrument's chart, default answers, the tie between owner and dependent, and saving to XML.
 * BoxObject supplies fixed answers and counts its draws, so a missing draw or an invalid range
 * must come from the base class's own filtering. The rectangle helper that objects use for their
 * extents is checked at the end.
 */
#include <gtest/gtest.h>

#include "chart/drawing_context.h"
#include "chart/graph_element.h"
#include "tests/chart/chart_test_support.h"

namespace {

// A chart object over bars b1..b2 and values v1..v2 that counts what it is
// asked.
class BoxObject : public Gpp_ChartObject {
 public:
  BoxObject(Gpp_Graph* graph, std::int32_t instrument) : Gpp_ChartObject(graph, Gpp_Pen(1, 2, 0x0000FF), instrument) {}
  BoxObject(Gpp_Graph* graph, const XML_Parser::Tag* e) : Gpp_ChartObject(graph, e) {}
  int draws = 0;
  // Filled from the destructors of dependents, so these pointers are only good for counting and
  // comparing, not for use.
  std::vector<Gpp_GraphObject*> lostDependents;
  bool editProperties(EL_RunState*) override { return false; }
  std::string displayName() override { return "Box"; }
  std::string menuText() override { return "Box 1"; }
  std::string classKey() override { return "Box"; }
  std::int32_t classId() override { return 99; }
  // Always valid, so an invalid result from valueRange shows that this was not asked.
  Gpp_Interval valueRangeImpl(const Gpp_Interval&) override { return Gpp_Interval(1, 2); }
  bool hitTestImpl(const Gpp_HitPoint&) override { return true; }
  void drawImpl(Gpp_DrawingContext&) override { ++draws; }
  void onDependentDestroyed(Gpp_GraphObject* o) override { lostDependents.push_back(o); }
};

TEST(ObjectModel, InstrumentObjectsShowOnlyOnTheirChart) {
  TestGraph graph;
  Gpp_PriceDrawingContext dc(&graph, Gpp_ColorScheme::standard());
  const struct {
    std::int32_t instrument;
    bool shows;
  } cases[] = {{0, true}, {7, true}, {8, false}};
  // Instrument 0 belongs to any chart, 7 is the one this graph shows, and 8 belongs elsewhere. The
  // filter must cover drawing, hit testing and scaling alike, or a hidden object could still be
  // clicked or stretch the scale.
  for (const auto& c : cases) {
    BoxObject box(&graph, c.instrument);
    box.draw(dc);
    EXPECT_EQ(box.draws, c.shows ? 1 : 0) << c.instrument;
    EXPECT_EQ(box.hitTest({}), c.shows);
    EXPECT_EQ(box.valueRange(Gpp_Interval(0, 10)).isValid(), c.shows);
  }
  EXPECT_EQ(BoxObject(&graph, 7).instrumentName(), "EUR/USD");
}

TEST(ObjectModel, DefaultsTooltipsAndOwners) {
  TestGraph graph;
  auto owner = std::make_unique<BoxObject>(&graph, 0);
  EXPECT_EQ(owner->tooltipText(), "Box 1\n");
  EXPECT_EQ(owner->layer(), 1);
  EXPECT_TRUE(owner->isSelectable());
  EXPECT_TRUE(owner->isDeletable());
  EXPECT_FALSE(owner->hasOwnScale());
  EXPECT_EQ(owner->cursor(), kCursorArrow);
  EXPECT_EQ(owner->clone(), nullptr);
  {
    // The inner scope destroys the dependent while its owner is alive, which must tell the owner
    // exactly once.
    BoxObject dependent(&graph, 0);
    dependent.setOwner(owner.get());
    EXPECT_TRUE(dependent.isDependent());
  }
  ASSERT_EQ(owner->lostDependents.size(), 1u);
}

TEST(ObjectModel, SavedElementAndReadBack) {
  TestGraph graph;
  PriceRuler main(&graph), second(&graph);
  graph.panes = {&main, &second};
  BoxObject box(&graph, 7);
  // The pane is saved by its number counted from 1, so the second pane is written as pane="2".
  box.setPane(&second);
  BoxObject dependent(&graph, 7);
  dependent.setOwner(&box);
  const WrittenXml xml = WriteXml([&](XML_Parser::Writer& w) {
    dependent.saveXML(w);  // a dependent object writes nothing at all
    box.saveXML(w);
  });
  EXPECT_EQ(xml.text,
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Root>\r\n\t<Box class=\"99\" pane=\"2\">"
            "\r\n\t\t<instrument>7</instrument>\r\n\t\t<Pen>\r\n\t\t\t<Style>1</Style>\r\n\t\t\t<Width>2</Width>"
            "\r\n\t\t\t<Color>255</Color>\r\n\t\t</Pen>\r\n\t</Box>\r\n</Root>");
  ASSERT_NE(xml.first(), nullptr);
  BoxObject loaded(&graph, xml.first());
  EXPECT_EQ(loaded.instrument(), 7);
  EXPECT_EQ(loaded.pen(), Gpp_Pen(1, 2, 255));
  EXPECT_EQ(loaded.layer(), 1);
  dependent.setOwner(nullptr);
}

TEST(ObjectModel, RectHelpers) {
  Gpp_Rect r{10, 20, 30, 40};
  EXPECT_TRUE(r.contains(10, 20));
  // The right and bottom edges lie outside: 10 + 30 = 40 and 20 + 40 = 60 are the first
  // coordinates past the rectangle.
  EXPECT_FALSE(r.containsX(40));
  EXPECT_FALSE(r.containsY(60));
  EXPECT_EQ(r.midY(), 40);
  r.setBottom(15);  // above the top: unchanged
  r.setRight(5);
  EXPECT_EQ(r, (Gpp_Rect{10, 20, 30, 40}));
  r.setBottom(70);
  r.setRight(11);
  // Moving an edge changes only the size: the height becomes 70 - 20 = 50 and the width 11 - 10 =
  // 1.
  EXPECT_EQ(r, (Gpp_Rect{10, 20, 1, 50}));
}

}  // namespace
