// The charts of the welcome screens in the logged-on main window at
// 1280 x 1024: each opens on the first instrument at one hour (its tick view
// beside it on the same instrument), and a chart taken full screen and back
// leaves every screen tab showing its own screen, the chart in its pane.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "chart/ui/chart_view.h"
#include "data/client_data.h"
#include "data/data_manager.h"
#include "platform/qt/grid_splitter.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/marlo_app.h"
#include "shell/ui/screen.h"
#include "tests/support/offline_terminal.h"

// The trading views' registration (their headers use Qt's keywords, which
// the chart's tests leave off).
namespace trading_views {
void RegisterTradingViews();
void RegisterActionViews();
}  // namespace trading_views

namespace chart_screens_test {

using test_support::Settle;

struct WelcomeScreens : ::testing::Test {
  test_support::OfflineTerminal terminal{"corvant_welcome_charts"};
  std::unique_ptr<CMarloApp>& app = terminal.app;
  DataManager manager;
  Gpp_ChartViewServices services;

  void SetUp() override {
    trading_views::RegisterTradingViews();
    trading_views::RegisterActionViews();
    RegisterChartView();
    CVelmoraView::SetDataManager(&manager);
    services.dataRequest = [](const char*, int) {};
    services.rates = [](int, int) {};
    SetChartViewServices(&services);
    std::vector<Npp_Instrument> list;
    for (int id : {7, 3}) {
      Npp_Instrument instrument(id);
      instrument.m_currency = id == 7 ? "EUR/USD" : "GBP/USD";
      instrument.m_label = Npp_Instrument::MakeLabel(instrument.m_currency);
      instrument.m_imm = 100000;
      instrument.m_pips = 0.0001;
      list.push_back(instrument);
    }
    ClientData::instance().Instruments().Replace(list);
    ASSERT_TRUE(terminal.Start());
    terminal.Show(1280, 1024);
  }
  void TearDown() override {
    terminal.End();
    SetChartViewServices(nullptr);
    manager.Run();
    CVelmoraView::SetDataManager(nullptr);
    ClientData::instance().Instruments().Clear();
  }
  CMainFrame& Frame() { return *app->MainFrame(); }
  CScreen* Screen(int index) { return static_cast<CScreen*>(app->Screens().At(index)); }
  void Select(int index) {
    ASSERT_TRUE(app->SelectScreen(index, true));
    Settle();
  }
  // What the screen area shows: the name of the one screen whose layout is
  // visible and under the area's middle, or what is wrong.
  std::string Shown() {
    std::string shown;
    for (int i = 0; i < app->Screens().Count(); ++i) {
      QWidget* root = Screen(i)->GetRootSplitter();
      if (!root || !root->isVisible()) continue;
      if (!shown.empty()) shown += " and ";
      shown += Screen(i)->GetName();
    }
    QWidget* area = Frame().ScreenArea();
    QWidget* middle = area->childAt(area->rect().center());
    for (int i = 0; i < app->Screens().Count(); ++i) {
      QWidget* root = Screen(i)->GetRootSplitter();
      if (root && middle && (middle == root || root->isAncestorOf(middle)) && Screen(i)->GetName() != shown)
        shown += " over " + Screen(i)->GetName();
    }
    return shown;
  }
};

TEST_F(WelcomeScreens, TheChartsOpenOnTheFirstInstrumentAtOneHourAndTheTickViewOnTheSame) {
  for (int index : {0, 1}) {
    Select(index);
    SCOPED_TRACE(Screen(index)->GetName());
    auto* chart = Screen(index)->GetRootSplitter()->findChild<Gpp_ChartView*>();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->GetInstrument(), 7);
    EXPECT_EQ(chart->GetPeriod(), 60);
    EXPECT_NE(chart->CaptionText().find("EUR"), std::string::npos) << chart->CaptionText();
  }
  CVelmoraView* ticks = nullptr;
  for (CVelmoraView* view : Screen(1)->GetRootSplitter()->findChildren<CVelmoraView*>())
    if (view->GetViewType() == 10) ticks = view;
  ASSERT_NE(ticks, nullptr);
  EXPECT_NE(ticks->CaptionText().find("EUR"), std::string::npos) << ticks->CaptionText();
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST_F(WelcomeScreens, AfterFullScreenEveryTabShowsItsOwnScreenAndTheChartIsBackInItsPane) {
  const int count = app->Screens().Count();
  ASSERT_EQ(count, 5);
  // From each screen shown before, to the charts' screen, a click on its
  // chart and Esc (the frame's key: full screen), Esc again (the view's
  // own: back), then every tab in every order.
  for (int before = 0; before < count; ++before) {
    SCOPED_TRACE("before: " + Screen(before)->GetName());
    Select(before);
    Select(1);
    auto* chart = Screen(1)->GetRootSplitter()->findChild<Gpp_ChartView*>();
    ASSERT_NE(chart, nullptr);
    QWidget* pane = chart->parentWidget();
    const QRect place = chart->geometry();
    Frame().activateWindow();
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::keyClick(chart, Qt::Key_Escape);
    Settle();
    ASSERT_TRUE(CVelmoraView::FullScreen());
    EXPECT_TRUE(chart->isWindow());
    QTest::keyClick(chart, Qt::Key_Escape);
    Settle();
    ASSERT_FALSE(CVelmoraView::FullScreen());
    EXPECT_FALSE(chart->isWindow());
    // Back in its pane the view draws into the main window: no window of
    // its own left from its full-screen time, whose stale picture would
    // show instead of the chart.
    EXPECT_EQ(chart->windowHandle(), nullptr);
    EXPECT_EQ(chart->parentWidget(), pane);
    EXPECT_EQ(chart->geometry(), place);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(Shown(), Screen(1)->GetName());
    PaintCounter painted;
    chart->installEventFilter(&painted);
    for (int from = 0; from < count; ++from)
      for (int to = 0; to < count; ++to) {
        Select(from);
        EXPECT_EQ(Shown(), Screen(from)->GetName());
        painted.paints = 0;
        Select(to);
        EXPECT_EQ(Shown(), Screen(to)->GetName());
        if (to == 1 && from != 1) {
          EXPECT_GT(painted.paints, 0) << "from " << from;
        }
      }
    Select(1);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->parentWidget(), pane);
    chart->removeEventFilter(&painted);
  }
}

}  // namespace chart_screens_test
