// The charts of the welcome screens in the logged-on main window at
// 1280 x 1024: each opens on the first instrument at one hour (its tick view
// beside it on the same instrument), and a chart taken full screen and back
// leaves every screen tab showing its own screen, the chart in its pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <filesystem>

#include "chart/ui/chart_view.h"
#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/online_state.h"
#include "platform/qt/grid_splitter.h"
#include "platform/ui/dialogs.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/marlo_app.h"
#include "shell/ui/screen.h"

// The trading views' registration (their headers use Qt's keywords, which
// the chart's tests leave off).
namespace trading_views {
void RegisterTradingViews();
void RegisterActionViews();
}  // namespace trading_views

namespace fs = std::filesystem;

namespace chart_screens_test {

class AcceptingLogin : public LoginDialogs {
 public:
  bool RunLogin(LoginForm&) override { return true; }
  void ShowCantConnect() override {}
  bool Register(LoginState&) override { return false; }
};

void Settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

struct WelcomeScreens : ::testing::Test {
  fs::path home;
  AcceptingLogin login;
  DataManager manager;
  Gpp_ChartViewServices services;
  std::unique_ptr<CMarloApp> app;
  std::shared_ptr<platform::ui::ScriptedDialogs> dialogs = std::make_shared<platform::ui::ScriptedDialogs>();

  void SetUp() override {
    home = fs::temp_directory_path() / ("corvant_welcome_charts_" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    ::setenv("CORVANT_HOME", home.c_str(), 1);
    ::setenv("CORVANT_REGISTRY", (home / "registry").c_str(), 1);
    platform::ui::SetDialogHandler(dialogs);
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
    g_online = true;
    app = std::make_unique<CMarloApp>();
    CMarloApp::Options options;
    options.args = {"-F", "-L\"alice\""};
    options.dialogs = &login;
    options.realLoginSteps = false;
    options.startServices = false;
    options.showMainWindow = false;
    ASSERT_TRUE(app->InitInstance(options));
    app->MainFrame()->resize(1280, 1024);
    app->MainFrame()->show();
    Settle();
  }
  void TearDown() override {
    if (app) app->ExitInstance();
    app.reset();
    SetChartViewServices(nullptr);
    manager.Run();
    CVelmoraView::SetDataManager(nullptr);
    ClientData::instance().Instruments().Clear();
    platform::ui::SetDialogHandler(nullptr);
    ::unsetenv("CORVANT_HOME");
    ::unsetenv("CORVANT_REGISTRY");
    fs::remove_all(home);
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
        if (to == 1 && from != 1) EXPECT_GT(painted.paints, 0) << "from " << from;
      }
    Select(1);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->parentWidget(), pane);
    chart->removeEventFilter(&painted);
  }
}

}  // namespace chart_screens_test
