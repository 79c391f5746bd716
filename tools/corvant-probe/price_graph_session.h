#pragma once
// The price-graph mode of "corvant-probe chart graph": a Gpp_PriceGraph
// over a bars file and a stand-in chart view, driven line by line (layout,
// mouse and keys, tools, objects, the Graph XML, rendering).
#include <memory>
#include <string>
#include <vector>

namespace probe {

class PriceGraphSession {
 public:
  // BARS.csv [PERIOD [INSTRUMENT]]; false with `error` set when the bars
  // cannot be read.
  static std::unique_ptr<PriceGraphSession> Open(const std::vector<std::string>& args, std::string& error);
  virtual ~PriceGraphSession() = default;
  // One script line; false with `error` set when it cannot be done.
  virtual bool Run(const std::string& line, std::string& error) = 0;
};

}  // namespace probe
