#pragma once
// A chart view without a window: holds the bars, builds the box-chart
// series on a type change as the view does, and records what the graph
// asked. Used by the probe's "chart render" and the chart tests.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "chart/chart_host.h"
#include "chart/data_source.h"
#include "chart/series/box_series.h"
#include "foundation/dealing_centre_site.h"

class Gpp_StandInChartHost : public Gpp_ChartHost, public Gpp_DataSource {
 public:
  explicit Gpp_StandInChartHost(const Gpp_BarSeries* bars) : m_bars(bars) {}

  // The box series while the type has one, else the bars.
  const Gpp_BarSeries* series() const override;

  std::int32_t instrument() const override { return instrumentId; }
  std::string instrumentName(std::int32_t) const override { return name; }
  int precision() const override { return digits; }
  double pipSize() const override { return pip; }
  std::string title() const override { return note(titleText); }
  void setChartType(int type, const Gpp_ChartTypeSettings* settings) override;
  bool canSwitchChartType(int type) override { return note(allowSwitch); }
  void invalidate() override { note(++invalidations); }
  void setCursor(Gpp_Cursor id) override { cursor = note(id); }
  bool askYesNo(const std::string&, const std::string&) override { return note(yesNo); }
  std::string watermarkText() const override { return note(watermark); }
  std::string applicationTitle() const override { return note(appTitle); }
  void strategyChanged() override { note(++strategyChanges); }
  platform::ui::WindowHandle window() const override { return windowHandle; }

  const Gpp_BoxSeries* boxSeries() const { return m_box.get(); }
  const Gpp_ChartTypeSettings& settings() const { return m_settings; }

  std::int32_t instrumentId = 1;
  bool yesNo = false;  // the answer to every question
  std::string name = "EURUSD";
  int digits = 4;
  double pip = 0.0001;
  std::string titleText = "EURUSD,H1";
  std::string watermark = kDealingCentreSite;
  std::string appTitle = "Corvant";
  bool allowSwitch = true;
  // Counted atomically: a script's worker asks for repaints while the test's
  // thread reads them.
  std::atomic<int> invalidations{0};
  std::atomic<int> strategyChanges{0};
  // The window the strategy's messages go to (none by default).
  platform::ui::WindowHandle windowHandle = platform::ui::kNoWindow;
  Gpp_Cursor cursor = 0;  // the last one set
  std::vector<int> typeCalls;  // every setChartType, in order
  // With a graph to watch: calls into the view (all but the instrument's
  // values) that came while the calling thread held its object lock.
  Gpp_Graph* watched = nullptr;
  mutable std::atomic<int> callsUnderLock{0};

 private:
  template <typename T>
  const T& note(const T& value) const {
    if (watched && watched->objectLock().heldByThisThread()) ++callsUnderLock;
    return value;
  }

  const Gpp_BarSeries* m_bars;
  std::unique_ptr<Gpp_BoxSeries> m_box;
  Gpp_ChartTypeSettings m_settings;
};
