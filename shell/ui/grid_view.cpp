#include "shell/ui/grid_view.h"

#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include "foundation/localized_text.h"
#include "foundation/ui/clipboard_writer.h"
#include "foundation/xml/tag.h"
#include "data/data_manager.h"
#include "platform/files/atomic_file.h"
#include "platform/print/print_device.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "resources/string_ids.h"
#include "shell/core/grid_settings.h"
#include "shell/ui/marlo_grid_ctrl.h"
#include "shell/ui/shell_dialogs.h"
#include "shell/ui/table_filter_dlg.h"
#include "trading/core/table_cells.h"

static void InitGridViewImages() { Q_INIT_RESOURCE(images); }

namespace {

CGridView::DialogRunner g_runDialog;

bool RunDialog(QDialog& dialog) {
  if (g_runDialog) return g_runDialog(dialog);
  return dialog.exec() == QDialog::Accepted;
}

// The header images: 0 a down arrow (ascending), 1 an up arrow.
int SortImage(bool ascending) { return ascending ? 0 : 1; }

}  // namespace

void CGridView::SetDialogRunner(DialogRunner runner) { g_runDialog = std::move(runner); }

CGridView::CGridView(QWidget* parent) : CVelmoraView(parent) {}

CGridView::~CGridView() = default;

// --- set-up ---

void CGridView::CreateGrid() {
  if (m_grid) return;
  m_grid = new CMarloGridCtrl(this);
  m_grid->setObjectName(QString::number(kGridId));
  m_grid->setFrameShape(QFrame::Box);
  m_grid->setFocusPolicy(Qt::StrongFocus);
  // The view's focus is its grid's: the keys reach the cells whichever way
  // the focus came (a click on the caption, Tab, a new view).
  setFocusProxy(m_grid);
  SetGridBkColor(kDefaultGridColor);
  // Whole-row selection, sorting by a header click and column resizing are
  // the grid's own; it has no cell editing, drag and drop or row resizing.
  m_grid->SetListMode(true);
  m_grid->SetHeaderSort(true);
  m_grid->SetRedraw(true);
  InitGridViewImages();
  m_headerImages.CreateWithMaskBitmap("537", "538", 9, 9, platform::qt::ILC_MASK);
  m_grid->SetImageList(&m_headerImages);
  m_grid->SetParentNotify([this](unsigned message, unsigned, QPoint point) { OnGridMouse(message, point); });
  // The grid sorts on the release that follows a header press: the arrow
  // follows once it has.
  m_grid->viewport()->installEventFilter(this);
  PlaceGrid();
  m_grid->show();
}

void CGridView::PlaceGrid() {
  if (m_grid) m_grid->setGeometry(GetContentRect());
}

void CGridView::BuildContextMenu() {
  QMenu* menu = ContextMenu();
  if (!menu || menu->property("gridItems").toBool()) return;
  menu->setProperty("gridItems", true);
  const std::pair<int, unsigned> items[] = {
      {grid_cmd::kLarger, IDS_GRID_LARGER},   {grid_cmd::kSmaller, IDS_GRID_SMALLER},
      {grid_cmd::kProperties, IDS_GRID_PROPERTIES}, {grid_cmd::kFilter, IDS_GRID_FILTER},
      {grid_cmd::kCopy, IDS_GRID_COPY},       {grid_cmd::kSave, IDS_GRID_SAVE},
  };
  for (const auto& [id, text] : items) {
    QAction* action = menu->addAction(QString::fromStdString(RuResString(text).GetText()));
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id = id] { OnCommand(id); });
  }
}

void CGridView::SetGridBkColor(COLORREF color) {
  if (!m_grid) return;
  // The grid fills the area outside its cells with the cell colour too.
  m_grid->SetTextBkColor(color);
  m_grid->viewport()->update();
}

void CGridView::OnInitialUpdate() {
  CVelmoraView::OnInitialUpdate();
  CreateGrid();
  SetupColumns();
  FitHeaders();
  BuildContextMenu();
  if (SkipsInitialFilter() || EditFilter(GetTableFilter(), false)) AttachToData();
  UpdateCaption();
}

void CGridView::LoadXml(const XML_Parser::Tag& view) {
  CVelmoraView::LoadXml(view);
  CreateGrid();
  SetupColumns();
  FitHeaders();
  BuildContextMenu();
  LoadGridSettings(view);
  LoadTaskParams(view);
  UpdateCaption();
  AttachToData();
}

// The columns as set up are at least as wide as their headers, so every
// header shows whole; widths read from a screen file are the user's and
// come after.
void CGridView::FitHeaders() {
  if (m_grid && m_grid->GetFixedRowCount() > 0) m_grid->FitColumnsToRow(0);
}

