// The optimisation report dialog and the priority dialog: rows sorted by
// profit, a header click sorting by pass, saving through the file dialog
// (written and opened; a failed write reported, nothing opened), and the
// priority kept on Escape.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QRadioButton>
#include <QTreeWidget>
#include <QTest>
#include <filesystem>

#include "platform/qt/shown_text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/open_url.h"
#include "strategy/ui/dlg_strategy_opt_priority.h"
#include "strategy/ui/dlg_strategy_optimization_report.h"
#include "strategy/ui/script_host_dialogs.h"
#include "strategy/ui/user_script_dialogs.h"
#include "tests/support/test_support.h"

namespace {

namespace ui = platform::ui;

class DialogInputs : public OptimisationTarget {
 public:
  bool BindInput(const std::string&, const std::string&, double, bool) override { return true; }
  bool BindInputText(const std::string&, const std::string&, const std::string&) override { return true; }
  bool RunPass(ProfitSummary&) override { return true; }
};

TEST(OptimizationReportDialog, SortsSavesAndOpens) {
  DialogInputs target;
  OptimizationGrid grid;
  grid.Build({{"S1", "LEN", "5..20:5"}}, target);
  grid.Reset(target);
  for (double profit : {3.0, 7.0, -1.0, 5.0}) {
    grid.RecordPass({profit, profit, 2});
    grid.Advance(target);
  }
  Dlg_Strategy_OptimizationReport dialog("OPT", grid);
  auto* list = dialog.findChild<QTreeWidget*>("415");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->topLevelItemCount(), 4);
  EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "2");  // the most profitable first
  dialog.SortBy(0);
  EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), "1");

  testsupport::TempDir dir;
  auto dialogs = std::make_shared<ui::ScriptedDialogs>();
  const auto previous = ui::SetDialogHandler(dialogs);
  std::vector<std::string> opened;
  const auto previousOpener = ui::SetFileOpener([&](const std::string& path) {
    opened.push_back(path);
    return true;
  });
  const std::string good = (dir.path() / "R.TXT").string(), bad = (dir.path() / "none" / "r.htm").string();
  dialogs->QueueFileAnswers({good, bad});
  dialog.Save();
  dialog.Save();
  ui::SetFileOpener(previousOpener);
  ui::SetDialogHandler(previous);
  EXPECT_EQ(opened, std::vector<std::string>{good});
  EXPECT_EQ(testsupport::ReadFile(good).substr(0, 2), "#\t");
  const auto records = dialogs->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, ui::NoticeKind::Error);
  const auto files = dialogs->FileRecords();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].request.defaultExt, "html");
  EXPECT_EQ(files[0].request.fileName, "StrategyOptimizationReport");
}

// Five-digit pass numbers, losses and an input's long name are shown whole:
// every column as wide as its header and its widest value.
TEST(OptimizationReportDialog, ColumnsShowTheirHeadersAndWidestValuesWhole) {
  DialogInputs target;
  OptimizationGrid grid;
  grid.Build({{"MA_CROSSOVER_LONG", "FASTLENGTH", "1..11269:1"}}, target);
  grid.Reset(target);
  for (int pass = 1; pass <= 11269; ++pass) {
    grid.RecordPass({pass == 11269 ? 1e6 : -1234.5 * pass, -12345.0, 2});
    grid.Advance(target);
  }
  Dlg_Strategy_OptimizationReport dialog("OPT", grid);
  auto* list = dialog.findChild<QTreeWidget*>("415");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->topLevelItemCount(), 11269);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "11269");  // the most profitable
  for (int c = 0; c < list->columnCount(); ++c) {
    SCOPED_TRACE(list->headerItem()->text(c).toStdString());
    EXPECT_GE(list->header()->sectionSize(c), list->header()->sectionSizeHint(c));
    for (int r : {0, 1, 11268})
      EXPECT_EQ(platform::qt::ShownCellText(*list, r, c), list->topLevelItem(r)->text(c));
  }
  // Sorted by pass, the column keeps its width.
  dialog.SortBy(0);
  EXPECT_EQ(list->topLevelItem(11268)->text(0), "11269");
  EXPECT_EQ(platform::qt::ShownCellText(*list, 11268, 0), "11269");
}

TEST(OptimizationPriorityDialog, OkTakesTheChoiceEscapeKeepsTheFirst) {
  Dlg_StrategyOptPriority chosen(1);
  chosen.findChild<QRadioButton*>("1233")->setChecked(true);
  chosen.accept();
  EXPECT_EQ(chosen.Choice(), 0);
  Dlg_StrategyOptPriority escaped(1);
  escaped.findChild<QRadioButton*>("1235")->setChecked(true);
  escaped.reject();
  EXPECT_EQ(escaped.Choice(), 1);
}

// A strategy asks the program's script host interface, which must show the
// dialogs rather than keep the defaults.
TEST(OptimizationPriorityDialog, TheProgramsHostInterfaceAsksTheUser) {
  std::vector<std::string> shown;
  script_dialogs::SetDialogRunner([&shown](QDialog& dialog) {
    if (dynamic_cast<Dlg_StrategyOptPriority*>(&dialog)) {
      shown.push_back("priority");
      dialog.findChild<QRadioButton*>("1235")->setChecked(true);
      dialog.accept();
    } else {
      if (dynamic_cast<Dlg_Strategy_OptimizationReport*>(&dialog)) shown.push_back("report");
      dialog.reject();
    }
    return dialog.result();
  });
  ScriptHostDialogs ui;
  EXPECT_EQ(ui.ChooseOptimisationPriority(1), 2);
  DialogInputs target;
  OptimizationGrid grid;
  grid.Build({{"S1", "LEN", "5..10:5"}}, target);
  ui.ShowOptimizationReport("OPT", grid);
  script_dialogs::SetDialogRunner({});
  EXPECT_EQ(shown, (std::vector<std::string>{"priority", "report"}));
}

}  // namespace
