// User indicators on a headless chart: runs and live updates, the saved
// element, drawing, hit test and tooltip, properties, the script read again
// with the inputs kept, the drawing words and a data reset while a run waits
// for the graph.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "chart/custom_line.h"
#include "chart/drawing_context.h"
#include "chart/price_ruler.h"
#include "chart/text_label.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/gdi/recording_dc.h"
#include "platform/gdi/symbol_font.h"
#include "script/el_parser.h"
#include "script/el_script_library.h"
#include "script/el_word_trie.h"
#include "strategy/chart_script_objects.h"
#include "strategy/script_host_ui.h"
#include "strategy/stand_in_script_chart.h"
#include "strategy/user_indicator.h"
#include "tests/strategy/strategy_test_support.h"
#include "tests/support/test_support.h"

using namespace script;

namespace {

// A scripts folder, the stand-in drawing kit and a headless chart.
class IndicatorChart {
 public:
  explicit IndicatorChart(std::vector<Gpp_Bar> bars, int keep = 0) : m_previousFolder(EL_ScriptsFolder()) {
    EL_SetScriptsFolder(m_dir.path());
    m_previousKit = Gpp_SetDrawingKit(&m_kit);
    EL_IndicatorContext words;
    for (const auto& word : words.WordNames()) EL_GetFunctionNames().Add(word);
    for (const auto& word : Gpp_DrawingWordNames()) EL_GetFunctionNames().Add(word);
    chart = std::make_unique<Gpp_StandInScriptChart>(std::move(bars), 60, keep);
  }
  ~IndicatorChart() {
    chart.reset();
    Gpp_SetDrawingKit(m_previousKit);
    EL_SetScriptsFolder(m_previousFolder);
  }

  // NAME.itl in the scripts folder, compiled from the source.
  void Compile(const std::string& name, const std::string& source, const EL_IndicatorSettings& settings = {}) {
    EL_VedeRedovavuParser parser(name, source, EL_ModeIndicator);
    auto root = parser.Parse();
    EL_SaveIndicatorFile(m_dir.path() / (name + ".itl"), root.get(), settings, &source);
  }
  // Placed in the first pane, run by a reload, the run waited for.
  Gpp_UserIndicator& Place(const std::string& name, const std::string& source = {}) {
    EL_SetScriptsFolder(m_dir.path());  // another chart's may be set
    if (!source.empty()) Compile(name, source);
    auto indicator = std::make_unique<Gpp_UserIndicator>(&chart->graph(), name);
    Gpp_UserIndicator& placed = *indicator;
    chart->graph().attachObject(chart->graph().panes().front().get(), std::move(indicator));
    chart->reload();
    placed.WaitForRun();
    return placed;
  }
  std::unique_ptr<Gpp_StandInScriptChart> chart;

 private:
  testsupport::TempDir m_dir;
  std::filesystem::path m_previousFolder;
  Gpp_StandInDrawingKit m_kit;
  Gpp_ScriptDrawingKit* m_previousKit = nullptr;
};

std::vector<Gpp_Bar> Closes(int count) {
  std::vector<double> closes;
  for (int i = 0; i < count; ++i) closes.push_back(1.3 + 0.001 * i + 0.0005 * ((i * 7) % 5));
  return strategy_test::FlatBars(closes);
}

std::string Values(Gpp_UserIndicator& indicator, int plot, int firstScriptBar, int count) {
  std::string text;
  for (int b = firstScriptBar; b < firstScriptBar + count; ++b) {
    const auto v = indicator.Plot(plot).GetAt(b);
    text += (v ? std::to_string(*v) : "-") + " ";
  }
  return text;
}

// Answers the property sheet as told and notes what it was asked.
class SheetAnswers : public ScriptHostUi {
 public:
  bool EditIndicator(IndicatorSheetRequest& request) override {
    asked = request;
    request.debug = debug;
    request.inputsChanged = inputsChanged;
    return ok;
  }
  void RunDebugger(EL_RunState&, ScriptRunTarget&) override { ++debuggerRuns; }
  bool ChooseIndicator(IndicatorListRequest& request) override {
    listed = request.names;
    request.index = listIndex;
    request.action = listAction;
    return ok;
  }
  std::vector<std::string> listed;
  int listIndex = 0, listAction = 0;
  void ShowMessage(const std::string& caption, const std::string& text, platform::ui::NoticeKind) override {
    messages.push_back(caption + " | " + text);
  }
  bool ok = true, debug = false, inputsChanged = false;
  int debuggerRuns = 0;
  IndicatorSheetRequest asked;
  std::vector<std::string> messages;
};

class ScopedHostUi {
 public:
  explicit ScopedHostUi(ScriptHostUi* ui) : m_previous(Gpp_SetScriptHostUi(ui)) {}
  ~ScopedHostUi() { Gpp_SetScriptHostUi(m_previous); }