void CGridView::LoadGridSettings(const XML_Parser::Tag& view) {
  const auto settings = shell::GridSettings::Read(view);
  if (!settings || !m_grid) return;
  m_grid->SetScrollPos32(Qt::Vertical, settings->vscroll);
  m_grid->SetScrollPos32(Qt::Horizontal, settings->hscroll);
  m_grid->SetSortColumn(settings->sortColumn, settings->ascending);
  m_grid->ApplyFontSize(settings->fontSize);
  m_gridColor = settings->color;
  SetGridBkColor(m_gridColor);
  const int count = std::min<int>(static_cast<int>(settings->columns.size()), m_grid->GetColumnCount());
  for (int i = 0; i < count; ++i)
    m_grid->SetColumnWidth(i, m_grid->ScaleWidth(settings->columns[static_cast<std::size_t>(i)]));
  ShowSortImage();
}

void CGridView::SaveXml(XML_Parser::Writer& writer) {
  shell::GridSettings s;
  if (m_grid) {
    s.hscroll = m_grid->GetScrollPos32(Qt::Horizontal);
    s.vscroll = m_grid->GetScrollPos32(Qt::Vertical);
    s.sortColumn = m_grid->GetSortColumn();
    s.ascending = m_grid->GetSortAscending();
    s.fontSize = m_grid->GetFontSizeIndex();
    s.color = m_grid->GetTextBkColor();
    for (int c = 0; c < m_grid->GetColumnCount(); ++c) s.columns.push_back(m_grid->UnscaleWidth(m_grid->GetColumnWidth(c)));
  }
  s.Write(writer);
  SaveTaskParams(writer);
}

// --- the filter ---

void CGridView::UpdateCaption() {
  std::string caption = GetTitle();
  if (const TableFilter* filter = GetTableFilter()) caption += " " + filter->Period().GetPeriodText();
  SetCaptionText(std::move(caption));
}

bool CGridView::EditFilter(TableFilter* filter, bool /*detach*/) {
  if (!filter) return false;
  Npp_TableFilterDlg dialog(GetTitle(), GetHiddenFilterSections(), *filter, nullptr);
  if (!RunDialog(dialog)) return false;
  // The view leaves the old filter's task and joins the new one's in one
  // step (OnFilter), so the data manager never sees the view on neither.
  ChangeFilter(*filter, dialog.Filter());
  return true;
}

void CGridView::ChangeFilter(TableFilter& filter, const TableFilter& next) {
  TableFilter old;
  old.Assign(filter);
  OnFilterChanged(old, next);
  filter.Assign(next);
}

void CGridView::FollowFilter() {
  ReattachToData();
  UpdateCaption();
  update();
}

void CGridView::OnFilter() {
  if (EditFilter(GetTableFilter(), true)) FollowFilter();
}

void CGridView::OnInstrumentsArrived() {
  TableFilter* filter = GetTableFilter();
  if (!filter || !filter->Instruments().AwaitsList()) return;
  TableFilter arrived;
  arrived.Assign(*filter);
  if (!arrived.Instruments().TakeArrivedList()) return;
  ChangeFilter(*filter, arrived);
  FollowFilter();
}

// --- commands ---

bool CGridView::OnCommand(int id) {
  switch (id) {
    case grid_cmd::kLarger:
      ChangeFontSize(+1);
      return true;
    case grid_cmd::kSmaller:
      ChangeFontSize(-1);
      return true;
    case grid_cmd::kProperties:
      EditProperties();
      return true;
    case grid_cmd::kFilter:
      OnFilter();
      return true;
    case grid_cmd::kCopy:
      CopyToClipboard();
      return true;
    case grid_cmd::kSave:
      SaveToFile();
      return true;
    case grid_cmd::kRefresh:
      Refresh();
      return true;
    case grid_cmd::kPrint:
      Print();
      return true;
    default:
      return CVelmoraView::OnCommand(id);
  }
}

bool CGridView::OnUpdateCommand(int id, platform::qt::CommandState& state) {
  switch (id) {
    case grid_cmd::kLarger:
    case grid_cmd::kSmaller:
    case grid_cmd::kProperties:
    case grid_cmd::kFilter:
    case grid_cmd::kCopy:
    case grid_cmd::kSave:
    case grid_cmd::kRefresh:
    case grid_cmd::kPrint:
      state.enabled = m_grid != nullptr;
      return true;
    default:
      return CVelmoraView::OnUpdateCommand(id, state);
  }
}

void CGridView::ChangeFontSize(int step) {
  if (!m_grid) return;
  const int size = std::clamp(m_grid->GetFontSizeIndex() + step, 0, shell::GridSettings::kMaxFontSize);
  m_grid->ApplyFontSize(size);
}

void CGridView::EditProperties() {
  if (!m_grid) return;
  Dlg_GridProperties dialog(m_grid->GetTextBkColor(), m_grid->GetFontSizeIndex(), this);
  if (!RunDialog(dialog)) return;
  m_gridColor = dialog.Color();
  SetGridBkColor(m_gridColor);
  m_grid->ApplyFontSize(dialog.FontSize());
}

void CGridView::Refresh() {
  if (!m_grid) return;
  m_grid->SetRowCount(1);
  m_grid->viewport()->update();
  Data().Refresh(GetTaskKey());
}

void CGridView::CopyToClipboard() { ClipboardWriter(Handle()).SetText(GetTableText()); }

