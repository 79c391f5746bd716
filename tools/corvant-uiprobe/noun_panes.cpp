// panes: a screen's root splitter with an empty view over the tab strip;
// `command ID` goes to the view with the focus, Esc to full screen and back.
// screen: a screen loaded from its file (or a new one), shown in a frame
// and saved as the main frame saves it.
#include <QKeySequence>
#include <QResizeEvent>
#include <cstdio>
#include <string>

#include "platform/qt/command_router.h"
#include "shell/core/screen_list.h"
#include "shell/ui/pane_splitter.h"
#include "shell/ui/screen.h"
#include "shell/ui/tab_view.h"
#include "shell/ui/velmora_view.h"
#include "shell/ui/view_types.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace uiprobe {
namespace {

// Builds a pane layout or loads a screen, lets the session run its steps on it, and prints the
// state that results. Both runners follow one pattern: a frame installed with SetViewFrame is told
// which view is active and passes it to the command router, so commands and the Escape key reach
// that view. Frame and router are locals of the runner, so the frame is withdrawn before the
// runner returns. PrintNode and DumpButtons walk the same splitter tree recursively, one for its
// structure, the other for the caption buttons.
class PanesFrame : public ViewFrame {
 public:
  PanesFrame(CScreen& screen, platform::qt::CommandRouter& router) : m_screen(screen), m_router(router) {}
  CScreen* CurrentScreen() override { return &m_screen; }
  QWidget* MainWindow() override { return m_screen.GetRootSplitter(); }
  void ActiveViewChanged(CVelmoraView* view) override { m_router.SetActiveView(view); }
  void ViewDestroyed(CVelmoraView* view) override {
    // The router is cleared when the view going away is the one it points to. The end of another
    // view must leave the target alone, or closing a background pane would cut the active one off
    // from its commands.
    if (m_router.ActiveView() == static_cast<platform::qt::CommandTarget*>(view)) m_router.SetActiveView(nullptr);
  }

 private:
  CScreen& m_screen;
  platform::qt::CommandRouter& m_router;
};

// The caller passes row and col, the node's place in its parent splitter; the root gets -1,-1,
// which would show if the root were itself a view. A widget of none of the three kinds prints
// nothing. The layout of RunPanes gives "main 2x1", then, indented by two spaces, a view line with
// 0,0 and "tabs".
void PrintNode(QWidget* node, int depth, int row, int col) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  if (auto* view = qobject_cast<CVelmoraView*>(node)) {
    std::printf("%sview %d %s %d,%d %dx%d\n", indent.c_str(), view->GetViewType(), view->GetViewName().c_str(), row,
                col, view->width(), view->height());
  } else if (auto* splitter = qobject_cast<PaneSplitter*>(node)) {
    // KMainSplitter passes the PaneSplitter cast as well, so the second cast tells the root from
    // the splitters nested in it.
    std::printf("%s%s %dx%d\n", indent.c_str(), qobject_cast<KMainSplitter*>(node) ? "main" : "split",
                splitter->GetRowCount(), splitter->GetColumnCount());
    for (int r = 0; r < splitter->GetRowCount(); ++r)
      for (int c = 0; c < splitter->GetColumnCount(); ++c)
        if (QWidget* pane = splitter->GetPane(r, c)) PrintNode(pane, depth + 1, r, c);
  } else if (qobject_cast<CTabView*>(node)) {
    std::printf("%stabs\n", indent.c_str());
  }
}

