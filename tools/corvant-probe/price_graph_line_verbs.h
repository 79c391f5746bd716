#pragma once
// The price-graph session's verbs for the chart's system lines: the news
// line, the open-trade and pending-order lines with their records, the
// cross-hairs, hovering and the tick picker.
#include <string>
#include <vector>

#include "data/npp_table.h"
#include "data/records_trading.h"
#include "data/tasks/news_stores.h"

class Gpp_PriceGraph;

namespace probe {

class PriceGraphLineVerbs {
 public:
  PriceGraphLineVerbs();
  ~PriceGraphLineVerbs();
  // False when the verb is not one of these (error left empty) or cannot
  // be done (error set).
  bool run(Gpp_PriceGraph& graph, const std::string& verb, const std::vector<std::string>& words, std::string& error);
  // "newsicon I X TOP" per icon of the last drawing; "newsline N",
  // "tradelines N", "gtclines N" for the lines present.
  void dump(Gpp_PriceGraph& graph) const;

 private:
  NewsStore m_news;
  Npp_Table<QueryResponse::TRADES> m_trades;
  Npp_Table<QueryResponse::GTC> m_orders;
};

}  // namespace probe
