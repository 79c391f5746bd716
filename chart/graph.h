#pragma once
// The graph: the container of one chart (its rulers, panes and objects).
// What the object model and the rulers ask of it is declared here; the
// graph itself builds on this.
#include <cstdint>
#include <string>

#include "chart/graph_element.h"

class Gpp_Graph : public Gpp_RectElement {
 public:
  // The instrument of the chart's view; 0 when it has none.
  virtual std::int32_t chartInstrument() const { return 0; }
  // The name ("currency" text) of an instrument of the instruments list.
  virtual std::string instrumentName(std::int32_t instrument) const { return {}; }
  // Digits after the point of the chart's instrument.
  virtual int precision() const { return 4; }
  // The pane's position 1..n among the graph's panes; 0 for none.
  virtual int paneNumber(const PriceRuler* pane) const { return 0; }
  // Whether the pane is the first (main) pane.
  virtual bool isMainPane(const PriceRuler* pane) const { return paneNumber(pane) == 1; }
};