// Leaves are views: a tab strip gives no lines, and a button the view does not have comes back
// null and is skipped. Positions are relative to the button's parent widget, not to the window.
void DumpButtons(QWidget* node) {
  if (auto* view = qobject_cast<CVelmoraView*>(node)) {
    for (int id : {view_cmd::kDeleteFrame, view_cmd::kFullScreen, view_cmd::kSplitHorizontally,
                   view_cmd::kSplitVertically})
      if (HoverImageButton* b = view->CaptionButton(id))
        std::printf("view %s button %d %d,%d %dx%d %s\n", view->GetViewName().c_str(), id, b->x(), b->y(), b->width(),
                    b->height(), b->isEnabled() ? "enabled" : "disabled");
  } else if (auto* splitter = qobject_cast<PaneSplitter*>(node)) {
    for (int r = 0; r < splitter->GetRowCount(); ++r)
      for (int c = 0; c < splitter->GetColumnCount(); ++c)
        if (QWidget* pane = splitter->GetPane(r, c)) DumpButtons(pane);
  }
}

int RunPanes(Session& session) {
  shell::ScreenList screens;
  auto owned = std::make_unique<CScreen>("Screen1");
  // Taken before the pointer moves into the list. The move hands over ownership and leaves the
  // object where it is, so the reference holds for as long as the list keeps the screen.
  CScreen& screen = *owned;
  screens.Append(std::move(owned));
  screens.SelectScreen(0, false);

  platform::qt::CommandRouter router;
  router.BindKey(QKeySequence(Qt::Key_Escape), view_cmd::kFullScreenKey);
  session.SetRouter(&router);
  PanesFrame frame(screen, router);
  SetViewFrame(&frame);

  auto* root = new KMainSplitter;
  root->resize(session.Size(QSize(800, 600)));
  auto* tabs = new CTabView(screens);
  root->SetPane(1, 0, tabs);
  screen.SetWindows(root, tabs);
  CVelmoraView* view = ViewClassFromType(1)->Create();
  // The order is screen, pane, initial update: when OnInitialUpdate runs, the view already knows
  // its screen and sits in the splitter.
  view->SetScreen(&screen);
  root->SetPane(0, 0, view);
  view->OnInitialUpdate();
  view->setFocus();
  screen.SetActiveView(view);
  router.SetActiveView(view);
  // Assign View answers with the empty view (no one to ask here).
  CVelmoraView::SetTypeChooser([](QWidget*) { return 1; });

  session.SetDumper([](QWidget* w) { DumpButtons(w); });
  const int rc = session.Present(root);
  if (session.args().size() && HasFlag(session.args(), "--tree")) {
    PrintNode(root, 0, -1, -1);
    if (CVelmoraView* full = CVelmoraView::FullScreenView())
      std::printf("fullscreen view %d %s %dx%d\n", full->GetViewType(), full->GetViewName().c_str(), full->width(),
                  full->height());
  }
  // Printed before the view is brought home, so the line tells the state the steps left behind.
  std::printf("fullscreen=%s\n", CVelmoraView::FullScreen() ? "on" : "off");
  // The full-screen view lives outside the tree; bring it home before the end.
  if (CVelmoraView* full = CVelmoraView::FullScreenView()) full->ToggleFullScreen();
  // The frame is still installed here, so views that go with the tree can report to it and the
  // router drops its target.
  delete root;
  SetViewFrame(nullptr);
  return rc;
}

// The main frame's client area: the screen's root splitter fills it.
class ProbeFrame : public QWidget {
 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Direct children only: a splitter deeper down takes its geometry from its own parent.
    for (auto* root : findChildren<KMainSplitter*>(QString(), Qt::FindDirectChildrenOnly)) root->setGeometry(rect());
  }
};

// Unlike PanesFrame it holds a reference to the caller's pointer. It can therefore be installed
// while that pointer is still null, and follows it once the screen is made.
class ScreenFrame : public ViewFrame {
 public:
  ScreenFrame(CScreen*& screen, QWidget& main, platform::qt::CommandRouter& router)
      : m_screen(screen), m_main(main), m_router(router) {}
  CScreen* CurrentScreen() override { return m_screen; }
  QWidget* MainWindow() override { return &m_main; }
  void ActiveViewChanged(CVelmoraView* view) override { m_router.SetActiveView(view); }
  void ViewDestroyed(CVelmoraView* view) override {
    if (m_router.ActiveView() == static_cast<platform::qt::CommandTarget*>(view)) m_router.SetActiveView(nullptr);
  }

