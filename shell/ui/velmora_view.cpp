#include "shell/ui/velmora_view.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <map>
#include <utility>

#include "data/data_manager.h"
#include "foundation/app_service.h"
#include "foundation/localized_text.h"
#include "foundation/xml/writer.h"
#include "platform/qt/qt_message_loop.h"
#include "resources/string_ids.h"
#include "shell/ui/pane_splitter.h"
#include "shell/ui/screen.h"
#include "shell/ui/shell_dialogs.h"
#include "shell/ui/view_types.h"

static void InitViewImages() { Q_INIT_RESOURCE(images); }

namespace {

ViewFrame* g_frame = nullptr;

// The pictures of the caption buttons, read and cut once per strip and
// shared by the buttons of every view (a list's pictures never change).
// Only the modern strips exist here (the version record always answers a
// modern system): 13 x 13 pictures with their mask.
const platform::qt::KImageList& ButtonImages(const QString& bitmap, const QString& mask) {
  static std::map<std::pair<QString, QString>, platform::qt::KImageList> lists;
  const auto [list, made] = lists.try_emplace({bitmap, mask});
  if (made) list->second.CreateWithMaskBitmap(bitmap, mask, 13, 13, platform::qt::ILC_MASK);
  return list->second;
}
QPointer<CVelmoraView> g_fullScreenView;
DataManager* g_dataManager = nullptr;
CVelmoraView::TypeChooser g_chooser;

QColor FromColorRef(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

const QFont& CaptionFont() {
  // "Verdana", 13-pixel cell, normal weight: one font for every caption.
  static const QFont font = [] {
    QFont f("Verdana");
    f.setPixelSize(11);
    f.setWeight(QFont::Normal);
    return f;
  }();
  return font;
}

// The system caption's gradients (the small-caption look of the classic
// theme), fixed here because there is no system caption to ask.
struct CaptionLook {
  QColor left, right, text;
};
constexpr QRgb kActiveLeft = qRgb(10, 36, 106), kActiveRight = qRgb(166, 202, 240);
constexpr QRgb kInactiveLeft = qRgb(128, 128, 128), kInactiveRight = qRgb(192, 192, 192);
constexpr QRgb kActiveText = qRgb(255, 255, 255), kInactiveText = qRgb(212, 208, 200);

// The caption buttons from right to left, with their strips.
struct ButtonSpec {
  int command;
  const char* bitmap;
};
constexpr ButtonSpec kButtons[4] = {
    {view_cmd::kDeleteFrame, "473"},
    {view_cmd::kFullScreen, "474"},
    {view_cmd::kSplitHorizontally, "476"},
    {view_cmd::kSplitVertically, "477"},
};

// The View-menu commands that turn a view into another type.
struct ReplaceCommand {
  int command;
  int type;
};
constexpr ReplaceCommand kReplaceCommands[] = {
    {32785, 6}, {32786, 9},  {32787, 4},  {32788, 3},  {32789, 11}, {32790, 8},
    {32791, 5}, {32796, 2},  {32867, 12}, {32893, 7},  {32908, 10}, {32957, 14},
    {view_cmd::kEmptyView, 1},
};

QString Res(unsigned id) { return QString::fromStdString(RuResString(id).GetText()); }

// The nearest view that holds a window (the window itself included).
CVelmoraView* ViewOf(QWidget* w) {
  for (; w; w = w->parentWidget())
    if (auto* view = qobject_cast<CVelmoraView*>(w)) return view;
  return nullptr;
}

void WatchFocus() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
    if (CVelmoraView* view = ViewOf(now)) view->OnSetFocus();
  });
}

