#include "shell/ui/screen.h"

#include <unistd.h>

#include <QApplication>
#include <QThread>
#include <atomic>
#include <filesystem>
#include <set>
#include <string_view>

#include "data/rate_subscription_manager.h"
#include "foundation/file_error_text.h"
#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "foundation/xml/dom_node.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "platform/files/atomic_file.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "resources/string_ids.h"
#include "shell/core/app_folders.h"
#include "shell/core/screen_converter.h"
#include "shell/core/screen_layout.h"
#include "shell/core/screen_paths.h"
#include "shell/core/startup_notices.h"
#include "shell/ui/empty_view.h"
#include "shell/ui/pane_splitter.h"
#include "shell/ui/tab_view.h"
#include "shell/ui/view_types.h"

namespace {

using platform::ui::BoxAnswer;
using platform::ui::BoxIcon;
using platform::ui::NoticeKind;
using platform::ui::QuestionButtons;

ScreenHost& TheHost() {
  static ScreenHost host;
  return host;
}

// Every screen alive: a default path must not be one another screen uses.
std::set<const CScreen*>& LiveScreens() {
  static std::set<const CScreen*> screens;
  return screens;
}

shell::ScreenPathTaken TakenByOthers(const CScreen* self) {
  return [self](const std::string& path) {
    for (const CScreen* screen : LiveScreens())
      if (screen != self && screen->GetPath() == path) return true;
    return false;
  };
}

CTabView* NewTabView(shell::ScreenList& screens) {
  auto* tabs = new CTabView(screens);
  if (TheHost().screenCommand) tabs->SetCommandHandler(TheHost().screenCommand);
  if (TheHost().connectToggle) tabs->SetConnectToggle(TheHost().connectToggle);
  return tabs;
}

constexpr const char* kFilter = "Screens (*.scr)|*.scr||";

}  // namespace

void CScreen::SetHost(ScreenHost host) { TheHost() = std::move(host); }
const ScreenHost& CScreen::Host() { return TheHost(); }

CScreen::CScreen(std::string name) : m_name(std::move(name)) {
  if (m_name.empty()) m_name = shell::NextUnnamedScreenName(Folder(), TheHost().login, TakenByOthers(this));
  LiveScreens().insert(this);
}

CScreen::~CScreen() {
  LiveScreens().erase(this);
  DestroyWindows();
}

void CScreen::DestroyWindows() {
  m_activeView.Set(nullptr);
  delete m_root.data();
  m_root = nullptr;
  m_tabView = nullptr;
}

void CScreen::SetWindows(KMainSplitter* root, CTabView* tabs) {
  m_root = root;
  m_tabView = tabs;
}

// --- loading ---

std::string CScreen::Folder() { return TheHost().folder.empty() ? GetAppDir() : TheHost().folder; }

bool CScreen::Load(const std::optional<std::string>& path) {
  if (path) {
    m_path = *path;
  } else {
    platform::ui::FileDialogRequest request;
    request.defaultExt = "scr";
    request.filter = kFilter;
    request.initialDir = Folder();
    request.flags = platform::ui::OFN_HIDEREADONLY | platform::ui::OFN_FILEMUSTEXIST;
    const std::optional<std::string> chosen = platform::ui::AskFileName(request);
    if (!chosen) return false;
    m_path = *chosen;
  }
  return ReadFile(true);
}

bool CScreen::LoadBytes(const std::string& bytes, const std::string& path) {
  m_path = path;
  m_loadProblem = FileProblem::None;
  XML_Parser::Parser parser;
  std::unique_ptr<XML_Parser::Tag> tree(parser.ParseString(platform::text::FromCp1251(bytes)));
  std::string why = "it does not read whole";
  if (!tree || parser.Problem() != XML_Parser::ParseProblem::None || shell::ScreenFileVersion(*tree) != kVersion) {
    Log("Screen layout for " + path + ": " + why);
    return false;
  }
  m_name = tree->GetAttribute("name");
  shell::ScreenDocument document(std::move(tree));
  if (!UsableLayout(document, why)) {
    Log("Screen layout for " + path + ": " + why);
    return false;
  }
  m_tree = std::move(document);
  return true;
}

void CScreen::KeepBytesUntilSaved(std::string bytes) { m_unwrittenBytes = std::move(bytes); }

