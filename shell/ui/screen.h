#pragma once
// CScreen: one screen of the main window: its name, the path of its layout
// file, the layout read from that file until the windows are built, the
// window tree (the root splitter over the tab strip), the view that last had
// the focus and the table of chart data-stream slots.
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/xml/parser.h"
#include "shell/core/screen_layout.h"
#include "shell/core/screen_list.h"
#include "shell/core/stream_slot_table.h"
#include "shell/ui/pane_splitter.h"
#include "shell/ui/tab_view.h"
#include "shell/ui/velmora_view.h"

namespace shell {
struct ScreenLayout;
struct ScreenNode;
}  // namespace shell

namespace XML_Parser {
class DomNode;
class Tag;
}

// What the screens need of the program: where their windows go, the screen
// list their tab strips show, the login that prefixes default file names,
// and what the main frame does after a screen was shown.
struct ScreenHost {
  QWidget* parent = nullptr;               // the main frame's client area
  shell::ScreenList* screens = nullptr;    // for the tab strips
  std::string login;                       // default file names: login + "_" + name
  std::string folder;                      // empty: the program folder
  std::function<void(CScreen&)> afterShow; // layout, title, toolbar bands
  // The tab strips' screen menu commands and their indicator's double click
  // (none: the strip's own defaults).
  std::function<void(int id)> screenCommand;
  std::function<void()> connectToggle;
};

class CScreen : public shell::ScreenItem {
 public:
  static constexpr int kVersion = 2;

  // An empty name becomes "New%d" (the shared counter, past the numbers
  // whose default file is in use).
  explicit CScreen(std::string name = {});
  // Destroys the windows, then the layout.
  ~CScreen() override;
  CScreen(const CScreen&) = delete;
  CScreen& operator=(const CScreen&) = delete;

  static void SetHost(ScreenHost host);
  static const ScreenHost& Host();
  // Where screen files are kept and their file dialogs start: the host's
  // folder, else the program folder.
  static std::string Folder();

  std::string Name() const override { return m_name; }
  const std::string& GetName() const { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }
  const std::string& GetPath() const { return m_path; }
  void SetPath(std::string path) { m_path = std::move(path); }
  bool HasLayout() const { return static_cast<bool>(m_tree); }

  // Reads a layout file (none: an open dialog asks which); true when a
  // current-format layout was read. Older files are offered for conversion.
  bool Load(const std::optional<std::string>& path);
  // Reads a layout from a file's bytes (windows-1251) that `path` is to
  // hold; true when a current-format layout was read.
  bool LoadBytes(const std::string& bytes, const std::string& path);
  // The file at the path could not be written: the next save writes these
  // bytes there, shown or not, unless the windows are saved first.
  void KeepBytesUntilSaved(std::string bytes);
  // Why the last Load read no layout, or only part of one.
  // NoLayout: the file reads whole but holds no layout that can be shown
  // (see UsableLayout); it is kept as one that does not read.
  enum class FileProblem { None, Missing, Unreadable, Damaged, PartlyRead, NotConverted, NoLayout };
  FileProblem LoadProblem() const { return m_loadProblem; }
  // After a Load with a problem: the screen keeps standing for its file.
  // A screen whose file gave no layout takes the name its tab had
  // (`listedName`, from the screen list), else the one the file's head
  // gives, else the file's; a file read in part or not at all is copied to
  // "<file>.damaged" (the next free name of that series) so a later save
  // loses nothing. A file that gave no layout is not written over while
  // the screen holds only the empty view it opened with (nothing of the
  // trader's would be saved, and the file keeps what could not be shown);
  // one that is there but could not be read or copied is never written
  // over. The text for the trader (in Russian), naming the screen as its
  // tab shows it; empty when there was no problem.
  std::string KeepUnreadFile(const std::string& listedName = {});
  // Writes the layout file (with ask, a save dialog chooses the path
  // first; a file another screen has open is refused, and the user told);
  // false when cancelled or the file could not be written (the old
  // file and the layout stay). Why it was not written (the screen, the
  // file and the system's reason) goes to `failure` when given, else to
  // the user in a box.
  bool Save(bool ask, std::string* failure = nullptr);
  bool SaveAs(const std::string& path);

