// The indicator's property sheet: its pages and start page, the plot page's
// palette, sample, type buttons and width steps, the symbol picker, the
// inputs page and its expression dialog, and the sheet opened through the
// script host dialogs for an indicator on a chart (debugging a new one).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/tab_order.h"
#include "platform/sound/play_sound.h"
#include "platform/ui/dialogs.h"
#include "script/el_parser.h"
#include "script/el_script.h"
#include "script/el_script_library.h"
#include "script/el_script_source.h"
#include "strategy/stand_in_script_chart.h"
#include "strategy/ui/dlg_debugger.h"
#include "strategy/ui/indicator_props_sheet.h"
#include "strategy/ui/script_host_dialogs.h"
#include "strategy/ui/user_script_dialogs.h"
#include "strategy/user_indicator.h"
#include "tests/support/test_support.h"

using namespace indicator_sheet;

namespace {

script::EL_IndicatorSettings Plots(std::initializer_list<bool> valid) {
  script::EL_IndicatorSettings settings;
  int k = 0;
  for (const bool used : valid) {
    settings.plots[k].name = "Plot" + std::to_string(k + 1);
    settings.plots[k].used = used ? 1 : 0;
    ++k;
  }
  return settings;
}

// Dialogs answered by a function; beeps and boxes recorded.
class SheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = platform::ui::SetDialogHandler(m_dialogs);
    m_player = platform::sound::SetPlayer([this](const std::string& sound, unsigned flags) {
      if (flags & platform::sound::SND_TONE) m_beeps.push_back(sound);
    });
    script_dialogs::SetDialogRunner([this](QDialog& dialog) {
      // A copy: an answer may put the next one in place while it runs.
      if (auto answer = m_answer) answer(dialog);
      return dialog.result();
    });
  }
  void TearDown() override {
    script_dialogs::SetDialogRunner({});
    PlotColorPalette::SetColorChooser({});
    platform::sound::SetPlayer(m_player);
    platform::ui::SetDialogHandler(m_previous);
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& record : m_dialogs->Records()) texts.push_back(record.text);
    return texts;
  }

  std::function<void(QDialog&)> m_answer;
  std::vector<std::string> m_beeps;
  std::shared_ptr<platform::ui::ScriptedDialogs> m_dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> m_previous;
  platform::sound::Player m_player;
};

// Only valid plots have pages, so plot numbers are not page numbers: the
// sheet starts on the selected plot's own page, or on General.
TEST_F(SheetTest, PagesFollowTheValidPlotsAndTheStartPageIsThePlotsOwn) {
  struct Case {
    std::initializer_list<bool> valid;
    int startPlot;
    const char* firstPage;
    int pages;
  };
  const Case cases[] = {
      {{false, true, true, false}, 2, "Plot2", 3},  // page 2 would be Plot3's
      {{false, true, true, false}, 1, "Общие", 3},  // plot 1 has no page
      {{true, true, true, true}, 4, "Plot4", 5},
      {{false, false, false, false}, 3, "Общие", 1},
      {{true, false, false, false}, 0, "Общие", 2},
  };
  for (const Case& c : cases) {
    script::EL_IndicatorSettings settings = Plots(c.valid);
    CUserIndPropsSheet sheet(settings, "Индикатор X", false, nullptr, c.startPlot);
    sheet.show();
    EXPECT_EQ(sheet.Tabs()->count(), c.pages) << c.startPlot;
    EXPECT_EQ(sheet.Tabs()->tabText(sheet.Tabs()->currentIndex()).toStdString(), c.firstPage) << c.startPlot;
  }
}

TEST_F(SheetTest, GeneralPageWritesOnOkAndOffersDebuggingOnlyWhileNew) {
  for (const bool isNew : {false, true}) {
    script::EL_IndicatorSettings settings = Plots({true});
    settings.comment = "old";
    CUserIndPropsSheet sheet(settings, "X", isNew);
    sheet.show();
    auto* debug = sheet.findChild<QCheckBox*>("1126");
    EXPECT_EQ(debug->isVisible(), isNew);
    debug->setChecked(true);
    sheet.findChild<QCheckBox*>("1052")->setChecked(true);
    EXPECT_EQ(settings.ownScale, 0);  // nothing before OK
    sheet.accept();
    EXPECT_EQ(settings.ownScale, 1);
    EXPECT_EQ(settings.comment, "old");
    EXPECT_EQ(sheet.General().Debug(), isNew);
  }
}