// Qt shows the children a widget had when it was shown; the ones made later
// start hidden. A view set up in a pane already on screen (one chosen from
// the menu or the window-type chooser) makes its windows then: they show as
// the same view's windows show when its screen is built, unless the view
// hid one on purpose.
void ShowChildrenMadeOnScreen(QWidget* view) {
  if (!view || !view->isVisible()) return;
  for (QWidget* child : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!child->isWindow() && child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
      child->show();
}

QMenuBar* MenuBarOf(QWidget* top) {
  if (auto* main = qobject_cast<QMainWindow*>(top)) return main->menuWidget() ? main->menuBar() : nullptr;
  return top->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
}

// The place of a menu bar that opens the menu of the view in use (the
// fourth entry). It holds the frame's own entry until a view's menu takes
// it; a view's menu gives way only to another view's menu, or to the
// frame's entry again when its view goes or leaves the screen shown. No
// other entry of the bar is ever taken out, whatever stands where.
class ViewMenuSlot : public QObject {
 public:
  static constexpr int kPosition = 3;

  static ViewMenuSlot* Of(QMenuBar* bar) {
    if (auto* slot = dynamic_cast<ViewMenuSlot*>(bar->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)))
      return slot;
    // A bar nobody marked: its fourth entry is the frame's.
    const QList<QAction*> entries = bar->actions();
    return new ViewMenuSlot(bar, entries.size() > kPosition ? entries[kPosition] : nullptr);
  }
  static void Mark(QMenuBar* bar, QAction* frameEntry) {
    delete bar->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly);
    new ViewMenuSlot(bar, frameEntry);
  }

  // Puts the entry (null: the frame's own) in the place.
  void Show(QAction* entry) {
    if (!entry) entry = m_frameEntry;
    QAction* holder = Holder();
    if (holder == entry) return;
    if (entry) {
      if (holder) {
        m_bar->insertAction(holder, entry);
      } else {
        const QList<QAction*> entries = m_bar->actions();
        m_bar->insertAction(entries.size() > kPosition ? entries[kPosition] : nullptr, entry);
      }
    }
    if (holder) m_bar->removeAction(holder);
    m_holder = entry;
    m_bar->update();
  }
  // The frame's entry comes back when the place holds this entry.
  void Withdraw(QAction* entry) {
    if (entry && Holder() == entry) Show(nullptr);
  }

 private:
  static constexpr const char* kName = "viewMenuSlot";

  ViewMenuSlot(QMenuBar* bar, QAction* frameEntry) : QObject(bar), m_bar(bar), m_frameEntry(frameEntry) {
    setObjectName(kName);
    m_holder = frameEntry;
  }
  // What stands in the place now, if it still stands in the bar.
  QAction* Holder() const { return m_holder && m_bar->actions().contains(m_holder) ? m_holder.data() : nullptr; }

  QMenuBar* m_bar;
  QPointer<QAction> m_frameEntry;
  QPointer<QAction> m_holder;
};

}  // namespace

std::string ViewFrame::AppTitle() { return RuResString(IDS_APP_TITLE).GetText(); }
void SetViewFrame(ViewFrame* frame) { g_frame = frame; }
ViewFrame* GetViewFrame() { return g_frame; }

void ActiveViewSlot::Set(CVelmoraView* view) { m_view = view; }

// --- HoverImageButton ---

HoverImageButton::HoverImageButton(int command, const QString& bitmap, const QString& mask, QWidget* parent)
    : QAbstractButton(parent), m_command(command) {
  InitViewImages();
  m_images = ButtonImages(bitmap, mask);
  setObjectName(QString::number(command));
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setMouseTracking(true);
}

int HoverImageButton::ImageIndex() const {
  const int state = isDown() ? 2 : m_hover ? 1 : 0;
  return state + (CVelmoraView::FullScreen() ? 3 : 0);
}

void HoverImageButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  m_images.Draw(painter, 0, 0, ImageIndex());
}

void HoverImageButton::enterEvent(QEnterEvent* event) {
  m_hover = true;
  update();
  QAbstractButton::enterEvent(event);
}

void HoverImageButton::leaveEvent(QEvent* event) {
  m_hover = false;
  update();
  QAbstractButton::leaveEvent(event);
}

// --- CVelmoraView ---

CVelmoraView::CVelmoraView(QWidget* parent) : QWidget(parent), m_caption(RuResString(IDS_TITLE_EMPTY_WINDOW).GetText()) {
  // The views paint their whole area themselves.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  WatchFocus();
  QPointer<CVelmoraView> self(this);
  m_handle = platform::ui::CreateWindowHandle(platform::qt::QtMessageLoop::Gui(),
                                              [self](platform::ui::UINT m, platform::ui::WPARAM w,
                                                     platform::ui::LPARAM l) -> platform::ui::LRESULT {
                                                return self ? self->WindowProc(m, w, l) : 0;
                                              });
}

