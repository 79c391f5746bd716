/*
 * Carries task tables into the trading grids: a table message reaches a view's WindowProc, the
 * view fills its row model from it, and a paint function copies the model's cells into the grid.
 * The account, journal and settled views do this inside Update, which asks about a failure on the
 * spot. The rates board does it through Refill, which queues the question and works from its own
 * copy of the table. Both paths share the detached flag of TradingGridView, which stops further
 * fills until a refresh or a filter change clears it. The installed services and order opener are
 * shared by all views here.
 */
#include "trading/ui/table_views.h"

#include <exception>

#include <QPointer>

#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/daily_hilo_cache.h"
#include "data/rate_subscription_manager.h"
#include "data/tasks/view_messages.h"
#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "platform/ui/dialogs.h"
#include "shell/ui/marlo_grid_ctrl.h"
#include "shell/ui/view_types.h"
#include "trading/core/small_dialog_rules.h"
#include "trading/ui/open_order_dialog.h"
#include "trading/ui/news_view.h"
#include "trading/ui/read_only_views.h"

namespace trading_views {
namespace {

constexpr unsigned kAppTitle = 57344;

// Not owned: the object installed must outlive its use, until another one or null replaces it.
const RatesBoardServices* g_services = nullptr;

// A function-local static exists from its first use, so an opener can be installed at any time. An
// empty function stands for the built-in dialog.
OrderOpener& Opener() {
  static OrderOpener opener;
  return opener;
}

const RatesBoardServices& ProgramServices() {
  static const RatesBoardServices services{
      [] {
        std::vector<int> ids;
        // An id can stay in the map with nobody holding it: counts {3: 2, 5: 0} give just id 3.
        for (const auto& [id, count] : RateSubscriptionManager::instance().GetSubscriptions())
          if (count > 0) ids.push_back(id);
        return ids;
      },
      [](std::span<const int> release, std::span<const int> add, bool publish) {
        auto& manager = RateSubscriptionManager::instance();
        manager.Update(release, add, false);
        // The server may take long to store the list: never on the GUI thread.
        if (publish) manager.PublishSoon();
      },
      [](int instrument, double& high, double& low) { return DailyHiLoCache::instance().Get(instrument, high, low); },
      [] { trading::ReloadDailyHighLowInBackground(DailyHiLoCache::instance()); },
      {},  // the program's fills never fail on purpose
  };
  return services;
}

// Asked anew at each use, so services installed later take effect from the next call. A reference
// kept by a caller would miss the change.
const RatesBoardServices& Services() { return g_services ? *g_services : ProgramServices(); }

}  // namespace

std::string ViewTypeTitle(int type) {
  const ViewClass* cls = ViewClassFromType(type);
  return cls ? cls->title() : std::string();
}

void SetupTableGrid(CGridView& view, int columns, COLORREF background, std::optional<COLORREF> stripe) {
  CMarloGridCtrl& grid = *view.Grid();
  grid.SetColumnCount(columns);
  grid.SetFixedRowCount(1);
  view.SetGridBkColor(background);
  // Without a stripe the grid's own setting is left untouched, not cleared.
  if (stripe) grid.SetStripeColor(*stripe);
  grid.SetRowHeight(0, 23);
}

void SetRatesBoardServices(const RatesBoardServices* services) { g_services = services; }
void SetOrderOpener(OrderOpener opener) { Opener() = std::move(opener); }
void OpenOrderWindow(QWidget* parent, int instrument, long long amount, bool sell, int close) {
  if (Opener())
    Opener()(parent, instrument, amount, sell, close);
  else
    OpenOrderDialog(parent, instrument, amount, sell, false, close);
}

// Writes every cell whether it changed or not. PaintChangedRows and TableViewOf ask for the
// repaint afterwards.
void PaintRows(platform::grid::CGridCtrl& grid, const trading::TableRows& rows) {
  grid.SetRowCount(rows.RowCount());
  // The smaller count keeps both sides in range: a model of 14 columns and a grid of 10 copy 10.
  const int columns = std::min(rows.ColumnCount(), grid.GetColumnCount());
  for (int r = 0; r < rows.RowCount(); ++r)
    for (int c = 0; c < columns; ++c) {
      const trading::TableCell& cell = rows.At(r, c);
      grid.SetItemText(r, c, cell.text);
      grid.SetItemData(r, c, static_cast<std::uintptr_t>(cell.data));
      grid.SetItemBkColour(r, c, cell.background);
      grid.SetItemFgColour(r, c, cell.foreground);
      grid.SetItemImage(r, c, cell.picture);
    }
}

// The grid itself serves as the record of what was last shown, so no earlier copy of the model is
// needed. Cells are compared by position, row r with row r, which holds only while the grid keeps
// the model's row order.
void PaintChangedRows(platform::grid::CGridCtrl& grid, const trading::TableRows& rows) {
  // After a row is added or removed the positions no longer match up, and the area below the last
  // row changes too, so everything is copied and painted.
  if (grid.GetRowCount() != rows.RowCount()) {
    PaintRows(grid, rows);
    grid.viewport()->update();
    return;
  }
  const int columns = std::min(rows.ColumnCount(), grid.GetColumnCount());
  // The cells' rectangles as GetCellRect gives them, found row by row (it
  // sums the heights of every row above, once per call): the column edges
  // once, each row's top from the one above it.
  std::vector<int> lefts(static_cast<std::size_t>(std::max(columns, 0)));
  for (int c = 0; c < columns; ++c) {
    platform::gdi::RECT rect;
    lefts[static_cast<std::size_t>(c)] = grid.GetCellRect(0, c, rect) ? rect.left : 0;
  }
  const QSize view = grid.viewport()->size();
  int top = 0;
  for (int r = 0; r < rows.RowCount(); ++r) {
    platform::gdi::RECT first;
    // With one fixed row, rows 0 and 1 ask the grid, since the first row under the header need not
    // adjoin it once the grid is scrolled. From row 2 on the heights add up: row 1 at 23 with
    // height 20 puts row 2 at 43.
    if (r <= grid.GetFixedRowCount())
      top = grid.GetCellRect(r, 0, first) ? first.top : top;
    else
      top += std::max(grid.GetRowHeight(r - 1), 0);
    // The last pixel line inside the row: top 43 and height 20 give 62. A row of height 0 gets a
    // bottom one less than its top, which the check in invalidate rejects.
    const int bottom = top + std::max(grid.GetRowHeight(r), 0) - 1;
    // Just the changed cells' rectangles, when in sight, those of neighbours
    // in the row as one; the grid merges them into one paint.
    int runLeft = 0, runRight = -1;
    // Ends the current run of changed cells. A right edge below the left one means an empty run,
    // and the run is emptied even when it was out of sight, or later cells would be joined to it.
    // QRect built from two points includes both corners, which matches the inclusive edges.
    const auto invalidate = [&] {
      if (grid.GetRedraw() && runRight >= runLeft && bottom >= top && runRight >= 0 && bottom >= 0 &&
          runLeft < view.width() && top < view.height())
        grid.viewport()->update(QRect(QPoint(runLeft, top), QPoint(runRight, bottom)));
      runLeft = 0, runRight = -1;
    };
    for (int c = 0; c < columns; ++c) {
      const trading::TableCell& cell = rows.At(r, c);
      const platform::grid::GridCell* shown = grid.GetCell(r, c);
      // All five properties must match; a cell the grid does not have counts as changed. An
      // unchanged cell ends the run, so changes in columns 1, 2 and 4 paint two rectangles, one
      // for 1 and 2 and one for 4.
      if (shown && shown->text == cell.text && shown->data == static_cast<std::uintptr_t>(cell.data) &&
          shown->bkColour == cell.background && shown->fgColour == cell.foreground && shown->image == cell.picture) {
        invalidate();
        continue;
      }
      grid.SetItemText(r, c, cell.text);
      grid.SetItemData(r, c, static_cast<std::uintptr_t>(cell.data));
      grid.SetItemBkColour(r, c, cell.background);
      grid.SetItemFgColour(r, c, cell.foreground);
      grid.SetItemImage(r, c, cell.picture);
      const int left = lefts[static_cast<std::size_t>(c)];
      const int right = left + std::max(grid.GetColumnWidth(c), 0) - 1;
      // The new contents are already stored, so a column widened later shows them. The run stays
      // open: a column of no width between edges 99 and 100 does not split it.
      if (right < left) continue;  // no width: nothing to paint
      // Only touching cells join: a run ending at 99 takes a cell starting at 100, while one
      // starting at 130 begins a new run.
      if (runRight >= runLeft && left != runRight + 1) invalidate();
      if (runRight < runLeft) runLeft = left;
      runRight = right;
    }
    // A run that reaches the last column has met no unchanged cell to end it.
    invalidate();
  }
}

// Nothing is rolled back: a fill that throws halfway leaves the model and grid as far as it got.
// The reason is written only on failure.
bool TryFill(const std::function<void()>& fill, std::string& reason) {
  try {
    // Thrown inside the try, so it takes the same path as a real failure. The function is tested
    // first because calling an empty std::function would throw by itself.
    if (const auto& fail = Services().failFill; fail && fail()) throw std::runtime_error("injected fill fault");
    fill();
    return true;
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
    reason = "unknown exception";
  }
  return false;
}

bool GuardedUpdate(const std::string& failure, const std::function<void()>& fill) {
  std::string reason;
  if (TryFill(fill, reason)) return true;
  const auto answer = platform::ui::AskFault(RuResString(kAppTitle).GetText() + " Error", failure);
  // The fill is not run again here; true only keeps the view attached, so the next table fills it.
  if (answer == platform::ui::FaultAnswer::Retry) return true;
  Log(failure + ": " + reason + "; the view is detached until it is refreshed");
  return false;
}

// --- the common part ---

void TradingGridView::Update(const std::function<void()>& fill) {
  if (m_detached || !Grid()) return;
  // Starts as true so that only a cancelled failure can detach the view.
  bool attached = true;
  KeepFocusedRecord([&] { attached = GuardedUpdate(FailureText(), fill); });
  if (attached) return;
  // Set before leaving the task, so a table that still arrives is dropped by the check at the top.
  m_detached = true;
  Data().Detach(Handle(), GetTaskKey());
}

// For a failure whose box was answered elsewhere; it ends in the same state as a cancelled box
// inside Update.
void TradingGridView::DetachAfterFailure(const std::string& reason) {
  Log(FailureText() + ": " + reason + "; the view is detached until it is refreshed");
  m_detached = true;
  Data().Detach(Handle(), GetTaskKey());
}

void TradingGridView::Repaint() {
  if (Grid()) Grid()->viewport()->update();
}

bool TradingGridView::OnCommand(int id) {
  if (id == grid_cmd::kRefresh && m_detached) {
    // Cleared before Attach, because a table handed over during that call would otherwise be
    // ignored.
    m_detached = false;
    Data().Attach(Handle(), GetTaskKey());
  }
  return CGridView::OnCommand(id);
}

bool TradingGridView::EditFilter(TableFilter* filter, bool detach) {
  // An edit that was not carried out leaves a detached view detached.
  if (!CGridView::EditFilter(filter, detach)) return false;
  // The filter's move to its task attaches the view again.
  m_detached = false;
  return true;
}

// --- rates board ---

CRatesView::CRatesView() {
  // Starting a running timer restarts it, so the marks fade 2000 ms after the last marking fill:
  // fills at 0 and 1500 ms fade at 3500.
  m_fade.setSingleShot(true);
  m_fade.setInterval(kFadeMs);
  connect(&m_fade, &QTimer::timeout, this, [this] { OnFade(); });
}

std::string CRatesView::GetTitle() const { return ViewTypeTitle(kRatesType); }

void CRatesView::OnInitialUpdate() {
  CGridView::OnInitialUpdate();
  // A new board shows what is subscribed now and holds it once more; made
  // before any instrument list came, it waits for the list and then shows
  // every instrument of it (OnInstrumentsArrived).
  if (m_params.filter().Instruments().AwaitsList()) return;
  const std::vector<int> ids = Services().subscribed();
  // The ids go in before the reattachment, because the task key is built from these parameters.
  m_params.filter().Instruments().SetIds(ids);
  ReattachToData();
  Services().update({}, ids, true);
}

void CRatesView::LoadXml(const XML_Parser::Tag& view) {
  TradingGridView::LoadXml(view);
  // The list comes from the profile: writing it back would change nothing.
  const std::vector<int>& ids = m_params.filter().Instruments().Ids();
  Services().update({}, ids, false);
}

// Gives back the hold taken by OnInitialUpdate or LoadXml and carried along by OnFilterChanged. An
// instrument held once elsewhere goes from 1 to 2 with the board and back to 1 here; without this
// it would stay subscribed.
void CRatesView::OnFrameDelete() {
  const std::vector<int>& ids = m_params.filter().Instruments().Ids();
  Services().update(ids, {}, true);
}

void CRatesView::OnFilterChanged(const TableFilter& oldFilter, const TableFilter& newFilter) {
  TradingGridView::OnFilterChanged(oldFilter, newFilter);
  // Both lists go in whole, overlap included: from {1, 2} to {2, 3}, instrument 2 is released once
  // and added once, so its count ends where it was.
  Services().update(oldFilter.Instruments().Ids(), newFilter.Instruments().Ids(), true);
  // Runs in the background, so new values show with a later fill, which asks for them through
  // highLow.
  Services().reloadHighLow();
}

void CRatesView::SetupColumns() {
  CMarloGridCtrl& grid = *Grid();
  grid.SetColumnCount(trading::RatesBoardModel::kColumns);
  grid.SetRowCount(1);
  grid.SetFixedRowCount(1);
  grid.SetFixedColumnCount(1);
  SetGridBkColor(trading::RatesBoardModel::kBackground);
  grid.SetTextColor(trading::RatesBoardModel::kText);
  grid.SetRowLinePen(trading::RatesBoardModel::kHorizontalLines);
  grid.SetColumnLinePen(trading::RatesBoardModel::kVerticalLines);
  grid.SetRowHeight(0, 23);
  // Sorting would part the grid's rows from the model's, and both OrderAt and PaintChangedRows
  // rely on equal row numbers.
  grid.SetHeaderSort(false);
  m_arrowImages.CreateWithMaskBitmap("535", "536", 10, 10, platform::qt::ILC_MASK);
  grid.SetImageList(&m_arrowImages);
  PaintRows(grid, m_model.Rows());
  grid.SetParentNotify([this](unsigned message, unsigned, QPoint point) {
    // A double click on a cell is used up here; one outside the cells, like any other mouse
    // message, goes on to OnGridMouse.
    if (message == platform::grid::WM_LBUTTONDBLCLK && Grid()) {
      const auto cell = Grid()->GetCellFromPt(point);
      if (cell.IsValid()) return OpenOrderAt(cell.row, cell.col);
    }
    OnGridMouse(message, point);
  });
}

void CRatesView::OpenOrderAt(int row, int column) {
  const auto choice = m_model.OrderAt(row, column);
  // The model decides which cells stand for an order; on the others the double click does nothing.
  if (!choice) return;
  if (Opener())
    Opener()(this, choice->instrument, 0, choice->sell, 0);
  else
    OpenOrderDialog(this, choice->instrument, 0, choice->sell, false, 0);
}

platform::ui::LRESULT CRatesView::WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                             platform::ui::LPARAM lparam) {
  if (message != view_msg::kTable) return CGridView::WindowProc(message, wparam, lparam);
  if (const auto* table = view_msg::TableOf<QueryResponse::TICK>(lparam)) {
    // Copied because the sender's table is valid only during this call, while a Retry may need it
    // later. It is stored even when Refill then returns early, so the answer to a box finds the
    // newest data.
    m_latest = *table;
    Refill();
  }
  return 1;
}

