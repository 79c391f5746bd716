/*
 * Builds the header and data rows of the account, orders journal, settled trades, system message
 * and tick tables. Each constructor sets the header once, and the fills rewrite the rows below it
 * from a server table or store, while ticks are pushed in one at a time. The journal and the
 * settled trades pass each record through the filter, count the rows they write in r, and cut the
 * table to that count at the end. Volumes come from the instrument list by way of InstrumentInfo,
 * and stay unknown when it has no usable lot size.
 */
#include "trading/core/table_rows.h"

#include <algorithm>
#include <cctype>

#include "data/instrument_list.h"
#include "data/table_filter.h"
#include "data/tasks/news_stores.h"
#include "foundation/localized_text.h"
#include "trading/core/rates_board_model.h"

namespace trading {

namespace {

std::string Res(unsigned id) { return RuResString(id).GetText(); }

std::string Upper(std::string text) {
  // The unsigned char parameter matters: toupper is undefined for a negative char, which Cyrillic
  // bytes can be.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Texts come back in the order of the ids, so an id's place in the list is its column. An id of 0
// holds the place of a column whose text the caller sets afterwards.
std::vector<std::string> Headers(std::initializer_list<unsigned> ids) {
  std::vector<std::string> texts;
  for (unsigned id : ids) texts.push_back(Res(id));
  return texts;
}

}  // namespace

std::string InstrumentInfo::Label(int instrument) const {
  const auto record = list ? list->GetById(instrument) : std::nullopt;
  return record ? record->m_label : std::string();
}

bool InstrumentInfo::Knows(int instrument) const { return list && list->GetById(instrument).has_value(); }

long long InstrumentInfo::UnitsPerLot(int instrument) const {
  const auto record = list ? list->GetById(instrument) : std::nullopt;
  // 0 stands for an instrument that is not in the list, or for no list at all; Volume turns it
  // into an unknown volume.
  return record ? record->m_imm : 0;
}

std::optional<long long> InstrumentInfo::Volume(int instrument, int lots) const {
  // A size of zero or less counts as unknown, so that the cell shows the unknown mark and not a
  // volume of 0.
  const long long units = UnitsPerLot(instrument);
  if (units <= 0) return std::nullopt;
  return lots * units;  // an int32 count times an int32 size: no overflow
}

// --- account status ---

AccountRows::AccountRows() {
  rows.SetRowCount(1);
  auto h = Headers({115, 103, 116, 105, 222, 106, 107, 0, 0, 110, 0, 112, 223, 224, 113, 114});
  h[7] = LocalizedText("Прибыль|убыток\r\n(закр. сделки)", "Realized\r\nProfit|Loss");
  h[8] = LocalizedText("Прибыль|убыток\r\n(в %)", "Realized\r\nP|L %");
  h[10] = LocalizedText("Прибыль|убыток\r\n(откр. сделки)", "Unrealized\r\nProfit|Loss");
  rows.SetHeader(h);
}

void AccountRows::Fill(const Npp_Table<QueryResponse::ACCOUNT_STATE>& table) {
  // Cutting down to the header first drops the old rows, so the rows added next start blank with
  // the grid's own colours. Cells that are skipped below, such as the percentage, therefore cannot
  // show a previous fill's text.
  rows.SetRowCount(1);
  rows.SetRowCount(static_cast<int>(table.size()) + 1);
  clubColumnsShown = false;
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    const QueryResponse::ACCOUNT_STATE& a = table.at(i);
    const int r = static_cast<int>(i) + 1;
    // One account with a non-zero club figure is enough to show the club columns for the whole
    // table; the flag is reset at each fill.
    if (a.CLUBRET != 0 || a.CLUBFUNDS != 0) clubColumnsShown = true;
    const std::string cells[kColumns] = {
        a.ACCOUNT,           CellNumber(a.BEGBALANCE), CellNumber(a.DEPOSIT),   CellNumber(a.WITHDRAW),
        CellNumber(a.CLUBRET), CellNumber(a.INTEREST), CellNumber(a.COMM),      CellNumber(a.PL),
        std::string(),       CellNumber(a.CURRBALANCE), CellNumber(a.REVALUE, 2), CellNumber(a.EQUITY, 2),
        CellNumber(a.SELFFUNDS), CellNumber(a.CLUBFUNDS), CellNumber(a.USEDMARGIN), CellNumber(a.USABLEMARGIN, 2)};
    for (int c = 0; c < kColumns; ++c) rows.SetText(r, c, cells[c]);
    // The realised result as a share of what the account started with;
    // nothing when that is no number.
    const double base = a.BEGBALANCE != 0 ? a.BEGBALANCE : a.DEPOSIT;
    // A PL of 500 on a base of 10000 shows "5". With neither an opening balance nor a deposit the
    // cell stays empty, which also avoids a division by zero.
    if (base != 0) rows.SetText(r, 8, TotalNumber(a.PL * 100 / base, 0));
  }
}

// --- orders journal ---

OrdersJournalRows::OrdersJournalRows() {
  rows.SetRowCount(1);
  rows.SetHeader(Headers({122, 176, 124, 125, 126, 162, 163, 164, 165, 166, 167, 150, 138, 168, 169, 170, 171, 172, 173,
                          174, 152, 148, 149, 175}));
}

void OrdersJournalRows::Fill(const Npp_Table<QueryResponse::HISTORY>& table, const TableFilter& filter,
                             const InstrumentInfo& info) {
  rows.SetRowCount(1);
  // Sized for the case that every record passes the filter; the rows left over are cut off after
  // the loop.
  rows.SetRowCount(static_cast<int>(table.size()) + 1);
  int r = 1;
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    const QueryResponse::HISTORY& h = table.at(i);
    const bool buy = Lower(h.BUYSELL) == "buy";
    const std::optional<long long> volume = info.Volume(h.INSTRUMENT, h.LOTS);
    // An unknown volume is given to the filter as 0. A rejected record leaves r where it is, so
    // the next accepted one takes that row and no gaps appear.
    if (!filter.Accepts(h.INSTRUMENT, buy ? 1 : 0, static_cast<int>(volume.value_or(0)), h.TIME)) continue;
    for (int c = 0; c < kColumns; ++c) rows.SetText(r, c, {});
    rows.SetText(r, 0, h.ACCOUNT);
    rows.SetText(r, 1, CellInt(h.ID));
    rows.SetText(r, 2, info.Label(h.INSTRUMENT));
    rows.SetText(r, 3, buy ? "BUY" : "SELL");
    rows.SetText(r, 4, VolumeCell(volume));
    if (h.NTYPE != 4 && h.NTYPE != 5) {
      rows.SetText(r, 5, CellNumber(h.PRICE));
      rows.SetText(r, 6, CellNumber(h.MARKETRATE));
      rows.SetText(r, 7, CellNumber(h.CLIENTRATE));
    } else {
      // A quote: its two sides, and the side taken once it was done.
      rows.SetText(r, 18, CellNumber(h.PRICE));
      rows.SetText(r, 19, CellNumber(h.CLIENTRATE));
      // With status 10 the price column shows the side that was taken: CLIENTRATE for a buy, PRICE
      // for a sell. With another status that column stays empty for these types.
      if (h.NSTATUS == 10) rows.SetText(r, 5, CellNumber(buy ? h.CLIENTRATE : h.PRICE));
    }
    // A negative stop or limit means the cell stays blank, while 0 is shown as a number.
    if (h.STOP >= 0) rows.SetText(r, 8, CellNumber(h.STOP));
    if (h.LIMIT >= 0) rows.SetText(r, 9, CellNumber(h.LIMIT));
    rows.SetText(r, 10, h.TYPE);
    rows.SetText(r, 11, h.STATUS);
    rows.SetText(r, 12, h.REASON);
    if (h.TRADEID != 0) rows.SetText(r, 13, CellInt(h.TRADEID));
    rows.SetText(r, 14, CellDate(h.TIME));
    rows.SetText(r, 15, CellTime(h.TIME));
    // The cancel date and time are filled only for statuses above 9; below that both cells stay
    // empty.
    if (h.NSTATUS > 9) {
      rows.SetText(r, 16, CellDate(h.CANCELTIME));
      rows.SetText(r, 17, CellTime(h.CANCELTIME));
    }
    if (h.GID != 0) rows.SetText(r, 20, CellInt(h.GID));
    // The expiry is shown only when both dates are valid and it lies on a later day count than the
    // order's own time. The validity checks come first, so GetDays is not asked of an invalid
    // date.
    const bool expires = h.EXPIRE.GetStatus() == OleDateTime::valid && h.TIME.GetStatus() == OleDateTime::valid &&
                         h.EXPIRE.GetDays() > h.TIME.GetDays();
    if (expires) {
      rows.SetText(r, 21, CellDate(h.EXPIRE));
      rows.SetText(r, 22, CellTime(h.EXPIRE));
    }
    rows.SetText(r, 23, h.TRAIL == 1 ? "Price" : h.TRAIL == 2 ? "Stop" : h.TRAIL == 3 ? "Price, Stop" : "");
    ++r;
  }
  // r is one past the last row written, which is also the row count with the header included.
  rows.SetRowCount(r);
}