CVelmoraView::~CVelmoraView() {
  // The menu goes with the view: the frame's entry takes its place.
  WithdrawFrameMenu();
  if (m_attached) Data().Detach(m_handle, std::move(m_attachedKey));
  platform::ui::DestroyWindowHandle(m_handle);
  if (g_fullScreenView == this || (FullScreen() && !g_fullScreenView)) {
    // The full-screen view went away without coming back: the program must
    // not stay without its main window.
    shell::SetFullScreenActive(false);
    if (g_frame && g_frame->MainWindow()) {
      g_frame->MainWindow()->setEnabled(true);
      g_frame->MainWindow()->show();
    }
  }
  if (g_frame) g_frame->ViewDestroyed(this);
}

platform::ui::LRESULT CVelmoraView::WindowProc(platform::ui::UINT, platform::ui::WPARAM, platform::ui::LPARAM) {
  return 0;
}

void CVelmoraView::LoadXml(const XML_Parser::Tag&) { BuildMenus(); }

void CVelmoraView::OnInitialUpdate() { BuildMenus(); }

QRect CVelmoraView::GetContentRect() const { return rect().adjusted(0, kCaptionHeight, 0, 0); }

void CVelmoraView::SetCaptionText(std::string text) {
  m_caption = std::move(text);
  update(0, 0, width(), kCaptionHeight);
}

void CVelmoraView::SetDataManager(DataManager* manager) { g_dataManager = manager; }
DataManager& CVelmoraView::Data() { return g_dataManager ? *g_dataManager : DataManager::Global(); }
void CVelmoraView::SetTypeChooser(TypeChooser chooser) { g_chooser = std::move(chooser); }
bool CVelmoraView::FullScreen() { return shell::FullScreenActive(); }
CVelmoraView* CVelmoraView::FullScreenView() { return g_fullScreenView.data(); }

void CVelmoraView::AttachToData() {
  if (!HasDataTask() || m_attached) return;
  m_attachedKey = GetTaskKey();
  Data().Attach(m_handle, m_attachedKey.Clone());
  m_attached = true;
}

void CVelmoraView::ReattachToData() {
  if (!m_attached) return AttachToData();
  ViewTaskKey key = GetTaskKey();
  Data().Reattach(m_handle, key.Clone(), std::move(m_attachedKey));
  m_attachedKey = std::move(key);
}

void CVelmoraView::DetachFromData() {
  if (!m_attached) return;
  Data().Detach(m_handle, std::move(m_attachedKey));
  m_attachedKey = ViewTaskKey();
  m_attached = false;
}

// --- menus ---

void CVelmoraView::BuildMenus() {
  if (!m_windowMenu) {
    m_windowMenu = new QMenu(Res(IDS_FRAME_POPUP), this);
    auto add = [this](int id, unsigned text) {
      QAction* action = m_windowMenu->addAction(Res(text));
      action->setData(id);
      connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    };
    add(view_cmd::kSplitVertically, IDS_SPLIT_VERTICAL);
    add(view_cmd::kSplitHorizontally, IDS_SPLIT_HORIZONTAL);
    m_windowMenu->addSeparator();
    add(view_cmd::kDeleteFrame, IDS_DELETE_FRAME);
    add(view_cmd::kAssignView, IDS_ASSIGN_VIEW);
  }
  if (!m_contextMenu) {
    m_contextMenu = new QMenu(Res(IDS_FRAME_MENU), this);
    m_contextMenu->addMenu(m_windowMenu);
    m_contextMenu->addSeparator();
    connect(m_contextMenu, &QMenu::aboutToShow, this, &CVelmoraView::UpdateMenuState);
  }
}

void CVelmoraView::UpdateMenuState() {
  if (!m_windowMenu) return;
  for (QAction* action : m_windowMenu->actions())
    if (!action->isSeparator()) action->setEnabled(!FullScreen());
}

void CVelmoraView::InstallFrameMenu() {
  QWidget* top = window();
  if (FullScreen() || !top || !m_contextMenu) return;
  if (QMenuBar* bar = MenuBarOf(top)) ViewMenuSlot::Of(bar)->Show(m_contextMenu->menuAction());
}

void CVelmoraView::WithdrawFrameMenu() {
  if (!m_contextMenu) return;
  QAction* entry = m_contextMenu->menuAction();
  // Wherever the view stands now: the bars that show its menu.
  for (QObject* owner : entry->associatedObjects())
    if (auto* bar = qobject_cast<QMenuBar*>(owner)) ViewMenuSlot::Of(bar)->Withdraw(entry);
}

void CVelmoraView::SetFrameMenuEntry(QMenuBar* bar, QAction* entry) {
  if (bar) ViewMenuSlot::Mark(bar, entry);
}