bool CScreen::ReadFile(bool mayConvert) {
  XML_Parser::Parser parser;
  std::unique_ptr<XML_Parser::Tag> tree(parser.ParseFile(m_path, shell::kMaxScreenFileBytes));
  m_loadProblem = FileProblem::None;
  m_readProblem = parser.Problem();
  if (parser.Problem() != XML_Parser::ParseProblem::None)
    Log("Screen file " + m_path + " " + XML_Parser::ParseProblemText(parser.Problem()));
  if (!tree) {
    // Missing only when nothing at all is there: a link to a file out of
    // reach, or a path that cannot be looked at, still stands for a file.
    std::error_code ec;
    const auto there = std::filesystem::symlink_status(m_path, ec);
    if (parser.Problem() != XML_Parser::ParseProblem::Unreadable)
      m_loadProblem = FileProblem::Damaged;
    else
      m_loadProblem = there.type() == std::filesystem::file_type::not_found ? FileProblem::Missing
                                                                           : FileProblem::Unreadable;
    return false;
  }
  const int version = shell::ScreenFileVersion(*tree);
  if (version == kVersion) {
    m_name = tree->GetAttribute("name");
    shell::ScreenDocument document(std::move(tree));
    std::string why;
    if (!UsableLayout(document, why)) {
      // Well-formed, but nothing the screen could build: damage as much as
      // a file that does not parse (one changed digit or a doubled Node).
      Log("Screen file " + m_path + " holds no layout that can be shown: " + why);
      m_loadProblem = FileProblem::NoLayout;
      return false;
    }
    m_tree = std::move(document);
    if (parser.Problem() != XML_Parser::ParseProblem::None) m_loadProblem = FileProblem::PartlyRead;
    return true;
  }
  m_loadProblem = FileProblem::NotConverted;
  // A file that is still old after its conversion was written is not
  // offered again (that would ask the same question for ever).
  if (!mayConvert) return false;
  const BoxAnswer answer = platform::ui::AskQuestion(m_path, RuResString(IDS_SCREEN_OBSOLETE).GetText(),
                                                     QuestionButtons::YesNo, BoxIcon::Question);
  if (answer != BoxAnswer::Yes) return false;
  return ConvertAndLoad(version, std::move(tree));
}

std::string CScreen::KeepUnreadFile(const std::string& listedName) {
  if (m_loadProblem == FileProblem::None) return {};
  if (!m_tree) {
    m_name = listedName.empty() ? shell::ScreenNameFromHead(m_path) : listedName;
    if (m_name.empty()) m_name = std::filesystem::path(m_path).stem().string();
  }
  std::string text = LocalizedText("Файл экрана «", "The file of the screen \"") + m_name +
                     LocalizedText("» (", "\" (") + m_path + ")";
  const std::string empty = LocalizedText(" Экран открыт пустым.", " The screen is opened empty.");
  std::string kept;
  int error = 0;
  switch (m_loadProblem) {
    case FileProblem::None: return {};
    case FileProblem::Missing:
      return text + LocalizedText(" не найден.", " is not found.") + empty;
    case FileProblem::Damaged:
    case FileProblem::PartlyRead:
    case FileProblem::NoLayout: {
      const bool moved = shell::SetAsideUnread(m_readProblem);
      text += " " +
              (m_loadProblem == FileProblem::NoLayout
                   ? LocalizedText("не содержит раскладки, которую можно показать", "holds no layout that can be shown")
                   : shell::ParseProblemForTrader(moved ? m_readProblem : XML_Parser::ParseProblem::Damaged));
      if (!shell::KeepDamagedScreenFile(m_path, kept, error)) m_keptFile = m_path;
      // What the screen could not show stays in the file until the trader
      // places something there; a file moved aside left nothing to keep,
      // and its screen is written at the next save even if never shown, or
      // the next start would find no file and drop the screen from the list.
      else if (moved)
        m_fileMovedAside = true;
      else if (m_loadProblem != FileProblem::PartlyRead)
        m_heldFile = m_path;
      text += shell::KeptCopyForTrader(m_path, kept, error, moved) + ".";
      if (!m_keptFile.empty())
        text += LocalizedText(" Файл не будет перезаписан.", " The file will not be written over.");
      if (m_loadProblem == FileProblem::PartlyRead)
        return text + LocalizedText(" Открыто то, что удалось прочитать.", " What could be read is opened.");
      if (!m_heldFile.empty())
        return text + LocalizedText(
                          " Экран открыт пустым; файл останется как есть, пока на экране ничего "
                          "не размещено.",
                          " The screen is opened empty; the file stays as it is while nothing is "
                          "placed on the screen.");
      return text + empty;
    }
    case FileProblem::Unreadable:
      m_keptFile = m_path;
      return text + LocalizedText(" не читается; файл не будет перезаписан.",
                                  " cannot be read; the file will not be written over.") +
             empty;
    case FileProblem::NotConverted:
      m_keptFile = m_path;
      return text + LocalizedText(" не конвертирован из старого формата; файл не будет перезаписан.",
                                  " was not converted from the old format; the file will not be written over.") +
             empty;
  }
  return {};
}

