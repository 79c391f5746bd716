/*
 * Shows news headlines in a list above a pane with the chosen story, and prints either. Headlines
 * arrive as a window message, update m_list and are copied to the widget by ShowRows, which keeps
 * the widget's row numbers equal to those of m_list. Choosing a row either shows text at once or
 * attaches the view to a task for that one story; the answer comes back as another message, fills
 * the pane and ends the attachment. OnInitialUpdate and LoadXml both build the controls through
 * Layout before they attach to the data.
 */
#include "trading/ui/news_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <ctime>

#include "data/data_manager.h"
#include "data/tasks/news_stores.h"
#include "data/tasks/view_messages.h"
#include "data/tasks/view_task_key.h"
#include "foundation/localized_text.h"
#include "foundation/print/table_printer.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "shell/ui/background_list_ctrl.h"
#include "shell/ui/small_controls.h"
#include "shell/ui/view_types.h"
#include "trading/core/text_print_source.h"
#include "trading/ui/table_views.h"

namespace trading_views {

namespace {

constexpr unsigned kPrintStoryItem = 42;
constexpr unsigned kPrintListItem = 43;
constexpr unsigned kPrintTodayItem = 432;
constexpr unsigned kHeadlinesHeader = 427;
constexpr unsigned kTodayHeader = 433;
constexpr unsigned kTimeColumn = 180;
constexpr unsigned kSubjectColumn = 178;
constexpr int kMinPane = 10;
// Where the header texts begin in their sections: the first one (in
// display order) further in, the others 5 pixels.
constexpr int kFirstHeaderIndent = 25;
constexpr int kHeaderIndent = 5;
// The list's colours (COLORREF): rows, the selected row, the grid line
// and the grey of the time column.
constexpr platform::gdi::COLORREF kRowBackground = 0xE2F6FB;       // RGB(251, 246, 226)
// A COLORREF keeps red in its lowest byte, the reverse of the usual web notation: in 0xC76A33 red
// is 0x33 = 51, green 0x6A = 106 and blue 0xC7 = 199.
constexpr platform::gdi::COLORREF kSelectedBackground = 0xC76A33;  // RGB(51, 106, 199)
constexpr platform::gdi::COLORREF kGridPen = 0xADCAD1;             // RGB(209, 202, 173)
constexpr platform::gdi::COLORREF kGrey = 0x666666;                // RGB(102, 102, 102)

QString Text(unsigned id) { return QString::fromStdString(RuResString(id).GetText()); }

QFont Verdana(int pixelHeight, int weight) {
  QFont font("Verdana");
  font.setPixelSize(pixelHeight);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

// The list's rows as the table printer reads them.
class HeadlinePrintSource : public TablePrinterSource {
 public:
  // Keeps a reference to the list, so it must not outlive the widget. `rows` holds the list's row
  // numbers to print, in printing order.
  HeadlinePrintSource(const QTreeWidget& list, std::vector<int> rows, std::string header)
      : m_list(list), m_rows(std::move(rows)), m_header(std::move(header)) {}
  std::string GetTitle() override { return "NEWS_HEADERS"; }
  int GetColumnCount() override { return 3; }
  // The printed table has three columns and the list two; GetCellText leaves the third one empty.
  int GetColumnWidth(int column) override { return column == 0 ? 6 : column == 1 ? 128 : 15; }
  Margins GetMargins() override { return {5, 4, 5, 4}; }
  std::string GetPageHeader(int) override { return m_header; }
  std::string GetCellText(int column) override {
    // m_index is not checked here, so a cell may be read only while HasRow() is true. A row number
    // that the list no longer has gives a null item and an empty cell.
    const QTreeWidgetItem* item = m_list.topLevelItem(m_rows[m_index]);
    return item && column < 2 ? item->text(column).toStdString() : std::string();
  }
  void FirstRow() override { m_index = 0; }
  void NextRow() override { ++m_index; }
  bool HasRow() override { return m_index < m_rows.size(); }
  std::string GetSampleText() override {
    const QTreeWidgetItem* item = m_list.topLevelItem(0);
    return item ? item->text(1).toStdString() : std::string();
  }

 private:
  const QTreeWidget& m_list;
  std::vector<int> m_rows;
  std::string m_header;
  std::size_t m_index = 0;
};

// The row pictures: a headline's state 1, story asked for, story here.
QIcon Dot(const QColor& color) {
  QPixmap pixmap(12, 12);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(color);
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(2, 2, 8, 8);
  return QIcon(pixmap);
}

// The numeric pad's plus and minus as a key message carries them.
constexpr platform::ui::WPARAM kVkAdd = 0x6B;
constexpr platform::ui::WPARAM kVkSubtract = 0x6D;

// Attaching and detaching a story must name the same task, so both build their key here.
ViewTaskKey StoryKey(int id) { return ViewTaskKey(Npp_NewsStoryParams(id), task_kind::kNewsStory); }

}  // namespace

// --- the header ---

NewsHeaderCtrl::NewsHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setFont(Verdana(10, 400));
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Paints the whole header itself and does not call the base class. It goes through the sections in
// display order, so the wide indent stays with whichever column stands first after the user has
// moved them.
void NewsHeaderCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QRect r = viewport()->rect();
  painter.fillRect(r, QColor(236, 233, 216));
  painter.setPen(QColor(172, 169, 154));
  painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  painter.setPen(QColor(251, 247, 236));
  painter.drawLine(r.left(), r.top(), r.right(), r.top());
  painter.setFont(font());
  for (int visual = 0; visual < count(); ++visual) {
    const int logical = logicalIndex(visual);
    const int x = sectionViewportPosition(logical);
    const int w = sectionSize(logical);
    painter.setPen(QColor(102, 102, 102));
    // Each section ends in a dark line with a light one to its right, which together look like a
    // groove.
    painter.drawLine(x + w - 2, r.top() + 3, x + w - 2, r.bottom() - 3);
    painter.setPen(QColor(251, 247, 236));
    painter.drawLine(x + w - 1, r.top() + 3, x + w - 1, r.bottom() - 3);
    painter.setPen(QColor(103, 103, 103));
    const QString text = model() ? model()->headerData(logical, Qt::Horizontal).toString() : QString();
    // The first column's text clears the rows' pictures below it.
    const int indent = visual == 0 ? kFirstHeaderIndent : kHeaderIndent;
    // The 4 pixels taken off the width keep the text clear of the groove. For a first section at x
    // = 0 and 105 wide, the text has pixels 25 to 100 and the lines stand at 103 and 104.
    painter.drawText(QRect(x + indent, r.top(), w - indent - 4, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
  }
}

// --- the view ---

CNewsView::CNewsView() { SetCaptionText(GetTitle()); }

// The title comes from the registered view class, so it is empty for a view made before
// RegisterNewsView has run.
std::string CNewsView::GetTitle() const {
  const ViewClass* cls = ViewClassFromType(kNewsType);
  return cls ? cls->title() : std::string();
}

ViewTaskKey CNewsView::GetTaskKey() const { return ViewTaskKey(m_params, task_kind::kNews); }

void CNewsView::Layout() {
  // Both OnInitialUpdate and LoadXml call this; the second call must stop here, or the panes and
  // the menu items would be made twice.
  if (m_splitter) return;
  m_splitter = new QSplitter(Qt::Vertical, this);
  m_splitter->setChildrenCollapsible(false);
  // The view paints only its caption bar: the bar between the two panes
  // stands on the splitter's own face, or it would show whatever another
  // screen left on that spot.
  m_splitter->setAutoFillBackground(true);
  m_headlines = new BackgroundListCtrl(m_splitter);
  m_headlines->SubclassHeader(new NewsHeaderCtrl(m_headlines));
  m_headlines->setColumnCount(2);
  m_headlines->setHeaderLabels({Text(kTimeColumn), Text(kSubjectColumn)});
  m_headlines->setColumnWidth(0, 105);
  m_headlines->setColumnWidth(1, 500);
  m_headlines->SetHeaderFont(-10, 5, 400, "Verdana");
  m_headlines->SetItemFont(-10, 6, 700, "Verdana");
  m_headlines->SetGridPen(0, 1, kGridPen);
  m_headlines->SetBkColor(kRowBackground);
  m_headlines->SetHighlightColor(kSelectedBackground);
  m_headlines->SetColumnColor(0, kGrey);
  m_headlines->SetImageColor(1, kGrey);
  m_headlines->SetShowSelectionAlways(true);
  m_headlines->setIconSize(QSize(15, 18));
  // With this view as their owner, the list and the story pane report row changes, keypad keys and
  // right clicks to it, and WindowProc handles them.
  m_headlines->SetOwnerWindow(Handle(), this);
  m_storyPane = new ColoredEdit(m_splitter);
  m_storyPane->setReadOnly(true);
  m_storyPane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_storyPane->setFrameShape(QFrame::StyledPanel);
  m_storyPane->SetOwnerWindow(Handle(), this);
  ApplyFont();
  // Enter opens the story too, as a click does.
  connect(m_headlines, &QTreeWidget::itemActivated, this, [this] { OpenChosenStory(); });
  PlaceSplitter();
  // An even split of the space under the caption, but not less than kMinPane each: 30 pixels give
  // 15 and 15, while 12 give 10 and 10.
  const int half = std::max(kMinPane, (height() - GetCaptionHeight()) / 2);
  m_splitter->setSizes({half, half});
  m_splitter->show();
  if (QMenu* menu = ContextMenu()) {
    menu->addAction(Text(kPrintStoryItem), this, [this] { OnCommand(kPrintStory); });
    menu->addAction(Text(kPrintListItem), this, [this] { OnCommand(kPrintHeadlines); });
    menu->addAction(Text(kPrintTodayItem), this, [this] { OnCommand(kPrintToday); });
  }
}

// Does nothing before Layout, since a resize can come while there is no splitter yet.
void CNewsView::PlaceSplitter() {
  if (m_splitter) m_splitter->setGeometry(GetContentRect());
}

void CNewsView::resizeEvent(QResizeEvent* event) {
  CVelmoraView::resizeEvent(event);
  PlaceSplitter();
}

void CNewsView::ApplyFont() {
  if (!m_storyPane) return;
  QFont font("Verdana");
  font.setPixelSize(m_fontSize);
  m_storyPane->setFont(font);
  // The text already there takes the new size too.
  m_storyPane->document()->setDefaultFont(font);
}

// The size is clamped before it is stored, so SaveXml writes a size already within the limits.
void CNewsView::ChangeFontSize(int delta) {
  m_fontSize = trading::HeadlineList::ClampFontSize(m_fontSize + delta);
  ApplyFont();
}

void CNewsView::OnInitialUpdate() {
  CVelmoraView::OnInitialUpdate();
  // The controls come before the data: without a list widget ShowRows returns at once and the
  // arriving rows would not be shown.
  Layout();
  AttachToData();
}

void CNewsView::LoadXml(const XML_Parser::Tag& view) {
  CVelmoraView::LoadXml(view);
  m_fontSize = trading::HeadlineList::ClampFontSize(view.GetInt("FontSize", trading::HeadlineList::kDefaultFontSize));
  Layout();
  // Layout applies the font only when it builds the panes; this call covers a view whose panes
  // were already there.
  ApplyFont();
  const int top = std::max(kMinPane, view.GetInt("splitterPosition", 0));
  const int total = std::max(2 * kMinPane, m_splitter->height());
  // The saved number is the height of the top pane and the rest goes to the story. With a total of
  // 500, a saved 300 gives 300 and 200, and a missing value gives 10 and 490. The splitter fits
  // the pair to its real height.
  m_splitter->setSizes({top, std::max(kMinPane, total - top)});
  // The rows are usually not there yet, so the number waits for ShowRows. A saved -1 (no current
  // row) selects nothing; a missing value selects the first row.
  m_pendingRow = view.GetInt("activeNews", 0);
  if (const XML_Parser::Tag* columns = view.FindChild("columns")) {
    for (int c = 0; c < columns->GetChildCount() && c < 2; ++c)
      m_headlines->setColumnWidth(c, columns->GetChild(c)->ToInt(m_headlines->columnWidth(c)));
  }
  AttachToData();
}

// Writes the element names that LoadXml reads; the column widths are read back by position. A view
// without controls writes 0 for sizes and -1 for the row.
void CNewsView::SaveXml(XML_Parser::Writer& writer) {
  writer.WriteIntElement("splitterPosition", m_splitter ? m_splitter->sizes().value(0) : 0);
  writer.WriteIntElement("FontSize", m_fontSize);
  writer.WriteIntElement("activeNews",
                         m_headlines ? m_headlines->indexOfTopLevelItem(m_headlines->currentItem()) : -1);
  writer.OpenElement("columns");
  for (int c = 0; c < 2; ++c) writer.WriteIntElement("column", m_headlines ? m_headlines->columnWidth(c) : 0);
  writer.CloseElement("columns");
}

void CNewsView::ShowRows() {
  if (!m_headlines) return;
  const auto& rows = m_list.Rows();
  // Created on the first call and not at namespace scope, because a QPixmap needs the application
  // object to exist. The index is the row's image number, and 0 is no picture.
  static const QIcon kImages[4] = {QIcon(), Dot(QColor(70, 110, 200)), Dot(QColor(200, 160, 40)), Dot(QColor(60, 160, 60))};
  while (m_headlines->topLevelItemCount() > static_cast<int>(rows.size())) delete m_headlines->takeTopLevelItem(0);
  // Blank rows go in at the top, so the existing items move down and take the selection with them.
  // With 3 items and 5 rows to show, a selected row 1 becomes row 3, which is still the same
  // headline if the two new ones came first. The loop below then rewrites the text of all rows.
  while (m_headlines->topLevelItemCount() < static_cast<int>(rows.size()))
    m_headlines->insertTopLevelItem(0, new QTreeWidgetItem);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    QTreeWidgetItem* item = m_headlines->topLevelItem(static_cast<int>(i));
    item->setText(0, QString::fromStdString(rows[i].timeText));
    item->setText(1, QString::fromStdString(rows[i].headline));
    item->setData(0, Qt::UserRole, rows[i].id);
    item->setData(0, Qt::UserRole + 1, rows[i].image);
    item->setIcon(0, rows[i].image >= 1 && rows[i].image <= 3 ? kImages[rows[i].image] : QIcon());
  }
  // Waits until the list is long enough, then selects the row once; clearing the number keeps
  // later updates from moving the user's own selection.
  if (m_pendingRow >= 0 && m_pendingRow < m_headlines->topLevelItemCount()) {
    m_headlines->setCurrentItem(m_headlines->topLevelItem(m_pendingRow));
    m_pendingRow = -1;
  }
}

// A failed update detaches the view from the headlines task, so the same failure is not repeated
// with each new table. The function passed to Update tells it whether a story's file is already
// there.
void CNewsView::OnHeadlines(const NewsStore& store) {
  if (!GuardedUpdate("News View Update Failure", [&] {
        m_list.Update(store, [](int id) { return Data().NewsStoryFileExists(id); });
        ShowRows();
        if (m_headlines) m_headlines->scrollToTop();
      }))
    Data().Detach(Handle(), GetTaskKey());
}

void CNewsView::OpenChosenStory() {
  if (!m_headlines) return;
  const int row = m_headlines->indexOfTopLevelItem(m_headlines->currentItem());
  if (row < 0) return;
  // There are three outcomes: nothing to open, text that can be shown at once, or the id of a
  // story that must be asked for.
  auto choice = m_list.Choose(row);
  if (!choice) return;
  if (!choice->storyId) {
    m_story = choice->text;
    m_storyPane->setPlainText(QString::fromStdString(m_story));
    return;
  }
  // One story at a time: the view leaves the one it still waits for.
  if (m_pendingStory != 0) Data().Detach(Handle(), StoryKey(m_pendingStory));
  // Recorded before attaching, so that an answer delivered during Attach would find its id here
  // and clear it; set afterwards, the id would stay pending for good.
  m_pendingStory = *choice->storyId;
  Data().Attach(Handle(), StoryKey(m_pendingStory));
  ShowRows();
}

void CNewsView::OnStory(int id, const std::string& text) {
  GuardedUpdate("News View Story Update Failure", [&] {
    m_story = text;  // the sender's text lives only during the call
    m_storyPane->setPlainText(QString::fromStdString(m_story));
    m_list.StoryArrived(id, m_story);
    ShowRows();
  });
  // Stands outside the guarded part, so the attachment ends after one answer even when showing the
  // story failed.
  Data().Detach(Handle(), StoryKey(id));
  // An answer to an earlier request must not clear the wait for a newer story.
  if (m_pendingStory == id) m_pendingStory = 0;
}

platform::ui::LRESULT CNewsView::WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                            platform::ui::LPARAM lparam) {
  if (message == view_msg::kNewsHeadlines) {
    if (const auto* store = view_msg::PayloadOf<NewsStore>(lparam)) OnHeadlines(*store);
    return 0;
  }
  if (message == view_msg::kNewsStory) {
    const auto* text = view_msg::PayloadOf<std::string>(lparam);
    // A message without text still goes through as an empty story, because OnStory also has to
    // detach and stop the waiting.
    OnStory(static_cast<int>(wparam), text ? *text : std::string());
    return 0;
  }
  switch (message) {
    case BackgroundListCtrl::kItemChanged:
      OnRowChosen();
      return 0;
    case BackgroundListCtrl::kKeypadPlus:
      ChangeFontSize(1);
      return 0;
    case BackgroundListCtrl::kKeypadMinus:
      ChangeFontSize(-1);
      return 0;
    // Key presses end here whatever the key: those other than keypad plus and minus return 0
    // without reaching the base class.
    case platform::ui::WM_KEYDOWN:
      if (wparam == kVkAdd) ChangeFontSize(1);
      if (wparam == kVkSubtract) ChangeFontSize(-1);
      return 0;
    case platform::ui::WM_RBUTTONDOWN:
      // From the list or the story pane, in this view's coordinates.
      OpenChosenStory();
      ShowBaseMenu(QPoint(platform::ui::PointX(lparam), platform::ui::PointY(lparam)));
      return 0;
    default:
      break;
  }
  return CVelmoraView::WindowProc(message, wparam, lparam);
}

// True means that the command was recognised, not that it succeeded: the results of the print
// methods are dropped. The general print command prints the headline list.
bool CNewsView::OnCommand(int id) {
  switch (id) {
    case kPrintStory:
      PrintStory();
      return true;
    case kPrintHeadlines:
    case kPrint:
      PrintHeadlines(false);
      return true;
    case kCopy:
      if (m_storyPane) m_storyPane->copy();
      return true;
    case kNoOp:
      return true;
    case kPrintToday:
      PrintHeadlines(true);
      return true;
    case kFontBigger:
      ChangeFontSize(1);
      return true;
    case kFontSmaller:
      ChangeFontSize(-1);
      return true;
    default:
      return CVelmoraView::OnCommand(id);
  }
}

// Names the same commands as OnCommand, and the two must be kept in step. Copy alone depends on
// state: it needs selected text in the story pane.
bool CNewsView::OnUpdateCommand(int id, platform::qt::CommandState& state) {
  switch (id) {
    case kFontBigger:
    case kFontSmaller:
    case kPrintStory:
    case kPrintHeadlines:
    case kPrintToday:
    case kPrint:
    case kNoOp:
      return true;
    case kCopy:
      state.enabled = m_storyPane && m_storyPane->textCursor().hasSelection();
      return true;
    default:
      return CVelmoraView::OnUpdateCommand(id, state);
  }
}

void CNewsView::keyPressEvent(QKeyEvent* event) {
  // Keypad + and - size the story font wherever the focus is in the view.
  if (event->modifiers() & Qt::KeypadModifier) {
    if (event->key() == Qt::Key_Plus) return ChangeFontSize(1);
    if (event->key() == Qt::Key_Minus) return ChangeFontSize(-1);
  }
  CVelmoraView::keyPressEvent(event);
}

// The view base's right-click handling at that point of the view: its
// context menu.
void CNewsView::ShowBaseMenu(const QPoint& at) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(mapToGlobal(at)), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  // The base handler is called directly, not through the event queue, so the event can live on the
  // stack.
  CVelmoraView::mousePressEvent(&press);
}

