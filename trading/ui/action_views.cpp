#include "trading/ui/action_views.h"

#include <QPointer>
#include <future>

#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/tasks/task_params.h"
#include "data/tasks/view_messages.h"
#include "data/tasks/view_task_key.h"
#include "foundation/localized_text.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/qt/run_blocking.h"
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
// shows in its table, the table when it went, and the table's task.
struct Watched {
  trading::LookTarget target;
  std::optional<std::vector<trading::LookRow>> before;
  const Npp_TaskParams* params = nullptr;
};

// The query on its worker; true once it has gone out, false (the trader
// told) when it never did. Meanwhile a window says that it waits.
bool Send(std::unique_ptr<GenericQuery> query, ViewAnswerReader read, const Watched& watched) {
  const std::uint32_t number = query->number();
  bool wentOut = true;
  if (Sender()) {
    wentOut = Sender()(std::move(query), std::move(read));
  } else {
    auto promise = std::make_shared<std::promise<bool>>();
    std::future<bool> told = promise->get_future();
    // The tables asked again are those of the views' own data manager.
    trading::ViewRequestContext context = trading::ViewRequestContext::Program();
    DataManager* data = &CVelmoraView::Data();
    context.refreshTables = [data] { data->RefreshTradingTables(); };
    QPointer<ViewRequestWait> wait =
        new ViewRequestWait(watched.target, watched.before, context.timeoutMs / 1000, data, watched.params);
    const auto onGui = [wait](void (ViewRequestWait::*step)()) {
      return [wait, step] {
        platform::qt::QtMessageLoop::Gui()->Post([wait, step] {
          if (wait) (wait->*step)();
        });
      };
    };
    context.maybeLost = onGui(&ViewRequestWait::OnMaybeLost);
    context.ended = onGui(&ViewRequestWait::End);
    context.watchState = wait->State();
    trading::StartViewRequest(context, std::move(query), std::move(read),
                              [promise](bool went) { promise->set_value(went); });
    // Connecting again for it may take a while; the windows paint meanwhile.
    platform::qt::RunBlocking([&] { wentOut = told.get(); });
    if (wait && wentOut) wait->ShowWhileWaiting();
  }
  if (!wentOut) Show(trading::NotSentNotice(number));
  return wentOut;
}

// The query goes out, or the box that replaces it is shown; false only when
// the query never went out.
bool SendOrShow(trading::ViewRequest request, ViewAnswerReader read, const Watched& watched) {
  if (auto* notice = std::get_if<trading::ViewNotice>(&request)) {
    Show(*notice);
    return true;
  }
  return Send(std::move(std::get<std::unique_ptr<GenericQuery>>(request)), std::move(read), watched);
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
  Dlg_PendingOrder dialog;
  dialog.SetForm(*form);
  // A change or cancellation that never went out opens the dialog again as
  // the trader left it.
  for (;;) {
    const int ending = Run(dialog);
    if (ending == QDialog::Accepted) {
      if (SendOrShow(trading::PendingOrdersRows::Change(dialog.Form()), &ReadPendingChange,
                     {trading::PendingOrdersRows::ChangeLook(dialog.Form()), m_lookRows, &m_params}))
        return;
    } else if (ending == Dlg_PendingOrder::kCancelOrder) {
      if (Send(trading::PendingOrdersRows::Cancel(*form), &ReadPendingCancel,
               {trading::PendingOrdersRows::CancelLook(*form), m_lookRows, &m_params}))
        return;
    } else {
      return;
    }
    dialog.SetForm(dialog.Form());
  }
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
  auto target = m_rows.TargetAt(*modelRow, OleDateTime::GetCurrentTime(), Info());
  if (!target) return;
  StopLimitDlg dialog;
  dialog.SetForm(target->form);
  for (;;) {
    if (Run(dialog) != QDialog::Accepted) return;
    target->form = dialog.Form();
    if (SendOrShow(trading::PositionRows::Change(*target), &ReadStopLimitChange,
                   {trading::PositionRows::ChangeLook(*target), m_lookRows, &m_params}))
      return;
    dialog.SetForm(target->form);
  }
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
  auto change = std::get<trading::OpenTradesRows::LevelsChange>(*action);
  StopLimitDlg dialog(this);
  dialog.SetForm(change.form);
  for (;;) {
    if (Run(dialog) != QDialog::Accepted) return;
    change.form = dialog.Form();
    if (SendOrShow(trading::OpenTradesRows::Change(change), &ReadStopLimitChange,
                   {trading::OpenTradesRows::ChangeLook(change), m_lookRows, &m_params}))
      return;
    dialog.SetForm(change.form);
  }
}

void RegisterActionViews() {
  RegisterViewClass(kTradesType, [] { return new CTradesView; });
  RegisterViewClass(kPendingOrdersType, [] { return new CGTCOrdersView; });
  RegisterViewClass(kPositionType, [] { return new CPositionView; });
}

}  // namespace trading_views
