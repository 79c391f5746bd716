// The menu bar from the keyboard: F10, and Alt pressed and released alone,
// put the focus on the bar's first entry and give it back again, while Alt
// with a key (an accelerator) or with the mouse leaves the bar alone; and
// in every menu of the main window, whatever view is in use, no two items
// have the same underlined letter.
#include <QMenu>
#include <QMenuBar>
#include <map>

#include "data/client_data.h"
#include "strategy/ui/script_view.h"
#include "tests/terminal_ui/terminal_fixture.h"

namespace terminal_test {
namespace {

using test_support::Settle;

// The underlined letter of a menu text (upper case), or none.
QChar Mnemonic(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '&') {
      if (text[i + 1] != '&') return text[i + 1].toUpper();
      ++i;  // "&&" is an ampersand shown
    }
  return {};
}

class MenuKeys : public TraderTerminal {
 protected:
  QMenuBar* Bar() { return Frame().menuBar(); }
  QWidget* Window() { return &Frame(); }
  // A lone Alt as the window system gives it.
  void AltAlone() {
    QTest::keyClick(Window()->windowHandle(), Qt::Key_Alt);
    Settle();
  }
  bool OnBar() { return QApplication::focusWidget() == Bar() && Bar()->activeAction() == Bar()->actions().front(); }
  // The colour the bar shows at the left edge of an entry.
  QRgb EntryColour(int index) {
    const QRect entry = Bar()->actionGeometry(Bar()->actions().at(index));
    return Bar()->grab().toImage().pixel(entry.left() + 2, entry.center().y());
  }
};

TEST_F(MenuKeys, F10AndAltAloneReachTheMenuBarAltWithAKeyOrTheMouseDoesNot) {
  Select(0);
  ClickMiddle(ViewOfType(6));
  QWidget* grid = QApplication::focusWidget();
  ASSERT_TRUE(grid);
  const std::function<void()> ways[] = {[this] { Key(Qt::Key_F10); }, [this] { AltAlone(); }};
  const QRgb plain = EntryColour(0);
  for (const auto& way : ways) {
    way();
    EXPECT_TRUE(OnBar());
    // The entry the keyboard is on is marked.
    EXPECT_NE(EntryColour(0), plain);
    EXPECT_EQ(EntryColour(1), plain);
    // The arrows go along the entries; the same key comes back.
    Key(Qt::Key_Right);
    EXPECT_EQ(Bar()->activeAction(), Bar()->actions().at(1));
    way();
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(Bar()->activeAction(), nullptr);
  }
  // Esc gives the focus back too, and is the bar's alone (not the
  // accelerator that leaves full screen).
  Key(Qt::Key_F10);
  ASSERT_TRUE(OnBar());
  Key(Qt::Key_Escape);
  EXPECT_EQ(QApplication::focusWidget(), grid);
  EXPECT_FALSE(CVelmoraView::FullScreen());

  // Alt with a key or the mouse leaves the bar alone.
  Select(1);
  CScriptView* editor = ReplaceByEditor(ViewOfType(10), "Value1 = 1;");
  ASSERT_TRUE(editor);
  ClickMiddle(editor->Editor()->viewport());
  editor->Editor()->moveCursor(QTextCursor::End);
  Type("x");
  // Alt held through Backspace: the undo accelerator, and the bar stays out.
  QWindow* window = Window()->windowHandle();
  QTest::keyClick(window, Qt::Key_Backspace, Qt::AltModifier);
  Settle();
  EXPECT_EQ(editor->EditorText(), "Value1 = 1;");
  EXPECT_EQ(QApplication::focusWidget(), editor->Editor());
  EXPECT_EQ(Bar()->activeAction(), nullptr);
  // Alt held through a click (a drag's start and end).
  QTest::keyPress(window, Qt::Key_Alt);
  QTest::mouseClick(window, Qt::LeftButton, Qt::AltModifier,
                    editor->Editor()->viewport()->mapTo(Window(), QPoint(20, 5)));
  QTest::keyRelease(window, Qt::Key_Alt);
  Settle();
  EXPECT_EQ(QApplication::focusWidget(), editor->Editor());
  EXPECT_EQ(Bar()->activeAction(), nullptr);
}

TEST_F(MenuKeys, NoTwoItemsOfAMenuShareTheirUnderlinedLetter) {
  // Labels of the server's with an ampersand in them.
  std::vector<Npp_Instrument> instruments;
  for (const char* label : {"EUR|USD", "S&P500", "S&P100"}) {
    Npp_Instrument instrument(static_cast<int>(instruments.size()) + 1);
    instrument.m_label = label;
    instruments.push_back(instrument);
  }
  ClientData::instance().Instruments().Replace(instruments);
  Frame().FillInstruments();
  // Every window type in use in turn: the bar holds its menu then.
  Select(0);
  CVelmoraView* view = ViewOfType(6);
  for (const WindowType& type : WindowTypes()) {
    SCOPED_TRACE(type.name);
    view = Replace(view, type.type);
    ASSERT_TRUE(view);
    ClickMiddle(view);
    // Each menu (the bar itself, then its menus and theirs): the letters
    // taken, by item.
    std::vector<std::pair<QString, const QWidget*>> menus{{"(bar)", Bar()}};
    for (std::size_t m = 0; m < menus.size(); ++m) {
      std::map<QChar, QString> taken;
      for (QAction* item : menus[m].second->actions()) {
        if (item->menu()) menus.emplace_back(item->text(), item->menu());
        const QChar letter = Mnemonic(item->text());
        if (letter.isNull()) continue;
        const auto [other, fresh] = taken.emplace(letter, item->text());
        EXPECT_TRUE(fresh) << menus[m].first.toStdString() << ": " << other->second.toStdString() << " and "
                           << item->text().toStdString() << " share " << QString(letter).toStdString();
      }
    }
  }
  // Every item of the view menu has a letter of its own.
  QMenu* viewMenu = Bar()->actions().at(2)->menu();
  ASSERT_TRUE(viewMenu);
  for (QAction* item : viewMenu->actions())
    EXPECT_FALSE(Mnemonic(item->text()).isNull()) << item->text().toStdString();
}

// Every entry of the menu bar has a letter, and so has every item of the
// menus the main window makes (the screen menu, the account's and the
// system's, ...), of the window menu at the head of each view's «Окна» and
// of a table view's «Окна» (the instruments are the server's labels). The
// same letter twice in one menu is the other test's.
TEST_F(MenuKeys, EveryEntryOfTheBarAndItemOfTheFramesMenusHasALetter) {
  Select(0);
  for (const int type : {6, 1}) {
    SCOPED_TRACE(type);
    CVelmoraView* view = Replace(ViewOfType(6) ? ViewOfType(6) : Views().front(), type);
    ASSERT_TRUE(view);
    ClickMiddle(view);
    const QList<QAction*> entries = Bar()->actions();
    ASSERT_EQ(entries.size(), 10);
    std::vector<const QMenu*> menus;
    for (int pos = 0; pos < entries.size(); ++pos) {
      EXPECT_FALSE(Mnemonic(entries[pos]->text()).isNull()) << "bar: " << entries[pos]->text().toStdString();
      if (pos != 1 && pos != 3 && entries[pos]->menu()) menus.push_back(entries[pos]->menu());
    }
    // «Окна»: the view's window menu heads it.
    QMenu* frames = entries[3]->menu();
    ASSERT_TRUE(frames);
    ASSERT_TRUE(frames->actions().front()->menu());
    EXPECT_FALSE(Mnemonic(frames->actions().front()->text()).isNull()) << frames->actions().front()->text().toStdString();
    menus.push_back(frames->actions().front()->menu());
    if (type == 6) menus.push_back(frames);  // the rates board: a table view
    for (const QMenu* menu : menus)
      for (const QAction* item : menu->actions()) {
        if (item->isSeparator()) continue;
        EXPECT_FALSE(Mnemonic(item->text()).isNull()) << menu->title().toStdString() << ": "
                                                      << item->text().toStdString();
      }
  }
}

// Whatever view is in use, every item of «Окна» and of the menus under it
// has a letter: the view's own items there (the chart's, the script
// editor's, the news' and the chat's) are reached by the keyboard as the
// frame's are.
TEST_F(MenuKeys, EveryItemOfEachViewsWindowMenuHasALetter) {
  Select(0);
  CVelmoraView* view = ViewOfType(6);
  for (const WindowType& type : WindowTypes()) {
    SCOPED_TRACE(type.name);
    view = Replace(view, type.type);
    ASSERT_TRUE(view);
    ClickMiddle(view);
    QMenu* frames = Bar()->actions().at(3)->menu();
    ASSERT_TRUE(frames);
    std::vector<const QMenu*> menus{frames};
    for (std::size_t m = 0; m < menus.size(); ++m)
      for (const QAction* item : menus[m]->actions()) {
        if (item->isSeparator()) continue;
        if (item->menu()) menus.push_back(item->menu());
        EXPECT_FALSE(Mnemonic(item->text()).isNull()) << menus[m]->title().toStdString() << ": "
                                                      << item->text().toStdString();
      }
  }
}

}  // namespace
}  // namespace terminal_test