// The keyboard through the General page: Tab leaves the «Описание» box for
// the check boxes and on to OK (Shift+Tab back), the box keeps what was
// typed without a tab, and Enter on OK takes it.
TEST_F(SheetTest, TabLeavesTheNotesForTheChecksAndOk) {
  const std::unique_ptr<QObject> tabs(platform::qt::OrderDialogTabs());
  for (const bool isNew : {false, true}) {
    SCOPED_TRACE(isNew ? "new" : "on a chart");
    script::EL_IndicatorSettings settings = Plots({true});
    settings.comment = "old";
    CUserIndPropsSheet sheet(settings, "X", isNew);
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    auto* notes = sheet.findChild<QPlainTextEdit*>("1000");
    ASSERT_TRUE(notes);
    notes->setFocus();
    notes->moveCursor(QTextCursor::End);
    QTest::keyClicks(notes, " note");
    std::vector<std::string> walked;
    for (int i = 0; i < (isNew ? 4 : 3); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      walked.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    const std::vector<std::string> expected =
        isNew ? std::vector<std::string>{"1052", "1053", "1126", "1"} : std::vector<std::string>{"1052", "1053", "1"};
    EXPECT_EQ(walked, expected);
    for (int i = 0; i < (isNew ? 4 : 3); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), notes);
    for (int i = 0; i < (isNew ? 4 : 3); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(settings.comment, "old note");
  }
}

// The input's expression dialog opens on the expression, not on the
// input's name it shows read-only.
TEST_F(SheetTest, TheInputDialogOpensOnTheExpression) {
  const std::unique_ptr<QObject> tabs(platform::qt::OrderDialogTabs());
  CUserIndInputEdit dialog("LEN", "10");
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  ASSERT_TRUE(QApplication::focusWidget());
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "1000");
}

TEST_F(SheetTest, PaletteSelectsCellsAndTheCustomColour) {
  PlotSample sample;
  PlotColorPalette unknown(0x123456, &sample);
  EXPECT_EQ(unknown.DumpText().toStdString(), "selected=16 custom=0x123456");
  PlotColorPalette known(0x00FFFF, &sample);
  EXPECT_EQ(known.DumpText().toStdString(), "selected=7 custom=0x0080FF");

  struct Click {
    int x, y;
    int selected;
    unsigned colour;
  };
  const Click clicks[] = {
      {0, 0, 0, 0x000000},     {20, 0, 1, 0x808080},    {5, 19 * 4 + 3, 8, 0x800000},
      {37, 19 * 7, 15, 0xFFFFFF}, {38, 0, 15, 0xFFFFFF},  // right of the grid: nothing
      {10, 19 * 9 + 1, 15, 0xFFFFFF},                      // below the custom cell: nothing
  };
  for (const Click& c : clicks) {
    known.ClickAt(c.x, c.y);
    EXPECT_EQ(known.Selected(), c.selected) << c.x << "," << c.y;
    EXPECT_EQ(sample.Color(), c.colour) << c.x << "," << c.y;
  }
  // The custom cell asks for a colour: Cancel goes back to the cell before.
  std::optional<platform::gdi::COLORREF> answer;
  PlotColorPalette::SetColorChooser([&answer](platform::gdi::COLORREF, QWidget*) { return answer; });
  known.ClickAt(30, 19 * 8 + 2);
  EXPECT_EQ(known.Selected(), 15);
  answer = 0x010203;
  known.ClickAt(30, 19 * 8 + 2);
  EXPECT_EQ(known.DumpText().toStdString(), "selected=16 custom=0x010203");
  EXPECT_EQ(sample.Color(), 0x010203u);
}

TEST_F(SheetTest, TypeButtonsAndWidthStepsSetTheSampleAndBeepOutsideOneToNinetyNine) {
  script::EL_PlotSettings plot;
  plot.width = 5;
  plot.style = 1;
  CUserIndPlotProps page(plot);
  page.OnLine();
  EXPECT_EQ(page.Sample()->DumpText().toStdString(), "type=0 width=1 color=0xFF0000");

  page.Sample()->SetWidth(3);
  for (int i = 0; i < 3; ++i) page.OnWidthStep(-1);
  EXPECT_EQ(page.Sample()->Width(), 1);
  EXPECT_EQ(m_beeps, std::vector<std::string>{"450 50"});
  page.Sample()->SetWidth(99);
  page.OnWidthStep(+1);
  EXPECT_EQ(page.Sample()->Width(), 99);
  EXPECT_EQ(m_beeps.size(), 2u);
  page.OnWidthStep(-1);
  EXPECT_EQ(page.Sample()->Width(), 98);

  // "Точки" on a line: symbol 158 at width 12 even when the picker is cancelled.
  page.OnLine();
  m_answer = [](QDialog& dialog) { dialog.reject(); };
  page.OnSymbols();
  EXPECT_EQ(page.Sample()->DumpText().toStdString(), "type=158 width=12 color=0xFF0000");
  // A chosen symbol becomes the type and the last symbol.
  m_answer = [](QDialog& dialog) {
    auto* grid = dialog.findChild<SymbolGrid*>("1228");
    dialog.show();
    grid->repaint();
    grid->ChooseAt(grid->width() / 16 * 3 + 1, grid->height() / 14 * 2 + 1);
    dialog.accept();
  };
  page.OnSymbols();
  EXPECT_EQ(page.Sample()->Type(), 67);
  page.OnOK();
  EXPECT_EQ(plot.style, 67);
  EXPECT_EQ(plot.width, 12);
}