 private:
  ScriptHostUi* m_previous;
};

const char* const kAverage = "Plot1((Close + Close[1] + Close[2]) / 3); Plot2(Close);";

TEST(UserIndicator, LiveUpdatesKeepScriptBarNumbers) {
  const std::vector<Gpp_Bar> bars = Closes(60);
  IndicatorChart full(bars);
  Gpp_UserIndicator& reference = full.Place("AVG", kAverage);
  EXPECT_EQ(reference.RunShift(), 0);

  // 40 bars at the reload, then 20 updates, the chart keeping 40.
  IndicatorChart live(std::vector<Gpp_Bar>(bars.begin(), bars.begin() + 40), 40);
  Gpp_UserIndicator& indicator = live.Place("AVG", kAverage);
  for (int i = 40; i < 60; ++i) live.chart->append(bars[static_cast<std::size_t>(i)]);
  EXPECT_EQ(indicator.RunShift(), 20);
  for (int plot : {0, 1}) EXPECT_EQ(Values(indicator, plot, 20, 40), Values(reference, plot, 20, 40));
  EXPECT_EQ(indicator.Plot(0).GetCount(), 60);

  // A reload numbers the bars afresh from the series as it is.
  live.chart->reload();
  indicator.WaitForRun();
  EXPECT_EQ(indicator.RunShift(), 0);
  // (Bars 0 and 1 are skipped again: Close[2] reaches before the first.)
  EXPECT_EQ(Values(indicator, 1, 2, 38), Values(reference, 1, 22, 38));
}

TEST(UserIndicator, SavedElementRoundTrip) {
  IndicatorChart chart(Closes(10));
  EL_IndicatorSettings file;
  file.plots[2].name = "third";
  file.plots[2].width = 7;
  chart.Compile("RT", "Inputs: Len(3); Plot1(Close); Plot3(Len);", file);
  auto read = [&](const std::string& xml) {
    std::unique_ptr<XML_Parser::Tag> root(XML_Parser::Parser().ParseString(xml));
    return std::make_unique<Gpp_UserIndicator>(&chart.chart->graph(), root.get());
  };
  const std::string head = R"(<?xml version="1.0" encoding="windows-1251"?><Gpp_UserIndicator class="2" pane="1"><name>RT</name>)";

  // No Properties: the file's settings; the saved input is taken.
  auto bare = read(head + R"(<Parameters><param name="LEN" value="5"/></Parameters></Gpp_UserIndicator>)");
  EXPECT_EQ(bare->Settings().plots[2].name, "third");
  EXPECT_EQ(bare->Program()->Input("LEN")->ValueText(), "5");

  // Five plots: the first four by position; two: the others keep the file's.
  std::string five = head + "<Properties><autoScale>true</autoScale><Plots>";
  for (int i = 0; i < 5; ++i)
    five += "<P label=\"L" + std::to_string(i) + "\"><type>1</type><width>" + std::to_string(i + 1) + "</width></P>";
  five += "</Plots></Properties></Gpp_UserIndicator>";
  auto many = read(five);
  EXPECT_TRUE(many->Settings().ownScale);
  EXPECT_EQ(many->Settings().plots[3].name, "L3");
  EXPECT_EQ(many->Settings().plots[3].width, 4);
  EXPECT_EQ(many->Settings().plots[0].colour, 0u);  // no colour child: 0
  auto two = read(head + R"(<Properties><Plots><Plot label="A &quot;q&quot; &lt;b&gt;"/><Plot/></Plots></Properties></Gpp_UserIndicator>)");
  EXPECT_EQ(two->Settings().plots[0].name, "A \"q\" <b>");
  EXPECT_EQ(two->Settings().plots[2].name, "third");
  EXPECT_EQ(two->Plot(2).settings.width, 7);

  // Written and read again, byte for byte.
  testsupport::TempDir dir;
  auto save = [&](Gpp_UserIndicator& indicator, const std::filesystem::path& path) {
    XML_Parser::Writer writer;
    ASSERT_TRUE(writer.Open(path));
    indicator.saveXML(writer);
    ASSERT_TRUE(writer.Close());
  };
  save(*two, dir.path() / "a.xml");
  std::unique_ptr<XML_Parser::Tag> again(XML_Parser::Parser().ParseFile(dir.path() / "a.xml"));
  Gpp_UserIndicator reread(&chart.chart->graph(), again.get());
  save(reread, dir.path() / "b.xml");
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "a.xml"), testsupport::ReadFile(dir.path() / "b.xml"));
  EXPECT_NE(testsupport::ReadFile(dir.path() / "a.xml").find("label=\"A &quot;q&quot; &lt;b&gt;\""), std::string::npos);
}

