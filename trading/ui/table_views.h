#pragma once
// The table views of the trading data: the rates board, account status,
// orders journal and settled trades on the grid view base. Each keeps its
// task parameters, fills a row model of trading/core from the table the
// data manager hands it (read during the call only) and paints the model's
// cells into the grid, repainting through update(). A fill that throws
// shows the view's failure box: Retry keeps the view as the fill left it,
// Cancel logs the failure and detaches the view until F5 or a new filter
// attaches it again; no exception leaves the message handler. The rates
// board, which the data manager feeds on every pass, keeps the latest table
// and repaints only the cells that changed; its box comes after the send has
// returned (the data manager never waits on a person), and its Retry fills
// again from the latest table.
#include <QTimer>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/tasks/task_params.h"
#include "data/tasks/view_messages.h"
#include "shell/ui/grid_view.h"
#include "trading/core/rates_board_model.h"
#include "trading/core/table_rows.h"

namespace platform::grid {
class CGridCtrl;
}

namespace trading_views {

// Window types of the views here.
inline constexpr int kSettledType = 3;
inline constexpr int kRatesType = 6;
inline constexpr int kOrdersJournalType = 7;
inline constexpr int kAccountType = 9;
inline constexpr int kTickType = 10;
inline constexpr int kSysMessagesType = 15;

// Copies a row model into a grid: texts, data, colours and pictures (the
// model's "grid colour" is the grid's default); the row count follows.
void PaintRows(platform::grid::CGridCtrl& grid, const trading::TableRows& rows);

// The failure handling around one update: runs the fill; on an exception
// asks Retry or Cancel (text `failure`, caption the application title and
// " Error"). True when the view stays attached (no failure, or Retry).
bool GuardedUpdate(const std::string& failure, const std::function<void()>& fill);
// Runs the fill; false, with the reason, when it threw.
bool TryFill(const std::function<void()>& fill, std::string& reason);

// Copies into the grid the cells of the row model that differ from what it
// holds and repaints just those (at the next paint, all together); the
// whole grid when the row count changed.
void PaintChangedRows(platform::grid::CGridCtrl& grid, const trading::TableRows& rows);

// What the rates board needs of the program: the subscriptions and the
// day's highs and lows; and, for every trading view, whether a fill is to
// fail (the program's never does). Tests and the harness install their own.
struct RatesBoardServices {
  std::function<std::vector<int>()> subscribed;  // ids with a count above 0
  std::function<void(std::span<const int> release, std::span<const int> add, bool publish)> update;
  std::function<bool(int instrument, double& high, double& low)> highLow;
  std::function<void()> reloadHighLow;  // off the GUI thread
  // Asked before each fill: true makes that fill throw, as a failing one
  // would (the failure box then asks Retry or Cancel).
  std::function<bool()> failFill;
};
// Null restores the program's own.
void SetRatesBoardServices(const RatesBoardServices* services);

// How a double click opens an order window (the program's OpenOrderDialog
// by default; the harness prints the request).
using OrderOpener = std::function<void(QWidget* parent, int instrument, long long amount, bool sell, int close)>;
void SetOrderOpener(OrderOpener opener);
// Opens an order window through the installed opener (or the program's).
void OpenOrderWindow(QWidget* parent, int instrument, long long amount, bool sell, int close);

// The common part of the trading grid views.
class TradingGridView : public CGridView {
  Q_OBJECT
 public:
  bool OnCommand(int id) override;
  void LoadTaskParams(const XML_Parser::Tag& view) override { Params().readXml(view); }
  void SaveTaskParams(XML_Parser::Writer& writer) override { Params().writeXml(writer); }
  TableFilter* GetTableFilter() override { return &Params().filter(); }
  void OnFilterChanged(const TableFilter&, const TableFilter&) override { m_detached = false; }
  bool EditFilter(TableFilter* filter, bool detach) override;
  // Detached by a cancelled failure box, until F5 or a new filter.
  bool Detached() const { return m_detached; }

 protected:
  virtual TableParams& Params() = 0;
  virtual std::string FailureText() const = 0;
  // Runs one update of the view: nothing while detached or without a grid.
  void Update(const std::function<void()>& fill);
  void Repaint();
  // After a cancelled failure box: logs and leaves the task until F5 or a
  // new filter.
  void DetachAfterFailure(const std::string& reason);

 private:
  bool m_detached = false;
};

// The window title of a view type, from the window-type table.
std::string ViewTypeTitle(int type);

// Sets up a table view's grid: `columns` columns under one header row 23
// high, the background colour and, when given, the stripes.
void SetupTableGrid(CGridView& view, int columns, COLORREF background, std::optional<COLORREF> stripe);

// The shape of a table view: its task parameters and row model, its window
// type and task kind, and its table message - a table of `Record` sent as
// `Message` is shown by ShowTable inside one guarded update, after which the
// grid repaints. Any other message goes to the base.
template <class Base, class Param, class Rows, class Record, platform::ui::UINT Message, int Type, int Kind>
class TableViewOf : public Base {
 public:
  int GetViewType() const override { return Type; }
  std::string GetTitle() const override { return ViewTypeTitle(Type); }
  ViewTaskKey GetTaskKey() const override { return ViewTaskKey(m_params, Kind); }
  platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                   platform::ui::LPARAM lparam) override {
    if (message != Message) return Base::WindowProc(message, wparam, lparam);
    if (const auto* table = view_msg::TableOf<Record>(lparam))
      this->Update([this, table] {
        ShowTable(*table);
        this->Repaint();
      });
    return 1;
  }
  const Rows& Model() const { return m_rows; }