void CNewsView::OnRowChosen() {
  // Clears the previous story first, so that it does not stand under the new headline while the
  // new text is awaited.
  if (m_storyPane) m_storyPane->clear();
  OpenChosenStory();
}

bool CNewsView::PrintStory() {
  if (!m_headlines) return false;
  const QTreeWidgetItem* item = m_headlines->currentItem();
  trading::NewsStoryPrintSource source(item ? item->text(1).toStdString() : std::string(), m_story);
  TablePrinter printer;
  return printer.Print(source);
}

// Collects row numbers, not texts. RowsOfDay counts in m_list's rows, which serve for the widget
// as well because ShowRows keeps the two in the same order.
bool CNewsView::PrintHeadlines(bool todayOnly) {
  if (!m_headlines) return false;
  std::vector<int> rows;
  if (todayOnly) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // "Today" is the computer's local day. The C fields are offsets: tm_year 100 is the year 2000
    // and tm_mon 0 is January, while tm_mday already starts at 1.
    rows = m_list.RowsOfDay(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  } else {
    for (int r = 0; r < m_headlines->topLevelItemCount(); ++r) rows.push_back(r);
  }
  HeadlinePrintSource source(*m_headlines, std::move(rows),
                             RuResString(todayOnly ? kTodayHeader : kHeadlinesHeader).GetText());
  TablePrinter printer;
  return printer.Print(source);
}

// Must run before the first news view is made, since the constructor takes its caption from this
// registration.
void RegisterNewsView() {
  RegisterViewClass(kNewsType, [] { return new CNewsView; });
}

}  // namespace trading_views
