// The strategy file dialogs over a scripts folder: creating a strategy
// through the wizard (the exact file), the refusals that keep a page open,
// built-in strategies, a damaged system library or signal, the signal
// list's moves and sorting.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialogs.h"
#include "script/el_library_file.h"
#include "script/el_script_library.h"
#include "script/el_script_source.h"
#include "shell/ui/small_controls.h"
#include "strategy/ui/strategy_dialogs.h"
#include "strategy/ui/strategy_pages.h"
// The strategy's header names a parameter "signals", a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "strategy/trading_strategy.h"
#pragma pop_macro("signals")
#include "strategy/ui/user_script_dialogs.h"
#include "tests/support/test_support.h"

using namespace strategy_dialogs;
namespace fs = std::filesystem;

namespace {

// Joins the cells of each top-level row with a bar between them. An empty cell still keeps its
// bar, so a user strategy reads "MyStrategy|" while a library one reads "BUILTIN|SYS".
std::vector<std::string> CellRows(const QTreeWidget& list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    std::string row;
    for (int c = 0; c < list.columnCount(); ++c) row += (c ? "|" : "") + list.topLevelItem(i)->text(c).toStdString();
    rows.push_back(row);
  }
  return rows;
}

// Signal lists may carry a row number before the name, so the search column comes from
// FirstDataColumn; other trees are searched in column 0. When two rows share a name the first is
// taken. A failed ASSERT leaves only this helper, and the calling test goes on.
void PickRow(QTreeWidget& list, const std::string& first) {
  auto* signalList = dynamic_cast<Gpp_SignalsList*>(&list);
  const auto items = list.findItems(QString::fromStdString(first), Qt::MatchExactly, signalList ? signalList->FirstDataColumn() : 0);
  ASSERT_FALSE(items.isEmpty()) << first;
  // Qt keeps the current item and the selection apart, so both are set and the pick does not
  // depend on the list's selection mode.
  list.setCurrentItem(items.front());
  items.front()->setSelected(true);
}

// S1 buys, S2 sells, X exits long; SYSSIG and BUILTIN in the system library.
class StrategyFolder : public ::testing::Test {
 protected:
  // The folder is set first because the signals are saved by name alone. The handler and the
  // runner are in place before any test opens a dialog, so boxes are recorded and modal dialogs
  // are answered in code instead of waiting for a user.
  void SetUp() override {
    script::EL_SetScriptsFolder(m_dir.path());
    m_previous = platform::ui::SetDialogHandler(m_dialogs);
    script_dialogs::SetDialogRunner([this](QDialog& dialog) {
      // A copy: an answer may put the next one in place while it runs.
      if (auto answer = m_answer) answer(dialog);
      return dialog.result();
    });
    Signal("S1", "If Close > Open Then Buy Next Bar at Market;");
    Signal("S2", "If Close < Open Then Sell Next Bar at Market;");
    Signal("X", "If Close < Open Then ExitLong Next Bar at Market;");
    Signal("SYSSIG", "If Close > Open Then Sell Next Bar at Market;");
    StrategyDefinition builtIn;
    // BUILTIN refers to S1, which stays a loose file in the folder.
    SignalNames(builtIn) = {"S1"};
    builtIn.Write(m_dir.path() / "BUILTIN.qvs");
    script::EL_ScriptLibraryWriter writer(m_dir.path() / "sys.tll");
    writer.WriteEntries({"SYSSIG.stl", "BUILTIN.qvs"}, true);
    writer.Commit();
    // The loose files go only after Commit, which leaves the library as the one place holding
    // SYSSIG and BUILTIN. SYSSIG is kept under another extension so that a test can put it back
    // beside the library's entry.
    fs::remove(m_dir.path() / "BUILTIN.qvs");
    fs::copy_file(m_dir.path() / "SYSSIG.stl", m_dir.path() / "SYSSIG.copy");
    fs::remove(m_dir.path() / "SYSSIG.stl");
  }
  // These settings outlive the fixture, and the runner holds a pointer to it, so the runner must
  // be cleared before the fixture is destroyed.
  void TearDown() override {
    script_dialogs::SetDialogRunner({});
    platform::ui::SetDialogHandler(m_previous);
    script::EL_SetScriptsFolder({});
  }
  void Signal(const std::string& name, const std::string& text) {
    auto source = script::EL_ScriptSource::Make(2, name);
    source->m_text = text;
    ASSERT_TRUE(source->Compile());
    ASSERT_TRUE(source->Save());
  }
  // Gives the whole history since the fixture was set up, questions left out, as "caption: text".
  // Tests that show several boxes therefore look at back() for the latest one.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& record : m_dialogs->Records())
      if (!record.question) texts.push_back(record.caption + ": " + record.text);
    return texts;
  }
  // The wizard's answer: the name and notes, the signals added in order.
  void CreateAnswer(const std::string& name, const std::string& notes, std::vector<std::string> added) {
    // Nothing runs here: the answer is stored and called when the runner gets a dialog. Name,
    // notes and signals are captured by value because the arguments are gone by then. A dialog of
    // another type is ignored and the answer stays armed.
    m_answer = [this, name, notes, added](QDialog& dialog) {
      auto* sheet = qobject_cast<Props_TradingStrategy*>(&dialog);
      if (!sheet) return;
      // Clearing the member destroys the stored function. This lambda can still use its captures
      // afterwards only because the runner calls a copy.
      m_answer = nullptr;
      sheet->findChild<QLineEdit*>("407")->setText(QString::fromStdString(name));
      sheet->findChild<QPlainTextEdit*>("1128")->setPlainText(QString::fromStdString(notes));
      sheet->Next();
      // Finish showing after Next means the signals page was reached, recorded as 1; a refused
      // name would record 0. The runner never shows the sheet, so isVisibleTo is asked, as
      // isVisible would be false either way.
      m_pages.push_back(sheet->findChild<QPushButton*>("finish")->isVisibleTo(sheet) ? 1 : 0);
      for (const std::string& signal : added) {
        // The picker's answer must be set before OnAdd, since the picker runs inside that call.
        // Each round replaces the answer of the round before.
        m_answer = [signal](QDialog& picker) {
          auto* available = qobject_cast<Dlg_AvailableSignals*>(&picker);
          PickRow(*available->List(), signal);
          available->accept();
        };
        sheet->Signals().OnAdd();
      }
      m_answer = nullptr;
      sheet->accept();
    };
  }

  testsupport::TempDir m_dir;
  std::shared_ptr<platform::ui::ScriptedDialogs> m_dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> m_previous;
  // While this is empty, a dialog given to the runner is left untouched and its current result is
  // returned.
  std::function<void(QDialog&)> m_answer;
  std::vector<int> m_pages;  // the wizard page after each Next
};

