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
// the program's session. `read` turns the answer into the box to show.
using ViewAnswerReader = std::function<std::optional<trading::ViewNotice>(std::optional<double>)>;
using ViewRequestSender = std::function<void(std::unique_ptr<GenericQuery>, ViewAnswerReader)>;
void SetViewRequestSender(ViewRequestSender sender);

// The readers of the three workers' answers.
std::optional<trading::ViewNotice> ReadPendingChange(std::optional<double> value);
std::optional<trading::ViewNotice> ReadPendingCancel(std::optional<double> value);
std::optional<trading::ViewNotice> ReadStopLimitChange(std::optional<double> value);

// The common part: a double click on a cell asks the trading right, then
// acts on the cell's record, then goes on to the grid view's handling.
class ActionGridView : public TradingGridView {
  Q_OBJECT
 public:
  // The double click on a cell (grid cell coordinates; the grid may be sorted).
  virtual void ActAt(int row, int column) = 0;

 protected:
  void WireDoubleClick();
};

class CGTCOrdersView : public ActionGridView {
  Q_OBJECT
 public:
  int GetViewType() const override { return kPendingOrdersType; }
  std::string GetViewName() const override { return "Table_GTC_Orders"; }
  std::string GetTitle() const override;
  ViewTaskKey GetTaskKey() const override { return ViewTaskKey(m_params, task_kind::kPendingOrders); }
  void SetupColumns() override;
  platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                   platform::ui::LPARAM lparam) override;
  const trading::PendingOrdersRows& Model() const { return m_rows; }
  void ActAt(int row, int column) override;

 protected:
  TableParams& Params() override { return m_params; }
  std::string FailureText() const override { return "GTCOrders View Update Failure"; }

 private:
  Npp_GTCOrdersParam m_params;
  trading::PendingOrdersRows m_rows;
};

class CPositionView : public ActionGridView {
  Q_OBJECT
 public:
  int GetViewType() const override { return kPositionType; }
  std::string GetViewName() const override { return "Table_Position_Review"; }
  std::string GetTitle() const override;
  ViewTaskKey GetTaskKey() const override { return ViewTaskKey(m_params, task_kind::kPositionReview); }
  int GetHiddenFilterSections() const override { return 7; }
  void SetupColumns() override;
  platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                   platform::ui::LPARAM lparam) override;
  const trading::PositionRows& Model() const { return m_rows; }
  void ActAt(int row, int column) override;

 protected:
  TableParams& Params() override { return m_params; }
  std::string FailureText() const override { return "Position View Update Failure"; }

 private:
  Npp_PositionReviewParam m_params;
  trading::PositionRows m_rows;
};

class CTradesView : public ActionGridView {
  Q_OBJECT
 public:
  int GetViewType() const override { return kTradesType; }
  std::string GetViewName() const override { return "Table_Trades"; }
  std::string GetTitle() const override;
  ViewTaskKey GetTaskKey() const override { return ViewTaskKey(m_params, task_kind::kTrades); }
  int GetHiddenFilterSections() const override { return 8; }
  void UpdateCaption() override { SetCaptionText(GetTitle()); }
  void SetupColumns() override;
  platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                   platform::ui::LPARAM lparam) override;
  const trading::OpenTradesRows& Model() const { return m_rows; }
  void ActAt(int row, int column) override;

 protected:
  TableParams& Params() override { return m_params; }
  std::string FailureText() const override { return "Trades View Update Failure"; }

 private:
  Npp_TradesParam m_params;
  trading::OpenTradesRows m_rows;
};

// Puts the three views in the window-type table (types 4, 5, 8).
void RegisterActionViews();

}  // namespace trading_views
