#pragma once
// The three table views whose double click acts on a record: pending
// orders, position review and open trades. Each row model rewrites its rows
// and its side arrays (indexed by the record's place in the last table)
// from the task's table, read during the call only. A double click on a
// cell gives what the dialog is filled with; the dialog's ending gives the
// query with its parameters, or the message to show instead. Every double
// click asks the trading right first.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "data/npp_query.h"
#include "data/npp_table.h"
#include "data/query_response.h"
#include "foundation/ole_date_time.h"
#include "platform/ui/dialogs.h"
#include "trading/core/answer_look.h"
#include "trading/core/request_outcome.h"
#include "trading/core/table_cells.h"
#include "trading/core/table_rows.h"

class SessionManager;
class TableFilter;

namespace trading {

// The pending-order dialog's fields (dialog 169).
struct PendingOrderForm {
  std::string ticket;  // 1070
  std::string price;   // 1004: a price, or a trailing distance in points
  std::string currency;
  std::string limit;   // 1025
  std::string stop;    // 1024: a level, or a trailing distance in points
  bool goodTill = false;  // 1099
  OleDateTime expiry;     // 1100, 1101
  bool active = true;     // 1052
  std::string group;      // 1102
  std::string activation; // 1104
  bool trailingEntry = false;  // 1152
  bool trailingStop = false;   // 1153
  int digits = 0;              // the instrument's price decimals, for the prices shown
};

// The stop/limit dialog's fields (dialog 172).
struct StopLimitForm {
  std::string stop;   // 1024
  std::string limit;  // 1025
  std::string currency;
  bool goodTill = false;
  OleDateTime expiry;
  std::string group;  // 1000
  bool active = false;
  std::string activation;  // 1104
  bool trailing = false;   // 1152
  int digits = 0;          // the instrument's price decimals, for the prices shown
  // What "Применить" does to levels the dialog does not show while the stop
  // (limit) field is empty: a position's change writes its levels on every
  // trade of the position, so an empty field removes what those trades
  // hold. Shown by the dialog while that field is empty; empty: nothing.
  std::string emptyStopNote;
  std::string emptyLimitNote;
  // A trailing stop is a whole number of points.
  void SetStopDistance(int points) { stop = std::to_string(points); }
};

// What a finished request tells the user.
struct ViewNotice {
  std::string text;
  platform::ui::NoticeKind kind = platform::ui::NoticeKind::Information;
  bool operator==(const ViewNotice&) const = default;
};

// A query to send, or a message to show instead.
using ViewRequest = std::variant<std::unique_ptr<GenericQuery>, ViewNotice>;

// The texts as a dialog's OK reads them from its edits (and from the cells
// they were filled from): blanks around a text go and a decimal comma is a
// point. The group is trimmed too.
void ReadTyped(PendingOrderForm& form);
void ReadTyped(StopLimitForm& form);

// What "Применить" refuses before the dialog closes: the box ("Неверная
// цена в поле «Стоп»: «1.O800».") and the control whose text it is for. A price text is read whole
// (a decimal point or comma and blanks around it, nothing else). The
// pending order: a price that is no number or not above 0, a stop, limit
// or activation price that is neither empty nor a number. The stop/limit
// dialog: a stop or limit that is neither empty nor a number, and an
// activation price while it can be typed (the order not active).
struct FormRefusal {
  ViewNotice notice;
  int control = 0;
};
std::optional<FormRefusal> RefusalOf(const PendingOrderForm& form);
std::optional<FormRefusal> RefusalOf(const StopLimitForm& form);

// Without the trading right: the box of string 467 is shown and false returned.
bool CheckTradingRight(bool canTrade);

// How a change or cancellation ended: the outcome, and for an answer the
// first value of its row 0 (none when the reply had no rows).
struct ViewAnswer {
  RequestOutcome outcome = RequestOutcome::kAnswer;
  std::optional<double> value;
};

// The texts of the answers. A refused reply, and a reply without rows or
// with a value that is no number, is string 181 (a change of a pending
// order) or 188 (a stop/limit change); a cancellation speaks of cancelling.
// An answer that was lost says the change or cancellation may have been
// made, and where to look. StopLimitResult gives nothing for values
// without a text.
ViewNotice PendingChangeResult(const ViewAnswer& answer);
ViewNotice PendingCancelResult(const ViewAnswer& answer);
std::optional<ViewNotice> StopLimitResult(const ViewAnswer& answer);

// What a view request uses of the program; Program() gives the program's own.
struct ViewRequestContext {
  SessionManager* session = nullptr;
  int timeoutMs = 30000;
  // Asks every trading table again (from the worker's thread) after an
  // answer that was lost. Default: the data manager's.
  std::function<void()> refreshTables;
  // Watches the wait (all may be empty): `maybeLost` hears, on the
  // worker's thread, that a lost frame may have been the answer; the
  // state's `settled` ends the wait, and what its `found` tells replaces
  // the lost answer's notice. `ended` hears that the request is over,
  // before any notice.
  std::function<void()> maybeLost;
  std::shared_ptr<AnswerWatchState> watchState;
  std::function<void()> ended;

