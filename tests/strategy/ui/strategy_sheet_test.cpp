// A placed strategy's own sheet through the program's script dialogs: the
// pages it shows, an input set to a range through the parameter dialog
// (which starts an optimisation over it), what counts as a change that
// recalculates, Cancel, a spread that is no whole number, and debugging of
// a strategy being placed.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialogs.h"
#include "script/el_library_file.h"
#include "script/el_script_library.h"
#include "script/el_script_source.h"
#include "script/el_word_trie.h"
#include "shell/ui/small_controls.h"
#include "strategy/stand_in_script_chart.h"
#include "strategy/ui/dlg_strategy_opt_priority.h"
#include "strategy/ui/dlg_strategy_paredit.h"
#include "strategy/ui/script_host_dialogs.h"
#include "strategy/ui/strategy_dialogs.h"
#include "strategy/ui/strategy_pages.h"
// The strategy's header names a parameter "signals", a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "strategy/trading_strategy.h"
#pragma pop_macro("signals")
#include "strategy/ui/user_script_dialogs.h"
#include "tests/strategy/strategy_test_support.h"
#include "tests/support/test_support.h"

using namespace strategy_dialogs;

namespace {

// The program's dialogs, the debugger only counted.
class SheetHost : public ScriptHostDialogs {
 public:
  void RunDebugger(script::EL_RunState&, script::ScriptRunTarget&) override { ++debuggers; }
  int debuggers = 0;
};

class StrategySheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script::EL_SetScriptsFolder(m_dir.path());
    TradingStrategy words;
    for (const auto& word : words.WordNames()) script::EL_GetFunctionNames().Add(word);
    m_previousDialogs = platform::ui::SetDialogHandler(m_dialogs);
    m_previousUi = Gpp_SetScriptHostUi(&m_host);
    script_dialogs::SetDialogRunner([this](QDialog& dialog) {
      dialogs.push_back(dialog.objectName().toStdString());
      // Answers are taken in order; without one a dialog is cancelled.
      if (!m_answers.empty()) {
        auto answer = m_answers.front();
        m_answers.erase(m_answers.begin());
        answer(dialog);
      }
      if (dialog.isVisible() || dialog.result() != QDialog::Accepted) dialog.reject();
      return dialog.result();
    });
    Signal("S1", "Inputs: Len(10), Gap(2); If Close > Close[Len] Then Buy This Bar on Close; "
                 "If Close < Close[Len] Then Sell This Bar on Close;");
    Signal("S2", "Inputs: Depth(3); If Close < Close[Depth] Then Sell This Bar on Close;");
    StrategyDefinition definition;
    SignalNames(definition) = {"S1", "S2"};
    definition.Write(m_dir.path() / "TWO.qvs");
    Place();
  }
  // A fresh chart with strategy TWO placed on it, new and never run.
  void Place() {
    if (strategy) strategy->waitForOptimization();
    m_chart.reset();
    dialogs.clear();
    m_answers.clear();
    std::vector<double> closes;
    for (int i = 0; i < 60; ++i) closes.push_back(1.3 + 0.002 * ((i * 7) % 11));
    m_chart = std::make_unique<Gpp_StandInScriptChart>(strategy_test::FlatBars(closes), 60);
    auto placed = std::make_unique<TradingStrategy>("TWO", &m_chart->graph());
    EXPECT_TRUE(placed->LoadSignals());
    strategy = placed.get();
    EXPECT_TRUE(m_chart->graph().setStrategy(std::move(placed)));
  }
  void TearDown() override {
    strategy->waitForOptimization();
    m_chart.reset();
    script_dialogs::SetDialogRunner({});
    Gpp_SetScriptHostUi(m_previousUi);
    platform::ui::SetDialogHandler(m_previousDialogs);
    script::EL_SetScriptsFolder({});
  }
  void Signal(const std::string& name, const std::string& text) {
    auto source = script::EL_ScriptSource::Make(2, name);
    source->m_text = text;
    ASSERT_TRUE(source->Compile());
    ASSERT_TRUE(source->Save());
  }
  void Answer(std::function<void(QDialog&)> answer) { m_answers.push_back(std::move(answer)); }
  // The sheet's answer: `edit` on the sheet, then OK.
  void OnSheet(std::function<void(StrategyPropsSheet&)> edit) {
    Answer([edit](QDialog& dialog) {
      auto* sheet = qobject_cast<StrategyPropsSheet*>(&dialog);
      ASSERT_TRUE(sheet) << dialog.objectName().toStdString();
      edit(*sheet);
      sheet->accept();
    });
  }
  bool Edit() {
    const bool ok = strategy->editProperties(&m_chart->runState());
    strategy->WaitForRun();
    strategy->waitForOptimization();
    strategy->WaitForRun();
    return ok;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& record : m_dialogs->Records()) texts.push_back(record.caption + ": " + record.text);
    return texts;
  }

  TradingStrategy* strategy = nullptr;
  std::vector<std::string> dialogs;  // the dialogs run, in order
  SheetHost m_host;

 private:
  testsupport::TempDir m_dir;
  std::shared_ptr<platform::ui::ScriptedDialogs> m_dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> m_previousDialogs;
  ScriptHostUi* m_previousUi = nullptr;
  std::vector<std::function<void(QDialog&)>> m_answers;
  std::unique_ptr<Gpp_StandInScriptChart> m_chart;
};