TEST_F(StrategyFolder, CreatingWritesTheStrategyFileAndListsIt) {
  Dlg_SelectStrategy dialog;
  auto* list = dialog.findChild<QTreeWidget*>("416");
  EXPECT_EQ(CellRows(*list), std::vector<std::string>{"BUILTIN|SYS"});
  CreateAnswer("MyStrategy", "abc", {"S1", "S2", "S1"});  // S1 again changes nothing
  dialog.OnCreate();
  EXPECT_EQ(m_pages, std::vector<int>{1});
  // The length is given because the text contains zero bytes, and a string built from the literal
  // alone would end at the first. The file names S1 and S2 once each, although three additions
  // were made.
  const std::string expected("QVCS\x40\0\0\0\0\0\0\0\x03\0\0\0abc\x02\0\0\0\x02\0\0\0S1\x02\0\0\0S2\0\0\0\0\0\0\0\0", 43);
  EXPECT_EQ(testsupport::ReadFile(m_dir.path() / "MyStrategy.qvs"), expected);
  EXPECT_EQ(CellRows(*list), (std::vector<std::string>{"BUILTIN|SYS", "MyStrategy|"}));
  EXPECT_TRUE(Boxes().empty());
}

// The trader picks a strategy, creates another through the wizard and
// applies: the new one is placed, not the one picked before.
TEST_F(StrategyFolder, AStrategyJustCreatedIsTheSelectedOneThatApplyPlaces) {
  StrategyDefinition channel;
  SignalNames(channel) = {"S2"};
  channel.Write(m_dir.path() / "Channel_Breakout.qvs");
  Dlg_SelectStrategy dialog;
  // The dialog is shown so that the rows have a layout for visualItemRect and the clicks to work
  // with.
  dialog.show();
  auto* list = dialog.findChild<QTreeWidget*>("416");
  const auto rows = list->findItems("Channel_Breakout", Qt::MatchExactly, 0);
  ASSERT_EQ(rows.size(), 1);
  // Item views take mouse events on their viewport, and visualItemRect gives its coordinates in
  // the viewport too.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(rows.front()).center());
  ASSERT_EQ(list->selectedItems(), rows);
  CreateAnswer("BrkStrat", "", {"S1"});
  QTest::mouseClick(dialog.findChild<QPushButton*>("417"), Qt::LeftButton);  // "Создать..."
  ASSERT_TRUE(fs::exists(m_dir.path() / "BrkStrat.qvs"));
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  // Exactly one row may be selected: the earlier pick must be dropped, not merely joined by the
  // new row.
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.front()->text(0), "BrkStrat");
  EXPECT_EQ(list->currentItem(), selected.front());
  QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);  // "Применить"
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.SelectedName(), "BrkStrat");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(StrategyFolder, RefusalsKeepTheUserOnThePage) {
  StrategyDefinition mine;
  SignalNames(mine) = {"S1"};
  mine.Write(m_dir.path() / "MyStrategy.qvs");
  struct Case {
    const char* name;
    const char* box;
  };
  const Case cases[] = {
      {"MyStrategy", "MyStrategy: Такая торговая стратегия уже существует"},
      {"BUILTIN", "BUILTIN: Такая торговая стратегия уже существует"},
      {"1abc", "1abc: Имя содержит недопустимые символы"},
  };
  for (const Case& c : cases) {
    StrategyDefinition definition;
    Props_TradingStrategy sheet(nullptr, {}, definition, false);
    // The sheet proposes this name even though a file of that name exists, so the first case is
    // refused with the proposal left as it is.
    EXPECT_EQ(sheet.General().Name(), "MyStrategy");
    sheet.findChild<QLineEdit*>("407")->setText(c.name);
    sheet.Next();
    EXPECT_FALSE(sheet.findChild<QPushButton*>("finish")->isVisibleTo(&sheet)) << c.name;
    EXPECT_EQ(Boxes().back(), c.box);
  }
  StrategyDefinition definition;
  Props_TradingStrategy sheet(nullptr, {}, definition, false);
  sheet.findChild<QLineEdit*>("407")->setText("Fresh");
  sheet.Next();
  sheet.accept();  // Finish on an empty list
  EXPECT_EQ(Boxes().back(), "Сигналы: Список сигналов пуст");
  // Rejected is also the result a QDialog starts with, so this shows that accept did not close the
  // sheet as accepted.
  EXPECT_EQ(sheet.result(), QDialog::Rejected);
}