bool CScreen::ConvertAndLoad(int version, std::unique_ptr<XML_Parser::Tag> tree) {
  std::unique_ptr<ScreenConverter> converter = ScreenConverter::Create(version, kVersion);
  if (!converter) {
    platform::ui::ShowNotice(m_path, "No appropriate converter!", NoticeKind::Error);
    return false;
  }
  std::unique_ptr<XML_Parser::DomNode> result;
  try {
    result = converter->Convert(std::move(tree));
  } catch (const shell::ConvertionError&) {
    result = nullptr;
  }
  if (!result || !ConvertedIsUsable(*result) || !result->SaveFile(m_path)) {
    // The old file stays as it was: a result the screen could not show
    // would have taken its place for nothing.
    platform::ui::ShowNotice(m_path, RuResString(IDS_SCREEN_CONVERT_FAILED).GetText(), NoticeKind::Error);
    return false;
  }
  result.reset();
  return ReadFile(false);
}

bool CScreen::ConvertedIsUsable(const XML_Parser::DomNode& result) const {
  // The result is read back as the file will be: written to a scratch file
  // of its own first.
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() /
      ("corvant_converted_" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1)) + ".scr");
  XML_Parser::Parser parser;
  std::unique_ptr<XML_Parser::Tag> tree;
  if (result.SaveFile(scratch)) tree.reset(parser.ParseFile(scratch, shell::kMaxScreenFileBytes));
  std::error_code ignored;
  std::filesystem::remove(scratch, ignored);
  std::string why = "the converted file could not be read back";
  if (tree && parser.Problem() == XML_Parser::ParseProblem::None &&
      UsableLayout(shell::ScreenDocument(std::move(tree)), why))
    return true;
  Log("Screen file " + m_path + ": the conversion gives no layout that can be shown (" + why +
      "); the old file is kept");
  return false;
}

// --- saving ---

std::string CScreen::DefaultPath() const {
  return shell::DefaultScreenPath(Folder(), TheHost().login, m_name, TakenByOthers(this));
}

bool CScreen::SaveAs(const std::string& path) {
  m_path = path;
  return Save(false);
}

