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
#include <span>
#include <string>
#include <vector>

#include "data/tasks/task_params.h"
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
  platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                   platform::ui::LPARAM lparam) override;

  const trading::RatesBoardModel& Model() const { return m_model; }
  bool FadePending() const { return m_fade.isActive(); }
  // A failed fill whose box has not been answered yet.
  bool FailurePending() const { return m_failurePending; }
  // "rates INSTR BID ASK TIME" per row, the time of the row's tick to the
  // millisecond.
  std::string DumpUiLine() const override;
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

// While it exists the account view also keeps the open-trades task served
// (a second key of default open-trades parameters; it handles none of that
// task's messages).
class CAccountView : public TradingGridView {
  Q_OBJECT
 public:
  ~CAccountView() override;
  int GetViewType() const override { return kAccountType; }
  std::string GetViewName() const override { return "Table_Position_Account"; }
  std::string GetTitle() const override;
  ViewTaskKey GetTaskKey() const override { return ViewTaskKey(m_params, task_kind::kAccount); }
  int GetHiddenFilterSections() const override { return 7; }
  void OnInitialUpdate() override;
  void LoadXml(const XML_Parser::Tag& view) override;
  void SetupColumns() override;
  platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                   platform::ui::LPARAM lparam) override;
  const trading::AccountRows& Model() const { return m_rows; }
  static ViewTaskKey TradesKey();

 protected:
  TableParams& Params() override { return m_params; }
  std::string FailureText() const override { return "Account View Update Failure"; }

 private:
  void AttachTrades();

  Npp_AccountStatParam m_params;
  trading::AccountRows m_rows;
  bool m_tradesAttached = false;
};

class CAllOrdersView : public TradingGridView {
  Q_OBJECT
 public:
  int GetViewType() const override { return kOrdersJournalType; }
  std::string GetViewName() const override { return "Table_History_ofOrders"; }
  std::string GetTitle() const override;
  ViewTaskKey GetTaskKey() const override { return ViewTaskKey(m_params, task_kind::kOrdersHistory); }
  void SetupColumns() override;
  platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                   platform::ui::LPARAM lparam) override;

 protected:
  TableParams& Params() override { return m_params; }
  std::string FailureText() const override { return "AllOrders View Update Failure"; }

 private:
  Npp_OrdersHistoryParam m_params;
  trading::OrdersJournalRows m_rows;
};

class CSettledView : public TradingGridView {
  Q_OBJECT
 public:
  int GetViewType() const override { return kSettledType; }
  std::string GetViewName() const override { return "Table_Settled"; }
  std::string GetTitle() const override;
  ViewTaskKey GetTaskKey() const override { return ViewTaskKey(m_params, task_kind::kSettled); }
  void SetupColumns() override;
  platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                   platform::ui::LPARAM lparam) override;

 protected:
  TableParams& Params() override { return m_params; }
  std::string FailureText() const override { return "Settled View Update Failure"; }

 private:
  Npp_SettledParams m_params;
  trading::SettledRows m_rows;
};

// Puts the trading views in the window-type table (types 3, 6, 7, 9, 10, 15).
void RegisterTradingViews();

}  // namespace trading_views
