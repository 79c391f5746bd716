#include "trading/ui/action_views.h"

#include <QPointer>

#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/tasks/task_params.h"
#include "data/tasks/view_messages.h"
#include "data/tasks/view_task_key.h"
#include "foundation/localized_text.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/ui/dialogs.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "shell/ui/marlo_grid_ctrl.h"
#include "shell/ui/view_types.h"
#include "trading/core/trading_queries.h"
#include "trading/ui/action_dialogs.h"
#include "trading/ui/view_request_wait.h"

namespace trading_views {
namespace {

constexpr unsigned kAppTitle = 57344;

ActionDialogRunner& Runner() {
  static ActionDialogRunner runner;
  return runner;
}

ViewRequestSender& Sender() {
  static ViewRequestSender sender;
  return sender;
}

int Run(QDialog& dialog) { return Runner() ? Runner()(dialog) : dialog.exec(); }

void Show(const trading::ViewNotice& notice) {
  platform::ui::ShowNotice(RuResString(kAppTitle).GetText(), notice.text, notice.kind);
}

// What the window waiting for the answer watches: how the request's work
// shows in its table, the table when it went, and the table's task; and the
// view it waits for, whose window it stays above, as the view's dialogs do,
// so that a click on the main window does not bury it.
struct Watched {
  trading::LookTarget target;
  std::optional<std::vector<trading::LookRow>> before;
  const Npp_TaskParams* params = nullptr;
  QWidget* view = nullptr;
};

// The query on its worker. A window says at once that it waits and stays
// until the answer comes; the views stay live meanwhile (connecting again
// for the query may take a while). A query that never went out ends the
// window, tells the trader and runs `notSent` on the window's thread.
void Send(std::unique_ptr<GenericQuery> query, ViewAnswerReader read, const Watched& watched,
          std::function<void()> notSent) {
  const std::uint32_t number = query->number();
  if (Sender()) {
    if (!Sender()(std::move(query), std::move(read))) {
      Show(trading::NotSentNotice(number));
      notSent();
    }
    return;
  }
  // The tables asked again are those of the views' own data manager.
  trading::ViewRequestContext context = trading::ViewRequestContext::Program();
  DataManager* data = &CVelmoraView::Data();
  context.refreshTables = [data] { data->RefreshTradingTables(); };
  QPointer<ViewRequestWait> wait =
      new ViewRequestWait(watched.target, watched.before, context.timeoutMs / 1000, data, watched.params, watched.view);
  const auto gui = platform::qt::QtMessageLoop::Gui();
  const auto onGui = [wait, gui](void (ViewRequestWait::*step)()) {
    return [wait, gui, step] {
      gui->Post([wait, step] {
        if (wait) (wait->*step)();
      });
    };
  };
  context.maybeLost = onGui(&ViewRequestWait::OnMaybeLost);
  context.ended = onGui(&ViewRequestWait::End);
  context.watchState = wait->State();
  trading::StartViewRequest(context, std::move(query), std::move(read),
                            [gui, wait, number, notSent = std::move(notSent)](bool went) {
                              if (went) return;
                              gui->Post([wait, number, notSent] {
                                if (wait) wait->End();
                                Show(trading::NotSentNotice(number));
                                notSent();
                              });
                            });
  wait->ShowWhileWaiting();
}

// The query goes out, or the box that replaces it is shown; `notSent` runs
// only when the query never went out.
void SendOrShow(trading::ViewRequest request, ViewAnswerReader read, const Watched& watched,
                std::function<void()> notSent) {
  if (auto* notice = std::get_if<trading::ViewNotice>(&request)) return Show(*notice);
  Send(std::move(std::get<std::unique_ptr<GenericQuery>>(request)), std::move(read), watched, std::move(notSent));
}

trading::InstrumentInfo Info() { return trading::InstrumentInfo{&ClientData::instance().Instruments()}; }

// The grid may be sorted while the models keep table order: the model row
// of a grid row is the one showing the same texts.
std::optional<int> ModelRow(const platform::grid::CGridCtrl& grid, const trading::TableRows& rows, int gridRow) {
  if (gridRow < 1 || gridRow >= grid.GetRowCount()) return std::nullopt;
  const int columns = std::min(rows.ColumnCount(), grid.GetColumnCount());
  for (int r = 1; r < rows.RowCount(); ++r) {
    bool same = true;
    for (int c = 0; c < columns && same; ++c) same = rows.At(r, c).text == grid.GetItemText(gridRow, c);
    if (same) return r;
  }
  return std::nullopt;
}

void PaintSorted(CMarloGridCtrl& grid, const trading::TableRows& rows, bool totals) {
  PaintRows(grid, rows);
  grid.SetTotalsRow(totals);
  grid.SortTextItems(grid.GetSortColumn(), grid.GetSortAscending());
}

}  // namespace

void ActionGridView::WireDoubleClick() {
  Grid()->SetParentNotify([this](unsigned message, unsigned, QPoint point) {
    if (message == platform::grid::WM_LBUTTONDBLCLK && Grid()) {
      if (!trading::CheckTradingRight(LogonInfo::Global().CanTrade())) return;
      // Where the click fell is taken before acting: the dialog it opens may
      // take the record away (a cancelled order), and the point then lies
      // off the cells, which is no request for the filter.
      const auto cell = Grid()->GetCellFromPt(point);
      if (cell.IsValid()) return ActAt(cell.row, cell.col);
    }
    OnGridMouse(message, point);
  });
}

void SetActionDialogRunner(ActionDialogRunner runner) { Runner() = std::move(runner); }
void SetViewRequestSender(ViewRequestSender sender) { Sender() = std::move(sender); }

std::optional<trading::ViewNotice> ReadPendingChange(const trading::ViewAnswer& answer) {
  return trading::PendingChangeResult(answer);
}
std::optional<trading::ViewNotice> ReadPendingCancel(const trading::ViewAnswer& answer) {
  return trading::PendingCancelResult(answer);
}
std::optional<trading::ViewNotice> ReadStopLimitChange(const trading::ViewAnswer& answer) {
  return trading::StopLimitResult(answer);
}

// --- pending orders ---

void CGTCOrdersView::SetupColumns() {
  SetupTableGrid();
  PaintRows(*Grid(), m_rows.rows);
  WireDoubleClick();
}

void CGTCOrdersView::ShowTable(const Npp_Table<QueryResponse::GTC>& table) {
  m_lookRows = trading::LookRows(table);
  m_rows.Fill(table, m_params.filter(), Info());
  PaintSorted(*Grid(), m_rows.rows, false);
}

void CGTCOrdersView::ActAt(int row, int) {
  const auto modelRow = ModelRow(*Grid(), m_rows.rows, row);
  if (!modelRow) return;
  const auto form = m_rows.FormAt(*modelRow, OleDateTime::GetCurrentTime(), Info());
  if (!form) return;
  EditOrder(*form, *form);
}

void CGTCOrdersView::EditOrder(const trading::PendingOrderForm& shown, const trading::PendingOrderForm& order) {
  Dlg_PendingOrder dialog;
  dialog.SetForm(shown);
  const int ending = Run(dialog);
  // A change or cancellation that never went out opens the dialog again as
  // the trader left it.
  const auto again = [view = QPointer<CGTCOrdersView>(this), left = dialog.Form(), order] {
    if (view) view->EditOrder(left, order);
  };
  if (ending == QDialog::Accepted)
    SendOrShow(trading::PendingOrdersRows::Change(dialog.Form()), &ReadPendingChange,
               {trading::PendingOrdersRows::ChangeLook(dialog.Form()), m_lookRows, &m_params, this}, again);
  else if (ending == Dlg_PendingOrder::kCancelOrder)
    Send(trading::PendingOrdersRows::Cancel(order), &ReadPendingCancel,
         {trading::PendingOrdersRows::CancelLook(order), m_lookRows, &m_params, this}, again);
}

// --- position review ---

namespace {
ViewTaskKey PositionTradesKey() { return ViewTaskKey(Npp_TradesParam(), task_kind::kTrades); }
}  // namespace

CPositionView::~CPositionView() {
  // Before the base leaves the view's own task.
  if (m_tradesAttached) Data().Detach(Handle(), PositionTradesKey());
}

void CPositionView::AttachTrades() {
  if (m_tradesAttached) return;
  Data().Attach(Handle(), PositionTradesKey());
  m_tradesAttached = true;
}

void CPositionView::OnInitialUpdate() {
  AttachTrades();
  PositionViewBase::OnInitialUpdate();
}

void CPositionView::LoadXml(const XML_Parser::Tag& view) {
  AttachTrades();
  PositionViewBase::LoadXml(view);
}

platform::ui::LRESULT CPositionView::WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                                platform::ui::LPARAM lparam) {
  if (message != view_msg::kTrades) return PositionViewBase::WindowProc(message, wparam, lparam);
  if (const auto* table = view_msg::TableOf<QueryResponse::TRADES>(lparam)) m_rows.TakeTrades(*table);
  return 1;
}