std::vector<std::string> InputRows(QTreeWidget& list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list.topLevelItemCount(); ++i)
    rows.push_back(list.topLevelItem(i)->text(0).toStdString() + "|" + list.topLevelItem(i)->text(1).toStdString());
  return rows;
}

void SelectInput(QTreeWidget& list, const char* name) {
  const auto items = list.findItems(name, Qt::MatchExactly, 0);
  ASSERT_FALSE(items.isEmpty()) << name;
  list.setCurrentItem(items.front());
}

QRadioButton* RadioOf(QWidget& page, const char* group, const char* text) {
  for (auto* button : page.findChild<QWidget*>(group)->findChildren<QRadioButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

TEST_F(StrategySheetTest, ARangeSetOnAnInputsPageIsOptimised) {
  std::vector<std::string> pages, firstRows, secondRows;
  OnSheet([&](StrategyPropsSheet& sheet) {
    for (int i = 0; i < sheet.Tabs()->count(); ++i) pages.push_back(sheet.Tabs()->tabText(i).toStdString());
    ASSERT_EQ(sheet.Inputs().size(), 2u);
    auto* first = sheet.Inputs()[0]->findChild<QTreeWidget*>("1137");
    firstRows = InputRows(*first);
    secondRows = InputRows(*sheet.Inputs()[1]->findChild<QTreeWidget*>("1137"));
    SelectInput(*first, "LEN");
    sheet.Inputs()[0]->OnEdit();
    EXPECT_EQ(first->currentItem()->text(1).toStdString(), "5..20:5");
    EXPECT_TRUE(sheet.InputsModified());
  });
  Answer([](QDialog& dialog) {
    auto* edit = dynamic_cast<Dlg_Strategy_ParEdit*>(&dialog);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->findChild<QLineEdit*>("407")->text().toStdString(), "LEN");
    EXPECT_EQ(edit->findChild<QLineEdit*>("1099")->text().toStdString(), "10");
    edit->findChild<QCheckBox*>("420")->click();
    edit->findChild<QLineEdit*>("408")->setText("5");
    edit->findChild<QLineEdit*>("409")->setText("20");
    edit->findChild<QLineEdit*>("410")->setText("5");
    edit->accept();
  });
  ASSERT_TRUE(Edit());
  EXPECT_EQ(pages, (std::vector<std::string>{"Параметры", "Вид", "S1", "S2"}));
  EXPECT_EQ(firstRows, (std::vector<std::string>{"GAP|2", "LEN|10"}));
  EXPECT_EQ(secondRows, std::vector<std::string>{"DEPTH|3"});
  // The range's passes ran (the priority asked first); the best became the text.
  EXPECT_EQ(dialogs, (std::vector<std::string>{"StrategyPropsSheet", "400", "552"}));
  ASSERT_NE(strategy->optimizationGrid(), nullptr);
  EXPECT_EQ(strategy->optimizationGrid()->Results().size(), 4u);
  const std::string best = strategy->Signals()[0]->InputTexts().at("LEN");
  EXPECT_TRUE(best == "5" || best == "10" || best == "15" || best == "20") << best;
  EXPECT_EQ(strategy->Signals()[0]->InputTexts().at("GAP"), "2");
}

// Which edits recalculate a strategy already on the chart: the Params
// page's mode, pyramiding and spreads and any input edited do; the View
// page's flags and colours do not (they are taken all the same). One being
// placed runs once its sheet is confirmed, changed or not.
TEST_F(StrategySheetTest, OnlyRunSettingsAndInputsRecalculate) {
  struct Case {
    const char* what;
    std::function<void(StrategyPropsSheet&)> edit;
    bool placing;
    bool recalculates;
  };
  const auto nothing = [](StrategyPropsSheet&) {};
  const Case cases[] = {
      {"colour and flags",
       [](StrategyPropsSheet& sheet) {
         sheet.View().findChild<KColorPickBtn*>("428")->SetColor(0x00AA00);
         sheet.View().findChild<QCheckBox*>("446")->setChecked(false);
       },
       false, false},
      {"nothing", nothing, false, false},
      {"nothing, being placed", nothing, true, true},
      {"sell spread", [](StrategyPropsSheet& sheet) { sheet.Params().findChild<QLineEdit*>("441")->setText("4"); },
       false, true},
      {"pyramiding", [](StrategyPropsSheet& sheet) { RadioOf(sheet.Params(), "442", "Разрешать")->click(); }, false,
       true},
  };
  for (const Case& c : cases) {
    Place();
    strategy->SetDebugAllowed(c.placing);
    OnSheet(c.edit);
    ASSERT_TRUE(Edit()) << c.what;
    EXPECT_EQ(strategy->Book() != nullptr, c.recalculates) << c.what;
    if (std::string(c.what) == "colour and flags") {
      EXPECT_EQ(strategy->Colors().longExit, 0x00AA00u);
      EXPECT_EQ(strategy->Props().showOrderName, 0);
      EXPECT_EQ(strategy->Props().showPriceFlag, 1);
    }
  }
}

TEST_F(StrategySheetTest, CancelLeavesTheStrategyAsItWas) {
  Answer([](QDialog& dialog) {
    auto& sheet = *qobject_cast<StrategyPropsSheet*>(&dialog);
    RadioOf(sheet.Params(), "437", "Автоматический")->click();
    sheet.View().findChild<KColorPickBtn*>("426")->SetColor(0x0000AA);
    auto* list = sheet.Inputs()[0]->findChild<QTreeWidget*>("1137");
    SelectInput(*list, "GAP");
    sheet.Inputs()[0]->OnEdit();
    sheet.reject();
  });
  Answer([](QDialog& dialog) {
    dialog.findChild<QLineEdit*>("1099")->setText("7");
    dialog.accept();
  });
  EXPECT_FALSE(Edit());
  EXPECT_EQ(strategy->Props(), StrategyProps{});
  EXPECT_EQ(strategy->Colors(), StrategyColors{});
  EXPECT_EQ(strategy->Signals()[0]->InputTexts().at("GAP"), "2");
  EXPECT_EQ(strategy->Book(), nullptr);
}

TEST_F(StrategySheetTest, ASpreadThatIsNoWholeNumberKeepsTheSheetOpen) {
  Answer([](QDialog& dialog) {
    auto& sheet = *qobject_cast<StrategyPropsSheet*>(&dialog);
    sheet.Tabs()->setCurrentIndex(1);
    sheet.Params().findChild<QLineEdit*>("440")->setText("");
    sheet.accept();
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);  // back on the Params page
    sheet.Params().findChild<QLineEdit*>("440")->setText("2");
    sheet.accept();
  });
  ASSERT_TRUE(Edit());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Параметры: Поле «Спред покупки» пусто. Введите целое число."});
  EXPECT_EQ(strategy->Props().buySpread, 2);
}

