#pragma once
// A chart view without a window, for running scripts placed on a chart:
// the probe's "chart indicator" and the tests. It holds the bars (a series
// that may grow one bar at a time and drop its oldest beyond a limit, as a
// live chart does), a price graph over the chart engine's stand-in host, the
// view's chart scope bound to them and the run state the objects get, and
// delivers reloads, updates and resets as the chart view does: on the
// calling thread, under the graph lock.
//
// Also a stand-in for the chart engine's text label and trend line that the
// drawing words make (Gpp_StandInDrawingKit).
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "chart/bars/bar_series.h"
#include "chart/price_graph.h"
#include "chart/stand_in_chart_host.h"
#include "script/builtins_text.h"
#include "script/el_run_state.h"
#include "strategy/drawing_exec_context.h"
#include "strategy/gpp_chart_scope.h"

// Bars oldest first under one lock; an appended bar beyond the limit drops
// the oldest and counts it.
class Gpp_GrowingBarSeries : public Gpp_BarSeries {
 public:
  // keep 0: no limit.
  Gpp_GrowingBarSeries(std::int32_t period, std::vector<Gpp_Bar> bars, int keep = 0);
  int count() const override;
  const Gpp_Bar* bar(int i) const override;
  int shiftMark() const override;
  // The bars and the drops under one lock.
  void copyBars(std::vector<Gpp_Bar>& bars, std::int32_t& drops) const;
  void append(const Gpp_Bar& bar);

 protected:
  Gpp_Bar copyBar(int i) const override;

 private:
  mutable std::mutex m_lock;
  std::vector<Gpp_Bar> m_bars;
  int m_keep;
  int m_drops = 0;
};

class Gpp_StandInScriptChart : private script::EL_PrintOutput {
 public:
  Gpp_StandInScriptChart(std::vector<Gpp_Bar> bars, int period, int keep = 0);
  ~Gpp_StandInScriptChart() override;

  Gpp_PriceGraph& graph() { return *m_graph; }
  Gpp_StandInChartHost& host() { return m_host; }
  Gpp_GrowingBarSeries& series() { return m_series; }
  Gpp_ChartScope& scope() { return m_scope; }
  script::EL_RunState& runState() { return m_state; }

  // The view's reload: script bar numbers restart, every object reloads.
  void reload();
  // A new bar, then every object's update.
  void append(const Gpp_Bar& bar);
  // Several bars in one update, as the bars that came while no data did
  // arrive together once it comes again.
  void append(const std::vector<Gpp_Bar>& bars);
  // The chart's reset (the view drops its data).
  void reset();
  // PRINT lines of the scripts on this chart.
  std::vector<std::string> output() const;

 private:
  void AppendOutput(const std::string& line) override;

  Gpp_GrowingBarSeries m_series;
  Gpp_StandInChartHost m_host;
  Gpp_ChartScope m_scope;
  script::EL_RunState m_state;
  mutable std::mutex m_outputLock;
  std::vector<std::string> m_output;
  std::unique_ptr<Gpp_PriceGraph> m_graph;
};

// Texts and trend lines a script makes, drawn plainly: a text at its point
// in the scheme's text colour, a line between its two points. Enough for the
// words' bookkeeping and the probe's recordings.
class Gpp_StandInDrawingKit : public Gpp_ScriptDrawingKit {
 public:
  std::unique_ptr<Gpp_GraphObject> newText(Gpp_Graph& graph, const OleDateTime& time, double price,
                                           const std::string& text) override;
  std::unique_ptr<Gpp_GraphObject> newLine(Gpp_Graph& graph, const OleDateTime& begin, double beginPrice,
                                           const OleDateTime& end, double endPrice) override;
  bool setTextLocation(Gpp_GraphObject& object, const OleDateTime& time, double price) override;
  bool setTextAlignment(Gpp_GraphObject& object, int alignment) override;
  bool setLineExtension(Gpp_GraphObject& object, bool left, bool extend) override;
  bool setLineColor(Gpp_GraphObject& object, COLORREF color) override;
  bool setLinePoint(Gpp_GraphObject& object, bool begin, const OleDateTime& time, double price) override;
  std::optional<double> lineValueAt(Gpp_GraphObject& object, const OleDateTime& time) override;
};

// What the stand-in kit made, for checks: a text's point, text and
// alignment; a line's points, extension flags and colour. False for other
// objects.
struct Gpp_StandInScriptObject {
  bool isLine = false;
  std::string text;
  int alignment = 0;
  double bar1 = 0, value1 = 0, bar2 = 0, value2 = 0;
  bool extendLeft = false, extendRight = false;
  COLORREF color = 0;
};
bool Gpp_DescribeStandInObject(Gpp_GraphObject& object, Gpp_StandInScriptObject& out);