 protected:
  TableParams& Params() override { return m_params; }
  // Fills the row model from the table (read during the call only) and
  // paints it into the grid.
  virtual void ShowTable(const Npp_Table<Record>& table) = 0;
  // The grid of the row model: its columns, background and stripes.
  void SetupTableGrid() {
    std::optional<COLORREF> stripe;
    if constexpr (requires { Rows::kStripe; }) stripe = Rows::kStripe;
    trading_views::SetupTableGrid(*this, Rows::kColumns, Rows::kBackground, stripe);
  }

  Param m_params;
  Rows m_rows;
};

class CRatesView : public TradingGridView {
  Q_OBJECT
 public:
  static constexpr int kFadeMs = 2000;
  CRatesView();

  int GetViewType() const override { return kRatesType; }
  std::string GetViewName() const override { return "Table_RATES"; }
  std::string GetTitle() const override;
  ViewTaskKey GetTaskKey() const override { return ViewTaskKey(m_params, task_kind::kRates); }
  void OnInitialUpdate() override;
  void LoadXml(const XML_Parser::Tag& view) override;
  void OnFrameDelete() override;
  void UpdateCaption() override { SetCaptionText(GetTitle()); }
  void OnFilterChanged(const TableFilter& oldFilter, const TableFilter& newFilter) override;
  bool SkipsInitialFilter() const override { return true; }
  int GetHiddenFilterSections() const override { return 14; }
  void SetupColumns() override;
  // A row is its instrument's.
  std::vector<int> RecordKeyColumns() const override { return {0}; }
  platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                   platform::ui::LPARAM lparam) override;

  const trading::RatesBoardModel& Model() const { return m_model; }
  bool FadePending() const { return m_fade.isActive(); }
  // A failed fill whose box has not been answered yet.
  bool FailurePending() const { return m_failurePending; }
  // The table the data manager sent last (the board's rows are the ones of
  // it the model shows).
  const Npp_Table<QueryResponse::TICK>& LatestTable() const { return m_latest; }
  // The double click on a data cell (grid cell coordinates).
  void OpenOrderAt(int row, int column);

 protected:
  TableParams& Params() override { return m_params; }
  std::string FailureText() const override { return "Rates View Update Failure"; }

 private:
  void Fill(const Npp_Table<QueryResponse::TICK>& table);
  // Fills from the latest table; a fill that throws asks Retry or Cancel
  // from the GUI thread's own loop, after the data manager's send returned.
  void Refill();
  void AskAfterFailure(const std::string& reason);
  void OnFade();

  Npp_RatesParam m_params;
  Npp_Table<QueryResponse::TICK> m_latest;  // the table the data manager sent last
  bool m_failurePending = false;            // a failure box is on its way or open
  trading::RatesBoardModel m_model;
  QTimer m_fade;
  // 0 pale up, 1 pale down, 2 up, 3 down; in place of the sort arrows.
  platform::qt::KImageList m_arrowImages;
};

using AccountViewBase = TableViewOf<TradingGridView, Npp_AccountStatParam, trading::AccountRows,
                                    QueryResponse::ACCOUNT_STATE, view_msg::kAccountState, kAccountType,
                                    task_kind::kAccount>;
using OrdersJournalViewBase = TableViewOf<TradingGridView, Npp_OrdersHistoryParam, trading::OrdersJournalRows,
                                          QueryResponse::HISTORY, view_msg::kTable, kOrdersJournalType,
                                          task_kind::kOrdersHistory>;
using SettledViewBase = TableViewOf<TradingGridView, Npp_SettledParams, trading::SettledRows, QueryResponse::SETTLED,
                                    view_msg::kTable, kSettledType, task_kind::kSettled>;

// While it exists the account view also keeps the open-trades task served
// (a second key of default open-trades parameters; it handles none of that
// task's messages).
class CAccountView : public AccountViewBase {
  Q_OBJECT
 public:
  ~CAccountView() override;
  std::string GetViewName() const override { return "Table_Position_Account"; }
  int GetHiddenFilterSections() const override { return 7; }
  void OnInitialUpdate() override;
  void LoadXml(const XML_Parser::Tag& view) override;
  void SetupColumns() override;
  // A row is its account's.
  std::vector<int> RecordKeyColumns() const override { return {0}; }
  static ViewTaskKey TradesKey();

 protected:
  std::string FailureText() const override { return "Account View Update Failure"; }
  void ShowTable(const Npp_Table<QueryResponse::ACCOUNT_STATE>& table) override;

 private:
  void AttachTrades();

  bool m_tradesAttached = false;
};

class CAllOrdersView : public OrdersJournalViewBase {
  Q_OBJECT
 public:
  std::string GetViewName() const override { return "Table_History_ofOrders"; }
  void SetupColumns() override;

 protected:
  std::string FailureText() const override { return "AllOrders View Update Failure"; }
  void ShowTable(const Npp_Table<QueryResponse::HISTORY>& table) override;
};

class CSettledView : public SettledViewBase {
  Q_OBJECT
 public:
  std::string GetViewName() const override { return "Table_Settled"; }
  void SetupColumns() override;

 protected:
  std::string FailureText() const override { return "Settled View Update Failure"; }
  void ShowTable(const Npp_Table<QueryResponse::SETTLED>& table) override;
};

// Puts the trading views in the window-type table (types 3, 6, 7, 9, 10, 15).
void RegisterTradingViews();

}  // namespace trading_views
