/*
 * Makes Fibonacci retracements, arcs and fans on a price graph, by mouse or from XML, and checks
 * their state, their saved text and what they draw. For drawing, a test builds an element, loads
 * it into the first pane, paints into a fresh recording and picks the level lines and labels out
 * of it. Bars and prices are chosen relative to the rulers' scopes, so `SetUp` paints once before
 * a test asks for them. The last used pens and the dialog editors are global state, which `SetUp`
 * and `TearDown` put back so that one test does not affect the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "chart/chart_dialogs.h"
#include "chart/custom_line.h"
#include "chart/fibo_objects.h"
#include "chart/pen_font.h"
#include "chart/price_graph.h"
#include "chart/stand_in_chart_host.h"
#include "platform/gdi/recording_dc.h"
#include "tests/chart/chart_test_support.h"

namespace g = platform::gdi;

namespace {

// Two different colours, so a recording shows whether a stroke belongs to the base line (#ff0000)
// or to a level (#010203).
const Gpp_Pen kLinePen(0, 1, g::RGB(255, 0, 0));
const Gpp_Pen kLevelPen(0, 1, g::RGB(1, 2, 3));

// What one level drew in a recording: its line and its label.
struct LevelStroke {
  int x1, y1, x2, y2;  // MoveTo, LineTo
  int textX, textY;
  std::string label;
};

// The strokes of a recording that draw a line and then write a text, as
// each level does; only labels of the standard levels count.
std::vector<LevelStroke> LevelStrokes(const std::vector<std::string>& lines) {
  // The rulers write texts too. A text counts as a level only if it is one of these labels and
  // directly follows a MoveTo and a LineTo.
  static const std::set<std::string> kLabels = {"0",    "23.6", "38.2",  "50",    "61.8",
                                                "76.4", "100",  "161.8", "261.8", "423.6"};
  std::vector<LevelStroke> out;
  // Starts at 2 because a match looks back at the two lines before the text.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    LevelStroke s;
    char label[32] = {};
    // Reads at most 31 characters up to the closing quote, which leaves room for the terminator in
    // `label`. An empty text does not match, so fewer than three fields are read.
    if (std::sscanf(lines[i].c_str(), "TextOut %d %d \"%31[^\"]\"", &s.textX, &s.textY, label) != 3) continue;
    if (!kLabels.count(label)) continue;
    if (std::sscanf(lines[i - 2].c_str(), "MoveTo %d %d", &s.x1, &s.y1) != 2) continue;
    if (std::sscanf(lines[i - 1].c_str(), "LineTo %d %d", &s.x2, &s.y2) != 2) continue;
    s.label = label;
    out.push_back(s);
  }
  return out;
}

// The labels a recording wrote, by label, with their positions.
std::map<std::string, std::pair<int, int>> Labels(const std::vector<std::string>& lines) {
  std::map<std::string, std::pair<int, int>> out;
  for (const std::string& line : lines) {
    int x = 0, y = 0;
    char label[32] = {};
    // If a label is written twice, the later position replaces the earlier one.
    if (std::sscanf(line.c_str(), "TextOut %d %d \"%31[^\"]\"", &x, &y, label) == 3) out[label] = {x, y};
  }
  return out;
}

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  // The search is tied to position 0, so it matches only at the start of a line. The comparison
  // adds 1 or 0. Callers end a prefix such as "Arc " with a space to match the whole word.
  for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0;
  return n;
}

class FiboObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 200 bars an hour apart, matching the series' period of 60 minutes. The prices are flat, but
    // high and low differ, so the bars still cover a range of values.
    bars.bars() = EvenBars(200, 1231113600, 3600);
    for (Gpp_Bar& b : bars.bars()) b.open = b.close = 1.0, b.high = 1.001, b.low = 0.999;
    graph.setSize(1000, 600);
    Render();
    Gpp_LastLinePen = kLinePen;
    Gpp_LastLevelPen = kLevelPen;
  }
  void TearDown() override {
    // The retracement editor captures a test's local variables by reference, so it must not stay
    // set once that test has ended.
    Gpp_ChartDialogs::setFiboRetrEditor(nullptr);
    Gpp_ChartDialogs::setFiboArcsEditor(nullptr);
    Gpp_ChartDialogs::setFiboFanEditor(nullptr);
    Gpp_LastLinePen = Gpp_LastLevelPen = kLinePen;
  }
  std::vector<std::string> Render() {
    // A new recording for each paint, so the returned lines belong to one paint only.
    g::RecordingDc window(1000, 600);
    graph.paint(window);
    return window.lines();
  }
  PriceRuler& Pane() { return *graph.panes()[0]; }
  TimeRuler& Ruler() { return *graph.timeRulers()[0]; }
  // A visible bar: `n` bars into the time ruler's scope.
  int Bar(int n) { return static_cast<int>(std::ceil(Ruler().scope().lower())) + n; }
  // A Fibonacci element of the class with its points at two bars and
  // values, the level pen kLevelPen, and `extra` children.
  std::string Element(const char* key, int classId, int bar1, double val1, int bar2, double val2,
                      const std::string& extra = "") {
    // `snprintf` cuts text that does not fit, which would lose the closing tag, so `extra` must
    // stay well below this size.
    char text[1024];
    // Bars are given by index but stored as times. The level colour 197121 is 3 * 65536 + 2 * 256
    // + 1, which is `kLevelPen`'s RGB(1, 2, 3) with red in the lowest byte.
    std::snprintf(text, sizeof text,
                  "<%s class=\"%d\" pane=\"1\"><instrument>1</instrument><Pen><Style>0</Style><Width>1</Width>"
                  "<Color>255</Color></Pen><val1>%.6f</val1><time1>%d</time1><val2>%.6f</val2><time2>%d</time2>"
                  "<FiboPen><Style>0</Style><Width>1</Width><Color>197121</Color></FiboPen>%s</%s>",
                  key, classId, val1, bars.timeOfIndex(bar1), val2, bars.timeOfIndex(bar2), extra.c_str(), key);
    return text;
  }
  // Builds the object from the parsed element and hands it to the graph, which then owns it. The
  // returned pointer is for looking at the object and is valid only while the graph keeps it. The
  // XML tree goes away when this returns.
  template <typename T>
  T* Load(const std::string& element) {
    auto e = ParseXml("<?xml version=\"1.0\"?>" + element);
    auto object = std::make_unique<T>(&graph, &host, e.get());
    T* raw = object.get();
    graph.attachObject(graph.panes()[0].get(), std::move(object));
    return raw;
  }
  // The scope's middle and a step of a tenth of its height.
  double Mid() { return Pane().scope().mid(); }
  // Prices given as the middle plus or minus a few steps stay inside the pane whatever its scope
  // is: the edges are five steps from the middle.
  double Step() { return Pane().scope().length() / 10; }

  // The order of these three matters: the host points to the bars and the graph to the host, so
  // each must be built before, and destroyed after, the one that uses it.
  Gpp_VectorBarSeries bars{60};
  Gpp_StandInChartHost host{&bars};
  Gpp_PriceGraph graph{&host, &host, 0, 0, 8};
};

TEST_F(FiboObjectsTest, ToolsMakeTheThreeKindsWithTheirStartingValues) {
  const int x = Ruler().strip().left + 300, y = Pane().strip().top + 200;
  const struct {
    Gpp_ToolKind tool;
    std::int32_t classId;
    // Copy and point cursor are listed for each kind because neither follows from the other: the
    // copy cursor is two above for the retracement and two below for the arcs.
    Gpp_Cursor pointCursor, copyCursor;
  } cases[] = {{Gpp_ToolKind::FibonacciRetracement, 8, 1027, 1029},
               {Gpp_ToolKind::FibonacciArcs, 9, 1033, 1031},
               {Gpp_ToolKind::FibonacciFan, 10, 1034, 1036}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.classId);
    graph.selectTool(c.tool);
    // The press sets point 1, the move drags point 2 and the release ends the drag. Going 60 right
    // and 40 up makes the second time later and puts the second value at y - 40.
    ASSERT_TRUE(graph.mouseDown(x, y, false));
    std::string tooltip;
    graph.mouseMove(x + 60, y - 40, tooltip, false);
    graph.mouseUp(x + 60, y - 40);
    auto* fibo = dynamic_cast<Gpp_FiboObject*>(graph.objects().back().get());
    ASSERT_TRUE(fibo);
    EXPECT_EQ(fibo->classId(), c.classId);
    EXPECT_EQ(fibo->pen(), kLinePen);
    EXPECT_EQ(fibo->levelPen(), kLevelPen);
    EXPECT_EQ(fibo->levels(), Gpp_FiboLevels());
    EXPECT_NEAR(fibo->val1(), Pane().unmap(y), 1e-12);  // point 2 followed the drag
    EXPECT_NEAR(fibo->val2(), Pane().unmap(y - 40), 1e-12);
    EXPECT_GT(fibo->time2(), fibo->time1());
    EXPECT_EQ(fibo->copyCursor(), c.copyCursor);
    EXPECT_EQ(fibo->cursor(), c.pointCursor);
  }
  // The new objects are at 1 to 3, in the order of the cases; the graph already holds one object
  // at index 0.
  auto* arcs = dynamic_cast<FibonacciArcs*>(graph.objects()[2].get());
  ASSERT_TRUE(arcs);
  EXPECT_FALSE(arcs->isEllipse());
  // A new object starts with scale 1, whereas one read from XML without a scale gets 0.
  EXPECT_EQ(arcs->scale(), 1.0);
  EXPECT_EQ(arcs->menuText(), "Дуги Фибоначчи");
  EXPECT_EQ(graph.objects()[1]->displayName(), "Уровни Фибоначчи");
  EXPECT_EQ(dynamic_cast<FibonacciFan&>(*graph.objects()[3]).menuText(), "Веер Фибоначчи");
}

TEST_F(FiboObjectsTest, SavedRetracementHoldsPenContinuityAndTheStandardLevels) {
  graph.selectTool(Gpp_ToolKind::FibonacciRetracement);
  // Press and release at the same place still leave an object to save.
  graph.mouseDown(300, 200, false);
  graph.mouseUp(300, 200);
  const WrittenXml saved = WriteXml([&](XML_Parser::Writer& w) { graph.saveXML(w); });
  // Line ends and tabs are removed so that the searches below do not depend on indentation.
  std::string flat;
  for (char ch : saved.text)
    if (ch != '\r' && ch != '\n' && ch != '\t') flat += ch;
  EXPECT_NE(flat.find("<FiboPen><Style>0</Style><Width>1</Width><Color>197121</Color></FiboPen>"), std::string::npos)
      << flat;
  EXPECT_NE(flat.find("<isContinuous>true</isContinuous>"), std::string::npos);
  std::string levels = "<Levels>";
  for (const char* v : {"0", "23.6", "38.2", "50", "61.8", "76.4", "100", "161.8", "261.8", "423.6"}) {
    char value[32];
    // The value is saved with six decimals and the label as it stands: 23.6 gives 23.600000 beside
    // "23.6".
    std::snprintf(value, sizeof value, "%f", std::atof(v));
    levels += std::string("<Level><value>") + value + "</value><label>" + v + "</label></Level>";
  }
  EXPECT_NE(flat.find(levels + "</Levels>"), std::string::npos) << flat;
}

TEST_F(FiboObjectsTest, ReadingKeepsTheLaterOfEqualLevelsAndDefaultsWhatIsMissing) {
  // The child called "Any" is read like the others, so the names of the children do not matter.
  // Levels are keyed by number, which makes 50 and 50.000000 the same level, and the later label
  // wins.
  const std::string twoFifties =
      "<Levels><Level><value>50</value><label>first</label></Level><Any><value>23.6</value><label>x</label></Any>"
      "<Level><value>50.000000</value><label>second</label></Level></Levels>";
  auto* r = Load<FibonacciRetracement>(Element("FibonacciRetracement", 8, Bar(5), 1.0, Bar(6), 1.1, twoFifties));
  EXPECT_FALSE(r->isContinuous());  // no "isContinuous": not continuous, unlike a new one
  EXPECT_EQ(r->levels().entries(), (std::map<double, std::string>{{23.6, "x"}, {50, "second"}}));
  EXPECT_EQ(r->levelPen(), kLevelPen);

  // No "FiboPen", no "Levels", no "scale": the default pen, the standard
  // levels, scale 0.
  auto e = ParseXml("<?xml version=\"1.0\"?><FibonacciArcs class=\"9\" pane=\"1\"><val1>1</val1></FibonacciArcs>");
  // Built directly and not attached, as only the values read from the element matter here.
  FibonacciArcs bare(&graph, &host, e.get());
  EXPECT_EQ(bare.levelPen(), Gpp_Pen());
  EXPECT_EQ(bare.levels(), Gpp_FiboLevels());
  EXPECT_EQ(bare.scale(), 0);
  EXPECT_FALSE(bare.isEllipse());
}

TEST_F(FiboObjectsTest, EachKindSurvivesSavingAndLoadingByteForByte) {
  Load<FibonacciRetracement>(Element("FibonacciRetracement", 8, Bar(5), 1.0, Bar(9), 1.1,
                                     "<Levels><Level><value>33.3</value><label>треть</label></Level></Levels>"
                                     "<isContinuous>true</isContinuous>"));
  Load<FibonacciArcs>(Element("FibonacciArcs", 9, Bar(2), 1.2, Bar(12), 0.9, "<isEllipse>1</isEllipse><scale>2.5</scale>"));
  Load<FibonacciFan>(Element("FibonacciFan", 10, Bar(3), 0.8, Bar(4), 1.3));
  // The chain is save, load, save, load, save. Comparing texts as well as types catches a value
  // that is written but not read back.
  const WrittenXml first = WriteXml([&](XML_Parser::Writer& w) { graph.saveXML(w); });
  Gpp_PriceGraph second{&host, &host, 0, 0, 8};
  second.setSize(1000, 600);
  second.loadXML(first.first());
  // Three loaded objects and the one the graph holds from the start.
  ASSERT_EQ(second.objects().size(), 4u);
  EXPECT_TRUE(dynamic_cast<FibonacciRetracement*>(second.objects()[1].get()));
  EXPECT_TRUE(dynamic_cast<FibonacciArcs*>(second.objects()[2].get()));
  EXPECT_TRUE(dynamic_cast<FibonacciFan*>(second.objects()[3].get()));
  const WrittenXml secondText = WriteXml([&](XML_Parser::Writer& w) { second.saveXML(w); });
  // The first comparison covers the text from the objects onwards. The third graph, loaded from
  // the second's text, has to reproduce that text whole.
  auto objects = [](const std::string& text) { return text.substr(text.find("<Objects>")); };
  EXPECT_EQ(objects(secondText.text), objects(first.text));
  Gpp_PriceGraph third{&host, &host, 0, 0, 8};
  third.setSize(1000, 600);
  third.loadXML(secondText.first());
  EXPECT_EQ(WriteXml([&](XML_Parser::Writer& w) { third.saveXML(w); }).text, secondText.text);
  EXPECT_NE(first.text.find("<label>\xF2\xF0\xE5\xF2\xFC</label>"), std::string::npos);  // windows-1251
  EXPECT_NE(first.text.find("<scale>2.500000</scale>"), std::string::npos);
}

TEST_F(FiboObjectsTest, RetracementLevelsRunThreePointDistancesFromTheLeftmostPoint) {
  // From a low (point 1, the later bar) to a high (point 2, one bar before).
  const double low = Mid() - Step(), high = Mid() + Step();
  // Level 0 lies at point 2 and level 100 at point 1. A level L is at high - L / 100 * 2 steps, so
  // 423.6 ends about 7.5 steps below the middle. That is past the pane's lower edge at 5 steps,
  // yet its line and label are still recorded.
  Load<FibonacciRetracement>(Element("FibonacciRetracement", 8, Bar(21), low, Bar(20), high));
  const std::vector<LevelStroke> strokes = LevelStrokes(Render());
  ASSERT_EQ(strokes.size(), 10u);
  const double xLeft = Ruler().map(Bar(20)), dx = Ruler().map(Bar(21)) - xLeft;
  // With the points closer than this, the tolerance of 1.5 pixels below could hide a wrong line
  // length.
  ASSERT_GT(dx, 2);
  std::set<int> ys;
  for (const LevelStroke& s : strokes) {
    SCOPED_TRACE(s.label);
    EXPECT_NEAR(s.x1, xLeft, 1);
    // Both ends are rounded to pixels separately, so their difference can be off by more than
    // either end alone.
    EXPECT_NEAR(s.x2 - s.x1, 3 * dx, 1.5);
    EXPECT_EQ(s.y1, s.y2);
    EXPECT_EQ(s.textX, s.x2);  // the label ends at the line's end
    EXPECT_EQ(s.textY, s.y1);
    ys.insert(s.y1);
  }
  // Ten different rows, so no two levels have fallen together.
  EXPECT_EQ(ys.size(), 10u);
  EXPECT_EQ(strokes.front().label, "0");
  EXPECT_NEAR(strokes.front().y1, Pane().map(high), 1);
  // Levels are drawn in rising order, which puts 100 seventh.
  EXPECT_EQ(strokes[6].label, "100");
  EXPECT_NEAR(strokes[6].y1, Pane().map(low), 1);
  EXPECT_GT(strokes.back().y1, strokes[6].y1);  // 423.6 beyond the low, below it
  const std::vector<std::string> lines = Render();
  EXPECT_GT(Count(lines, "SelectPen 0 1 #010203"), 0);
  EXPECT_GT(Count(lines, "SetTextColor #010203"), 0);
}

TEST_F(FiboObjectsTest, ContinuousLevelsReachThePaneEdgeAndLevelsRightOfThePaneDrawNothing) {
  auto* r = Load<FibonacciRetracement>(
      Element("FibonacciRetracement", 8, Bar(20), Mid(), Bar(21), Mid() + Step(), "<isContinuous>true</isContinuous>"));
  std::vector<LevelStroke> strokes = LevelStrokes(Render());
  ASSERT_EQ(strokes.size(), 10u);
  // The points are one bar apart, so without the flag each line would end three bars after the
  // first point, as in the test above.
  for (const LevelStroke& s : strokes) EXPECT_GE(s.x2, Ruler().strip().right() - 2) << s.label;
  r->setContinuous(false);
  // Both points far right of the visible bars.
  const int beyond = static_cast<int>(Ruler().scope().upper()) + 50;
  // The element needs the time of a bar in the series, so this part runs only if the scope ends
  // before bar 150.
  if (beyond < 200) {
    // The first object goes before the next paint, or its ten strokes would be counted as well.
    graph.deleteObject(r, true);
    Load<FibonacciRetracement>(Element("FibonacciRetracement", 8, beyond, Mid(), beyond + 1, Mid() + Step()));
    EXPECT_TRUE(LevelStrokes(Render()).empty());
  }
}

TEST_F(FiboObjectsTest, ArcsDrawHalvesOnPointOnesSideAndNothingWithoutScaleOrHeight) {
  const double mid = Mid(), step = Step();
  // `arcs` and `ellipses` are the calls expected in one paint. A scale of 0 or two equal prices
  // give no radius, so nothing is drawn; otherwise there is one shape for each of the ten levels.
  const struct {
    const char* name;
    double val1, val2;
    std::string extra;
    int arcs, ellipses;
  } cases[] = {
      {"no scale", mid + step, mid, "", 0, 0},
      {"one price", mid, mid, "<scale>1</scale>", 0, 0},
      {"point 1 above", mid + step, mid, "<scale>1</scale>", 10, 0},
      {"point 1 below", mid - step, mid, "<scale>1</scale>", 10, 0},
      {"ellipses", mid + step, mid, "<scale>0.5</scale><isEllipse>1</isEllipse>", 0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A graph of its own for each case, so arcs of earlier cases are not counted again.
    Gpp_PriceGraph fresh{&host, &host, 0, 0, 8};
    fresh.setSize(1000, 600);
    // This first paint comes before the scope is read below, as in the fixture's `SetUp`.
    g::RecordingDc first(1000, 600);
    fresh.paint(first);
    const PriceRuler& pane = *fresh.panes()[0];
    const TimeRuler& ruler = *fresh.timeRulers()[0];
    // Worked out from this graph's ruler, because `Bar` asks the fixture's graph.
    const int bar1 = static_cast<int>(std::ceil(ruler.scope().lower())) + 10, bar2 = bar1 + 8;
    auto e = ParseXml("<?xml version=\"1.0\"?>" + Element("FibonacciArcs", 9, bar1, c.val1, bar2, c.val2, c.extra));
    fresh.attachObject(fresh.panes()[0].get(), std::make_unique<FibonacciArcs>(&fresh, &host, e.get()));
    g::RecordingDc window(1000, 600);
    fresh.paint(window);
    EXPECT_EQ(Count(window.lines(), "Arc "), c.arcs);
    EXPECT_EQ(Count(window.lines(), "Ellipse "), c.ellipses);
    // Labels and halves are checked for arcs only; the ellipse case ends here with its count.
    if (c.arcs == 0) continue;
    // Point 2 is the centre of the arcs, and the labels stand on the vertical line through it.
    const double yB = pane.map(c.val2), xB = ruler.map(bar2);
    const auto labels = Labels(window.lines());
    for (const char* label : {"23.6", "50", "100", "423.6"}) {
      ASSERT_TRUE(labels.count(label)) << label;
      const auto [x, y] = labels.at(label);
      EXPECT_NEAR(x, xB, 1);
      // A higher price has a smaller y, so a point 1 above point 2 means upper halves, with labels
      // at or above the centre.
      if (c.val1 > c.val2) {
        EXPECT_LE(y, yB + 0.5) << label;  // upper halves: no label below point 2
      } else {
        EXPECT_GE(y, yB - 0.5) << label;
      }
    }
    // These keep the values of the last arc that matched, so the direction checks below look at
    // that one.
    int left = 0, top = 0, right = 0, bottom = 0, xs = 0, ys = 0, xe = 0, ye = 0;
    int found = 0;
    for (const std::string& line : window.lines())
      if (std::sscanf(line.c_str(), "Arc %d %d %d %d %d %d %d %d", &left, &top, &right, &bottom, &xs, &ys, &xe, &ye) == 8)
        ++found;
    ASSERT_EQ(found, 10);
    // Counter-clockwise from start to end: right to left gives the upper
    // half, left to right the lower.
    if (c.val1 > c.val2) {
      EXPECT_GT(xs, xe);
    } else {
      EXPECT_LT(xs, xe);
    }
    // Start and end at the same height make the arc exactly a half.
    EXPECT_EQ(ys, ye);
  }
}

TEST_F(FiboObjectsTest, FanRaysPassThroughPointTwoAndStartLevelWithPointOne) {
  const double val1 = Mid() - Step(), val2 = Mid() + Step();
  // Rises from point 1 at the lower left to point 2 twenty bars later, so the rays run to the
  // right.
  auto* fan = Load<FibonacciFan>(Element("FibonacciFan", 10, Bar(10), val1, Bar(30), val2));
  const std::vector<LevelStroke> strokes = LevelStrokes(Render());
  ASSERT_EQ(strokes.size(), 10u);
  const double xA = Ruler().map(Bar(10)), yA = Pane().map(val1), xB = Ruler().map(Bar(30)), yB = Pane().map(val2);
  for (const LevelStroke& s : strokes) {
    SCOPED_TRACE(s.label);
    EXPECT_NEAR(s.x1, xA, 1);
    EXPECT_NEAR(s.y1, yA, 1);
    EXPECT_GE(s.x2, Ruler().strip().right() - 2);  // to the right edge: dx > 0
    // The label stands where the ray passes point 2's column, not at the end of the line.
    EXPECT_NEAR(s.textX, xB, 1);
  }
  EXPECT_EQ(strokes[0].label, "0");
  // The reverse of the retracement: here level 0 belongs to point 1 and level 100 goes through
  // point 2.
  EXPECT_EQ(strokes[0].y2, strokes[0].y1);  // level with point 1
  const LevelStroke& full = strokes[6];
  ASSERT_EQ(full.label, "100");
  // The ray is drawn on to the pane's edge, so its height at point 2 has to be interpolated. `xB`
  // is a double, which keeps the division from being an integer one.
  const double yAtB = full.y1 + (full.y2 - full.y1) * (xB - full.x1) / (full.x2 - full.x1);
  EXPECT_NEAR(yAtB, yB, 1.5);
  EXPECT_NEAR(full.textY, yB, 1);

  // Both points on one bar: the base line only.
  graph.deleteObject(fan, true);
  // With no horizontal distance the rays have no slope, so neither a level stroke nor the level
  // pen may appear.
  Load<FibonacciFan>(Element("FibonacciFan", 10, Bar(10), val1, Bar(10), val2));
  const std::vector<std::string> lines = Render();
  EXPECT_TRUE(LevelStrokes(lines).empty());
  EXPECT_EQ(Count(lines, "SelectPen 0 1 #010203"), 0);
  EXPECT_GT(Count(lines, "SelectPen 0 1 #ff0000"), 0);  // the base line
}

TEST_F(FiboObjectsTest, ConfirmedSheetsPassOnTheLevelPenNotTheLinePen) {
  auto* r = Load<FibonacciRetracement>(Element("FibonacciRetracement", 8, Bar(5), 1.0, Bar(9), 1.1));
  // No editor is set at this point, and that counts as Cancel.
  EXPECT_FALSE(r->editProperties(nullptr));  // no sheet: Cancel
  const Gpp_Pen newLine(2, 2, g::RGB(0, 128, 0)), newLevel(1, 3, g::RGB(0, 0, 200));
  Gpp_ChartDialogs::setFiboRetrEditor([&](Gpp_FiboLevels& levels, bool& continuous, Gpp_LinePoints& points,
                                          Gpp_Pen& linePen, Gpp_Pen& levelPen) {
    // Level 50 exists already, so this changes its label and adds no level.
    levels.set(50, "half");
    continuous = true;
    points.val2 = 1.2;
    linePen = newLine;
    levelPen = newLevel;
    return true;
  });
  ASSERT_TRUE(r->editProperties(nullptr));
  EXPECT_EQ(r->pen(), newLine);
  EXPECT_EQ(r->levelPen(), newLevel);
  EXPECT_TRUE(r->isContinuous());
  EXPECT_EQ(r->val2(), 1.2);
  EXPECT_EQ(r->levels().entries().at(50), "half");
  // Only the level pen becomes the starting pen for later objects; the object's changed line pen
  // stays its own.
  EXPECT_EQ(Gpp_LastLevelPen, newLevel);
  EXPECT_EQ(Gpp_LastLinePen, kLinePen);

  // The next Fibonacci object's levels take the pen, the next line does not.
  graph.selectTool(Gpp_ToolKind::FibonacciFan);
  graph.mouseDown(300, 200, false);
  graph.mouseUp(300, 200);
  auto* fan = dynamic_cast<FibonacciFan*>(graph.objects().back().get());
  ASSERT_TRUE(fan);
  EXPECT_EQ(fan->levelPen(), newLevel);
  EXPECT_EQ(fan->pen(), kLinePen);
  // A plain line shows that the confirmed sheet did not change the pen new lines start with.
  graph.selectTool(Gpp_ToolKind::Line);
  graph.mouseDown(320, 220, false);
  graph.mouseUp(320, 220);
  auto* line = dynamic_cast<CustomLine*>(graph.objects().back().get());
  ASSERT_TRUE(line);
  EXPECT_EQ(line->pen(), kLinePen);

  // Arcs give back ellipse and scale; Cancel changes nothing.
  auto* arcs = Load<FibonacciArcs>(Element("FibonacciArcs", 9, Bar(2), 1.2, Bar(12), 0.9, "<scale>1</scale>"));
  // This editor leaves both pens alone, to show that confirming passes on the object's level pen
  // even when it was not edited.
  Gpp_ChartDialogs::setFiboArcsEditor([](Gpp_FiboLevels&, std::int32_t& isEllipse, double& scale, Gpp_LinePoints&,
                                         Gpp_Pen&, Gpp_Pen&) {
    isEllipse = 1;
    scale = 3;
    return true;
  });
  ASSERT_TRUE(arcs->editProperties(nullptr));
  EXPECT_TRUE(arcs->isEllipse());
  EXPECT_EQ(arcs->scale(), 3);
  // The arcs were loaded with `kLevelPen`, so confirming them replaces the `newLevel` left by the
  // retracement.
  EXPECT_EQ(Gpp_LastLevelPen, kLevelPen);  // the arcs' own, confirmed
  Gpp_ChartDialogs::setFiboFanEditor([](Gpp_FiboLevels& levels, Gpp_LinePoints&, Gpp_Pen&, Gpp_Pen& levelPen) {
    // Clears the levels and changes the pen before returning false. Neither change may reach the
    // fan or the last level pen, so an editor's values count only once it returns true.
    levels.clear();
    levelPen = Gpp_Pen(4, 4, 4);
    return false;
  });
  EXPECT_FALSE(fan->editProperties(nullptr));
  EXPECT_EQ(fan->levels(), Gpp_FiboLevels());
  EXPECT_EQ(Gpp_LastLevelPen, kLevelPen);
}

}  // namespace
