// The user script dialogs over a scripts folder with a system library: the
// open dialog's statuses, deleting and remembered kind; the indicators to
// place; moving between the export and import lists; a function's
// properties; the chart's indicator list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialogs.h"
#include "script/el_library_file.h"
#include "script/el_script_library.h"
#include "script/el_script_source.h"
#include "script/el_word_trie.h"
#include "strategy/ui/user_script_dialogs.h"
#include "tests/support/test_support.h"

using namespace script_dialogs;
namespace fs = std::filesystem;

namespace {

// Rows come back top to bottom, so comparing them checks the order as well as the content.
std::vector<std::string> Rows(const QListWidget& list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list.count(); ++i) rows.push_back(list.item(i)->text().toStdString());
  return rows;
}

// Joins the first two columns, name and status, so "SB|CS" is script SB with status CS.
std::vector<std::string> Rows(const QTreeWidget& list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list.topLevelItemCount(); ++i)
    rows.push_back(list.topLevelItem(i)->text(0).toStdString() + "|" + list.topLevelItem(i)->text(1).toStdString());
  return rows;
}

// An empty selection becomes "(none)", which lets a table of steps compare it like a row's text.
std::string Selected(const QListWidget& list) {
  const auto items = list.selectedItems();
  return items.isEmpty() ? "(none)" : items.front()->text().toStdString();
}

// SA in the system library; SB compiled with its source; SC copied from a
// library; SN saved without a tree; F a function.
class ScriptFolder : public ::testing::Test {
 protected:
  // The order matters: the folder is set before anything is saved by name, and each indicator must
  // exist as a file before Library can pack it.
  void SetUp() override {
    script::EL_SetScriptsFolder(m_dir.path());
    m_previous = platform::ui::SetDialogHandler(m_dialogs);
    for (const char* name : {"SA", "SB", "SC"}) Indicator(name);
    Library("sys.tll", "SA.itl");
    Library("other.tll", "SC.itl");
    // Library removed the loose SC.itl; the import writes it back, which is why SC gets CSR where
    // SB, saved directly, gets CS.
    script::EL_ScriptLibrary(m_dir.path() / "other.tll", "").ImportEntries({"SC.itl"}, true);
    script::EL_IndicatorSettings settings;
    const std::string text = "Plot1(Close, \"Plot1\");";
    // The null tree with a text gives a script that has a source but was not compiled: status S,
    // and absent from the indicators to place.
    script::EL_SaveIndicatorFile(m_dir.path() / "SN.itl", nullptr, settings, &text);
    // The list of function names outlives the fixture, so TearDown clears it.
    script::EL_GetFunctionNames().Add("F");
    auto function = script::EL_ScriptSource::Make(0, "F");
    function->m_text = "F = 1;";
    ASSERT_TRUE(function->Compile());
    ASSERT_TRUE(function->Save());
  }
  // Puts back the dialog handler, names and folder that other tests in the process share. The
  // members are destroyed after this, so the temporary folder still exists while the settings are
  // undone.
  void TearDown() override {
    platform::ui::SetDialogHandler(m_previous);
    script::EL_GetFunctionNames().Clear();
    script::EL_SetScriptsFolder({});
  }
  // Kind 1 is an indicator, saved as name.itl; kind 0, used for F, gives name.ftl. A failed ASSERT
  // leaves only this helper, SetUp goes on, and gtest then skips the test body.
  void Indicator(const std::string& name) {
    auto source = script::EL_ScriptSource::Make(1, name);
    source->m_text = "Plot1(Close, \"Plot1\");";
    ASSERT_TRUE(source->Compile());
    ASSERT_TRUE(source->Save());
  }
  // The file goes into a new library and leaves the folder.
  void Library(const std::string& library, const std::string& file) {
    script::EL_ScriptLibraryWriter writer(m_dir.path() / library);
    writer.WriteEntries({file}, true);
    // The library is committed before the loose file is removed, since that file is the source of
    // the entry.
    writer.Commit();
    fs::remove(m_dir.path() / file);
  }
  // Notices shown so far as "caption: text", with questions left out. They pile up during a test,
  // so later checks look at the last one.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& record : m_dialogs->Records())
      if (!record.question) texts.push_back(record.caption + ": " + record.text);
    return texts;
  }

  testsupport::TempDir m_dir;
  std::shared_ptr<platform::ui::ScriptedDialogs> m_dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> m_previous;
};