 private:
  CScreen*& m_screen;
  QWidget& m_main;
  platform::qt::CommandRouter& m_router;
};

int RunScreen(Session& session) {
  const Args& args = session.args();
  // The options named here take a value, which must not be mistaken for FILE.
  const Args positional = Positional(args, {"--save", "--login", "--folder"});
  const std::string file = positional.empty() ? std::string() : positional.front();
  shell::ScreenList screens;
  ProbeFrame main;
  main.resize(session.Size(QSize(800, 600)));
  // The host holds the addresses of two locals, so it is set before a screen exists and emptied
  // again before they go.
  CScreen::SetHost({&main, &screens, Option(args, "--login", "probe"), Option(args, "--folder", ""), {}, {}, {}});
  CScreen* screen = nullptr;
  platform::qt::CommandRouter router;
  router.BindKey(QKeySequence(Qt::Key_Escape), view_cmd::kFullScreenKey);
  session.SetRouter(&router);
  ScreenFrame frame(screen, main, router);
  SetViewFrame(&frame);
  CVelmoraView::SetTypeChooser([](QWidget*) { return 1; });

  auto owned = std::make_unique<CScreen>();
  // Assigned before Load, so that CurrentScreen() already answers with this screen while the file
  // is read.
  screen = owned.get();
  if (!file.empty()) {
    std::printf("loaded=%d\n", screen->Load(file) ? 1 : 0);
    // What the terminal's start tells of a file it could not read, and the
    // copy it keeps before anything may write over the file.
    if (const std::string notice = screen->KeepUnreadFile(); !notice.empty())
      std::printf("notice: %s\n", notice.c_str());
  }
  screens.Append(std::move(owned));
  screens.SelectScreen(0, false);
  screen->Show();
  // A screen may have no view; then neither the focus nor the router's target is set.
  if (CVelmoraView* view = screen->FirstView()) {
    view->setFocus();
    screen->SetActiveView(view);
    router.SetActiveView(view);
  }
  // The walk starts at the root splitter and not at the widget passed in: a ProbeFrame is neither
  // view nor splitter, and DumpButtons would print nothing for it.
  session.SetDumper([screen](QWidget*) { DumpButtons(screen->GetRootSplitter()); });
  const int rc = session.Present(&main);
  if (HasFlag(args, "--tree")) PrintNode(screen->GetRootSplitter(), 0, -1, -1);
  int saved = 0;
  const std::string out = Option(args, "--save", "");
  if (!out.empty()) saved = screen->SaveAs(out) ? 0 : 1;
  std::printf("name=%s\n", screen->GetName().c_str());
  if (CVelmoraView* full = CVelmoraView::FullScreenView()) full->ToggleFullScreen();
  SetViewFrame(nullptr);
  CScreen::SetHost({});
  // The session's status wins over a failed save: 2 and 1 give 2, 0 and 1 give 1. A file that did
  // not load changes neither.
  return rc ? rc : saved;
}

}  // namespace

UIPROBE_NOUN("screen",
             "[FILE] [--tree] [--save OUT] [--login L] [--folder DIR]   (loads FILE and prints loaded=0|1 and, for "
             "a file that gave no layout, notice: TEXT as the start tells it, its copy kept; or makes a new screen; "
             "shows it, runs the steps, prints the tree as panes does, saves to OUT as the close does; last line "
             "name=NAME; exit 1 when the save failed)",
             RunScreen);

UIPROBE_NOUN("panes",
             "[--tree]   (a root splitter with an empty view over the tab strip; `command ID` goes to the view "
             "with the focus, Esc toggles full screen; --tree prints main|split RxC, view TYPE NAME R,C WxH, tabs; "
             "--dump lists the caption buttons)",
             RunPanes);

}  // namespace uiprobe