TEST_F(SheetTest, SymbolGridChoosesOnlyInsideItsCellsAfterItsFirstPaint) {
  Dlg_UserInd_PlotSymbol picker(100);
  auto* grid = picker.findChild<SymbolGrid*>("1228");
  grid->ChooseAt(1, 1);
  EXPECT_EQ(picker.Code(), 100);  // not laid out yet
  picker.show();
  grid->repaint();
  const int w = grid->width() / 16, h = grid->height() / 14;
  struct Case {
    int x, y, code;
  };
  const Case cases[] = {
      {3 * w + 1, 2 * h + 1, 67}, {0, 0, 32}, {15 * w + 1, 13 * h + 1, 255},
      {1, 14 * h + 1, 255},  // below the last row
      {16 * w + 1, 1, 255},  // right of the last column
  };
  for (const Case& c : cases) {
    grid->ChooseAt(c.x, c.y);
    EXPECT_EQ(picker.Code(), c.code) << c.x << "," << c.y;
  }
}

TEST_F(SheetTest, InputExpressionsAreCheckedAndBoundOnOk) {
  script::EL_VedeRedovavuParser parser("IND", "Inputs: Len(10), K(2); Plot1(Close * K);", script::EL_ModeIndicator);
  auto program = parser.Parse();
  ASSERT_TRUE(program);
  script::EL_IndicatorSettings settings = Plots({true});
  CUserIndPropsSheet sheet(settings, "X", false);
  auto* inputs = new CUserIndInputProps(*program);
  sheet.AddPage(inputs, "Входные данные");
  auto* list = inputs->findChild<QTreeWidget*>("1137");
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "10");

  // A bad expression is refused and the dialog stays; a good one is kept.
  std::vector<int> results;
  m_answer = [&results](QDialog& dialog) {
    auto* text = dialog.findChild<QLineEdit*>("1000");
    text->setText("1 +");
    dialog.accept();
    results.push_back(dialog.isVisible() || dialog.result() != QDialog::Accepted ? 0 : 1);
    text->setText("3 * 2");
    dialog.accept();
  };
  list->setCurrentItem(list->topLevelItem(1));
  inputs->OnEdit();
  EXPECT_EQ(results, std::vector<int>{0});
  EXPECT_EQ(Texts(), std::vector<std::string>{"Неверно составленное выражение!"});
  EXPECT_TRUE(inputs->Changed());
  EXPECT_EQ(list->topLevelItem(1)->text(1).toStdString(), "3 * 2");
  EXPECT_EQ(program->Input("K")->ValueText(), "2");  // not before OK
  sheet.accept();
  EXPECT_EQ(program->Input("K")->ValueText(), "3 * 2");
}

// On a chart: the sheet of a new indicator with "Отладочный режим" opens the
// debugger on the indicator, and the indicator stays new.
TEST_F(SheetTest, ANewIndicatorOnAChartOpensTheDebuggerFromItsSheet) {
  testsupport::TempDir dir;
  script::EL_SetScriptsFolder(dir.path());
  auto source = script::EL_ScriptSource::Make(1, "IND");
  source->m_text = "Value1 = Close; Plot1(Value1, \"V\");";
  ASSERT_TRUE(source->Compile());
  ASSERT_TRUE(source->Save());
  std::vector<Gpp_Bar> bars(3);
  for (int i = 0; i < 3; ++i) {
    bars[i].time = 1'200'000'000 + i * 60;
    bars[i].open = 1.0 + i;
    bars[i].close = 1.5 + i;
    bars[i].high = 2.0 + i;
    bars[i].low = 0.5 + i;
  }
  ScriptHostDialogs ui;
  ScriptHostUi* previous = Gpp_SetScriptHostUi(&ui);
  {
    Gpp_StandInScriptChart chart(bars, 60);
    Gpp_UserIndicator indicator(&chart.graph(), "IND");
    std::vector<std::string> opened;
    m_answer = [&opened](QDialog& dialog) {
      opened.push_back(dialog.objectName().toStdString());
      if (auto* sheet = qobject_cast<CUserIndPropsSheet*>(&dialog)) {
        EXPECT_EQ(sheet->Tabs()->count(), 3);  // General, Plot1, Inputs
        sheet->findChild<QCheckBox*>("1126")->setChecked(true);
        sheet->accept();
      } else if (auto* debugger = qobject_cast<Dlg_Debugger*>(&dialog)) {
        debugger->show();
        debugger->reject();  // stops the run and closes once it ended
        while (debugger->isVisible()) QApplication::processEvents(QEventLoop::AllEvents, 5);
      }
    };
    EXPECT_FALSE(indicator.editProperties(&chart.runState()));
    EXPECT_EQ(opened, (std::vector<std::string>{"CUserIndPropsSheet", "Dlg_Debugger"}));
    EXPECT_TRUE(indicator.isNew());
    indicator.WaitForRun();
  }
  Gpp_SetScriptHostUi(previous);
  script::EL_SetScriptsFolder({});
}

}  // namespace