TEST_F(ScriptFolder, OpenListsStatusesDeletesUserScriptsOnlyAndRemembersTheKind) {
  CUserScriptOpenDlg dialog;
  auto* list = dialog.findChild<QTreeWidget*>("1141");
  // SA is listed although its loose file is gone: it comes from sys.tll.
  EXPECT_EQ(Rows(*list), (std::vector<std::string>{"SA|SYS", "SB|CS", "SC|CSR", "SN|S"}));

  auto remove = [&](const char* name, platform::ui::BoxAnswer answer) {
    list->setCurrentItem(list->findItems(name, Qt::MatchExactly, 0).front());
    // The answer is queued first because OnDelete asks its question before it returns.
    m_dialogs->QueueQuestionAnswers({answer});
    dialog.OnDelete();
  };
  remove("SA", platform::ui::BoxAnswer::Yes);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"SA: Нельзя удалить системный скрипт"});
  remove("SB", platform::ui::BoxAnswer::No);
  remove("SC", platform::ui::BoxAnswer::Yes);
  // SA was refused and SB was answered No, so both rows stay; only SC goes, from the list and from
  // the disk.
  EXPECT_EQ(Rows(*list), (std::vector<std::string>{"SA|SYS", "SB|CS", "SN|S"}));
  EXPECT_TRUE(fs::exists(m_dir.path() / "SB.itl"));
  EXPECT_FALSE(fs::exists(m_dir.path() / "SC.itl"));

  list->clearSelection();
  dialog.accept();
  EXPECT_EQ(Boxes().back(), "Открытие скрипта: Выберите скрипт!");
  // Rejected is also a QDialog's initial result, so this shows that accept() without a selection
  // did not close the dialog as accepted.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // With SC deleted the rows are SA, SB, SN, so index 1 is SB.
  list->setCurrentItem(list->topLevelItem(1));
  dialog.accept();
  EXPECT_EQ(dialog.Name(), "SB");
  EXPECT_EQ(dialog.Extension(), ".itl");

  dialog.findChild<QComboBox*>("1142")->setCurrentIndex(1);
  EXPECT_EQ(Rows(*list), std::vector<std::string>{"F|CS"});
  // The first dialog is still alive and was not accepted after the switch, so the kind is
  // remembered as soon as it changes.
  CUserScriptOpenDlg again;
  EXPECT_EQ(again.findChild<QComboBox*>("1142")->currentIndex(), 1);
  // The remembered kind outlives the dialogs; index 0 is restored so that the next open dialog
  // starts with indicators.
  again.findChild<QComboBox*>("1142")->setCurrentIndex(0);
}

TEST_F(ScriptFolder, IndicatorsToPlaceAreTheCompiledOnes) {
  {
    CUserIndicatorsDlg dialog;
    auto* list = dialog.findChild<QListWidget*>("1125");
    EXPECT_EQ(Rows(*list), (std::vector<std::string>{"SA", "SB", "SC"}));
    std::string name;
    dialog.accept();
    EXPECT_FALSE(dialog.GetSelectedName(name));  // nothing selected
    list->setCurrentRow(1);
    dialog.findChild<QCheckBox*>("1140")->setChecked(true);
    dialog.accept();
    EXPECT_TRUE(dialog.GetSelectedName(name));
    EXPECT_EQ(name, "SB");
    EXPECT_TRUE(dialog.ClearFunctionCache());
  }
  // Only sys.tll holds SA, so a dialog built after its removal lists just the loose compiled
  // files.
  fs::remove(m_dir.path() / "sys.tll");
  CUserIndicatorsDlg without;
  EXPECT_EQ(Rows(*without.findChild<QListWidget*>("1125")), (std::vector<std::string>{"SB", "SC"}));
}

TEST_F(ScriptFolder, MovingTakesTheSelectionAcrossAndSelectsItsNeighbour) {
  CUserIndCreateLibDlg dialog({});
  auto* scripts = dialog.findChild<QListWidget*>("1138");
  auto* library = dialog.findChild<QListWidget*>("1139");
  // Only loose files can be exported: SA, inside sys.tll, is missing, while SN is offered even
  // without a tree.
  EXPECT_EQ(Rows(*scripts), (std::vector<std::string>{"F.ftl", "SB.itl", "SC.itl", "SN.itl"}));
  dialog.accept();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Экспорт скриптов: Не выбран ни один скрипт!"});
  EXPECT_EQ(dialog.result(), QDialog::Rejected);

  struct Step {
    const char* select;  // nullptr: no selection
    const char* selectedAfter;
  };
  // Taking the last row, SN, selects the one before it, SC; taking the first, F, selects SB, which
  // moves into its place; with no selection nothing moves.
  const Step steps[] = {{"SN.itl", "SC.itl"}, {"F.ftl", "SB.itl"}, {nullptr, "(none)"}};
  for (const Step& step : steps) {
    // Drops the neighbour selected by the step before; otherwise the last step would move SB.
    scripts->clearSelection();
    if (step.select) scripts->findItems(step.select, Qt::MatchExactly).front()->setSelected(true);
    dialog.findChild<QPushButton*>("1019")->click();
    EXPECT_EQ(Selected(*scripts), step.selectedAfter) << (step.select ? step.select : "none");
  }
  // SN was moved first but stands second, so the library list is kept in name order.
  EXPECT_EQ(Rows(*library), (std::vector<std::string>{"F.ftl", "SN.itl"}));
  dialog.findChild<QPushButton*>("1235")->click();
  EXPECT_TRUE(Rows(*scripts).empty());
  dialog.accept();
  EXPECT_EQ(dialog.Chosen(), (std::vector<std::string>{"F.ftl", "SB.itl", "SC.itl", "SN.itl"}));
  EXPECT_TRUE(dialog.WithSources());
}

