// The input parameter dialog of a strategy: opening in range or value mode,
// the range checks that keep it open, the expression check that does not,
// and the range kept across mode switches.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "platform/ui/dialogs.h"
#include "strategy/ui/dlg_strategy_paredit.h"

namespace {

namespace ui = platform::ui;

class ParEditTest : public ::testing::Test {
 protected:
  void SetUp() override { previous = ui::SetDialogHandler(dialogs); }
  void TearDown() override { ui::SetDialogHandler(previous); }
  QLineEdit* Edit(Dlg_Strategy_ParEdit& d, const char* id) { return d.findChild<QLineEdit*>(id); }
  // The boxes shown since the last call.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    const auto records = dialogs->Records();
    for (std::size_t i = seen; i < records.size(); ++i) texts.push_back(records[i].text);
    seen = records.size();
    return texts;
  }
  std::size_t seen = 0;
  std::shared_ptr<ui::ScriptedDialogs> dialogs = std::make_shared<ui::ScriptedDialogs>();
  std::shared_ptr<ui::DialogHandler> previous;
};

TEST_F(ParEditTest, ARangeTextOpensRangeModeAndOkGivesTheRange) {
  Dlg_Strategy_ParEdit dialog("LEN", "1..5:1");
  EXPECT_TRUE(dialog.findChild<QCheckBox*>("420")->isChecked());
  EXPECT_FALSE(dialog.findChild<QGroupBox*>("414")->isHidden());
  EXPECT_TRUE(Edit(dialog, "1099")->parentWidget()->isHidden());
  EXPECT_EQ(Edit(dialog, "408")->text().toStdString(), "1");
  EXPECT_EQ(Edit(dialog, "1099")->text().toStdString(), "1");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.ResultText(), "1..5:1");
}

TEST_F(ParEditTest, RangeChecksKeepTheDialogOpen) {
  struct Case {
    const char* from;
    const char* to;
    const char* step;
    const char* message;  // none: accepted
  };
  const Case cases[] = {
      {"10", "1", "-1", nullptr},
      {"1", "10", "-1", "При отрицательном шаге начальное значение должно быть больше конечного"},
      {"1", "10", "0", "Шаг не может быть равен 0"},
      {"5", "5", "1", "При положительном шаге конечное значение должно быть больше начального"},
      {"0.5", "2.5", "0.5", nullptr},
  };
  for (const Case& c : cases) {
    Dlg_Strategy_ParEdit dialog("LEN", "1..5:1");
    Edit(dialog, "408")->setText(c.from);
    Edit(dialog, "409")->setText(c.to);
    Edit(dialog, "410")->setText(c.step);
    dialog.accept();
    if (c.message) {
      EXPECT_EQ(Texts(), std::vector<std::string>{c.message}) << c.from << " " << c.to << " " << c.step;
      EXPECT_NE(dialog.result(), QDialog::Accepted);
    } else {
      EXPECT_TRUE(Texts().empty());
      EXPECT_EQ(dialog.ResultText(), std::string(c.from) + ".." + c.to + ":" + c.step);
    }
  }
}

TEST_F(ParEditTest, ValueModeChecksTheExpressionButClosesAndTheRangeSurvivesSwitches) {
  Dlg_Strategy_ParEdit dialog("LEN", "12");
  EXPECT_FALSE(dialog.RangeMode());
  EXPECT_EQ(Edit(dialog, "408")->text().toStdString(), "12");  // the number starts the range
  Edit(dialog, "1099")->setText("Close +");
  dialog.accept();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Неверно составленное выражение!"});
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.ResultText(), "Close +");

  Dlg_Strategy_ParEdit other("LEN", "Close");
  auto* box = other.findChild<QCheckBox*>("420");
  box->click();
  EXPECT_TRUE(other.RangeMode());
  Edit(other, "409")->setText("7");
  box->click();
  box->click();
  EXPECT_EQ(Edit(other, "409")->text().toStdString(), "7");
  other.accept();
  EXPECT_EQ(other.ResultText(), "0..7:0.1");
}

// The fields take what the trader types key by key, a decimal comma as a
// point, and refuse what is not a number with a box that keeps the dialog
// open and names the first field refused: "3,0" is a step of 3, never 30.
TEST_F(ParEditTest, RangeFieldsTakeACommaKeyByKeyAndRefuseWhatIsNoNumber) {
  struct Case {
    const char* from;
    const char* to;
    const char* step;
    const char* result;  // none: refused with the box
    const char* box = nullptr;
  };
  const Case cases[] = {
      {"1", "10", "3,0", "1..10:3"},
      {"0,5", "2,5", "0,5", "0.5..2.5:0.5"},
      {" 1.5 ", "3", "0.5", "1.5..3:0.5"},
      {"1", "10", "abc", nullptr, "Поле «С шагом»: «abc» — не число. Введите число."},
      {"1", "1,0,0", "1", nullptr, "Поле «До»: «1,0,0» — не число. Введите число."},
      {"1.O", "10", "1", nullptr, "Поле «От»: «1.O» — не число. Введите число."},
      {"1", "10", "", nullptr, "Поле «С шагом» пусто. Введите число."},
      {"-", "10", "1", nullptr, "Поле «От»: «-» — не число. Введите число."},
      {"1", "1e999", "1", nullptr, "Поле «До»: «1e999» — не число. Введите число."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.to + " " + c.step);
    Dlg_Strategy_ParEdit dialog("LEN", "1..5:1");
    const std::pair<const char*, const char*> typed[] = {{"408", c.from}, {"409", c.to}, {"410", c.step}};
    for (const auto& [id, text] : typed) {
      QLineEdit* edit = Edit(dialog, id);
      edit->clear();
      QTest::keyClicks(edit, QString::fromUtf8(text));
      EXPECT_EQ(edit->text().toStdString(), text) << "every key typed stays";
    }
    dialog.accept();
    if (c.result) {
      EXPECT_TRUE(Texts().empty());
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_EQ(dialog.ResultText(), c.result);
    } else {
      EXPECT_EQ(Texts(), std::vector<std::string>{c.box});
      EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
  }
}

// A value typed as a number with a decimal comma is that number for the
// script; an expression stays as typed.
TEST_F(ParEditTest, AValueWithADecimalCommaIsTheNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"0,5", "0.5"}, {" 12,25 ", " 12.25 "}, {"12", "12"}, {"Close * 0.5", "Close * 0.5"}};
  for (const auto& [typed, result] : cases) {
    Dlg_Strategy_ParEdit dialog("LEN", "12");
    QLineEdit* edit = Edit(dialog, "1099");
    edit->clear();
    QTest::keyClicks(edit, typed);
    dialog.accept();
    EXPECT_TRUE(Texts().empty()) << typed;
    EXPECT_EQ(dialog.ResultText(), result);
  }
}

}  // namespace