HoverImageButton* CVelmoraView::CaptionButton(int command) const {
  for (HoverImageButton* b : m_buttons)
    if (b && b->Command() == command) return b;
  return nullptr;
}

// --- focus ---

CScreen* CVelmoraView::CurrentScreen() const {
  if (g_frame)
    if (CScreen* screen = g_frame->CurrentScreen()) return screen;
  return m_screen;
}

void CVelmoraView::MakeActive(CVelmoraView* view) {
  if (CScreen* screen = CurrentScreen()) screen->SetActiveView(view);
  if (g_frame) g_frame->ActiveViewChanged(view);
}

void CVelmoraView::OnSetFocus() {
  CScreen* screen = CurrentScreen();
  CVelmoraView* previous = screen ? screen->GetActiveView() : nullptr;
  MakeActive(this);
  if (previous && previous != this) previous->update(0, 0, previous->width(), kCaptionHeight);
  update(0, 0, width(), kCaptionHeight);
  BuildMenus();
  InstallFrameMenu();
  raise();
}

bool CVelmoraView::IsActiveView() const {
  CScreen* screen = CurrentScreen();
  return screen && screen->GetActiveView() == this;
}

bool CVelmoraView::IsOnCaption(int x, int y) const { return y < kCaptionHeight && x < width() - 3 * kCaptionHeight; }

// --- painting and layout ---

QRect CVelmoraView::DrawCaption(QPainter& painter) const {
  const QRect caption(0, 0, width(), std::min(height(), kCaptionHeight));
  const bool active = IsActiveView();
  QLinearGradient gradient(caption.topLeft(), caption.topRight());
  gradient.setColorAt(0, QColor(active ? kActiveLeft : kInactiveLeft));
  gradient.setColorAt(1, QColor(active ? kActiveRight : kInactiveRight));
  painter.fillRect(caption, gradient);
  painter.save();
  painter.setFont(CaptionFont());
  painter.setPen(QColor(active ? kActiveText : kInactiveText));
  painter.drawText(caption.adjusted(6, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   QString::fromStdString(m_caption));
  painter.restore();
  DrawCaptionLine(painter);
  return caption;
}

void CVelmoraView::DrawCaptionLine(QPainter& painter) const {
  const int bottom = std::min(height(), kCaptionHeight);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(FromColorRef(kCaptionPenColor), 1));
  // A GDI line leaves out its end pixel.
  painter.drawLine(0, bottom, width() - 1, bottom);
  painter.restore();
}

void CVelmoraView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawCaption(painter);
}

void CVelmoraView::CreateButtons() {
  if (m_buttons[0]) return;
  for (int i = 0; i < 4; ++i) {
    auto* button = new HoverImageButton(kButtons[i].command, kButtons[i].bitmap, "475", this);
    button->setGeometry(0, 0, 1, 1);
    const int id = kButtons[i].command;
    connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    button->show();
    m_buttons[i] = button;
  }
}

void CVelmoraView::LayoutButtons() {
  int right = width() - 2;
  for (HoverImageButton* button : m_buttons) {
    if (!button) continue;
    const int a = button->ImageSize();
    button->setGeometry(right - a, (kCaptionHeight - a) / 2, a, a);
    button->setEnabled(button->Command() == view_cmd::kFullScreen || !FullScreen());
    button->update();
    right -= a + a / 4;
  }
}

void CVelmoraView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  CreateButtons();
  LayoutButtons();
}

void CVelmoraView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    BuildMenus();
    UpdateMenuState();
    m_contextMenu->popup(event->globalPosition().toPoint());
  }
  QWidget::mousePressEvent(event);
}

void CVelmoraView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton && IsOnCaption(p.x(), p.y())) ToggleFullScreen();
  QWidget::mouseDoubleClickEvent(event);
}

// --- commands ---

bool CVelmoraView::OnCommand(int id) {
  for (const ReplaceCommand& c : kReplaceCommands)
    if (c.command == id) {
      ReplaceView(ViewClassFromType(c.type));
      return true;
    }
  switch (id) {
    case view_cmd::kSplitVertically:
      if (!FullScreen()) SplitFrame(1, 2);
      return true;
    case view_cmd::kSplitHorizontally:
      if (!FullScreen()) SplitFrame(2, 1);
      return true;
    case view_cmd::kDeleteFrame:
      // The button is disabled in full-screen mode; the command is too.
      if (!FullScreen()) DeleteFrame();
      return true;
    case view_cmd::kAssignView:
      if (!FullScreen()) RunAssignView();
      return true;
    case view_cmd::kFullScreen:
    case view_cmd::kFullScreenKey:
      ToggleFullScreen();
      return true;
    default:
      return false;
  }
}