TEST_F(ScriptFolder, ImportListsTheLibrarysEntriesAndNothingOfADamagedOne) {
  CUserIndImportDlg dialog("other.tll", (m_dir.path() / "other.tll").string());
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Импорт скриптов из other.tll");
  auto* library = dialog.findChild<QListWidget*>("1139");
  EXPECT_EQ(Rows(*library), std::vector<std::string>{"SC.itl"});
  dialog.findChild<QPushButton*>("1021")->click();
  dialog.accept();
  EXPECT_EQ(dialog.Chosen(), std::vector<std::string>{"SC.itl"});
  EXPECT_FALSE(dialog.Overwrite());

  // The length is given because the bytes include zeros, at which a plain C string would end: four
  // letters and eight escapes make 12.
  testsupport::WriteFile(m_dir.path() / "bad.tll", std::string("QVCS\x03\0\0\0\xff\xff\xff\x7f", 12));
  CUserIndImportDlg damaged("bad.tll", (m_dir.path() / "bad.tll").string());
  EXPECT_TRUE(Rows(*damaged.findChild<QListWidget*>("1139")).empty());
}

TEST_F(ScriptFolder, FunctionPropertiesMapResultTypesAndHistory) {
  struct Case {
    int type;
    int series;
    const char* checked;
    const char* history;
    int savedType;
  };
  // Types 0 and 1 both check button 1058, so an incoming 0 is saved as 1; types 2 and 3 and both
  // series values come back unchanged.
  const Case cases[] = {{0, 0, "1058", "1062", 1}, {1, 1, "1058", "1063", 1}, {2, 0, "1059", "1062", 2},
                        {3, 1, "1060", "1063", 3}};
  for (const Case& c : cases) {
    script::EL_FunctionInfo info;
    info.resultType = c.type;
    info.series = static_cast<std::uint8_t>(c.series);
    info.text = "notes";
    // accept() writes through to info, so info is declared first and outlives the dialog.
    CUserFuncPropsDlg dialog(info);
    EXPECT_TRUE(dialog.findChild<QRadioButton*>(c.checked)->isChecked()) << c.type;
    EXPECT_TRUE(dialog.findChild<QRadioButton*>(c.history)->isChecked()) << c.type;
    dialog.findChild<QPlainTextEdit*>("1128")->setPlainText("new notes");
    dialog.accept();
    EXPECT_EQ(info.resultType, c.savedType);
    EXPECT_EQ(info.series, c.series);
    EXPECT_EQ(info.text, "new notes");
  }
}

TEST_F(ScriptFolder, IndicatorListGivesTheChosenIndexAndAction) {
  struct Case {
    const char* button;
    int row;
    int action;
  };
  // Row -1 means no selection: button 1143 still accepts the dialog, with index -1.
  const Case cases[] = {{"1146", 1, 290}, {"1147", 0, 291}, {"1150", 2, 292}, {"1143", -1, 293}};
  for (const Case& c : cases) {
    CUserIndListDlg dialog({"B", "A", "C"});
    auto* list = dialog.findChild<QListWidget*>("1148");
    // The list must not be sorted: Index() is a position in the order passed in, so with sorted
    // rows it would name another indicator.
    EXPECT_EQ(Rows(*list), (std::vector<std::string>{"B", "A", "C"}));  // the chart's order
    if (c.row >= 0) list->setCurrentRow(c.row);
    dialog.findChild<QPushButton*>(c.button)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Index(), c.row);
    EXPECT_EQ(dialog.Action(), c.action);
  }
}

}  // namespace

TEST(InputsList, ChoosingAnExpressionKeepsTheNamesInSight) {
  // A page as narrow as the strategy sheet's: a double click on an
  // expression used to scroll the names off to the left.
  QWidget page;
  page.resize(450, 260);
  int edits = 0;
  QTreeWidget* list = AddInputsList(page, [&] { ++edits; });
  for (const char* name : {"FASTLENGTH", "SLOWLENGTH"})
    new QTreeWidgetItem(list, {name, "AVERAGE(CLOSE, 20) + AVERAGE(CLOSE, 50) - AVERAGE(CLOSE, 200)"});
  // Column widths and scroll ranges are settled only once the page is shown and its events have
  // run.
  page.show();
  QApplication::processEvents();
  for (int row = 0; row < 2; ++row) {
    list->setCurrentIndex(list->model()->index(row, 1));
    // Asks for the expression column explicitly, the request that would move the view sideways if
    // that column did not fit.
    list->scrollTo(list->model()->index(row, 1));
    QApplication::processEvents();
    EXPECT_EQ(list->horizontalScrollBar()->value(), 0) << "row " << row;
    EXPECT_EQ(list->header()->sectionViewportPosition(0), 0);
    // The expression column ends inside the viewport, so there is nothing to scroll to; long
    // expressions must fit the column rather than widen it.
    EXPECT_LE(list->header()->sectionViewportPosition(1) + list->header()->sectionSize(1), list->viewport()->width());
  }
}
