/*
 * Turns a range of bars into rows of finished text cells and joins selected rows into text for
 * copying. Build formats the times and prices once; both copy methods work from those cells alone,
 * so the cell order and the layout of the time text are a contract between them and Build.
 */
#include "chart/tick_data_rows.h"

#include <cstdio>

namespace {

// Fixed positions: day at 0, month at 3, year at 6, hour at 11, minute at 14, second at 17.
// metaStockText cuts the text by them.
std::string TimeText(const OleDateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", t.GetDay(), t.GetMonth(), t.GetYear(), t.GetHour(),
                t.GetMinute(), t.GetSecond());
  return text;
}

// Characters [from, from + n) of a text, or what there is of them.
std::string Part(const std::string& text, std::size_t from, std::size_t n) {
  // substr throws when the start lies past the end, so a short text gives "" instead.
  return from < text.size() ? text.substr(from, n) : std::string();
}

}  // namespace

Gpp_TickRows Gpp_TickRows::Build(Gpp_TickData& data, int first, int last) {
  Gpp_TickRows rows;
  rows.m_period = data.period();
  rows.m_isTick = rows.m_period == 0;
  const int count = data.count();
  for (int i = std::max(first, 0); i <= last && i < count; ++i) {
    Gpp_TickRow row;
    row.itemData = data.itemData(i);
    row.cells.push_back(TimeText(data.dateTime(i)));
    row.cells.push_back(data.formatPrice(data.open(i)));
    // Three cells for ticks, five otherwise, in the order of the titles from columns().
    if (rows.m_isTick) {
      row.cells.push_back(data.formatPrice(data.close(i)));
    } else {
      row.cells.push_back(data.formatPrice(data.upperValue(i)));
      row.cells.push_back(data.formatPrice(data.lowerValue(i)));
      row.cells.push_back(data.formatPrice(data.close(i)));
    }
    rows.m_rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> Gpp_TickRows::columns() const {
  if (m_isTick) return {"Time", "Bid", "Ask"};
  return {"Time", "Open", "High", "Low", "Close"};
}

std::string Gpp_TickRows::copyText(const std::vector<bool>& selected) const {
  std::string text;
  // A selection shorter than the rows leaves the rest unselected.
  for (std::size_t r = 0; r < m_rows.size() && r < selected.size(); ++r) {
    if (!selected[r]) continue;
    const std::vector<std::string>& cells = m_rows[r].cells;
    for (std::size_t c = 0; c < cells.size(); ++c) text += (c ? "   " : "") + cells[c];
    text += "\r\n";
  }
  return text;
}

std::string Gpp_TickRows::PeriodText(int period) {
  switch (period) {
    case 1: return "1";
    case 5: return "5";
    case 15: return "15";
    case 30: return "30";
    case 60: return "60";
    case 240: return "240";
    case 1440: return "D";
    default: return {};
  }
}

std::string Gpp_TickRows::metaStockText(const std::vector<bool>& selected, const std::string& ticker) const {
  std::string text = "<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,\r\n";
  const std::string per = PeriodText(m_period);
  for (std::size_t r = 0; r < m_rows.size() && r < selected.size(); ++r) {
    if (!selected[r]) continue;
    const std::vector<std::string>& c = m_rows[r].cells;
    const std::string& time = c[0];
    // "05/03/2024 09:30:00" gives "20240305,093000".
    text += ticker + "," + per + "," + Part(time, 6, 4) + Part(time, 3, 2) + Part(time, 0, 2) + "," + Part(time, 11, 2) +
            Part(time, 14, 2) + Part(time, 17, 2);
    // Missing cells become empty fields, which keeps the field count constant.
    for (std::size_t i = 1; i <= 4; ++i) text += "," + (i < c.size() ? c[i] : std::string());
    text += "\r\n";
  }
  return text;
}
