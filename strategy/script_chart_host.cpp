#include "strategy/script_chart_host.h"

HeadlessIndicatorHost::HeadlessIndicatorHost(std::unique_ptr<script::ELang_Script> program, std::vector<Gpp_Bar> bars,
                                             int period)
    : m_context(std::move(program)) {
  m_chart.SetBars(std::move(bars));
  m_chart.SetPeriod(period);
  m_state = m_chart.Attach(m_context);
  SetDebugAllowed(true);
}

HeadlessIndicatorHost::~HeadlessIndicatorHost() { StopWorker(); }