void CRatesView::Refill() {
  // While a failure box waits for its answer the board stays as it is; the
  // answer fills it from the table that came last.
  if (Detached() || !Grid() || m_failurePending) return;
  std::string reason;
  bool filled = false;
  KeepFocusedRecord([&] { filled = TryFill([this] { Fill(m_latest); }, reason); });
  if (filled) return;
  // Set before the question is queued, so tables arriving until the answer neither fill the board
  // nor queue a second box.
  m_failurePending = true;
  QPointer<CRatesView> self(this);
  // The reason is captured by value, since the local string is gone when the queued call runs.
  QMetaObject::invokeMethod(
      this, [self, reason] { if (self) self->AskAfterFailure(reason); }, Qt::QueuedConnection);
}

void CRatesView::AskAfterFailure(const std::string& reason) {
  const auto answer = platform::ui::AskFault(RuResString(kAppTitle).GetText() + " Error", FailureText());
  // Must be cleared before Refill, which returns at once while it is set. If the new fill fails
  // too, Refill sets it again and queues another box.
  m_failurePending = false;
  if (answer == platform::ui::FaultAnswer::Retry)
    Refill();
  else
    DetachAfterFailure(reason);
}

void CRatesView::Fill(const Npp_Table<QueryResponse::TICK>& table) {
  const TableFilter& filter = m_params.filter();
  const bool marked =
      m_model.Fill(table, ClientData::instance().Instruments(),
                   [&filter](int id) { return filter.Instruments().Contains(id); }, Services().highLow);
  PaintChangedRows(*Grid(), m_model.Rows());
  // A fill that marked nothing leaves a running countdown alone, so earlier marks still fade on
  // time.
  if (marked) m_fade.start();
}