TEST_F(StrategyFolder, BuiltInStrategiesCannotBeDeletedAndOkWantsARow) {
  Dlg_SelectStrategy dialog;
  auto* list = dialog.findChild<QTreeWidget*>("416");
  dialog.OnDelete();  // the first row is selected at start
  EXPECT_EQ(Boxes(), std::vector<std::string>{"BUILTIN: Нельзя удалить встроенную стратегию"});
  EXPECT_EQ(list->topLevelItemCount(), 1);
  // Clearing the selection leaves the current item in place, so the refusal below shows that
  // accept goes by the selection.
  list->clearSelection();
  dialog.accept();
  EXPECT_EQ(Boxes().back(), "Стратегия не выбрана: Пожалуйста выберите стратегию");
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  PickRow(*list, "BUILTIN");
  dialog.accept();
  EXPECT_EQ(dialog.SelectedName(), "BUILTIN");
  // Editing a built-in strategy shows it read-only and writes nothing.
  m_answer = [](QDialog& sheet) {
    EXPECT_FALSE(sheet.findChild<QPlainTextEdit*>("1128")->isEnabled());
    EXPECT_FALSE(sheet.findChild<QPushButton*>("1028")->isEnabled());
    sheet.accept();
  };
  dialog.OnEdit();
  // SetUp removed the loose file, so its presence here would mean that accepting the read-only
  // sheet had saved a copy.
  EXPECT_FALSE(fs::exists(m_dir.path() / "BUILTIN.qvs"));
}

TEST_F(StrategyFolder, DamagedFilesAreLeftOutAndUserStrategiesStayListed) {
  StrategyDefinition mine;
  // Two readable signals surround a damaged one and one with no file, so the page must skip both
  // and still go on to S2.
  SignalNames(mine) = {"S1", "BAD", "MISSING", "S2"};
  mine.Write(m_dir.path() / "Mine.qvs");
  testsupport::WriteFile(m_dir.path() / "BAD.stl", std::string("QVCS\x28\0\0\0\xff\xff\xff\x7f", 12));
  // Overwriting the library takes BUILTIN and SYSSIG out of the lists, while the loose files stay
  // listed.
  testsupport::WriteFile(m_dir.path() / "sys.tll", "damaged");
  Dlg_SelectStrategy dialog;
  EXPECT_EQ(CellRows(*dialog.findChild<QTreeWidget*>("416")), std::vector<std::string>{"Mine|"});
  Dlg_AvailableSignals available;
  EXPECT_EQ(available.List()->Names(), (std::vector<std::string>{"S1", "S2", "X"}));
  StrategyDefinition definition;
  SignalNames(definition) = SignalNames(mine);
  Pg_StrategyProps_Signals page(definition, false);
  EXPECT_EQ(page.List()->Names(), (std::vector<std::string>{"S1", "S2"}));
}