  static ViewRequestContext Program();
};

// Turns the answer into the notice to show, or nothing.
using ViewAnswerReader = std::function<std::optional<ViewNotice>(const ViewAnswer&)>;

// Sends the query on a one-shot worker of its own, reads row 0 and shows
// the answer through the notice seam; the views are not touched. `read`
// turns the answer into the notice. An answer that was lost asks the
// trading tables again first. `wentOut` (may be empty) hears, on the
// worker's thread, true once the query has gone out, or false when it
// never did (no connection to send it on); its caller then tells the
// trader, and no notice follows (without `wentOut` the worker tells it).
void StartViewRequest(const ViewRequestContext& context, std::unique_ptr<GenericQuery> query, ViewAnswerReader read,
                      std::function<void(bool wentOut)> wentOut = {});
// What the trader is told of a change or cancellation (query 121, 124, 129
// or 131) that never went out.
ViewNotice NotSentNotice(std::uint32_t queryNumber);
// The same of one whose answer was lost.
ViewNotice AnswerLostNotice(std::uint32_t queryNumber);
// Waits until no view request is in flight; false on time-out.
bool WaitForViewRequests(int timeoutMs);

// --- pending orders ---
class PendingOrdersRows {
 public:
  static constexpr int kColumns = 15;
  static constexpr COLORREF kBackground = 0xD9F7F8;
  static constexpr COLORREF kStripe = 0xCFEEEF;

  PendingOrdersRows();
  void Fill(const Npp_Table<QueryResponse::GTC>& table, const TableFilter& filter, const InstrumentInfo& info);
  // The dialog's fill for a double click on a row (nullopt: no such order
  // in the last table, or the header). `now`: the date when it has none.
  // Prices are shown as the chart shows them: the instrument's decimals
  // and the chart's decimal separator (distances in points stay whole).
  std::optional<PendingOrderForm> FormAt(int row, const OleDateTime& now, const InstrumentInfo& info) const;
  // After "Применить", the texts read as ReadTyped reads them: the change
  // (131), or "Неверная цена" naming the first field that fails: a price
  // that does not read above 0, a stop, limit or activation price that is
  // not a number.
  static ViewRequest Change(PendingOrderForm form);
  // After the cancel-order ending: the cancel (121).
  static std::unique_ptr<GenericQuery> Cancel(const PendingOrderForm& form);
  // How the pending orders show the change or the cancel done.
  static LookTarget ChangeLook(PendingOrderForm form);
  static LookTarget CancelLook(const PendingOrderForm& form);