void CRatesView::OnFade() {
  m_model.Fade();
  // The faded cells now differ from what the grid holds, so the comparison finds and repaints just
  // those.
  if (Grid()) PaintChangedRows(*Grid(), m_model.Rows());
}

// --- account status ---

ViewTaskKey CAccountView::TradesKey() { return ViewTaskKey(Npp_TradesParam(), task_kind::kTrades); }

CAccountView::~CAccountView() {
  // Before the base leaves the view's own task.
  if (m_tradesAttached) Data().Detach(Handle(), TradesKey());
}

// Both OnInitialUpdate and LoadXml come through here; the flag keeps it to one attachment,
// matching the single Detach in the destructor. TradesKey builds its key from default parameters
// each time, so both calls name the same task.
void CAccountView::AttachTrades() {
  if (m_tradesAttached) return;
  Data().Attach(Handle(), TradesKey());
  m_tradesAttached = true;
}

void CAccountView::OnInitialUpdate() {
  AttachTrades();
  AccountViewBase::OnInitialUpdate();
}

void CAccountView::LoadXml(const XML_Parser::Tag& view) {
  AttachTrades();
  AccountViewBase::LoadXml(view);
}

void CAccountView::SetupColumns() {
  SetupTableGrid();
  CMarloGridCtrl& grid = *Grid();
  grid.SetRowLinePen(0x9AC2D5);
  grid.SetColumnLinePen(0x8CADC1);
  grid.SetHeaderHeightFactor(2);
  // Replaces the height of 23 set by SetupTableGrid, so it has to come after that call.
  grid.SetRowHeight(0, 33);
  PaintRows(grid, m_rows.rows);
}

