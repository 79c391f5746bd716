#pragma once
// The rates board's rows: one row per rates record whose instrument the
// board's filter accepts, in the table's order, with label, time, bid, ask
// and the day's high and low. A bid or ask that moved since the last table
// is marked (rose: picture 2, fell: picture 3, with their colours); Fade
// turns the marks pale (pictures 0 and 1) and a price that did not move
// loses its mark at the next table. Rows are kept from table to table, so
// the marks compare with what the row showed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/npp_table.h"
#include "data/query_response.h"
#include "trading/core/table_cells.h"

class InstrumentList;

namespace trading {

class RatesBoardModel {
 public:
  static constexpr int kColumns = 6;
  static constexpr COLORREF kBackground = 0xE2F6FB;
  static constexpr COLORREF kText = 0x333333;
  static constexpr COLORREF kRoseBackground = 0xBAD6DF;
  static constexpr COLORREF kRoseText = 0x333399;
  static constexpr COLORREF kFellBackground = 0xDED3C0;
  static constexpr COLORREF kFellText = 0x875932;
  static constexpr COLORREF kHorizontalLines = 0xB4C3C6;
  static constexpr COLORREF kVerticalLines = 0x9AA9AC;

  // Whether an instrument passes the board's filter.
  using Accepts = std::function<bool(int instrument)>;
  // The day's high and low of an instrument; false when there are none.
  using HighLow = std::function<bool(int instrument, double& high, double& low)>;

  RatesBoardModel();

  // Rewrites the rows from a rates table (read during the call only). True
  // when a price was marked: the caller (re)starts the 2000 ms fade timer.
  bool Fill(const Npp_Table<QueryResponse::TICK>& table, const InstrumentList& instruments, const Accepts& accepts,
            const HighLow& highLow);
  // The fade timer's tick: marks turn pale.
  void Fade();

  // The order a double click on a cell opens: the bid sells, the ask buys.
  struct OrderChoice {
    int instrument = 0;
    bool sell = false;
  };
  std::optional<OrderChoice> OrderAt(int row, int column) const;

  const TableRows& Rows() const { return m_rows; }
  // One byte per record of the last table: 1 when its instrument passes.
  const std::vector<std::uint8_t>& RowMask() const { return m_rowMask; }

  // "%.4f" below 10, else "%.2f".
  static std::string Price(double value);

 private:
  // What a row's cells were last written from, so that a value that did
  // not change is not formatted again.
  struct Shown {
    OleDateTime time;
    double bid = 0, ask = 0, high = 0, low = 0;
    bool timed = false;     // the time was written
    bool prices = false;    // bid and ask were written
    bool highLow = false;   // high and low were written
  };
  bool SetPriceCell(double value, int row, int column, bool compare, double& shown);
  void Plain(TableCell& cell);

  TableRows m_rows{kColumns};
  std::vector<std::uint8_t> m_rowMask;
  std::vector<Shown> m_shown;  // per row
};

}  // namespace trading