void CPositionView::SetupColumns() {
  SetupTableGrid();
  Grid()->SetHeaderHeightFactor(2);
  Grid()->SetRowHeight(0, 33);
  Grid()->SetHeaderSort(false);
  for (const int c : {5, 6}) Grid()->SetBoldColumn(c);
  PaintRows(*Grid(), m_rows.rows);
  Grid()->SetTotalsRow(true);
  WireDoubleClick();
}

void CPositionView::ShowTable(const Npp_Table<QueryResponse::POSITION_REVIEW>& table) {
  m_lookRows = trading::LookRows(table);
  m_rows.Fill(table, Info());
  PaintSorted(*Grid(), m_rows.rows, true);
}

void CPositionView::ActAt(int row, int) {
  const auto modelRow = ModelRow(*Grid(), m_rows.rows, row);
  if (!modelRow) return;
  const auto target = m_rows.TargetAt(*modelRow, OleDateTime::GetCurrentTime(), Info());
  if (target) EditLevels(*target);
}

void CPositionView::EditLevels(trading::PositionRows::Target target) {
  StopLimitDlg dialog;
  dialog.SetForm(target.form);
  if (Run(dialog) != QDialog::Accepted) return;
  target.form = dialog.Form();
  // A change that never went out opens the dialog again as the trader left
  // it.
  SendOrShow(trading::PositionRows::Change(target), &ReadStopLimitChange,
             {trading::PositionRows::ChangeLook(target), m_lookRows, &m_params, this},
             [view = QPointer<CPositionView>(this), target] {
               if (view) view->EditLevels(target);
             });
}