void CAccountView::ShowTable(const Npp_Table<QueryResponse::ACCOUNT_STATE>& table) {
  m_rows.Fill(table);
  // A width of 0 hides these columns without renumbering the rest. The widths are set with every
  // table, so one dragged by hand returns to the scaled 80 at the next.
  for (const int c : {4, 12, 13}) Grid()->SetColumnWidth(c, m_rows.clubColumnsShown ? Grid()->ScaleWidth(80) : 0);
  PaintRows(*Grid(), m_rows.rows);
}

// --- orders journal ---

void CAllOrdersView::SetupColumns() {
  SetupTableGrid();
  Grid()->SetRowLinePen(0xBBD3C7);
  Grid()->SetColumnLinePen(0xA0BFB0);
  PaintRows(*Grid(), m_rows.rows);
}

void CAllOrdersView::ShowTable(const Npp_Table<QueryResponse::HISTORY>& table) {
  m_rows.Fill(table, m_params.filter(), trading::InstrumentInfo{&ClientData::instance().Instruments()});
  PaintRows(*Grid(), m_rows.rows);
  // The rows were just written in the model's order, so the order chosen in the grid has to be
  // applied again after every table.
  Grid()->SortTextItems(Grid()->GetSortColumn(), Grid()->GetSortAscending());
}

