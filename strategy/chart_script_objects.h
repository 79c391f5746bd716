#pragma once
// The chart objects of the script engine in the price graph's XML: user
// indicators (class 2, and the older layout's "UserIndicators" entries) and
// the trading strategy (class 12).
// Called once at start-up by every program that loads charts.
void Gpp_RegisterChartScriptObjects();

class Gpp_Graph;
namespace script {
class EL_RunState;
}

// The chart's refresh: the compiled-function cache emptied, the strategy's
// signals and every indicator's script loaded again and run. True when
// there was one.
bool Gpp_RefreshChartScripts(Gpp_Graph& graph, script::EL_RunState& state);