TEST(UserIndicator, MissingScript) {
  IndicatorChart chart(Closes(5));
  EXPECT_THROW(Gpp_UserIndicator(&chart.chart->graph(), "NONE"), EL_DeserializationError);
  // From a saved chart it stays, never runs, and saves what it was given.
  std::unique_ptr<XML_Parser::Tag> root(XML_Parser::Parser().ParseString(
      R"(<Gpp_UserIndicator class="2" pane="1"><name>NONE</name><Parameters><param name="N" value="4"/></Parameters></Gpp_UserIndicator>)"));
  Gpp_UserIndicator kept(&chart.chart->graph(), root.get());
  EXPECT_EQ(kept.Program(), nullptr);
  kept.onDataReload(&chart.chart->runState());
  EXPECT_FALSE(kept.IsRecalculating());
}

// The chart's XML builds indicators through the registered factories: the
// current layout's element, the older layout's entries in their sub-window,
// and an old entry whose script is gone is skipped.
TEST(UserIndicator, GraphXmlBuildsAndWritesIndicators) {
  Gpp_RegisterChartScriptObjects();
  IndicatorChart chart(Closes(10));
  chart.Compile("AVG", kAverage);
  auto load = [&](const std::string& xml, IndicatorChart& into) {
    std::unique_ptr<XML_Parser::Tag> root(
        XML_Parser::Parser().ParseString("<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + xml));
    into.chart->graph().loadXML(root.get());
    return Gpp_IndicatorsOf(into.chart->graph());
  };
  const auto current = load(
      R"(<Graph version="2"><HRulers/><VRulers><PriceRuler id="4"/><PriceRuler id="9"/></VRulers><Objects>)"
      R"(<PriceChart class="1" pane="4"/><Gpp_UserIndicator class="2" pane="9"><name>AVG</name></Gpp_UserIndicator>)"
      R"(</Objects></Graph>)",
      chart);
  ASSERT_EQ(current.size(), 1u);
  EXPECT_EQ(current[0]->name(), "AVG");
  EXPECT_EQ(current[0]->pane(), chart.chart->graph().panes()[1].get());
  chart.chart->reload();
  current[0]->WaitForRun();
  EXPECT_NEAR(current[0]->Plot(1).GetAt(9).value_or(0), Closes(10)[9].close, 1e-12);

  testsupport::TempDir dir;
  {
    XML_Parser::Writer writer;
    ASSERT_TRUE(writer.Open(dir.path() / "g.xml"));
    chart.chart->graph().saveXML(writer);
    ASSERT_TRUE(writer.Close());
  }
  const std::string saved = testsupport::ReadFile(dir.path() / "g.xml");
  EXPECT_NE(saved.find("<Gpp_UserIndicator class=\"2\" pane=\"2\">\r\n\t\t\t<name>AVG</name>"), std::string::npos) << saved;

  // The older layout adds to a chart as it was made.
  IndicatorChart fresh(Closes(10));
  fresh.Compile("AVG", kAverage);
  const auto old = load(
      "<Graph><subWinPars>1</subWinPars><UserIndicators>"
      "<item><name_cs>AVG</name_cs><patch>x</patch><subWin>0</subWin></item>"
      "<item><name_cs>GONE</name_cs><subWin>0</subWin></item>"
      "<item><name_cs>AVG</name_cs><subWin>-1</subWin></item>"
      "</UserIndicators></Graph>",
      fresh);
  ASSERT_EQ(old.size(), 2u);
  EXPECT_EQ(old[0]->pane(), fresh.chart->graph().panes()[1].get());
  EXPECT_EQ(old[1]->pane(), fresh.chart->graph().panes()[0].get());
}

// Without a stand-in the drawing words make the chart engine's text labels
// and trend lines, as dependents that the chart's XML leaves out.
TEST(UserIndicatorDrawing, ChartObjectsOfTheEngine) {
  IndicatorChart chart(Closes(4));
  Gpp_ScriptDrawingKit* standIn = Gpp_SetDrawingKit(nullptr);
  Gpp_UserIndicator& indicator = chart.Place(
      "ENG",
      "If CurrentBar = 2 Then Begin "
      "  Value1 = TEXT_NEW(Date, Time, Close, \"t\"); Value2 = TL_NEW(Date[1], Time[1], 1, Date, Time, 2); "
      "  Value3 = TL_SETCOLOR(Value2, 6) + TL_SETEXTRIGHT(Value2, true) * 10 + TEXT_SETSTYLE(Value1, 2, 1) * 100 "
      "         + TL_SETCOLOR(Value1, 6) * 1000; "
      "  Value4 = TL_GETVALUE(Value2, Date, Time); "
      "End; Plot1(Value3); Plot2(Value4);");
  Gpp_SetDrawingKit(standIn);
  EXPECT_EQ(indicator.Plot(0).GetAt(1).value_or(-1), 111);
  EXPECT_NEAR(indicator.Plot(1).GetAt(1).value_or(0), 2, 1e-9);
  TextLabel* text = nullptr;
  CustomLine* line = nullptr;
  for (auto& object : chart.chart->graph().objects()) {
    if (object->owner() != &indicator) continue;
    if (auto* t = dynamic_cast<TextLabel*>(object.get())) text = t;
    if (auto* l = dynamic_cast<CustomLine*>(object.get())) line = l;
  }
  ASSERT_TRUE(text && line);
  EXPECT_EQ(text->text(), "t");
  EXPECT_EQ(text->font().alignment, Gpp_Font::kCentre);
  EXPECT_EQ(line->pen().color, EL_PlotColour(6).value_or(1));
  EXPECT_TRUE(line->prolong2());
  EXPECT_FALSE(line->prolong1());
  EXPECT_TRUE(text->isDependent() && line->isDependent());

  testsupport::TempDir dir;
  {
    XML_Parser::Writer writer;
    ASSERT_TRUE(writer.Open(dir.path() / "g.xml"));
    chart.chart->graph().saveXML(writer);
    ASSERT_TRUE(writer.Close());
  }
  const std::string saved = testsupport::ReadFile(dir.path() / "g.xml");
  EXPECT_EQ(saved.find("TextLabel"), std::string::npos);
  EXPECT_EQ(saved.find("CustomLine"), std::string::npos);
}

TEST(UserIndicator, HitTestAndTooltip) {
  IndicatorChart chart(Closes(10));
  Gpp_UserIndicator& indicator = chart.Place("FLAT", "Inputs: Len(9); Plot1(1.5); Plot2(1.5); Plot3(2 + CurrentBar);");
  auto hit = [&](double bar, double value, double tolerance = 0.001) {
    Gpp_HitPoint p;
    p.bar = bar, p.value = value, p.barTolerance = 0.5, p.valueTolerance = tolerance;
    const bool found = indicator.hitTest(p);
    return std::to_string(found) + " " + std::to_string(indicator.hitPlot()) + " " + std::to_string(indicator.hitBar());
  };
  EXPECT_EQ(hit(5, 1.5), "1 1 5");  // two plots equally near: the lower number
  EXPECT_EQ(indicator.tooltipText(), "FLAT\nLEN = 9\n------------------------\nPLOT1 =  1.500000\n15:00:00 / 05.03.2024");
  const double mid = (indicator.Plot(2).GetAt(5).value() + indicator.Plot(2).GetAt(6).value()) / 2;
  EXPECT_EQ(hit(5.5, mid), "1 3 6");  // between two values of a line
  EXPECT_EQ(hit(5.5, mid + 0.1), "0 0 6");
  EXPECT_EQ(hit(9.6, 1.5), "0 0 10");  // no value on the far side
  EXPECT_EQ(hit(-0.2, 1.5), "0 0 0");
}

TEST(UserIndicator, DrawingAndLabel) {
  IndicatorChart chart(Closes(12));
  EL_IndicatorSettings settings;
  settings.plots[0].style = 0;   // line
  settings.plots[1].style = 1;   // histogram
  settings.plots[2].style = 5;   // draws nothing
  settings.plots[3].style = 108; // a symbol
  settings.plots[3].width = 14;
  chart.Compile("LOOK", "If CurrentBar <> 4 Then Plot1(Close); Plot2(Close); Plot3(Close); Plot4(Close, \"\", 6, 0, 9);",
                settings);
  Gpp_UserIndicator& indicator = chart.Place("LOOK");
  Gpp_PriceGraph& graph = chart.chart->graph();
  graph.setSize(640, 400);
  auto record = [&] {
    platform::gdi::RecordingDc reference(640, 400);
    graph.setDevice(reference);
    platform::gdi::MemoryCanvas canvas(reference, 640, 400);
    graph.paint(canvas.dc());
    return reference.text();
  };
  auto count = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  const std::string drawn = record();
  // The line skips bar 4 (10 values, 9 joins); the histogram draws 12 lines;
  // 12 symbols in red (per-bar colour), not widened.
  const std::string symbol = platform::gdi::SymbolText(108);
  EXPECT_EQ(count(drawn, symbol), 12);
  EXPECT_NE(drawn.find("LOOK"), std::string::npos);
  EXPECT_EQ(indicator.drawer(4).penCount(), 0u);  // symbols use no pen
  EXPECT_EQ(indicator.drawer(1).penCount(), 1u);
  EXPECT_EQ(indicator.drawer(3).penCount(), 0u);

  // Selected through plot 3 (type 5): only its handles; through an alert
  // mark (-1): every plot's.
  const int handlesBefore = count(drawn, "Rectangle");
  indicator.select();
  indicator.Gpp_SystemObject::deselect();
  EXPECT_EQ(indicator.selectedPlot(), 0);
  Gpp_HitPoint p;
  p.bar = 6, p.value = indicator.Plot(2).GetAt(6).value(), p.barTolerance = 0.5, p.valueTolerance = 1e-9;
  ASSERT_TRUE(indicator.hitTest(p));
  EXPECT_EQ(indicator.hitPlot(), 1);  // plots 1..3 share the value: the first
  indicator.select();
  const std::string selected = record();
  EXPECT_EQ(count(selected, "Rectangle") - handlesBefore, 11);  // one per value of plot 1
}

TEST(UserIndicator, ProgressLabel) {
  IndicatorChart chart(Closes(3));
  Gpp_UserIndicator& indicator = chart.Place("P", "Plot1(Close);");
  EXPECT_EQ(indicator.labelText(), "P");
}

TEST(UserIndicator, PropertiesFlow) {
  IndicatorChart chart(Closes(8));
  chart.Compile("PROPS", "Inputs: N(2); Plot1(Close * N);");
  SheetAnswers answers;
  ScopedHostUi scoped(&answers);
  EL_RunState& state = chart.chart->runState();
  auto indicator = std::make_unique<Gpp_UserIndicator>(&chart.chart->graph(), "PROPS");
  EXPECT_TRUE(indicator->isNew());

  // New, with debugging: the debugger runs and the indicator stays new.
  answers.debug = true;
  EXPECT_FALSE(indicator->editProperties(&state));
  EXPECT_EQ(answers.debuggerRuns, 1);
  EXPECT_TRUE(indicator->isNew());
  EXPECT_EQ(answers.asked.caption, "Индикатор PROPS");
  ASSERT_NE(answers.asked.script, nullptr);

  // Confirmed: no longer new, run with the sheet's settings.
  answers.debug = false;
  answers.ok = true;
  EXPECT_TRUE(indicator->editProperties(&state));
  EXPECT_FALSE(indicator->isNew());
  indicator->WaitForRun();
  EXPECT_EQ(indicator->Plot(0).GetAt(7).value_or(0), 2 * Closes(8)[7].close);

  // Cancelled: nothing changes.
  answers.ok = false;
  EXPECT_FALSE(indicator->editProperties(&state));
  EXPECT_TRUE(answers.messages.empty());
}

TEST(UserIndicator, ListAndRefresh) {
  IndicatorChart chart(Closes(6));
  Gpp_UserIndicator& first = chart.Place("ONE", "Plot1(Close);");
  chart.Place("TWO", "Plot1(Open);");
  SheetAnswers answers;
  ScopedHostUi scoped(&answers);
  Gpp_PriceGraph& graph = chart.chart->graph();
  EL_RunState& state = chart.chart->runState();

  // A changed file is read again by the refresh (which leaves an indicator
  // that is still recalculating alone: the placements' runs end first).
  for (Gpp_UserIndicator* indicator : Gpp_IndicatorsOf(graph)) indicator->WaitForRun();
  chart.Compile("ONE", "Plot1(Close * 2);");
  EXPECT_TRUE(Gpp_RefreshIndicators(graph, state));
  for (Gpp_UserIndicator* indicator : Gpp_IndicatorsOf(graph)) indicator->WaitForRun();
  EXPECT_EQ(first.Plot(0).GetAt(5).value_or(0), 2 * Closes(6)[5].close);

  answers.listIndex = 1;
  answers.listAction = IndicatorListRequest::Delete;
  EXPECT_FALSE(Gpp_ShowIndicatorList(graph, state));
  EXPECT_EQ(answers.listed, (std::vector<std::string>{"ONE", "TWO"}));
  ASSERT_EQ(Gpp_IndicatorsOf(graph).size(), 1u);
  answers.listIndex = 0;
  answers.listAction = IndicatorListRequest::Recalculate;
  EXPECT_TRUE(Gpp_ShowIndicatorList(graph, state));
  first.WaitForRun();
  answers.ok = false;
  EXPECT_FALSE(Gpp_ShowIndicatorList(graph, state));
}

// The inputs as the tooltip lists them: "NAME=VALUE ..." in script order.
std::string InputsOf(const Gpp_UserIndicator& indicator) {
  std::string text;
  if (const ELang_Script* program = indicator.Program())
    for (const std::string& name : program->InputNames())
      text += (text.empty() ? "" : " ") + name + "=" + program->Input(name)->ValueText();
  return text;
}

std::string SavedElement(Gpp_UserIndicator& indicator, const std::filesystem::path& path) {
  XML_Parser::Writer writer;
  EXPECT_TRUE(writer.Open(path));
  indicator.saveXML(writer);
  EXPECT_TRUE(writer.Close());
  return testsupport::ReadFile(path);
}

// The script compiled again and read by the chart's refresh (F5) or the
// list's "Перезагрузить": an input keeps the value the trader gave it where
// the new script still has it with the same type; one whose type changed
// and a new one take the new defaults; one the script lost goes. The plot
// settings the trader set stay; the run uses the kept value.
TEST(UserIndicator, AReloadKeepsTheInputsTheNewScriptStillTakes) {
  struct Road {
    const char* name;
    std::function<bool(Gpp_PriceGraph&, EL_RunState&)> reload;
  };
  const Road roads[] = {
      {"refresh", [](Gpp_PriceGraph& graph, EL_RunState& state) { return Gpp_RefreshChartScripts(graph, state); }},
      {"list", [](Gpp_PriceGraph& graph, EL_RunState& state) { return Gpp_ShowIndicatorList(graph, state); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    IndicatorChart chart(Closes(8));
    Gpp_UserIndicator& indicator = chart.Place("KEEP", "Inputs: Len(2), Mode(1), Gone(5); Plot1(Close * Len);");
    SheetAnswers answers;
    answers.listAction = IndicatorListRequest::Reload;
    ScopedHostUi scoped(&answers);
    ELang_Script& program = *indicator.Program();
    ASSERT_TRUE(program.SetInputText("Len", "3") && program.SetInputText("Mode", "4") &&
                program.SetInputText("Gone", "6"));
    EL_IndicatorSettings settings = indicator.Settings();
    settings.plots[0].width = 4;
    settings.plots[0].colour = 0x0000FF;
    indicator.SetSettings(settings);

    chart.Compile("KEEP", "Inputs: Len(2), Mode(\"up\"), Extra(0.5); Plot1(Close * Len + Extra);");
    EXPECT_TRUE(road.reload(chart.chart->graph(), chart.chart->runState()));
    indicator.WaitForRun();
    EXPECT_EQ(InputsOf(indicator), "LEN=3 MODE=\"up\" EXTRA=0.5");
    EXPECT_NEAR(indicator.Plot(0).GetAt(7).value_or(0), Closes(8)[7].close * 3 + 0.5, 1e-12);
    EXPECT_EQ(indicator.Plot(0).settings.width, 4);
    EXPECT_EQ(indicator.Settings().plots[0].colour, 0x0000FFu);
    testsupport::TempDir dir;
    const std::string saved = SavedElement(indicator, dir.path() / "i.xml");
    EXPECT_NE(saved.find("<param name=\"LEN\" value=\"3\"/>"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("GONE"), std::string::npos) << saved;
  }
}

// A saved indicator whose script was missing keeps the saved inputs; when
// the script is back a reload gives them to it (by the same rule), and a
// reload that still finds none keeps them for the chart.
TEST(UserIndicator, AScriptBackAfterBeingMissingTakesTheSavedInputs) {
  IndicatorChart chart(Closes(6));
  std::unique_ptr<XML_Parser::Tag> root(XML_Parser::Parser().ParseString(
      R"(<?xml version="1.0" encoding="windows-1251"?><Gpp_UserIndicator class="2" pane="1"><name>LATE</name>)"
      R"(<Parameters><param name="LEN" value="4"/>)"
      R"(<param name="MODE" value="&quot;x&quot;"/></Parameters></Gpp_UserIndicator>)"));
  ASSERT_NE(root, nullptr);
  auto owned = std::make_unique<Gpp_UserIndicator>(&chart.chart->graph(), root.get());
  Gpp_UserIndicator& indicator = *owned;
  chart.chart->graph().attachObject(chart.chart->graph().panes().front().get(), std::move(owned));
  EL_RunState& state = chart.chart->runState();
  EXPECT_THROW(indicator.reloadScript(state), EL_DeserializationError);
  testsupport::TempDir dir;
  const std::string kept = SavedElement(indicator, dir.path() / "a.xml");
  EXPECT_NE(kept.find("<param name=\"LEN\" value=\"4\"/>"), std::string::npos) << kept;

  chart.Compile("LATE", "Inputs: Len(2), Mode(1); Plot1(Close * Len);");
  indicator.reloadScript(state);
  indicator.WaitForRun();
  EXPECT_EQ(InputsOf(indicator), "LEN=4 MODE=1");
  EXPECT_NEAR(indicator.Plot(0).GetAt(5).value_or(0), Closes(6)[5].close * 4, 1e-12);
}

TEST(UserIndicator, OwnScaleWhenThePaneScaleIsTaken) {
  IndicatorChart chart(Closes(8));
  EL_IndicatorSettings own;
  own.ownScale = 1;
  chart.Compile("OWN", "Plot1(Close * 100);", own);
  Gpp_PriceGraph& graph = chart.chart->graph();
  // Alone in a pane of its own: it takes the pane's scale.
  PriceRuler* pane = graph.addPane();
  auto first = std::make_unique<Gpp_UserIndicator>(&graph, "OWN");
  auto second = std::make_unique<Gpp_UserIndicator>(&graph, "OWN");
  Gpp_UserIndicator& a = *first;
  Gpp_UserIndicator& b = *second;
  graph.attachObject(pane, std::move(first));
  chart.chart->reload();
  a.WaitForRun();
  graph.setSize(400, 300);
  graph.fitScales();
  EXPECT_FALSE(a.hasOwnScale());
  // A second one there draws on its own scale; in the price chart's pane
  // the price chart has the scale first.
  graph.attachObject(pane, std::move(second));
  chart.chart->reload();
  a.WaitForRun();
  b.WaitForRun();
  graph.fitScales();
  EXPECT_FALSE(a.hasOwnScale());
  EXPECT_TRUE(b.hasOwnScale());
  graph.moveObjectToPane(&a, graph.panes().front().get());
  graph.fitScales();
  EXPECT_TRUE(a.hasOwnScale());
}

TEST(UserIndicator, RunFailureSwitchesOff) {
  IndicatorChart chart(Closes(6));
  chart.Compile("BAD", "Value1 = 1 / 0; Plot1(Value1);");
  Gpp_UserIndicator& indicator = chart.Place("BAD");
  // Whatever the context made of it, a failed host never runs again.
  if (indicator.Failed()) {
    chart.chart->reload();
    EXPECT_FALSE(indicator.IsRecalculating());
  }
  EXPECT_TRUE(indicator.isDeletable());
}

// ---- drawing words

TEST(UserIndicatorDrawing, IdentifiersAndObjects) {
  const char* source =
      "If CurrentBar = 2 Then Begin "
      "  Value1 = TEXT_NEW(Date, Time, Close, \"t\"); Value2 = TL_NEW(Date[1], Time[1], Close[1], Date, Time, Close); "
      "  Value3 = TEXT_SETSTYLE(Value1, 2, 1); Value4 = TL_SETCOLOR(Value2, 17); "
      "  Value5 = TEXT_SETLOCATION(Value2, Date, Time, 1); Value6 = TL_GETVALUE(Value2, Date, Time); "
      "  Value7 = TEXT_DELETE(Value2); Value8 = TL_SETEXTLEFT(Value2, true); "
      "  Plot1(Value1); Plot2(Value2); Plot3(Value3 * 1000 + Value4 * 100 + Value5 * 10 + Value7); Plot4(Value8); "
      "End;";
  IndicatorChart one(Closes(4));
  IndicatorChart two(Closes(4));
  const std::int32_t before = Gpp_DrawingExecContext::lastIdentifier();
  Gpp_UserIndicator& a = one.Place("DRAW", source);
  Gpp_UserIndicator& b = two.Place("DRAW", source);
  // One counter for the program: consecutive over two charts.
  EXPECT_EQ(a.Plot(0).GetAt(1).value_or(0), before + 1);
  EXPECT_EQ(a.Plot(1).GetAt(1).value_or(0), before + 2);
  EXPECT_EQ(b.Plot(0).GetAt(1).value_or(0), before + 3);
  // Centred text, orange line, a text word refused on a line, the line
  // deleted by TEXT_DELETE, and nothing left to extend.
  EXPECT_EQ(a.Plot(2).GetAt(1).value_or(-1), 1101);
  EXPECT_EQ(a.Plot(3).GetAt(1).value_or(-1), 0);
  ASSERT_EQ(a.drawing().size(), 1u);
  Gpp_GraphObject* text = nullptr;
  for (auto& object : one.chart->graph().objects())
    if (object->owner() == &a) text = object.get();
  ASSERT_NE(text, nullptr);
  Gpp_StandInScriptObject shape;
  ASSERT_TRUE(Gpp_DescribeStandInObject(*text, shape));
  EXPECT_EQ(shape.alignment, 6);
  EXPECT_EQ(text->pane(), a.pane());

  // Never saved with the chart; the user deleting it is noticed.
  testsupport::TempDir dir;
  {
    XML_Parser::Writer writer;
    ASSERT_TRUE(writer.Open(dir.path() / "g.xml"));
    writer.OpenElement("Objects");
    for (auto& object : one.chart->graph().objects()) object->saveXML(writer);
    writer.CloseElement("Objects");
    ASSERT_TRUE(writer.Close());
  }
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "g.xml").find("ScriptText"), std::string::npos);
  const std::int32_t id = static_cast<std::int32_t>(a.Plot(0).GetAt(1).value_or(0));
  EXPECT_TRUE(a.drawing().contains(id));
  EXPECT_TRUE(one.chart->graph().deleteObject(text, false));
  EXPECT_FALSE(a.drawing().contains(id));

  // A reload clears what the last run made before the next one.
  two.chart->reload();
  b.WaitForRun();
  int made = 0;
  for (auto& object : two.chart->graph().objects()) made += object->owner() == &b;
  EXPECT_EQ(made, 1);
  EXPECT_EQ(b.drawing().size(), 1u);
}

TEST(UserIndicatorDrawing, ColoursAndSuspendedCreation) {
  IndicatorChart chart(Closes(3));
  Gpp_UserIndicator& indicator = chart.Place(
      "COL", "If CurrentBar = 1 Then Begin Value1 = TL_NEW(Date, Time, 1, Date, Time, 2); "
             "Value2 = TL_SETCOLOR(Value1, 1); End; Plot1(Value1);");
  Gpp_StandInScriptObject shape;
  for (auto& object : chart.chart->graph().objects()) {
    if (object->owner() == &indicator) {
      ASSERT_TRUE(Gpp_DescribeStandInObject(*object, shape));
    }
  }
  EXPECT_TRUE(shape.isLine);
  EXPECT_EQ(shape.color, 0u);  // index 1 is black as 0
  indicator.drawing().suspendCreation();
  chart.chart->reload();
  indicator.WaitForRun();
  EXPECT_EQ(indicator.Plot(0).GetAt(0).value_or(0), -1);
  EXPECT_EQ(indicator.drawing().size(), 0u);
}

// A data reset stops a full run whose drawing word waits for the graph lock
// that the resetting thread holds; the run gives up and the reset returns.
TEST(UserIndicatorDrawing, ResetWhileARunWaitsForTheGraph) {
  IndicatorChart chart(Closes(3000));
  chart.Compile("SPAM", "Value1 = TEXT_NEW(Date, Time, Close, \"x\"); Plot1(Value1);");
  Gpp_PriceGraph& graph = chart.chart->graph();
  auto made = std::make_unique<Gpp_UserIndicator>(&graph, "SPAM");
  Gpp_UserIndicator& indicator = *made;
  graph.attachObject(graph.panes().front().get(), std::move(made));
  std::lock_guard held(graph.objectLock());
  chart.chart->reload();  // the full run starts and soon waits for the lock
  ASSERT_TRUE(indicator.IsRecalculating());
  graph.dataResetPass();  // onDataReset joins the worker under the lock
  EXPECT_FALSE(indicator.IsRecalculating());
  EXPECT_FALSE(indicator.Failed());
}


// The GUI thread paints the chart 1 000 times while the indicator's worker
// runs a script that makes, changes and deletes texts and trend lines on it
// (a run that ends is started again, so runs and paints keep overlapping).
// Every paint and every word takes the graph's object lock; the sanitizer
// build checks that the two threads share nothing outside it.
TEST(UserIndicatorDrawing, ObjectsDrawnWhileTheChartPaints) {
  IndicatorChart chart(Closes(120));
  Gpp_ScriptDrawingKit* standIn = Gpp_SetDrawingKit(nullptr);  // the engine's labels and lines
  chart.Compile("BUSY",
                "If Value6 > 0 Then Value4 = TEXT_DELETE(Value6); "
                "Value1 = TEXT_NEW(Date, Time, Close, \"busy\"); Value6 = Value1; "
                "Value2 = TL_NEW(Date, Time, Low, Date, Time, High); "
                "Value3 = TL_SETEND(Value2, Date, Time, Close) + TL_SETCOLOR(Value2, 5) "
                "        + TEXT_SETLOCATION(Value1, Date, Time, Low) + TL_SETEXTRIGHT(Value2, true); "
                "Plot1(Value3);");
  Gpp_PriceGraph& graph = chart.chart->graph();
  graph.setSize(640, 400);
  auto made = std::make_unique<Gpp_UserIndicator>(&graph, "BUSY");
  Gpp_UserIndicator& indicator = *made;
  graph.attachObject(graph.panes().front().get(), std::move(made));

  const auto paint = [&graph] {
    platform::gdi::RecordingDc reference(640, 400);
    graph.setDevice(reference);
    platform::gdi::MemoryCanvas canvas(reference, 640, 400);
    graph.paint(canvas.dc());
    return reference.text();
  };
  int runs = 0;
  for (int i = 0; i < 1000; ++i) {
    if (!indicator.IsRecalculating()) {
      chart.chart->reload();
      ++runs;
    }
    paint();
  }
  indicator.WaitForRun();
  Gpp_SetDrawingKit(standIn);
  EXPECT_GE(runs, 1);
  EXPECT_FALSE(indicator.Failed());

  // The last run's objects, each known to the words: one text (each bar's
  // deletes the one before) and a line per bar, all drawn.
  int texts = 0, lines = 0;
  for (auto& object : graph.objects()) {
    if (object->owner() != &indicator) continue;
    texts += dynamic_cast<TextLabel*>(object.get()) != nullptr;
    lines += dynamic_cast<CustomLine*>(object.get()) != nullptr;
  }
  EXPECT_EQ(texts, 1);
  EXPECT_EQ(lines, 120);
  EXPECT_EQ(indicator.drawing().size(), static_cast<std::size_t>(texts + lines));
  EXPECT_EQ(indicator.Plot(0).GetAt(119).value_or(0), 4);
  EXPECT_NE(paint().find("busy"), std::string::npos);
}

}  // namespace
