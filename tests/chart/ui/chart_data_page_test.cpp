// The chart data page: the bars count kept within 1..1000, the checks of
// OK in their order (stream index taken, tick history, interval), what OK
// stores, and the properties sheet of a chart view.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "chart/ui/chart_data_page.h"
#include "chart/ui/chart_view.h"
#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/instrument_list.h"
#include "data/tasks/chart_task.h"
#include "platform/ui/dialogs.h"
#include "shell/core/stream_slot_table.h"

namespace {

struct ChartDataPage : ::testing::Test {
  std::shared_ptr<platform::ui::ScriptedDialogs> dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  Npp_ChartParams params;
  int refid = 1;
  StreamSlotTable slots;
  char other = 0;
  std::unique_ptr<Gpp_ChartPropertiesSheet> sheet;
  Npp_ChartFilterDlg* page = nullptr;

  void SetUp() override {
    Npp_Instrument eur(1), jpy(2);
    eur.m_currency = "EUR/USD";
    eur.m_label = "EUR|USD";
    eur.m_pips = 0.0001;
    jpy.m_currency = "USD/JPY";
    jpy.m_label = "USD|JPY";
    jpy.m_pips = 0.01;
    ClientData::instance().Instruments().Replace({eur, jpy});
    platform::ui::SetDialogHandler(dialogs);
    params.m_instrument = 2;
    params.m_period = 60;
    params.m_from = OleDateTime(2009, 1, 10, 12, 0, 0);
    params.m_to = OleDateTime(2009, 1, 12, 12, 0, 0);
    slots.registerView(3, reinterpret_cast<Gpp_ChartView*>(&other));
  }
  void TearDown() override { platform::ui::SetDialogHandler(nullptr); }
  void Open() {
    sheet = std::make_unique<Gpp_ChartPropertiesSheet>("Свойства графика", nullptr);
    page = new Npp_ChartFilterDlg(params, refid, &slots, nullptr, sheet.get());
    sheet->addPage(page, "Данные");
  }
  template <class W>
  W* Control(const char* id) {
    return page->findChild<W*>(id);
  }
  QLineEdit* Edit(const char* id) { return Control<QLineEdit>(id); }
  std::string LastBox() const {
    const auto records = dialogs->Records();
    return records.empty() ? std::string() : records.back().text;
  }
  bool Ok() {
    sheet->accept();
    return sheet->result() == QDialog::Accepted;
  }
};

TEST_F(ChartDataPage, ShowsTheParametersItWasGiven) {
  Open();
  EXPECT_EQ(Control<QComboBox>("102")->currentText(), "USD|JPY");
  EXPECT_EQ(Control<QComboBox>("103")->currentText(), "ЧАС");
  EXPECT_EQ(Control<QComboBox>("103")->count(), 8);
  EXPECT_TRUE(Control<QRadioButton>("1211")->isChecked());
  EXPECT_EQ(Edit("1213")->text(), "560");
  EXPECT_TRUE(Edit("1213")->isEnabled());
  EXPECT_FALSE(Edit("1013")->isEnabled());  // live: no dates
  EXPECT_EQ(Edit("1013")->text(), "10.01.2009");
  EXPECT_EQ(Edit("1015")->text(), "12:00");
  EXPECT_FALSE(Control<QCheckBox>("1257")->isChecked());
  EXPECT_EQ(Edit("1258")->text(), "2");
  EXPECT_FALSE(Edit("1258")->isEnabled());
}

TEST_F(ChartDataPage, TheBarsCountStaysWithinOneAndAThousand) {
  Open();
  Edit("1213")->setText("1500");
  EXPECT_EQ(Edit("1213")->text(), "1000");
  EXPECT_EQ(LastBox(), "Число баров не может привышать 1000");
  EXPECT_EQ(dialogs->Records().back().caption, "Corvant Pro Error");
  const std::size_t boxes = dialogs->Records().size();
  Edit("1213")->setText("0");
  EXPECT_EQ(Edit("1213")->text(), "1");
  EXPECT_EQ(dialogs->Records().size(), boxes);  // silently
}

// What is not wholly a whole number is never read as far as it goes: the
// field keeps its last count and the box names the field and the text.
TEST_F(ChartDataPage, ABarsCountThatIsNoWholeNumberIsPutBackAndTold) {
  Open();
  for (const char* typed : {"1,08,20", "5O0", "12.5", "1e3"}) {
    SCOPED_TRACE(typed);
    const std::size_t boxes = dialogs->Records().size();
    Edit("1213")->setText(typed);
    EXPECT_EQ(Edit("1213")->text(), "560");
    ASSERT_EQ(dialogs->Records().size(), boxes + 1);
    EXPECT_EQ(LastBox(), std::string("Поле «Последние … баров»: «") + typed +
                             "» — не целое число. Введите целое число от 1 до 1000.");
  }
}

// The box comes while the trader types: the digits before the wrong key are
// half a number, so the count accepted before the typing comes back,
// selected for the next keys, and OK applies that count. A count is accepted
// when the typing ends (Enter, the focus leaving), a spin step lands or the
// page corrects it.
TEST_F(ChartDataPage, AWrongKeyPutsBackTheLastAcceptedCountNotTheDigitsTypedBeforeIt) {
  Open();
  QLineEdit* bars = Edit("1213");
  struct Step {
    const char* what;
    std::function<void()> accept;  // makes a count the accepted one; none: 560 from the start
    const char* accepted;
  } steps[] = {
      {"the count the page opened with", {}, "560"},
      {"a count typed and ended by Enter",
       [&] {
         bars->selectAll();
         QTest::keyClicks(bars, "300");
         QTest::keyClick(bars, Qt::Key_Return);
       },
       "300"},
      {"a spin step", [&] { Control<QToolButton>("1214")->click(); }, "301"},
      {"the page's own correction", [&] { bars->setText("1500"); }, "1000"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.accept) step.accept();
    bars->selectAll();
    QTest::keyClicks(bars, "5O");
    EXPECT_EQ(bars->text(), step.accepted);
    EXPECT_EQ(bars->selectedText(), step.accepted) << "the next keys replace it";
    EXPECT_EQ(LastBox(), "Поле «Последние … баров»: «5O» — не целое число. Введите целое число от 1 до 1000.");
  }
  EXPECT_TRUE(Ok());
  EXPECT_EQ(params.m_barsCount, 1000) << "nothing half-typed applied";
}

// OK on a field left empty (or with only a "-") names the field, puts the
// count accepted before back, selected, and keeps the sheet open, as a wrong
// key does; OK then applies that count.
TEST_F(ChartDataPage, OkOnAnEmptyBarsFieldNamesItAndPutsTheCountBack) {
  Open();
  QLineEdit* bars = Edit("1213");
  const struct {
    const char* typed;
    const char* box;
  } cases[] = {
      {"", "Поле «Последние … баров» пусто. Введите целое число от 1 до 1000."},
      {"-", "Поле «Последние … баров»: «-» — не целое число. Введите целое число от 1 до 1000."},
  };
  for (const auto& [typed, box] : cases) {
    SCOPED_TRACE(typed);
    bars->setText(typed);
    EXPECT_FALSE(Ok());
    EXPECT_EQ(LastBox(), box);
    EXPECT_EQ(bars->text(), "560");
    EXPECT_EQ(bars->selectedText(), "560") << "the next keys replace it";
  }
  EXPECT_TRUE(Ok());
  EXPECT_EQ(params.m_barsCount, 560);
}

TEST_F(ChartDataPage, OkRefusesInTheOrderOfItsChecksAndKeepsTheSheetOpen) {
  Open();
  Control<QCheckBox>("1257")->click();
  Edit("1258")->setText("3");
  EXPECT_FALSE(Ok());
  EXPECT_EQ(LastBox(), "3 уже используется. Выберите другой индекс");
  EXPECT_EQ(dialogs->Records().back().caption, "Индекс потока данных");

  Edit("1258")->setText("4");
  Control<QComboBox>("103")->setCurrentIndex(0);  // ticks
  Control<QRadioButton>("1212")->click();
  EXPECT_FALSE(Ok());
  EXPECT_EQ(LastBox(), "История по тикам недоступна!");

  Control<QComboBox>("103")->setCurrentIndex(2);  // 5 minutes
  Edit("1014")->setText("10.01.2009");
  Edit("1016")->setText("12:00");
  EXPECT_FALSE(Ok());  // equal times are refused
  EXPECT_EQ(LastBox(), "Начальная дата должна быть меньше конечной!");
  EXPECT_EQ(params.m_period, 60);  // nothing stored yet

  Edit("1016")->setText("12:05");
  EXPECT_TRUE(Ok());
  EXPECT_EQ(params.m_period, 5);
  EXPECT_EQ(params.m_isHistorical, 1);
  EXPECT_EQ(params.m_to, OleDateTime(2009, 1, 10, 12, 5, 0));
  EXPECT_EQ(refid, 4);
}

TEST_F(ChartDataPage, LiveDataPassesWithAnyDatesAndUnsharedMeansStreamOne) {
  refid = 5;
  Open();
  EXPECT_TRUE(Control<QCheckBox>("1257")->isChecked());
  EXPECT_EQ(Edit("1258")->text(), "5");
  Control<QCheckBox>("1257")->click();
  Control<QComboBox>("102")->setCurrentIndex(0);
  Edit("1213")->setText("300");
  EXPECT_TRUE(Ok());
  EXPECT_EQ(params.m_instrument, 1);
  EXPECT_EQ(params.m_barsCount, 300);
  EXPECT_EQ(params.m_isHistorical, 0);
  EXPECT_EQ(refid, 1);
}

TEST_F(ChartDataPage, TillNowEmptiesTheEndAndDisablesIt) {
  Open();
  Control<QRadioButton>("1212")->click();
  EXPECT_TRUE(Edit("1014")->isEnabled());
  Control<QCheckBox>("1225")->click();
  EXPECT_FALSE(Edit("1014")->isEnabled());
  EXPECT_FALSE(Edit("1014")->hasAcceptableInput());
  EXPECT_TRUE(Ok());
  EXPECT_EQ(params.m_isUpTillNow, 1);
}

TEST_F(ChartDataPage, TheViewsSheetAppliesTheStreamNumberAndTheParameters) {
  DataManager manager;
  CVelmoraView::SetDataManager(&manager);
  Gpp_ChartViewServices services;
  services.rates = [](int, int) {};
  services.initSheet = [](QWidget*, Npp_ChartParams& p, int&) {
    p.m_instrument = 1;
    p.m_period = 1440;
    return true;
  };
  SetChartViewServices(&services);
  int pages = 0;
  SetChartSheetRunner([&](Gpp_ChartPropertiesSheet& s) {
    pages = s.pageCount();
    s.findChild<QComboBox*>("103")->setCurrentIndex(4);  // 30 minutes
    s.accept();
    return s.result();
  });
  {
    auto view = std::make_unique<Gpp_ChartView>();
    view->OnInitialUpdate();
    EXPECT_TRUE(view->ShowProperties(-1));
    EXPECT_EQ(pages, 1);  // no bars yet: the data page alone
    EXPECT_EQ(view->GetPeriod(), 30);
    EXPECT_EQ(view->CaptionText(), "График EUR/USD  30 МИН");
  }
  SetChartSheetRunner({});
  SetChartViewServices(nullptr);
  manager.Run();
  CVelmoraView::SetDataManager(nullptr);
}

}  // namespace
