#pragma once
// The table views whose double click acts on a record: pending orders,
// position review and open trades. A double click asks the trading right
// first, fills a modal dialog from the row and, after the dialog, hands the
// query to a one-shot worker that shows the server's answer; the views
// themselves change only when the data manager sends a new table.
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "trading/core/action_views.h"
#include "trading/ui/table_views.h"

namespace trading_views {

inline constexpr int kTradesType = 4;
inline constexpr int kPendingOrdersType = 5;
inline constexpr int kPositionType = 8;

// How the views run their modal dialogs (exec by default; tests and the
// harness drive them). Returns the dialog's ending.
using ActionDialogRunner = std::function<int(QDialog&)>;
void SetActionDialogRunner(ActionDialogRunner runner);

// How a query is sent once its dialog ended: by default a one-shot worker on
// the program's session, a small window saying that it waits until the
// answer comes while the views stay live; an answer that was lost asks the
// views' tables again. `read` turns the answer into the box to show. The
// sender returns false when the query never went out (a seam's at once, the
// worker's when it knows): the trader is told and the dialog opens again as
// it was left, to be sent once the connection is back.
using ViewAnswerReader = trading::ViewAnswerReader;
using ViewRequestSender = std::function<bool(std::unique_ptr<GenericQuery>, ViewAnswerReader)>;
void SetViewRequestSender(ViewRequestSender sender);

// The readers of the three workers' answers.
std::optional<trading::ViewNotice> ReadPendingChange(const trading::ViewAnswer& answer);
std::optional<trading::ViewNotice> ReadPendingCancel(const trading::ViewAnswer& answer);
std::optional<trading::ViewNotice> ReadStopLimitChange(const trading::ViewAnswer& answer);

// The common part: a double click on a cell asks the trading right, then
// acts on the cell's record, then goes on to the grid view's handling.
class ActionGridView : public TradingGridView {
  Q_OBJECT
 public:
  // The double click on a cell (grid cell coordinates; the grid may be sorted).
  virtual void ActAt(int row, int column) = 0;

 protected:
  void WireDoubleClick();
  // The last table as a request's wait compares it (none: none came yet).
  std::optional<std::vector<trading::LookRow>> m_lookRows;
};

using PendingOrdersViewBase = TableViewOf<ActionGridView, Npp_GTCOrdersParam, trading::PendingOrdersRows,
                                          QueryResponse::GTC, view_msg::kPendingOrders, kPendingOrdersType,
                                          task_kind::kPendingOrders>;
using PositionViewBase = TableViewOf<ActionGridView, Npp_PositionReviewParam, trading::PositionRows,
                                     QueryResponse::POSITION_REVIEW, view_msg::kTable, kPositionType,
                                     task_kind::kPositionReview>;
using TradesViewBase = TableViewOf<ActionGridView, Npp_TradesParam, trading::OpenTradesRows, QueryResponse::TRADES,
                                   view_msg::kTrades, kTradesType, task_kind::kTrades>;

class CGTCOrdersView : public PendingOrdersViewBase {
  Q_OBJECT
 public:
  std::string GetViewName() const override { return "Table_GTC_Orders"; }
  void SetupColumns() override;
  void ActAt(int row, int column) override;

 protected:
  std::string FailureText() const override { return "GTCOrders View Update Failure"; }
  // The order's dialog, filled with `shown`; `order` is the row's.
  void EditOrder(const trading::PendingOrderForm& shown, const trading::PendingOrderForm& order);
  void ShowTable(const Npp_Table<QueryResponse::GTC>& table) override;
};

class CPositionView : public PositionViewBase {
  Q_OBJECT
 public:
  ~CPositionView() override;
  std::string GetViewName() const override { return "Table_Position_Review"; }
  int GetHiddenFilterSections() const override { return 7; }
  void OnInitialUpdate() override;
  void LoadXml(const XML_Parser::Tag& view) override;
  void SetupColumns() override;
  void ActAt(int row, int column) override;
  // Also the open trades: the levels a position's trades hold that its row
  // does not show, which its dialog's change writes over.
  platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                   platform::ui::LPARAM lparam) override;

 protected:
  std::string FailureText() const override { return "Position View Update Failure"; }
  void EditLevels(trading::PositionRows::Target target);
  void ShowTable(const Npp_Table<QueryResponse::POSITION_REVIEW>& table) override;

 private:
  void AttachTrades();
  bool m_tradesAttached = false;
};

class CTradesView : public TradesViewBase {
  Q_OBJECT
 public:
  std::string GetViewName() const override { return "Table_Trades"; }
  int GetHiddenFilterSections() const override { return 8; }
  void UpdateCaption() override { SetCaptionText(GetTitle()); }
  void SetupColumns() override;
  void ActAt(int row, int column) override;

 protected:
  std::string FailureText() const override { return "Trades View Update Failure"; }
  void EditLevels(trading::OpenTradesRows::LevelsChange change);
  void ShowTable(const Npp_Table<QueryResponse::TRADES>& table) override;
};

// Puts the three views in the window-type table (types 4, 5, 8).
void RegisterActionViews();

}  // namespace trading_views