// --- settled trades ---

SettledRows::SettledRows() {
  rows.SetRowCount(1);
  auto h = Headers({122, 177, 124, 125, 126, 140, 141, 129, 130, 0, 143, 144, 145, 146, 138});
  h[9] = LocalizedText("Прибыль|убыток", "Total P|L");
  rows.SetHeader(h);
}

void SettledRows::Fill(const Npp_Table<QueryResponse::SETTLED>& table, const TableFilter& filter,
                       const InstrumentInfo& info) {
  const int n = static_cast<int>(table.size());
  // The total row's condition is the table's size, not the rows shown.
  hasTotal = n >= 2;
  rows.SetRowCount(1);
  // Room for the header, every record and, if there is one, the total row.
  rows.SetRowCount(n + (hasTotal ? 2 : 1));
  // The sum starts as a known 0; a single shown trade of unknown volume makes it unknown, and the
  // total cell then reads "?".
  std::optional<long long> volumeSum = 0;
  double commSum = 0, interestSum = 0, plSum = 0;
  int r = 1;
  for (const QueryResponse::SETTLED& s : std::as_const(table)) {
    const bool buy = Upper(s.BUYSELL) == "BUY";
    const std::optional<long long> volume = info.Volume(s.INSTRUMENT, s.LOTS);
    if (!filter.Accepts(s.INSTRUMENT, buy ? 1 : 0, static_cast<int>(volume.value_or(0)), s.CLOSETIME)) continue;
    rows.PaintRow(r, kGridColour);
    // A sell's volume gets a minus sign in its cell only, and an unknown volume gets none.
    // Commission and interest are shown negated.
    const std::string cells[kColumns] = {
        s.ACCOUNT,          CellInt(s.ID),           info.Label(s.INSTRUMENT), Upper(s.BUYSELL),
        volume && !buy ? "-" + VolumeCell(volume) : VolumeCell(volume),     CellNumber(s.OPENRATE),   CellNumber(s.CLOSERATE),
        CellNumber(Charged(s.COMM)), CellNumber(Charged(s.INTEREST)), CellNumber(s.PL), CellDate(s.OPENTIME),
        CellTime(s.OPENTIME), CellDate(s.CLOSETIME),  CellTime(s.CLOSETIME),   s.REASON};
    for (int c = 0; c < kColumns; ++c) rows.SetText(r, c, cells[c]);
    // Only rows that passed the filter are summed. The volume is added without the sell's minus
    // sign, so a buy and a sell of 100,000 each total 200,000.
    AddToTotal(volumeSum, volume);
    // The negated amount is added, so the total has the same sign as the cells above it.
    AddToTotal(commSum, Charged(s.COMM));
    AddToTotal(interestSum, Charged(s.INTEREST));
    AddToTotal(plSum, s.PL);
    ++r;
  }
  // The total row follows the last row shown. If the filter rejected every record it still
  // appears, directly under the header, with zero sums.
  if (hasTotal) {
    for (int c = 0; c < kColumns; ++c) rows.SetText(r, c, {});
    rows.SetText(r, 4, VolumeCell(volumeSum));
    rows.SetText(r, 7, TotalNumber(commSum));
    rows.SetText(r, 8, TotalNumber(interestSum));
    rows.SetText(r, 9, TotalNumber(plSum));
    rows.PaintRow(r, kTotal);
    ++r;
  }
  rows.SetRowCount(r);
}