bool CScreen::Save(bool ask, std::string* failure) {
  if (m_path.empty()) m_path = DefaultPath();
  if (ask) {
    platform::ui::FileDialogRequest request;
    request.save = true;
    request.defaultExt = "scr";
    request.fileName = m_path;
    request.initialDir = Folder();
    request.filter = kFilter;
    request.flags =
        platform::ui::OFN_HIDEREADONLY | platform::ui::OFN_OVERWRITEPROMPT | platform::ui::OFN_PATHMUSTEXIST;
    const std::optional<std::string> chosen = platform::ui::AskFileName(request);
    if (!chosen) return false;
    if (TakenByOthers(this)(*chosen)) {
      // Both screens would write it, and one layout would be lost.
      platform::ui::ShowNotice(*chosen,
                               LocalizedText("Этот файл открыт на другом экране. Выберите другой файл.",
                                             "This file is open on another screen. Choose another file."),
                               NoticeKind::Warning);
      return false;
    }
    m_path = *chosen;
  }
  const auto fail = [this, failure](const std::string& why) {
    if (failure) *failure = LocalizedText("«", "\"") + m_name + LocalizedText("»: ", "\": ") + why;
    else platform::ui::ShowNotice(m_name, why, NoticeKind::Error);
    return false;
  };
  if (!m_root && m_unwrittenBytes) {
    // Never shown, and its layout never reached a file of its own (a
    // welcome screen opened from the program while the disk was full):
    // without a file the next start would drop the screen from the list.
    platform::files::AtomicFile out;
    if (!out.Open(m_path) || !out.Write(*m_unwrittenBytes) || !out.Commit()) {
      Log("Screen " + m_name + ": " + m_path + " could not be written (" + FileErrorText(out.Error()) + ")");
      return fail(LocalizedText("Не удалось записать файл ", "Cannot write the file ") + m_path + ": " +
                  FileErrorText(out.Error()));
    }
    m_unwrittenBytes.reset();
    return true;
  }
  // Never shown: the layout stays as it was read. A file moved aside left
  // nothing at the path, so the empty screen it opened with is written
  // there (built for the save and gone after it): without a file the next
  // start would drop the screen from the list.
  if (!m_root && !m_fileMovedAside) return true;
  struct BuiltForSave {
    CScreen* screen = nullptr;
    ~BuiltForSave() {
      if (screen) screen->DestroyWindows();
    }
  } built;
  if (!m_root) {
    BuildDefault();
    built.screen = this;
  }
  if (!m_heldFile.empty() && m_path == m_heldFile && HoldsOnlyTheEmptyView()) {
    // Nothing of the trader's to save, and the file holds what the screen
    // could not show.
    Log("Screen " + m_name + ": " + m_path +
        " holds a layout that could not be shown; nothing was placed on the "
        "screen since, so it is not written over");
    return true;
  }
  if (!m_keptFile.empty() && m_path == m_keptFile) {
    // What could not be read of that file exists nowhere else.
    Log("Screen " + m_name + ": " + m_path + " was not read and is not written over");
    return fail(LocalizedText("Экран не сохранён: его файл ", "The screen is not saved: its file ") + m_path +
                LocalizedText(" не удалось прочитать, и он оставлен как есть. Сохраните экран "
                              "в другой файл командой «Сохранить как».",
                              " could not be read and is left as it is. Save the screen to "
                              "another file with \"Save as\"."));
  }
  std::string error;
  const shell::ScreenLayout layout = LayoutFromWindows();
  const auto writeView = [](XML_Parser::Writer& writer, const shell::ScreenNode& node) {
    static_cast<CVelmoraView*>(const_cast<void*>(node.window))->SaveViewXml(writer);
  };
  if (!shell::WriteScreenFile(m_path, layout, writeView, error)) {
    // The old file and the layout read from it stay.
    Log("Screen " + m_name + ": " + error);
    return fail(error);
  }
  m_tree.reset();
  // The file now holds what the trader placed on the screen.
  if (m_path == m_heldFile) m_heldFile.clear();
  m_fileMovedAside = false;
  m_unwrittenBytes.reset();
  return true;
}

namespace {

void NodeOfWindow(QWidget* window, const platform::qt::GridSplitter* parent, int row, int col, int level,
                  shell::ScreenNode& node);

// A pane left empty because its view is full screen is written with that
// view: the layout is the one the user returns to.
QWidget* PaneOrFullScreenView(const platform::qt::GridSplitter& splitter, int row, int col) {
  if (QWidget* pane = splitter.GetPane(row, col)) return pane;
  CVelmoraView* full = CVelmoraView::FullScreenView();
  if (full && full->HomeSplitter() == &splitter && full->HomeRow() == row && full->HomeCol() == col) return full;
  return nullptr;
}

// A pane is written at the size its splitter keeps for it: the size it has,
// or, while the window is too small for the layout, the size it had and
// will have again (a pane the window squeezed is not saved squeezed). A
// full-screen view's pane is the one it left.
void NodeOfWindow(QWidget* window, const platform::qt::GridSplitter* parent, int row, int col, int level,
                  shell::ScreenNode& node) {
  node.row = row;
  node.col = col;
  node.level = level;
  const QSize size =
      parent ? QSize(parent->KeptColumnSize(col), parent->KeptRowSize(row)) : window->size();
  if (auto* splitter = qobject_cast<platform::qt::GridSplitter*>(window)) {
    node.nodeClass = level == 0 ? shell::ScreenNode::kRootSplitter : shell::ScreenNode::kSplitter;
    node.rows = splitter->GetRowCount();
    node.cols = splitter->GetColumnCount();
    for (int r = 0; r < node.rows; ++r)
      for (int c = 0; c < node.cols; ++c)
        if (QWidget* pane = PaneOrFullScreenView(*splitter, r, c)) {
          node.panes.emplace_back();
          NodeOfWindow(pane, splitter, r, c, level + 1, node.panes.back());
        }
  } else if (auto* view = qobject_cast<CVelmoraView*>(window)) {
    node.nodeClass = shell::ScreenNode::kView;
    node.viewType = view->GetViewType();
    node.window = view;
  } else {
    node.nodeClass = shell::ScreenNode::kWindow;
  }
  node.cx = size.width();
  node.cy = size.height();
}

// The view classes of every view of a layout.
bool KnownViews(const shell::ScreenNode& node, std::string& why) {
  if (node.nodeClass == shell::ScreenNode::kView && !ViewClassFromType(node.viewType)) {
    why = "Node row " + std::to_string(node.row) + " col " + std::to_string(node.col) + " at level " +
          std::to_string(node.level) + ": window type " + std::to_string(node.viewType) + " has no view";
    return false;
  }
  for (const shell::ScreenNode& pane : node.panes)
    if (!KnownViews(pane, why)) return false;
  return true;
}

}  // namespace

