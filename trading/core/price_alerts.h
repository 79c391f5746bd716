#pragma once
// The price alerts without their window: alerts on one instrument's rate
// above or below a level, checked against every rates table. A triggered
// alert is reported once and removed, and the instrument's rate
// subscription it held is released.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/npp_table.h"
#include "data/query_response.h"

namespace trading {

struct PriceAlert {
  double threshold = 0;
  bool openOrder = false;  // open the order window when it triggers
  bool above = true;
  int instrument = 0;
  int id = 0;  // program-wide, from 0 up; the list row's item data
};

// What the window shows of a triggered alert.
struct TriggeredAlert {
  PriceAlert alert;
  std::string line1;  // "Рынок Выше"
  std::string line2;  // label and threshold " %g"
};

class PriceAlerts {
 public:
  // The instrument's rates subscribed (on) or released, publishing either way.
  using Subscribe = std::function<void(int instrument, bool on)>;
  using Label = std::function<std::string(int instrument)>;

  PriceAlerts(Subscribe subscribe, Label label) : m_subscribe(std::move(subscribe)), m_label(std::move(label)) {}

  // Adds an alert and subscribes its instrument: the new alert's id. The
  // threshold text is read as typed (blanks around it go, a decimal comma
  // is a point); one that is not a positive price adds nothing and gives -1.
  int Add(int instrument, bool above, const std::string& threshold, bool openOrder);
  // The threshold a text gives, or nullopt when it is not a positive price.
  static std::optional<double> ReadThreshold(const std::string& text);
  // Removes the alert with that id (the chosen row's item data); false when
  // there is none.
  bool Delete(int id);
  // One rates table: the alerts that trigger, in the order added. The
  // larger of bid and ask is compared strictly above the level, the
  // smaller strictly below; a table may hold several ticks of an
  // instrument (every tick of a pass), and any of them may trigger.
  std::vector<TriggeredAlert> Check(const Npp_Table<QueryResponse::TICK>& rates);

  const std::vector<PriceAlert>& Alerts() const { return m_alerts; }

 private:
  Subscribe m_subscribe;
  Label m_label;
  std::vector<PriceAlert> m_alerts;
};

}  // namespace trading
