#include "shell/ui/tab_view.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>

#include "platform/gdi/qt/qt_dc.h"
#include "platform/gdi/recording_dc.h"
#include "shell/core/connection_indicator.h"

namespace gdi = platform::gdi;

namespace {

class Named : public shell::ScreenItem {
 public:
  explicit Named(std::string n) : m_name(std::move(n)) {}
  std::string Name() const override { return m_name; }
  void Show() override {}
  void Hide() override {}

 private:
  std::string m_name;
};

struct Strip : ::testing::Test {
  shell::ScreenList screens;
  std::unique_ptr<CTabView> strip;
  void Make(int count, int width = 800) {
    for (int i = 0; i < count; ++i) screens.Append(std::make_unique<Named>(std::string(1, static_cast<char>('A' + i))));
    screens.SelectScreen(0, false);
    strip = std::make_unique<CTabView>(screens);
    strip->resize(width, CTabView::kHeight);
    strip->show();
  }
  std::vector<std::string> Names() const { return screens.Names(); }
  void Drag(int x1, int y1, int x2, int y2) {
    QTest::mousePress(strip.get(), Qt::LeftButton, Qt::NoModifier, QPoint(x1, y1));
    QMouseEvent move(QEvent::MouseMove, QPointF(x2, y2), QPointF(strip->mapToGlobal(QPoint(x2, y2))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip.get(), &move);
    QTest::mouseRelease(strip.get(), Qt::LeftButton, Qt::NoModifier, QPoint(x2, y2));
  }
};

}  // namespace

TEST_F(Strip, ClicksSelectTheTabUnderThePointTheLeftMarginIncluded) {
  Make(3);
  QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, QPoint(114 + 96, 10));
  EXPECT_EQ(screens.Current(), 2);
  QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 10));  // the 18-pixel margin
  EXPECT_EQ(screens.Current(), 0);
  // Right of the last tab: nothing selected and no drag begins.
  Drag(18 + 3 * 96 + 5, 10, 20, 10);
  EXPECT_EQ(screens.Current(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(Strip, ADropBelowTheTabsOrOnItsOwnTabChangesNothing) {
  Make(3);
  Drag(20, 10, 220, 24);  // below y = 23
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
  Drag(20, 10, 100, 10);  // still on its own tab
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
  Drag(20, 10, 220, 23);  // on the third tab
  EXPECT_EQ(Names(), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(screens.Current(), 2);
}

TEST_F(Strip, TabsThatReachTheIndicatorHideItButItsRectangleIsKept) {
  Make(2, 400);
  shell::SetConnectedShown(true);
  gdi::QImageDc wide(400, CTabView::kHeight);
  strip->Paint(wide);
  const gdi::RECT shown = strip->IndicatorRect();
  EXPECT_EQ(shown.right, 400 - 9);
  EXPECT_EQ(shown.top, 9);
  EXPECT_EQ(shown.bottom, 25);
  EXPECT_EQ(wide.GetPixel(shown.left + 1, shown.top + 1), gdi::RGB(225, 222, 205));

  for (int i = 0; i < 2; ++i) screens.Append(std::make_unique<Named>("More"));
  gdi::QImageDc crowded(400, CTabView::kHeight);
  strip->Paint(crowded);
  EXPECT_EQ(strip->IndicatorRect(), shown);  // still there for the double click
  EXPECT_NE(crowded.GetPixel(shown.left + 1, shown.top + 1), gdi::RGB(225, 222, 205));

  int toggles = 0;
  strip->SetConnectToggle([&] { ++toggles; });
  strip->resize(400, CTabView::kHeight);
  QTest::mouseDClick(strip.get(), Qt::LeftButton, Qt::NoModifier, QPoint(shown.left + 2, shown.top + 2));
  EXPECT_EQ(toggles, 1);
}

// Offline with the watchdog's next attempt known, the indicator says when,
// where that fits beside the tabs; where it does not, the indicator still
// shows its short text rather than nothing.
TEST_F(Strip, TheNextAttemptShowsWhereItFitsAndTheShortTextWhereItDoesNot) {
  const auto paint = [this](int width) {
    gdi::QImageDc dc(width, CTabView::kHeight);
    strip->Paint(dc);
    return strip->IndicatorRect();
  };
  Make(1, 1000);
  shell::SetConnectedShown(false);
  shell::SetNextAttemptShown(std::nullopt);
  const gdi::RECT plain = paint(1000);
  shell::SetNextAttemptShown(std::time_t{1236168125});
  const gdi::RECT told = paint(1000);
  EXPECT_LT(told.left, plain.left - 60) << "the time takes room";
  EXPECT_EQ(told.right, plain.right);

  // Tabs that end inside the long indicator but left of the short one.
  while (18 + 96 * (screens.Count() - 1) + 89 < told.left) screens.Append(std::make_unique<Named>("More"));
  ASSERT_LT(18 + 96 * (screens.Count() - 1) + 89, plain.left);
  gdi::QImageDc crowded(1000, CTabView::kHeight);
  strip->Paint(crowded);
  EXPECT_EQ(strip->IndicatorRect(), plain);
  EXPECT_EQ(crowded.GetPixel(plain.left + 1, plain.top + 1), gdi::RGB(225, 222, 205)) << "drawn";
  shell::SetNextAttemptShown(std::nullopt);
}

// The help hint stands left of the indicator and moves with it: when the
// text grows shorter, the repaint the indicator asks for takes in where the
// hint stood, so no stale «Помощь F1» stays painted.
TEST_F(Strip, TheRepaintOfAShorterIndicatorTakesInTheHintsOldPlace) {
  struct PaintRegions : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
      return false;
    }
  } regions;
  Make(1, 1000);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(strip.get()));
  shell::SetConnectedShown(false);
  shell::SetNextAttemptShown(std::time_t{1236168125});
  strip->repaint();
  const gdi::RECT told = strip->IndicatorRect();
  const QPoint oldHint(told.left + 24 - 105 + 2, told.top + 4);  // where "Помощь" began
  strip->installEventFilter(&regions);
  shell::SetNextAttemptShown(std::nullopt);
  strip->InvalidateIndicator();
  QApplication::processEvents();
  strip->removeEventFilter(&regions);
  EXPECT_GT(strip->IndicatorRect().left, told.left) << "a shorter text";
  EXPECT_TRUE(regions.painted.contains(oldHint)) << "the hint's old place was left as it was";
  EXPECT_FALSE(regions.painted.contains(QPoint(30, 10))) << "the tabs need no repaint";
}