bool CVelmoraView::OnUpdateCommand(int id, platform::qt::CommandState& state) {
  switch (id) {
    case view_cmd::kSplitVertically:
    case view_cmd::kSplitHorizontally:
    case view_cmd::kDeleteFrame:
    case view_cmd::kAssignView:
      state.enabled = !FullScreen();
      return true;
    case view_cmd::kFullScreen:
    case view_cmd::kFullScreenKey:
      return true;
    default:
      for (const ReplaceCommand& c : kReplaceCommands)
        if (c.command == id) return true;
      return false;
  }
}

void CVelmoraView::RunAssignView() {
  int type = 0;
  if (g_chooser) {
    type = g_chooser(this);
  } else {
    Npp_SelectViewDlg dialog(this);
    if (dialog.exec() == QDialog::Accepted) type = dialog.Result();
  }
  if (type) ReplaceView(ViewClassFromType(type));
}

// --- the pane operations ---

void CVelmoraView::SaveViewXml(XML_Parser::Writer& writer) {
  writer.BeginElement("View");
  writer.WriteIntAttribute("type", GetViewType());
  writer.WriteAttribute("name", GetViewName());
  writer.EndStartTag();
  SaveXml(writer);
  writer.CloseElement("View");
}

void CVelmoraView::ReplaceView(const ViewClass* cls) {
  auto* splitter = qobject_cast<PaneSplitter*>(parentWidget());
  int row = 0, col = 0;
  if (!cls || !splitter || !splitter->FindPane(this, row, col)) return;
  const QSize size = this->size();
  splitter->TakePane(row, col);
  auto* view = static_cast<CVelmoraView*>(
      splitter->CreateViewInPane(row, col, [cls] { return static_cast<QWidget*>(cls->Create()); }, size.width(),
                                 size.height()));
  if (!view) {
    // Nothing could be made: the pane keeps this view rather than a hole.
    splitter->SetPane(row, col, this);
    return;
  }
  view->SetScreen(m_screen);
  splitter->RecalcLayout();
  view->OnInitialUpdate();
  if (view->InitialUpdateDeclined()) {
    // Declined at its start: this view stays in its pane as it was.
    splitter->TakePane(row, col);
    view->OnFrameDelete();
    view->deleteLater();
    splitter->SetPane(row, col, this);
    splitter->RecalcLayout();
    setFocus();
    return;
  }
  ShowChildrenMadeOnScreen(view);
  // The new view is the active one, with the focus, as the one it replaces
  // had it.
  MakeActive(view);
  view->setFocus();
  // Its menu takes this one's place in the frame's bar, focus or not (the
  // focus reaches no window while the program is in the background).
  view->InstallFrameMenu();
  OnFrameDelete();
  deleteLater();
}

void CVelmoraView::SplitFrame(int rows, int cols) {
  auto* parent = qobject_cast<PaneSplitter*>(parentWidget());
  int row = 0, col = 0;
  if (!parent || !parent->FindPane(this, row, col) || rows < 1 || cols < 1) return;
  const QSize size = this->size();
  auto* split = new KSplitter(rows, cols);
  for (int r = 0; r < rows; ++r) split->SetRowInfo(r, size.height() / rows, 0);
  for (int c = 0; c < cols; ++c) split->SetColumnInfo(c, size.width() / cols, 0);
  parent->TakePane(row, col);
  split->resize(size);
  split->SetPane(0, 0, this);
  const ViewClass* empty = ViewClassFromType(1);
  auto* view = static_cast<CVelmoraView*>(split->CreateViewInPane(
      rows - 1, cols - 1, [empty] { return static_cast<QWidget*>(empty->Create()); }, size.width() / cols,
      size.height() / rows));
  if (view) {
    view->SetScreen(m_screen);
    view->OnInitialUpdate();
  }
  parent->SetPane(row, col, split);
  split->RecalcLayout();
  parent->RecalcLayout();
}

