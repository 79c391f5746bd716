#include "trading/core/rates_board_model.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "data/instrument_list.h"
#include "platform/text/text.h"
#include "trading/core/price_text.h"

namespace trading {

RatesBoardModel::RatesBoardModel() {
  m_rows.SetRowCount(1);
  m_rows.SetHeader({"Currency", "Time", "Bid", "Ask", "High", "Low"});
}

std::string RatesBoardModel::Price(double value) {
  // std::to_chars with a precision writes what printf's "%.*f" writes in
  // the "C" locale, without parsing a format for every cell.
  char digits[400];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, value < 10.0 ? 4 : 2).ptr;
  return std::string(digits, end);
}

void RatesBoardModel::Plain(TableCell& cell) {
  cell.background = kGridColour;
  cell.foreground = kGridColour;
  cell.picture = -1;
}

bool RatesBoardModel::Fill(const Npp_Table<QueryResponse::TICK>& table, const InstrumentList& instruments,
                           const Accepts& accepts, const HighLow& highLow) {
  const std::uint32_t n = table.size();
  // The mask only grows: a shorter table reuses the bytes it needs.
  if (n > m_rowMask.size()) m_rowMask.resize(n);
  int accepted = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    m_rowMask[i] = !accepts || accepts(table.at(i).InstrumentId) ? 1 : 0;
    accepted += m_rowMask[i];
  }
  m_rows.SetRowCount(accepted + 1);
  m_shown.resize(static_cast<std::size_t>(accepted) + 1);
  bool changed = false;
  int r = 1;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!m_rowMask[i]) continue;
    const QueryResponse::TICK& tick = table.at(i);
    TableCell& label = m_rows.At(r, 0);
    Shown& shown = m_shown[r];
    // A row that now shows another instrument is not compared with the old one.
    const bool same = label.data == tick.InstrumentId;
    if (!same) {
      const auto instrument = instruments.GetById(tick.InstrumentId);
      label.text = instrument ? instrument->m_label : std::string();
      label.data = tick.InstrumentId;
      shown = Shown{};
    }
    if (!shown.timed || !(shown.time == tick.Time)) {
      m_rows.SetText(r, 1, CellTime(tick.Time));
      shown.time = tick.Time;
      shown.timed = true;
    }
    // Compared only with what this row showed before.
    const bool compare = same && shown.prices;
    changed = SetPriceCell(tick.Bid, r, 2, compare, shown.bid) || changed;
    changed = SetPriceCell(tick.Ask, r, 3, compare, shown.ask) || changed;
    shown.prices = true;
    double high = 0, low = 0;
    if (highLow && highLow(tick.InstrumentId, high, low)) {
      if (!shown.highLow || high != shown.high) m_rows.SetText(r, 4, Price(high));
      if (!shown.highLow || low != shown.low) m_rows.SetText(r, 5, Price(low));
      shown.high = high;
      shown.low = low;
      shown.highLow = true;
    }
    ++r;
  }
  return changed;
}

bool RatesBoardModel::SetPriceCell(double value, int row, int column, bool compare, double& shown) {
  TableCell& cell = m_rows.At(row, column);
  // The same value as last time gives the same text: not formatted again.
  if (compare && value == shown) {
    Plain(cell);
    return false;
  }
  const double previous = shown;
  shown = value;
  std::string text = Price(value);
  if (text == cell.text) {
    Plain(cell);
    return false;
  }
  const std::string old = std::exchange(cell.text, std::move(text));
  if (!compare) {
    Plain(cell);
    return false;
  }
  // The move is measured against the price the cell showed, read back from
  // its text. Two different texts of one precision that are not both a
  // zero ("0.0000" and "-0.0000") stand a last digit apart, and each price
  // lies within half a last digit of its text: so for finite prices well
  // inside a double's digits the old price lies on the same side of the new
  // one as its text does, and is compared without reading the text again.
  const auto clear = [](double price) { return std::isfinite(price) && std::fabs(price) >= 0.01 && std::fabs(price) < 1e9; };
  const bool direct = clear(value) && clear(previous) && (value < 10.0) == (previous < 10.0);
  const double before = direct ? previous : ParseDecimal(old);
  if (value > before) {
    cell.background = kRoseBackground;
    cell.foreground = kRoseText;
    cell.picture = 2;
    return true;
  }
  if (value < before) {
    cell.background = kFellBackground;
    cell.foreground = kFellText;
    cell.picture = 3;
    return true;
  }
  return false;
}

void RatesBoardModel::Fade() {
  for (int r = 1; r < m_rows.RowCount(); ++r)
    for (int c : {2, 3}) {
      TableCell& cell = m_rows.At(r, c);
      if (cell.picture > 1) {
        cell.picture -= 2;
        cell.background = kGridColour;
        cell.foreground = kGridColour;
      }
    }
}

std::optional<RatesBoardModel::OrderChoice> RatesBoardModel::OrderAt(int row, int column) const {
  if (row <= 0 || row >= m_rows.RowCount() || (column != 2 && column != 3)) return std::nullopt;
  const auto instrument = static_cast<int>(m_rows.At(row, 0).data);
  if (instrument == 0) return std::nullopt;
  return OrderChoice{instrument, column == 2};
}

}  // namespace trading