// The spreads take what the trader types key by key: a whole number of
// points with a decimal comma or point or none; a fraction ("0,5", never 5
// points) or a text that is no number is refused with the box and changes
// nothing.
TEST(StrategyParamsPage, ASpreadIsAWholeNumberTypedWithACommaOrAPoint) {
  auto boxes = std::make_shared<platform::ui::ScriptedDialogs>();
  auto previous = platform::ui::SetDialogHandler(boxes);
  const struct {
    const char* typed;
    std::optional<int> spread;  // none: refused
  } cases[] = {
      {"3", 3}, {"3,0", 3}, {" 7.0 ", 7}, {"-2", -2}, {"0,5", {}}, {"abc", {}}, {"", {}}, {"1,2,3", {}},
      {"99999999999", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    StrategyProps props;
    props.buySpread = 1;
    Pg_StrategyProps_Params page(props, false);
    auto* edit = page.findChild<QLineEdit*>("440");
    edit->clear();
    QTest::keyClicks(edit, QString::fromUtf8(c.typed));
    EXPECT_EQ(edit->text().toStdString(), c.typed) << "every key typed stays";
    const std::size_t before = boxes->Records().size();
    EXPECT_EQ(page.Validate(), c.spread.has_value());
    EXPECT_EQ(boxes->Records().size(), before + (c.spread ? 0 : 1));
    if (!c.spread) continue;
    page.OnOK();
    EXPECT_EQ(props.buySpread, *c.spread);
    EXPECT_EQ(page.Changed(), *c.spread != 1);
  }
  platform::ui::SetDialogHandler(previous);
}

// The sheet opens with the keys in the first field of its first page, not
// on the tab bar where typing goes nowhere and Enter accepts the sheet.
TEST(StrategyPropsSheetKeys, TheSheetOpensInItsFirstField) {
  StrategySheetRequest request;
  request.caption = "S";
  StrategyPropsSheet sheet(request);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  QWidget* focus = sheet.focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(sheet.Params().isAncestorOf(focus)) << focus->metaObject()->className();
  sheet.reject();
}

// A strategy being placed may be debugged in the test mode: its debugger
// opens instead of placing it, and it stays new. Confirmed without
// debugging, it is placed and debugging is over.
TEST_F(StrategySheetTest, DebuggingAStrategyBeingPlaced) {
  ASSERT_TRUE(strategy->DebugAllowed());
  OnSheet([](StrategyPropsSheet& sheet) {
    auto* debug = sheet.Params().findChild<QCheckBox*>("1274");
    EXPECT_FALSE(debug->isHidden());
    debug->setChecked(true);
  });
  EXPECT_FALSE(Edit());
  EXPECT_EQ(m_host.debuggers, 1);
  EXPECT_TRUE(strategy->DebugAllowed());
  OnSheet([](StrategyPropsSheet& sheet) {
    EXPECT_FALSE(sheet.Params().findChild<QCheckBox*>("1274")->isChecked());
  });
  EXPECT_TRUE(Edit());
  EXPECT_EQ(m_host.debuggers, 1);
  EXPECT_FALSE(strategy->DebugAllowed());
  OnSheet([](StrategyPropsSheet& sheet) {
    EXPECT_TRUE(sheet.Params().findChild<QCheckBox*>("1274")->isHidden());
  });
  EXPECT_TRUE(Edit());
}

}  // namespace
