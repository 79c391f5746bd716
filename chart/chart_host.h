#pragma once
// What the price graph and its price chart ask of the chart view that shows
// them. The chart engine never reaches the view any other way, so tests and
// the probe can stand in for it.
#include <cstdint>
#include <string>

#include "chart/graph.h"
#include "chart/series/chart_type_settings.h"
#include "platform/ui/window_handle.h"

// The instrument's values (instrument, name, precision, pip) are read while
// the chart is drawn, under the graph's object lock: they must not wait for
// the view. Every other call comes without the object lock.
class Gpp_ChartHost : public Gpp_GraphHost {
 public:
  virtual std::int32_t instrument() const = 0;
  virtual std::string instrumentName(std::int32_t instrument) const { return {}; }
  // Decimals of the instrument's prices.
  virtual int precision() const = 0;
  // The instrument's pip; 0 while unknown.
  virtual double pipSize() const = 0;
  // The view's title text (printed in the page caption).
  virtual std::string title() const = 0;
  // Replaces or removes the box-chart series for the type (3 to 6 make
  // one). Without settings the view keeps those it has.
  virtual void setChartType(int type, const Gpp_ChartTypeSettings* settings) = 0;
  // False refuses the change; the view has told the user why.
  virtual bool canSwitchChartType(int type) { return true; }
  virtual void invalidate() {}
  virtual void strategyChanged() {}
  // The chart window: the strategy's optimiser and its automatic orders
  // post their messages to it (none: nobody is told).
  virtual platform::ui::WindowHandle window() const { return platform::ui::kNoWindow; }
  // Where the chart stands, as the trader names it ("экран «Основной»,
  // график 2"), the same from run to run; empty when it stands nowhere
  // that can be named. Asked from any thread.
  virtual std::string placeText() const { return {}; }
  // The view's properties, opened on a page; true when something changed.
  virtual bool editProperties(int page) { return false; }
  // Product texts of the deployment: the web address drawn as the
  // watermark of exported pictures, and the application's window title.
  virtual std::string watermarkText() const { return {}; }
  virtual std::string applicationTitle() const { return {}; }
};