bool CScreen::UsableLayout(const shell::ScreenDocument& document, std::string& why) {
  shell::ScreenLayout layout;
  return shell::ReadScreenLayout(document, layout, why) && KnownViews(layout.root, why);
}

bool CScreen::HoldsOnlyTheEmptyView() const {
  return m_root && qobject_cast<CEmptyView*>(PaneOrFullScreenView(*m_root, 0, 0)) != nullptr;
}

shell::ScreenLayout CScreen::LayoutFromWindows() const {
  shell::ScreenLayout layout;
  layout.name = m_name;
  if (m_root) NodeOfWindow(m_root, nullptr, -1, -1, 0, layout.root);
  return layout;
}

// --- showing ---

void CScreen::Show() {
  if (m_root) {
    m_root->raise();
    m_root->show();
  } else {
    shell::ScreenLayout layout;
    std::string error;
    if (m_tree && shell::ReadScreenLayout(m_tree, layout, error) && BuildFromLayout(layout)) {
      RateSubscriptionManager::instance().PublishSoon();
    } else {
      if (m_tree && !m_path.empty()) {
        // A layout the file holds whole that could not be built here (a
        // window that could not be created): the file stays as it is while
        // the screen holds only the empty view.
        Log("Screen " + m_name + ": the layout of " + m_path + " could not be built; the empty one is shown");
        m_heldFile = m_path;
      }
      // Whatever could not be built goes; the layout stays until a save.
      DestroyWindows();
      BuildDefault();
    }
    m_root->show();
    for (CVelmoraView* view : ViewsInOrder()) view->OnScreenBuilt();
  }
  if (TheHost().afterShow) TheHost().afterShow(*this);
}

namespace {

bool HoldsTrades(const XML_Parser::Tag& tag) {
  if (std::string_view(tag.GetName()) == "TradingStrategy") {
    const XML_Parser::Tag* held = tag.FindChild("Held");
    return held && held->GetChildCount() > 0;
  }
  for (int i = 0; i < tag.GetChildCount(); ++i)
    if (const XML_Parser::Tag* child = tag.GetChild(i); child && HoldsTrades(*child)) return true;
  return false;
}

}  // namespace

bool CScreen::HoldsStrategyTrades() const { return m_tree && HoldsTrades(*m_tree); }

void CScreen::BuildHidden() {
  if (m_root) return;
  Show();
  Hide();
}

void CScreen::Hide() {
  if (m_root) {
    m_root->hide();
    // A hidden view's menu would split or delete panes nobody sees.
    for (CVelmoraView* view : m_root->findChildren<CVelmoraView*>()) view->WithdrawFrameMenu();
  }
  m_activeView.Set(nullptr);
}

KMainSplitter* CScreen::NewRoot() {
  QWidget* parent = TheHost().parent;
  m_root = new KMainSplitter(parent);
  if (parent) m_root->setGeometry(parent->rect());
  else m_root->resize(800, 600);
  return m_root;
}

bool CScreen::BuildFromLayout(const shell::ScreenLayout& layout) {
  KMainSplitter* root = NewRoot();
  for (const shell::ScreenNode& pane : layout.root.panes)
    if (!BuildNode(pane, *root)) return false;
  root->RecalcLayout();
  return true;
}