// --- settled trades ---

void CSettledView::SetupColumns() {
  SetupTableGrid();
  Grid()->SetRowLinePen(0xDCC2B4);
  Grid()->SetColumnLinePen(0xCBAA96);
  PaintRows(*Grid(), m_rows.rows);
}

void CSettledView::ShowTable(const Npp_Table<QueryResponse::SETTLED>& table) {
  m_rows.Fill(table, m_params.filter(), trading::InstrumentInfo{&ClientData::instance().Instruments()});
  PaintRows(*Grid(), m_rows.rows);
  // Renewed with each table, since one may have a total and the next none, and set before the sort
  // so the grid knows about the total row when it moves rows.
  Grid()->SetTotalsRow(m_rows.hasTotal);
  Grid()->SortTextItems(Grid()->GetSortColumn(), Grid()->GetSortAscending());
}

// --- the window types ---

void RegisterTradingViews() {
  RegisterNewsView();
  // Each factory makes a new view per call, so two windows of one type have their own parameters,
  // model and detached state.
  RegisterViewClass(kRatesType, [] { return new CRatesView; });
  RegisterViewClass(kAccountType, [] { return new CAccountView; });
  RegisterViewClass(kOrdersJournalType, [] { return new CAllOrdersView; });
  RegisterViewClass(kSettledType, [] { return new CSettledView; });
  RegisterViewClass(kTickType, [] { return new CTickView; });
  RegisterViewClass(kSysMessagesType, [] { return new CSysMessagesView; });
}

}  // namespace trading_views