TEST_F(StrategyFolder, SignalListMovesWrapAroundAndSortsByFlags) {
  fs::copy_file(m_dir.path() / "SYSSIG.copy", m_dir.path() / "SYSSIG.stl");
  Dlg_AvailableSignals available;
  Gpp_SignalsList& all = *available.List();
  // The built-in signal and the folder's copy of it both appear.
  EXPECT_EQ(all.Names(), (std::vector<std::string>{"S1", "S2", "SYSSIG", "SYSSIG", "X"}));
  all.SortByColumn(2);  // "Продажа": the sellers first, otherwise in order
  EXPECT_EQ(all.Names(), (std::vector<std::string>{"S2", "SYSSIG", "SYSSIG", "S1", "X"}));
  // Only S1 buys, so sorting on the buy column brings it to the top from fourth place.
  all.SortByColumn(1);
  EXPECT_EQ(all.Names()[0], "S1");
  EXPECT_EQ(CellRows(all)[0], "S1|1|||");

  StrategyDefinition definition;
  SignalNames(definition) = {"S1", "S2", "X"};
  Pg_StrategyProps_Signals page(definition, false);
  Gpp_SignalsList& list = *page.List();
  EXPECT_FALSE(list.MoveUp());  // nothing selected
  list.setCurrentItem(list.topLevelItem(0));
  list.topLevelItem(0)->setSelected(true);
  // Moving the first row up wraps it to the end: S1, S2, X becomes S2, X, S1. The selection
  // travels with the row, so MoveDown then takes S1 from the end back to the front.
  EXPECT_TRUE(list.MoveUp());
  EXPECT_EQ(list.Names(), (std::vector<std::string>{"S2", "X", "S1"}));
  EXPECT_EQ(list.Selected()->m_name, "S1");
  EXPECT_TRUE(list.MoveDown());
  EXPECT_EQ(list.Names(), (std::vector<std::string>{"S1", "S2", "X"}));
  // The leading cell is the row's position, which reads 1 again after S1 has been to third place
  // and back. The picker's rows have no such cell.
  EXPECT_EQ(CellRows(list)[0], "1|S1|1|||");
  EXPECT_TRUE(page.Validate());
  EXPECT_EQ(SignalNames(definition), (std::vector<std::string>{"S1", "S2", "X"}));
}

TEST(StrategyPages, DebuggingOnlyInTestModeAndOnlySettingsCountAsAChange) {
  StrategyProps props;
  // Both pages work on this one props object, so each OnOK must leave the other page's fields
  // alone.
  StrategyColors colors;
  Pg_StrategyProps_Params params(props, true);
  Pg_StrategyProps_View view(props, colors, 0xFFFFFF);
  params.show();
  auto* debug = params.findChild<QCheckBox*>("1274");
  EXPECT_TRUE(debug->isVisible());
  debug->setChecked(true);
  // Finds a button by its caption inside one group. The cast in the last return gives both returns
  // the same type, which the lambda's deduced return type requires.
  auto radio = [&params](const char* group, const char* text) {
    for (auto* button : params.findChild<QWidget*>(group)->findChildren<QRadioButton*>())
      if (button->text() == text) return button;
    return static_cast<QRadioButton*>(nullptr);
  };
  // Leaving test mode both unticks and disables the debugging box; returning to it enables the box
  // again.
  radio("437", "Автоматический")->click();
  EXPECT_FALSE(debug->isChecked());
  EXPECT_FALSE(debug->isEnabled());
  radio("437", "Тестовый")->click();
  EXPECT_TRUE(debug->isEnabled());
  // Only the View page's flags and colours: no change for the strategy's run.
  view.findChild<QCheckBox*>("445")->setChecked(false);
  view.findChild<KColorPickBtn*>("430")->SetColor(0x123456);
  params.OnOK();
  view.OnOK();
  EXPECT_FALSE(params.Changed());
  EXPECT_EQ(props.showPriceFlag, 0);
  EXPECT_EQ(colors.sell, 0x123456u);
  radio("442", "Разрешать")->click();
  params.findChild<QLineEdit*>("440")->setText("3");
  // The same page is applied a second time, after the View page has written its flag. Writing back
  // a full copy of the props taken when the page was built could undo that.
  params.OnOK();
  EXPECT_TRUE(params.Changed());
  EXPECT_EQ(props.pyramiding, 2);
  EXPECT_EQ(props.buySpread, 3);
  EXPECT_EQ(props.showPriceFlag, 0);  // as the View page left it
  Pg_StrategyProps_Params placed(props, false);
  // An unshown widget reports isVisible as false in any case, so the page must be shown for the
  // next check to mean anything.
  placed.show();
  EXPECT_FALSE(placed.findChild<QCheckBox*>("1274")->isVisible());
}

}  // namespace
