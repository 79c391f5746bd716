#pragma once
// The rows of the tick data dialog and the texts it copies: one row per
// picked bar (time and prices as texts, the bar's whole day as item data),
// the plain copy and the MetaStock copy of the selected rows.
#include <string>
#include <vector>

#include "chart/chart_dialogs.h"

struct Gpp_TickRow {
  std::vector<std::string> cells;  // time, then bid and ask, or open, high, low and close
  int itemData = 0;
};

class Gpp_TickRows {
 public:
  // Bars first..last (never past the last bar). A tick chart (period 0)
  // lists time, bid (the open) and ask (the close).
  static Gpp_TickRows Build(Gpp_TickData& data, int first, int last);

  bool isTick() const { return m_isTick; }
  int period() const { return m_period; }
  std::vector<Gpp_TickRow>& rows() { return m_rows; }
  const std::vector<Gpp_TickRow>& rows() const { return m_rows; }
  // The column titles.
  std::vector<std::string> columns() const;

  // The selected rows' cells joined by three blanks, each row ending in
  // "\r\n"; "" with none selected.
  std::string copyText(const std::vector<bool>& selected) const;
  // "<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,\r\n",
  // then per selected row the ticker, the period text, the date and time
  // from the row's time text and its four prices.
  std::string metaStockText(const std::vector<bool>& selected, const std::string& ticker) const;
  // "1", "5", "15", "30", "60", "240", "D"; empty for any other period.
  static std::string PeriodText(int period);

 private:
  bool m_isTick = false;
  int m_period = 0;
  std::vector<Gpp_TickRow> m_rows;
};