void CVelmoraView::DeleteFrame() {
  auto* splitter = qobject_cast<PaneSplitter*>(parentWidget());
  if (!splitter) return;
  // The root pane and a pane among more than two (a layout read from a file)
  // cannot close up around a single neighbour: they keep an empty view.
  if (qobject_cast<KMainSplitter*>(splitter) || splitter->GetRowCount() * splitter->GetColumnCount() > 2) {
    if (GetViewType() != 1) ReplaceView(ViewClassFromType(1));
    return;
  }
  QWidget* remaining = nullptr;
  int remainingRow = 0, remainingCol = 0;
  for (int r = 0; r < splitter->GetRowCount(); ++r)
    for (int c = 0; c < splitter->GetColumnCount(); ++c)
      if (QWidget* pane = splitter->GetPane(r, c); pane && pane != this) {
        remaining = pane;
        remainingRow = r;
        remainingCol = c;
      }
  auto* grandparent = qobject_cast<PaneSplitter*>(splitter->parentWidget());
  int row = 0, col = 0;
  if (!remaining || !grandparent || !grandparent->FindPane(splitter, row, col)) return;
  splitter->TakePane(remainingRow, remainingCol);
  grandparent->TakePane(row, col);
  grandparent->SetPane(row, col, remaining);
  grandparent->RecalcLayout();
  if (auto* nested = qobject_cast<platform::qt::GridSplitter*>(remaining)) nested->RecalcLayout();
  OnFrameDelete();
  // Only this view stops being the active one: the focus may already have
  // gone on to the remaining pane, which is then in use, with its menu.
  if (CScreen* screen = CurrentScreen(); screen && screen->GetActiveView() == this) MakeActive(nullptr);
  splitter->deleteLater();
}

// --- full screen ---

void CVelmoraView::ToggleFullScreen() {
  // One view at most is full screen: whoever asks, that one comes back.
  if (FullScreen() && g_fullScreenView && g_fullScreenView != this) return g_fullScreenView->ToggleFullScreen();
  QWidget* main = g_frame ? g_frame->MainWindow() : nullptr;
  if (!FullScreen()) {
    auto* splitter = qobject_cast<platform::qt::GridSplitter*>(parentWidget());
    if (!splitter || !splitter->FindPane(this, m_savedRow, m_savedCol)) return;
    shell::SetFullScreenActive(true);
    g_fullScreenView = this;
    m_savedParent = splitter;
    m_savedRect = geometry();
    splitter->TakePane(m_savedRow, m_savedCol);
    setParent(nullptr, Qt::Window);
    const QScreen* screen = QGuiApplication::primaryScreen();
    setGeometry(QRect(QPoint(0, 0), screen ? screen->geometry().size() : QSize(1024, 768)));
    setWindowTitle(QString::fromStdString((g_frame ? g_frame->AppTitle() : ViewFrame().AppTitle()) +
                                          "[Full Screen View]"));
    // The main window's accelerators do not reach a window of its own: Esc
    // is bound on the view while it lasts.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setObjectName("fullScreenEsc");
    connect(esc, &QShortcut::activated, this, [this] {
      if (FullScreen()) ToggleFullScreen();
    });
    show();
    activateWindow();
    setFocus();
    if (main) {
      main->hide();
      main->setEnabled(false);
    }
  } else {
    if (auto* esc = findChild<QShortcut*>("fullScreenEsc")) esc->deleteLater();  // it may be calling us
    auto* splitter = qobject_cast<platform::qt::GridSplitter*>(m_savedParent.data());
    shell::SetFullScreenActive(false);
    g_fullScreenView = nullptr;
    if (splitter) {
      // Straight into the pane: a view first made a parentless widget keeps
      // the window it had full screen, and whatever lay under its pane
      // shows there when its screen is shown again.
      hide();
      splitter->SetPane(m_savedRow, m_savedCol, this);
      setGeometry(m_savedRect);
      splitter->RecalcLayout();
    }
    m_savedParent = nullptr;
    m_savedRow = m_savedCol = -1;
    if (main) {
      main->setEnabled(true);
      main->show();
      main->activateWindow();
      // Hiding the view's window, the active one, left no window active,
      // and as that window went Qt made the main window its focus window
      // without a word to the widgets: the window system's focus, already
      // on the main window, brings no activation after it. Without an active
      // window a click moves the focus (and with it the active view and the
      // commands' target) no more.
      if (!QApplication::activeWindow() && QGuiApplication::focusWindow() == main->windowHandle()) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QApplication::setActiveWindow(main);
        QT_WARNING_POP
      }
    }
    // The focus where it was before: in this view.
    setFocus();
  }
  LayoutButtons();
  update();
}