// --- system messages ---

SysMessageRows::SysMessageRows() {
  rows.SetRowCount(1);
  rows.SetHeader({LocalizedText("Дата", "Date"), LocalizedText("Сообщение", "Message")});
}

void SysMessageRows::Fill(const SysMessageStore& store) {
  // Old rows are not cleared first; that works because both cells of every row are written again
  // below, the date cell even when its time is invalid.
  rows.SetRowCount(static_cast<int>(store.size()) + 1);
  for (std::size_t i = 0; i < store.size(); ++i) {
    const SysMessageEntry& message = store.at(i);
    const int r = static_cast<int>(i) + 1;
    TableCell& date = rows.At(r, 0);
    date.text = message.time.GetStatus() == OleDateTime::valid ? message.time.Format("%Y-%m-%d %H:%M") : std::string();
    date.foreground = kDateColour;
    rows.SetText(r, 1, message.contents);
  }
}

// --- tick data ---

TickRows::TickRows() {
  rows.SetRowCount(1);
  rows.SetHeader({"Time", "Bid", "Ask"});
}

void TickRows::OnTick(const view_msg::TickPrices& tick) {
  // A new top row: shift the rows down, the oldest beyond the limit goes.
  const int keep = std::min(Count(), kMaxRows - 1);
  // The header, the new tick and the rows kept make keep + 2. At the limit the table no longer
  // grows, and the oldest row is overwritten by the shift.
  rows.SetRowCount(keep + 2);
  // The shift runs from the bottom up so that each row is copied before it is overwritten. With
  // keep = 2, row 3 takes row 2, then row 2 takes row 1, which frees row 1.
  for (int r = keep + 1; r > 1; --r)
    for (int c = 0; c < 3; ++c) rows.At(r, c) = rows.At(r - 1, c);
  rows.At(1, 0) = TableCell{CellTime(tick.time)};
  // Whole fresh cells replace the old ones, so the previous tick's colours, data and picture do
  // not stay on the new row.
  rows.At(1, 1) = rows.At(1, 2) = TableCell{};
  rows.SetText(1, 1, RatesBoardModel::Price(tick.bid));
  rows.SetText(1, 2, RatesBoardModel::Price(tick.ask));
}

}  // namespace trading
