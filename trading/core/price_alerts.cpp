/*
 * Keeps a list of price alerts and tests them against incoming rates. Add and Delete change the
 * list, and Check removes the alerts that fired and returns copies of them. Each alert holds one
 * subscription of its own, taken in Add and released on removal, so two alerts on one instrument
 * make two calls each way.
 */
#include "trading/core/price_alerts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "foundation/localized_text.h"
#include "platform/text/text.h"

namespace trading {

namespace {

// Shared by every PriceAlerts object, so ids do not repeat between them.
std::atomic<int> g_nextAlertId{0};

}  // namespace

std::optional<double> PriceAlerts::ReadThreshold(const std::string& text) {
  const auto value = platform::text::ParseTypedNumber(text);
  // Written as a negated comparison so that NaN is refused along with zero and negatives.
  if (!value || !(*value > 0)) return std::nullopt;
  return value;
}

int PriceAlerts::Add(int instrument, bool above, const std::string& threshold, bool openOrder) {
  const auto level = ReadThreshold(threshold);
  // Leaves before an id is used or a subscription taken.
  if (!level) return -1;
  PriceAlert alert;
  alert.threshold = *level;
  alert.openOrder = openOrder;
  alert.above = above;
  alert.instrument = instrument;
  alert.id = g_nextAlertId++;
  m_alerts.push_back(alert);
  if (m_subscribe) m_subscribe(instrument, true);
  return alert.id;
}

bool PriceAlerts::Delete(int id) {
  const auto it = std::find_if(m_alerts.begin(), m_alerts.end(), [id](const PriceAlert& a) { return a.id == id; });
  if (it == m_alerts.end()) return false;
  // Copied first, because erase invalidates the iterator.
  const int instrument = it->instrument;
  m_alerts.erase(it);
  if (m_subscribe) m_subscribe(instrument, false);
  return true;
}

std::vector<TriggeredAlert> PriceAlerts::Check(const Npp_Table<QueryResponse::TICK>& rates) {
  std::vector<TriggeredAlert> triggered;
  std::vector<std::size_t> fired;
  for (std::size_t i = 0; i < m_alerts.size(); ++i) {
    const PriceAlert& alert = m_alerts[i];
    // Every tick of the instrument counts (a table of a whole pass holds
    // several): the alert fires once when any of them crosses.
    const auto crosses = [&alert](const QueryResponse::TICK& t) {
      if (t.InstrumentId != alert.instrument) return false;
      const double hi = std::max(t.Bid, t.Ask), lo = std::min(t.Bid, t.Ask);
      // For an alert above 1.1000, bid 1.0999 and ask 1.1001 fire it; a highest price of exactly
      // 1.1000 does not.
      return alert.above ? hi > alert.threshold : lo < alert.threshold;
    };
    if (std::none_of(rates.begin(), rates.end(), crosses)) continue;
    const std::string direction = RuResString(alert.above ? 204 : 205).GetText();
    triggered.push_back({alert, RuResString(207).GetText() + " " + direction,
                         (m_label ? m_label(alert.instrument) : std::string()) +
                             platform::text::FormatC(" %g", alert.threshold)});
    // Only the index is noted here, since erasing now would shift the alerts still to be tested.
    fired.push_back(i);
  }
  // From the last to the first, so the earlier indices stay right.
  for (auto it = fired.rbegin(); it != fired.rend(); ++it) {
    const int instrument = m_alerts[*it].instrument;
    m_alerts.erase(m_alerts.begin() + static_cast<std::ptrdiff_t>(*it));
    if (m_subscribe) m_subscribe(instrument, false);
  }
  return triggered;
}

}  // namespace trading
