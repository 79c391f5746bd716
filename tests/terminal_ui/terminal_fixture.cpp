/*
 * Drives a whole offline terminal the way a user would, through window-level keys and clicks, and
 * finds its views again after panes change. SetUp registers the view kinds and installs
 * process-wide hooks before the terminal starts; TearDown ends the terminal first and then takes
 * those hooks away, so the next test starts without them. The input helpers finish with Settle, so
 * a test can check the outcome at once. Views are followed by pane: PaneOf notes the splitter, row
 * and column, and ViewIn reads whatever view stands there later.
 */
#include "tests/terminal_ui/terminal_fixture.h"

#include "chat/ui/chat_view.h"
#include "data/client_data.h"
#include "script/el_script_source.h"
#include "shell/ui/grid_view.h"
#include "shell/ui/pane_splitter.h"
#include "shell/ui/view_types.h"
#include "strategy/ui/script_view.h"
#include "trading/ui/action_views.h"
#include "trading/ui/read_only_views.h"
#include "trading/ui/table_views.h"

namespace terminal_test {

using test_support::Settle;

const std::vector<WindowType>& WindowTypes() {
  static const std::vector<WindowType> types = {
      {1, 32929, "Empty"},
      {2, 32796, "Chart"},
      {3, 32788, "Table_Settled"},
      {4, 32787, "Table_Trades"},
      {5, 32791, "Table_GTC_Orders"},
      {6, 32785, "Table_RATES"},
      {7, 32893, "Table_History_ofOrders"},
      {8, 32790, "Table_Position_Review"},
      {9, 32786, "Table_Position_Account"},
      {10, 32908, "Ticks"},
      {11, 32789, "News"},
      {12, 32867, "ScriptEditor"},
      {14, 32957, "Chat"},
      {15, 0, "SysMessages"},
  };
  return types;
}

// The registrations, chart services, data manager and dialog answers must stand before Start,
// because views created there already rely on them. A failed Start ends SetUp early; googletest
// then skips the test body but still calls TearDown.
void TraderTerminal::SetUp() {
  trading_views::RegisterTradingViews();
  trading_views::RegisterActionViews();
  chat_ui::RegisterChat();
  RegisterScriptView();
  InstallChartServices();
  CVelmoraView::SetDataManager(&manager);
  // The dialogs a new view asks on creation: its filter, its instrument.
  CGridView::SetDialogRunner([](QDialog&) { return true; });
  trading_views::SetInstrumentChooser([](QWidget*) { return std::string("EUR|USD"); });
  Npp_Instrument eur(1);
  eur.m_currency = "EUR/USD";
  eur.m_label = "EUR|USD";
  eur.m_imm = 100000;
  eur.m_pips = 0.0001;
  // The flag is read here, before Start, so a test that wants no list has to clear it before this
  // SetUp runs.
  if (listAtStart) ClientData::instance().Instruments().Replace({eur});
  ASSERT_TRUE(terminal.Start());
  terminal.Show(1280, 1024);
  QApplication::setActiveWindow(&Frame());
  Settle();
}

void TraderTerminal::TearDown() {
  terminal.End();
  // A fixture that started the manager's thread has it stopped first: the
  // pass below carries out the closed views' detaches on this thread alone.
  manager.StopThread();
  manager.Run();
  CGridView::SetDialogRunner(nullptr);
  trading_views::SetInstrumentChooser(nullptr);
  RemoveChartServices();
  CVelmoraView::SetDataManager(nullptr);
  // The instrument list is a singleton: whatever stayed in it, the awaited flag included, would
  // reach the next test.
  ClientData::instance().Instruments().Clear();
  ClientData::instance().Instruments().SetAwaited(false);
}

void TraderTerminal::Select(int index) {
  ASSERT_TRUE(app->SelectScreen(index, true));
  Settle();
}

void TraderTerminal::Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  // To the top-level window with the focus, which hands it on as it does a
  // key of the window system.
  QWidget* focus = QApplication::focusWidget();
  QWidget* top = focus ? focus->window() : static_cast<QWidget*>(&Frame());
  QTest::keyClick(top->windowHandle(), key, modifiers);
  Settle();
}

void TraderTerminal::Type(const QString& text) {
  // Each character as a keyboard layout gives it: its text, no key code of
  // its own (a Cyrillic letter has none).
  for (const QChar c : text) {
    // Looked up anew for each character, since the one before may have moved the focus.
    QWidget* focus = QApplication::focusWidget();
    QTest::sendKeyEvent(QTest::Click, focus ? focus : static_cast<QWidget*>(&Frame()), Qt::Key_unknown, QString(c),
                        Qt::NoModifier);
  }
  Settle();
}

void TraderTerminal::Click(QWidget* window, QPoint at) {
  // The point is given in the window's own coordinates and has to be mapped, because the event
  // enters through the top-level window.
  QWidget* top = window->window();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, window->mapTo(top, at));
  Settle();
}

std::vector<CVelmoraView*> TraderTerminal::Views() {
  std::vector<CVelmoraView*> views;
  if (CScreen* screen = Current(); screen && screen->GetRootSplitter())
    for (CVelmoraView* view : screen->GetRootSplitter()->findChildren<CVelmoraView*>()) views.push_back(view);
  return views;
}

CVelmoraView* TraderTerminal::ViewOfType(int type) {
  for (CVelmoraView* view : Views())
    if (view->GetViewType() == type) return view;
  return nullptr;
}

CVelmoraView* TraderTerminal::FocusView() {
  // The focus can sit on a child such as a view's grid, so the walk goes up through the parents to
  // the nearest enclosing view.
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (auto* view = qobject_cast<CVelmoraView*>(w)) return view;
  return nullptr;
}

TraderTerminal::Pane TraderTerminal::PaneOf(CVelmoraView* view) {
  Pane pane;
  auto* splitter = view ? qobject_cast<PaneSplitter*>(view->parentWidget()) : nullptr;
  // The splitter is set only when FindPane succeeds; a null splitter therefore marks a view that
  // stands in no pane, and ViewIn answers null for it.
  if (splitter && splitter->FindPane(view, pane.row, pane.col)) pane.splitter = splitter;
  return pane;
}

CVelmoraView* TraderTerminal::ViewIn(const Pane& pane) {
  auto* splitter = qobject_cast<PaneSplitter*>(pane.splitter);
  return splitter ? qobject_cast<CVelmoraView*>(splitter->GetPane(pane.row, pane.col)) : nullptr;
}

CScriptView* TraderTerminal::ReplaceByEditor(CVelmoraView* view, const std::string& text) {
  auto* editor = dynamic_cast<CScriptView*>(Replace(view, CScriptView::kViewType));
  if (!editor) return nullptr;
  auto script = script::EL_ScriptSource::Make(0, "F");
  script->m_text = text;
  script->m_dirty = false;
  editor->SetScript(std::move(script));
  return editor;
}

// The pane is noted before the command because the old view leaves it. The chooser answers with
// the wanted type for this one command only and is then taken away.
CVelmoraView* TraderTerminal::Replace(CVelmoraView* view, int type) {
  const Pane pane = PaneOf(view);
  CVelmoraView::SetTypeChooser([type](QWidget*) { return type; });
  view->OnCommand(view_cmd::kAssignView);
  CVelmoraView::SetTypeChooser(nullptr);
  Settle();
  return ViewIn(pane);
}

}  // namespace terminal_test