// A tab is 89 pixels wide; its name is drawn in Verdana of 11 pixels (5
// wide per character in the recording's metrics): a name that fits is
// centred, a longer one is cut where "…" still fits after it.
TEST_F(Strip, ANameWiderThanItsTabIsCutBeforeAnEllipsis) {
  for (const char* name : {"Котировки", "Очень длинное имя экрана", "Семнадцать знаков"})
    screens.Append(std::make_unique<Named>(name));
  screens.SelectScreen(0, false);
  CTabView tabs(screens);
  tabs.resize(800, CTabView::kHeight);
  gdi::RecordingDc dc(800, CTabView::kHeight);
  tabs.Paint(dc);
  const std::string drawn = dc.text();
  for (const char* line : {"DrawText \"Котировки\" 19 6 107 23 9",  // DT_BOTTOM | DT_CENTER
                           "DrawText \"Очень длинное им…\" 115 6 203 23 8",
                           "DrawText \"Семнадцать знаков\" 211 6 299 23 9"})  // 85 pixels: it fits
    EXPECT_NE(drawn.find(line), std::string::npos) << line << "\n" << drawn;
}

TEST_F(Strip, EveryTabStripShowsTheSameCurrentScreen) {
  Make(3);
  CTabView second(screens);
  second.resize(800, CTabView::kHeight);
  screens.SelectScreen(1, true);
  gdi::QImageDc a(800, CTabView::kHeight), b(800, CTabView::kHeight);
  strip->Paint(a);
  second.Paint(b);
  EXPECT_EQ(a.image(), b.image());
  EXPECT_EQ(a.GetPixel(18 + 96 + 2, 10), gdi::RGB(249, 247, 226));  // tab 1 is the current one
  EXPECT_EQ(a.GetPixel(20, 10), gdi::RGB(233, 229, 202));
}

#include "shell/ui/pane_splitter.h"

TEST(KMainSplitter, TheContentRowKeepsAllButTheTabStripAndTheBarIsInert) {
  KMainSplitter root;
  root.SetPane(0, 0, new QWidget);
  root.SetPane(1, 0, new QWidget);
  root.resize(640, 480);
  root.show();
  root.RecalcLayout();
  EXPECT_EQ(root.PaneRect(1, 0).height(), 37);
  EXPECT_EQ(root.PaneRect(1, 0).bottom(), 479);
  EXPECT_EQ(root.PaneRect(0, 0).top(), 0);
  const QRect content = root.PaneRect(0, 0);
  // A drag on the bar does nothing.
  QTest::mousePress(&root, Qt::LeftButton, Qt::NoModifier, QPoint(100, content.bottom() + 2));
  QTest::mouseRelease(&root, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
  EXPECT_EQ(root.PaneRect(0, 0), content);
  // While a view is full screen nothing is laid out again.
  shell::SetFullScreenActive(true);
  root.resize(800, 600);
  root.RecalcLayout();
  EXPECT_EQ(root.PaneRect(0, 0), content);
  shell::SetFullScreenActive(false);
  root.RecalcLayout();
  EXPECT_EQ(root.PaneRect(1, 0).height(), 37);
  EXPECT_EQ(root.PaneRect(1, 0).bottom(), 599);
}

TEST(KSplitter, NoActivePaneInFullScreen) {
  KSplitter split(1, 2);
  auto* left = new QLineEdit;
  split.SetPane(0, 0, left);
  split.SetPane(0, 1, new QWidget);
  split.resize(200, 100);
  split.show();
  QApplication::setActiveWindow(&split);
  left->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(split.GetActivePane(), left);
  shell::SetFullScreenActive(true);
  EXPECT_EQ(split.GetActivePane(), nullptr);
  shell::SetFullScreenActive(false);
}