  TableRows rows{kColumns};
  std::vector<OleDateTime> expiries;
  std::vector<int> tickets;
  std::vector<int> trailFlags;
  std::vector<int> entryDistances;
  std::vector<int> stopDistances;
};

// --- position review ---
class PositionRows {
 public:
  static constexpr int kColumns = 12;
  static constexpr COLORREF kBackground = 0xF3EAED;
  static constexpr COLORREF kStripe = 0xE8DCE2;
  static constexpr COLORREF kGrey = 0xC0C0C0;

  PositionRows();
  void Fill(const Npp_Table<QueryResponse::POSITION_REVIEW>& table, const InstrumentInfo& info);
  // The position of a row: its instrument and side, and the dialog's fill.
  struct Target {
    int instrument = 0;
    bool buy = false;
    StopLimitForm form;
  };
  // The row shows a level only where every trade of the position holds
  // one. An empty stop or limit is filled from the open trades where they
  // all hold the same one (a stop, not trailing); otherwise the form says
  // what an empty field removes from which trade (every trade's, when no
  // open trades came yet).
  std::optional<Target> TargetAt(int row, const OleDateTime& now, const InstrumentInfo& info) const;
  // The open trades as their table came last: what each position's trades
  // hold beyond what its row shows.
  void TakeTrades(const Npp_Table<QueryResponse::TRADES>& table);
  // After "Применить": the change of the position's levels (124), or
  // "Неверная цена" naming a stop or limit that is not a number.
  static ViewRequest Change(Target target);
  // How the position review shows the change done.
  static LookTarget ChangeLook(Target target);

  TableRows rows{kColumns};
  std::vector<int> trailModes;
  std::vector<int> activeFlags;
  std::vector<int> instruments;
  std::vector<int> buyFlags;
  std::vector<std::string> groupTexts;
  std::vector<int> stopDistances;  // the integer part of SLRATE: a trailing stop's distance
  // The levels of one open trade.
  struct TradeLevels {
    int ticket = 0;
    int instrument = 0;
    bool buy = false;
    double stop = 0;  // a trailing stop's distance in points
    double limit = 0;
    bool trailing = false;
    double peak = 0;
  };
  // None until an open trades table came.
  std::optional<std::vector<TradeLevels>> trades;

 private:
  void FillFromTrades(StopLimitForm& form, int instrument, bool buy) const;
};

// --- open trades ---
class OpenTradesRows {
 public:
  static constexpr int kColumns = 17;
  static constexpr COLORREF kBackground = 0xFFFADD;
  static constexpr COLORREF kStripe = 0xF6EDC8;
  static constexpr COLORREF kGrey = 0xC0C0C0;

  OpenTradesRows();
  void Fill(const Npp_Table<QueryResponse::TRADES>& table, const TableFilter& filter, const InstrumentInfo& info,
            const std::function<double(int instrument)>& pips);
  // A double click on the stop, limit or group cell changes the trade's
  // levels; on any other cell it opens the order window closing the trade.
  struct LevelsChange {
    int ticket = 0;
    StopLimitForm form;
  };
  struct CloseOrder {
    int instrument = 0;
    long long amount = 0;
    bool sell = false;  // closing a buy sells
    int ticket = 0;
  };
  using Action = std::variant<LevelsChange, CloseOrder>;
  std::optional<Action> ActionAt(int row, int column, const OleDateTime& now, const InstrumentInfo& info) const;
  // After "Применить": the change of the trade's levels (129), or
  // "Неверная цена" naming a stop, limit or activation price that is not
  // a number.
  static ViewRequest Change(LevelsChange change);
  // How the open trades show the change done.
  static LookTarget ChangeLook(LevelsChange change);

  bool hasTotal = false;
  TableRows rows{kColumns};
  std::vector<OleDateTime> expiries;
  std::vector<int> tickets;
  std::vector<int> trailModes;
  std::vector<int> activeFlags;
  std::vector<long long> volumes;
  std::vector<std::string> stopTexts;
  std::vector<std::string> activationTexts;
};

}  // namespace trading
