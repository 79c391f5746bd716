#pragma once
// Row models of the read-only table views: account status, orders journal,
// settled trades, system messages and tick data. Each fill reads the task's
// table during the call only (it is the task's) and rewrites the rows; the
// views paint them. Volumes are lots times the instrument's units per lot.
#include <functional>
#include <optional>
#include <string>

#include "data/npp_table.h"
#include "data/query_response.h"
#include "data/tasks/view_messages.h"
#include "trading/core/table_cells.h"

class InstrumentList;
class TableFilter;
class SysMessageStore;

namespace trading {

// Looks up what the rows show of an instrument: its label and units per lot.
struct InstrumentInfo {
  const InstrumentList* list = nullptr;
  std::string Label(int instrument) const;
  // The list holds the instrument: its prices can be read and its profit
  // counted.
  bool Knows(int instrument) const;
  // 0 for an instrument the list does not know.
  long long UnitsPerLot(int instrument) const;
  // Lots times the units per lot; nullopt when the list does not know the
  // instrument or gives it no units: that volume is unknown, not 0.
  std::optional<long long> Volume(int instrument, int lots) const;
};

// --- account status ---
struct AccountRows {
  static constexpr int kColumns = 16;
  static constexpr COLORREF kBackground = 0xD2ECFC;
  // Columns 4, 12 and 13 (club money) show only while some record has any.
  bool clubColumnsShown = false;
  TableRows rows{kColumns};

  AccountRows();
  void Fill(const Npp_Table<QueryResponse::ACCOUNT_STATE>& table);
};

// --- orders journal ---
struct OrdersJournalRows {
  static constexpr int kColumns = 24;
  static constexpr COLORREF kBackground = 0xDFF4EB;
  static constexpr COLORREF kStripe = 0xD3EBDF;
  TableRows rows{kColumns};

  OrdersJournalRows();
  void Fill(const Npp_Table<QueryResponse::HISTORY>& table, const TableFilter& filter, const InstrumentInfo& info);
};

// --- settled trades ---
struct SettledRows {
  static constexpr int kColumns = 15;
  static constexpr COLORREF kBackground = 0xF5E9E3;
  static constexpr COLORREF kStripe = 0xEFE0D7;
  static constexpr COLORREF kTotal = 0xC0C0C0;
  // A table of two records or more ends in a total row, kept last by the sort.
  bool hasTotal = false;
  TableRows rows{kColumns};

  SettledRows();
  void Fill(const Npp_Table<QueryResponse::SETTLED>& table, const TableFilter& filter, const InstrumentInfo& info);
};

// --- system messages: date and text, newest last ---
struct SysMessageRows {
  static constexpr COLORREF kDateColour = 0xC0C0C0;
  TableRows rows{2};

  SysMessageRows();
  void Fill(const SysMessageStore& store);
};

// --- tick data: the newest tick on top, at most 500 ---
struct TickRows {
  static constexpr int kMaxRows = 500;
  TableRows rows{3};

  TickRows();
  // One tick: a new top row with its time, bid and ask.
  void OnTick(const view_msg::TickPrices& tick);
  int Count() const { return rows.RowCount() - 1; }
};

}  // namespace trading