  // Shows the screen, building its windows on first use (from the layout,
  // else the default one).
  void Show() override;
  // Whether the layout holds a strategy that held trades in the account
  // when it was saved: such a screen's windows are built at the start, so
  // that the strategy manages those trades whether or not the screen is on
  // show.
  bool HoldsStrategyTrades() const;
  // Builds the windows of a screen not shown yet and leaves them hidden.
  void BuildHidden();
  void Hide() override;
  void RepaintTabs() override;

  CVelmoraView* GetActiveView() const { return m_activeView.Get(); }
  // Remembers the view that took the focus and repaints both captions.
  void SetActiveView(CVelmoraView* view);
  void RepaintViewCaption(CVelmoraView* view);
  void RefreshConnectionIndicator();

  // The first view of the window tree, row by row (none before Show).
  CVelmoraView* FirstView() const;
  // Every view of the window tree, row by row: the order the layout file
  // keeps them in (none before Show).
  std::vector<CVelmoraView*> ViewsInOrder() const;
  KMainSplitter* GetRootSplitter() const { return m_root.data(); }
  CTabView* GetTabView() const { return m_tabView.data(); }
  StreamSlotTable& GetStreamSlots() { return m_streamSlots; }
  // Windows built by someone else (the harness's own tree).
  void SetWindows(KMainSplitter* root, CTabView* tabs);

  // The layout of the windows as they stand, for the file.
  shell::ScreenLayout LayoutFromWindows() const;

  // Whether a current-format document holds a layout the screen can build:
  // its splitters place a pane in every cell of their grids exactly once
  // (the root two rows of one column: the content over the tab strip), of
  // 1 to 16 rows and columns, nested at most 32 deep; each pane is a
  // splitter (CLASS 0), a view (CLASS 2) whose View element's type names a
  // view class, or a window (CLASS 3); sizes within +-2^20 pixels. The
  // reason when not.
  static bool UsableLayout(const shell::ScreenDocument& document, std::string& why);

 private:
  bool ReadFile(bool mayConvert);
  bool ConvertAndLoad(int version, std::unique_ptr<XML_Parser::Tag> tree);
  // Whether a converted document, read back, holds a usable layout.
  bool ConvertedIsUsable(const XML_Parser::DomNode& result) const;
  bool BuildFromLayout(const shell::ScreenLayout& layout);
  bool BuildNode(const shell::ScreenNode& node, PaneSplitter& parent);
  void BuildDefault();
  KMainSplitter* NewRoot();
  // The windows hold only the empty view of the default layout.
  bool HoldsOnlyTheEmptyView() const;
  void DestroyWindows();
  std::string DefaultPath() const;

  // The layout file as read, until a save replaces it; the layout read from
  // it shares it.
  shell::ScreenDocument m_tree;
  ActiveViewSlot m_activeView;
  StreamSlotTable m_streamSlots;
  QPointer<KMainSplitter> m_root;
  QPointer<CTabView> m_tabView;
  std::string m_name;
  std::string m_path;
  FileProblem m_loadProblem = FileProblem::None;
  XML_Parser::ParseProblem m_readProblem = XML_Parser::ParseProblem::None;  // what the parser met
  // A file that was not read and has no copy: no save writes over it.
  std::string m_keptFile;
  // A file whose layout this screen could not show (its copy is kept): no
  // save writes over it while the screen holds only its empty view.
  std::string m_heldFile;
  // The file was moved aside unread (too large, or no regular file): a
  // save writes the screen even when it was never shown.
  bool m_fileMovedAside = false;
  // The layout's bytes that its file does not hold yet.
  std::optional<std::string> m_unwrittenBytes;
};