void CGridView::SaveToFile() {
  platform::ui::FileDialogRequest request;
  request.save = true;
  request.defaultExt = "txt";
  request.fileName = GetTitle() + ".txt";
  request.filter = "Text files (*.txt)|*.txt||";
  request.flags = platform::ui::OFN_HIDEREADONLY | platform::ui::OFN_OVERWRITEPROMPT | platform::ui::OFN_PATHMUSTEXIST;
  const auto path = platform::ui::AskFileName(request);
  if (!path) return;
  // The whole text goes to a new file that takes the old one's place only
  // when it was written whole; a failure is shown, never passed over.
  platform::files::AtomicFile file;
  if (file.Open(*path) && file.Write(platform::text::ToCp1251(GetTableText())) && file.Commit()) return;
  platform::ui::ShowNotice(*path,
                           LocalizedText("Не удалось сохранить файл ", "Cannot save the file ") + *path,
                           platform::ui::NoticeKind::Error);
}

void CGridView::Print() {
  if (!m_grid) return;
  if (auto device = platform::print::ChoosePrinter()) m_grid->Print(*device, CaptionText());
}

// --- the focus cell across rewrites ---

void CGridView::KeepFocusedRecord(const std::function<void()>& rewrite) {
  const platform::grid::CellID focus = m_grid ? m_grid->GetFocusCell() : platform::grid::CellID{};
  const std::vector<int> columns = RecordKeyColumns();
  auto key = [this, &columns](int row) {
    std::string text;
    for (int c : columns) (text += m_grid->GetItemText(row, c)) += '\t';
    return text;
  };
  const bool kept = focus.IsValid() && focus.row >= m_grid->GetFixedRowCount();
  const std::string record = kept ? key(focus.row) : std::string();
  rewrite();
  if (!kept || !m_grid) return;
  for (int r = m_grid->GetFixedRowCount(); r < m_grid->GetRowCount(); ++r)
    if (key(r) == record) {
      if (m_grid->GetFocusCell() != platform::grid::CellID{r, focus.col}) m_grid->FocusCell(r, focus.col);
      return;
    }
  m_grid->ResetSelectedRange();
  m_grid->SetFocusCell(-1, -1);
}

// --- text of the table ---

std::string CGridView::GetTableText() const {
  std::string text;
  if (!m_grid) return text;
  for (int r = 0; r < m_grid->GetRowCount(); ++r) {
    for (int c = 0; c < m_grid->GetColumnCount(); ++c) {
      if (c) text += '\t';
      text += m_grid->GetItemText(r, c);
    }
    text += "\r\n";
  }
  return text;
}

void CGridView::SetCellNumber(int row, int col, double value, int precision) {
  // The views' one road for money and price cells.
  if (m_grid) m_grid->SetItemText(row, col, trading::CellNumber(value, precision));
}

void CGridView::SetCellInt(int row, int col, int value) {
  if (m_grid) m_grid->SetItemText(row, col, platform::text::FormatC("%d", value));
}

void CGridView::SetCellDate(int row, int col, const OleDateTime& when) {
  if (m_grid) m_grid->SetItemText(row, col, when.Format("%d/%m/%Y"));
}

void CGridView::SetCellTime(int row, int col, const OleDateTime& when) {
  if (m_grid) m_grid->SetItemText(row, col, when.Format("%H:%M:%S"));
}

void CGridView::SetCellDateTime(int row, int col, const OleDateTime& when) {
  SetCellDate(row, col, when);
  SetCellTime(row, col + 1, when);
}

// --- mouse, keys, layout ---

void CGridView::OnGridMouse(unsigned message, QPoint point) {
  if (!m_grid || message != platform::grid::WM_LBUTTONDBLCLK) return;
  // A double click off the cells (below the last row or right of the last
  // column) asks for the filter: the way back for a view whose filter was
  // cancelled when it was made.
  if (!m_grid->GetCellFromPt(point).IsValid() && point.y() > kCaptionHeight) OnFilter();
}

void CGridView::ShowSortImage() {
  if (!m_grid || m_grid->GetRowCount() < 1) return;
  const int sorted = m_grid->GetSortColumn();
  for (int c = 0; c < m_grid->GetColumnCount(); ++c)
    m_grid->SetItemImage(0, c, c == sorted ? SortImage(m_grid->GetSortAscending()) : -1);
  m_grid->viewport()->update();
}

bool CGridView::eventFilter(QObject* watched, QEvent* event) {
  if (m_grid && watched == m_grid->viewport() && event->type() == QEvent::MouseButtonRelease &&
      m_grid->GetHeaderSort())
    QTimer::singleShot(0, this, [this] { ShowSortImage(); });
  return CVelmoraView::eventFilter(watched, event);
}

void CGridView::resizeEvent(QResizeEvent* event) {
  CVelmoraView::resizeEvent(event);
  PlaceGrid();
}

void CGridView::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & Qt::KeypadModifier) {
    if (event->key() == Qt::Key_Plus) return ChangeFontSize(+1);
    if (event->key() == Qt::Key_Minus) return ChangeFontSize(-1);
  }
  CVelmoraView::keyPressEvent(event);
}