// --- open trades ---

void CTradesView::SetupColumns() {
  SetupTableGrid();
  Grid()->SetBoldColumn(10);
  PaintRows(*Grid(), m_rows.rows);
  WireDoubleClick();
}

void CTradesView::ShowTable(const Npp_Table<QueryResponse::TRADES>& table) {
  m_lookRows = trading::LookRows(table);
  m_rows.Fill(table, m_params.filter(), Info(), [](int id) {
    const auto instrument = ClientData::instance().Instruments().GetById(id);
    return instrument ? instrument->pips() : 0.0;
  });
  PaintSorted(*Grid(), m_rows.rows, m_rows.hasTotal);
}

void CTradesView::ActAt(int row, int column) {
  const auto modelRow = ModelRow(*Grid(), m_rows.rows, row);
  if (!modelRow) return;
  const auto action = m_rows.ActionAt(*modelRow, column, OleDateTime::GetCurrentTime(), Info());
  if (!action) return;
  if (const auto* close = std::get_if<trading::OpenTradesRows::CloseOrder>(&*action)) {
    OpenOrderWindow(this, close->instrument, close->amount, close->sell, close->ticket);
    return;
  }
  EditLevels(std::get<trading::OpenTradesRows::LevelsChange>(*action));
}

void CTradesView::EditLevels(trading::OpenTradesRows::LevelsChange change) {
  StopLimitDlg dialog(this);
  dialog.SetForm(change.form);
  if (Run(dialog) != QDialog::Accepted) return;
  change.form = dialog.Form();
  // A change that never went out opens the dialog again as the trader left
  // it.
  SendOrShow(trading::OpenTradesRows::Change(change), &ReadStopLimitChange,
             {trading::OpenTradesRows::ChangeLook(change), m_lookRows, &m_params, this},
             [view = QPointer<CTradesView>(this), change] {
               if (view) view->EditLevels(change);
             });
}

void RegisterActionViews() {
  RegisterViewClass(kTradesType, [] { return new CTradesView; });
  RegisterViewClass(kPendingOrdersType, [] { return new CGTCOrdersView; });
  RegisterViewClass(kPositionType, [] { return new CPositionView; });
}

}  // namespace trading_views