bool CScreen::BuildNode(const shell::ScreenNode& node, PaneSplitter& parent) {
  if (node.row < 0 || node.col < 0 || node.row >= parent.GetRowCount() || node.col >= parent.GetColumnCount())
    return false;
  parent.SetRowInfo(node.row, node.cy, 0);
  parent.SetColumnInfo(node.col, node.cx, 0);
  switch (node.nodeClass) {
    case shell::ScreenNode::kSplitter: {
      auto* split = new KSplitter(node.rows, node.cols);
      if (split->GetRowCount() != node.rows || split->GetColumnCount() != node.cols) {
        delete split;
        return false;
      }
      split->resize(node.cx, node.cy);
      parent.SetPane(node.row, node.col, split);
      for (const shell::ScreenNode& pane : node.panes)
        if (!BuildNode(pane, *split)) return false;
      split->RecalcLayout();
      return true;
    }
    case shell::ScreenNode::kView: {
      const ViewClass* cls = ViewClassFromType(node.viewType);
      if (!cls || !node.view) return false;
      auto* view = static_cast<CVelmoraView*>(parent.CreateViewInPane(
          node.row, node.col, [cls] { return static_cast<QWidget*>(cls->Create()); }, node.cx, node.cy));
      if (!view) return false;
      view->SetScreen(this);
      view->LoadXml(*node.view);
      return true;
    }
    case shell::ScreenNode::kWindow: {
      shell::ScreenList* screens = TheHost().screens;
      if (!screens) return false;
      m_tabView = static_cast<CTabView*>(parent.CreateViewInPane(
          node.row, node.col, [screens] { return static_cast<QWidget*>(NewTabView(*screens)); }, node.cx,
          node.cy));
      return m_tabView != nullptr;
    }
    default:
      return false;
  }
}

void CScreen::BuildDefault() {
  KMainSplitter* root = NewRoot();
  const int width = root->width();
  const int height = std::max(root->height() - KMainSplitter::kTabRowHeight, 0);
  auto* view = static_cast<CVelmoraView*>(
      root->CreateViewInPane(0, 0, [] { return static_cast<QWidget*>(new CEmptyView); }, width, height));
  view->SetScreen(this);
  view->OnInitialUpdate();
  if (shell::ScreenList* screens = TheHost().screens)
    m_tabView = static_cast<CTabView*>(root->CreateViewInPane(
        1, 0, [screens] { return static_cast<QWidget*>(NewTabView(*screens)); }, width,
        KMainSplitter::kTabRowHeight));
  root->RecalcLayout();
}

namespace {
CVelmoraView* FirstViewIn(QWidget* node) {
  if (auto* view = qobject_cast<CVelmoraView*>(node)) return view;
  if (auto* splitter = qobject_cast<platform::qt::GridSplitter*>(node))
    for (int r = 0; r < splitter->GetRowCount(); ++r)
      for (int c = 0; c < splitter->GetColumnCount(); ++c)
        if (CVelmoraView* view = FirstViewIn(splitter->GetPane(r, c))) return view;
  return nullptr;
}

void ViewsIn(QWidget* node, std::vector<CVelmoraView*>& views) {
  if (auto* view = qobject_cast<CVelmoraView*>(node)) {
    views.push_back(view);
    return;
  }
  if (auto* splitter = qobject_cast<platform::qt::GridSplitter*>(node))
    for (int r = 0; r < splitter->GetRowCount(); ++r)
      for (int c = 0; c < splitter->GetColumnCount(); ++c) ViewsIn(splitter->GetPane(r, c), views);
}
}  // namespace

CVelmoraView* CScreen::FirstView() const { return m_root ? FirstViewIn(m_root) : nullptr; }

std::vector<CVelmoraView*> CScreen::ViewsInOrder() const {
  std::vector<CVelmoraView*> views;
  if (m_root) ViewsIn(m_root, views);
  return views;
}

// --- the active view and repaints ---

void CScreen::SetActiveView(CVelmoraView* view) {
  CVelmoraView* previous = m_activeView.Get();
  m_activeView.Set(view);
  if (previous != view) RepaintViewCaption(previous);
  RepaintViewCaption(view);
}

void CScreen::RepaintViewCaption(CVelmoraView* view) {
  if (view) view->update(0, 0, view->width(), CVelmoraView::GetCaptionHeight());
}

void CScreen::RepaintTabs() {
  if (m_tabView) m_tabView->update();
}

void CScreen::RefreshConnectionIndicator() {
  // The reconnect watchdog calls this on the data manager's thread: the
  // window is only touched on its own.
  QPointer<CTabView> tabs = m_tabView;
  const auto invalidate = [tabs] {
    if (tabs) tabs->InvalidateIndicator();
  };
  if (QThread::currentThread() == qApp->thread()) invalidate();
  else platform::qt::QtMessageLoop::Gui()->Post(invalidate);
}
