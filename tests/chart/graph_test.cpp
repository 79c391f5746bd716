#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "chart/mouse_tools.h"
#include "chart/stand_in_graph.h"
#include "platform/gdi/recording_dc.h"
#include "tests/chart/chart_test_support.h"

namespace g = platform::gdi;

namespace {

// Fails the test when the graph calls it while holding the object lock.
class StrictHost : public Gpp_GraphHost {
 public:
  explicit StrictHost(Gpp_Graph& graph) : m_graph(graph) {}
  std::atomic<int> calls{0};
  std::atomic<int> lockedCalls{0};
  bool answer = false;
  std::string lastQuestion;
  void setCursor(Gpp_Cursor) override { check(); }
  bool askYesNo(const std::string& caption, const std::string& text) override {
    check();
    lastQuestion = caption + " | " + text;
    return answer;
  }

 private:
  void check() {
    ++calls;
    if (m_graph.objectLock().heldByThisThread()) ++lockedCalls;
  }
  Gpp_Graph& m_graph;
};

class GraphTest : public ::testing::Test {
 protected:
  GraphTest() {
    for (int i = 0; i < 100; ++i) {
      Gpp_Bar b;
      b.time = 1231754400 + 60 * i;
      series.bars().push_back(b);
    }
    graph.setHost(&host);
    graph.setDevice(device);
    graph.setSize(600, 343);
  }
  Gpp_BoxObject* Add(const std::string& name, double b1, double b2, PriceRuler* pane) {
    auto box = std::make_unique<Gpp_BoxObject>(&graph, name, b1, b2, 0, 10);
    Gpp_BoxObject* raw = box.get();
    graph.attachObject(pane, std::move(box));
    return raw;
  }
  PriceRuler* Pane(int i) { return graph.panes()[static_cast<std::size_t>(i)].get(); }
  std::string Render() {
    g::RecordingDc window(600, 343);
    graph.paint(window);
    return window.text();
  }

  g::RecordingDc device{600, 343};
  Gpp_VectorBarSeries series{1};
  Gpp_FixedDataSource source{&series};
  Gpp_StandInGraph graph{&source};
  StrictHost host{graph};
};

TEST_F(GraphTest, MetricsAndPaneLayout) {
  EXPECT_EQ(graph.metrics().timeRulerHeight, 30);
  EXPECT_EQ(graph.metrics().priceRulerWidth, 54);
  EXPECT_EQ(graph.timeRulers().front()->strip(), (Gpp_Rect{0, 313, 546, 30}));
  EXPECT_EQ(Pane(0)->strip(), (Gpp_Rect{546, 0, 54, 313}));

  // A new pane takes the average height (200 + 101) / 2 = 150 before the
  // layout shares the height in those proportions.
  graph.addPane();
  Pane(0)->strip().height = 200;
  Pane(1)->strip().height = 101;
  graph.relayout();
  graph.addPane();
  ASSERT_EQ(graph.panes().size(), 3u);
  EXPECT_EQ(Pane(0)->strip().height, 134);  // 301 x 200 / 451
  EXPECT_EQ(Pane(1)->strip().height, 67);
  EXPECT_EQ(Pane(2)->strip().height, 100);

  // With no pane left a new one takes the whole height.
  graph.removeEmptyPanes();
  EXPECT_TRUE(graph.panes().empty());
  graph.addPane();
  EXPECT_EQ(Pane(0)->strip().height, 313);
}

TEST_F(GraphTest, GridFlagLeavesTheFrames) {
  Add("A", 10, 40, Pane(0));
  graph.addPane();
  Add("B", 10, 40, Pane(1));
  auto count = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  const std::string withGrid = Render();
  EXPECT_GT(count(withGrid, "SelectPen 2 1 #cccccc"), 0u);  // the dotted grid pen
  graph.setGrid(false);
  const std::string without = Render();
  EXPECT_EQ(count(without, "SelectPen 2 1 #cccccc"), 0u);
  EXPECT_EQ(count(without, "SelectPen 2 1 #808080"), 0u);  // no separator lines either
  // One frame per cell, and the objects' rectangles.
  const std::string frame = "Rectangle 0 0 " + std::to_string(graph.timeRulers().front()->strip().right() + 1) + " ";
  EXPECT_EQ(count(without, frame), 1u);
  EXPECT_EQ(count(without, "Rectangle 0 "), count(withGrid, "Rectangle 0 "));
}

TEST_F(GraphTest, ObjectsMoveBetweenPanes) {
  PriceRuler* second = graph.addPane();
  Gpp_BoxObject* a = Add("A", 10, 40, Pane(0));
  Gpp_BoxObject* b = Add("B", 10, 40, second);
  graph.moveObjectUp(b);  // to the previous pane; the emptied one goes
  EXPECT_EQ(b->pane(), Pane(0));
  EXPECT_EQ(graph.panes().size(), 1u);
  graph.moveObjectDown(b);  // shares the last pane: a new pane
  ASSERT_EQ(graph.panes().size(), 2u);
  EXPECT_EQ(b->pane(), Pane(1));
  graph.moveObjectDown(b);  // alone in the last pane: back to the first
  EXPECT_EQ(b->pane(), Pane(0));
  EXPECT_EQ(graph.panes().size(), 1u);
  EXPECT_EQ(Pane(0)->objectCount(), 2);
  EXPECT_EQ(graph.countObjects(-1, Pane(0)), 2);
  EXPECT_EQ(a->pane(), Pane(0));
}

TEST_F(GraphTest, DeletionRules) {
  Gpp_BoxObject* owner = Add("Owner", 10, 20, Pane(0));
  Gpp_BoxObject* fixed = Add("Fixed", 30, 40, Pane(0));
  fixed->setDeletable(false);
  Gpp_BoxObject* dependent = Add("Dependent", 50, 60, Pane(0));
  dependent->setOwner(owner);

  EXPECT_FALSE(graph.deleteObject(fixed, false));
  graph.selectObject(dependent);
  host.answer = false;
  EXPECT_FALSE(graph.deleteSelected());
  EXPECT_EQ(host.lastQuestion, "Удаление зависимого объекта | Объект был создан: Owner. Удалить родительский объект?");
  EXPECT_EQ(graph.objects().size(), 3u);
  host.answer = true;
  EXPECT_TRUE(graph.deleteSelected());  // the owner goes; the dependent stays, unowned
  ASSERT_EQ(graph.objects().size(), 2u);
  EXPECT_FALSE(dependent->isDependent());
  EXPECT_TRUE(graph.deleteObject(fixed, true));
  EXPECT_FALSE(graph.deleteObjects(-1, false) && graph.objects().size() != 0);
  EXPECT_TRUE(graph.objects().empty());
  EXPECT_EQ(host.lockedCalls, 0);
}

TEST_F(GraphTest, DraggingObjectsAndCopies) {
  graph.timeRulers().front()->setScope(Gpp_Interval(0, 99));
  Gpp_BoxObject* a = Add("A", 10, 40, Pane(0));
  Gpp_BoxObject* b = Add("B", 20, 50, Pane(0));
  b->setCloneable(true);
  graph.fitScales();
  // Over both, the first added is hit; a drag moves it by the bars crossed
  // (5.5 pixels a bar).
  EXPECT_EQ(graph.hitTestPoint(120, 100), a);
  ASSERT_TRUE(graph.mouseDown(120, 100, false));
  std::string tooltip;
  EXPECT_TRUE(graph.mouseMove(65, 100, tooltip, false));
  graph.mouseUp(65, 100);
  EXPECT_NEAR(a->b1(), 0, 0.1);
  // Ctrl on a cloneable object leaves a copy where it was.
  graph.fitScales();
  ASSERT_EQ(graph.hitTestPoint(265, 100), b);
  ASSERT_TRUE(graph.mouseDown(265, 100, true));
  graph.mouseMove(320, 100, tooltip, true);
  graph.mouseUp(320, 100);
  ASSERT_EQ(graph.objects().size(), 3u);
  auto* copy = dynamic_cast<Gpp_BoxObject*>(graph.objects().back().get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name(), "B'");
  EXPECT_NEAR(copy->b1(), 20, 0.01);
  EXPECT_NEAR(b->b1(), 30, 0.1);
  // Ctrl on one that cannot be copied only moves it.
  ASSERT_TRUE(graph.mouseDown(65, 100, true));
  graph.mouseMove(120, 100, tooltip, true);
  graph.mouseUp(120, 100);
  EXPECT_EQ(graph.objects().size(), 3u);
  EXPECT_NEAR(a->b1(), 10, 0.1);
  EXPECT_EQ(host.lockedCalls, 0);
  EXPECT_GT(host.calls, 0);
}

TEST_F(GraphTest, KeysMoveTheSelectionOrTheChart) {
  graph.timeRulers().front()->setScope(Gpp_Interval(0, 99));
  Gpp_BoxObject* a = Add("A", 10, 40, Pane(0));
  graph.keyLeft(5);  // no selection: 5 % of the view back
  EXPECT_DOUBLE_EQ(graph.timeRulers().front()->scope().lower(), -4.95);
  graph.selectObject(a);
  graph.keyLeft(2);
  graph.keyUp(1);
  EXPECT_DOUBLE_EQ(a->b1(), 8);
  EXPECT_DOUBLE_EQ(a->v1(), 1);
  EXPECT_DOUBLE_EQ(graph.timeRulers().front()->scope().lower(), -4.95);
}

TEST_F(GraphTest, PrintingUsesBlackPensOnAPageSizedCanvas) {
  Add("A", 10, 40, Pane(0));
  graph.setColorScheme(*Gpp_FindPresetScheme("MetaTrader 4"));
  g::RecordingDc printer(2400, 1800);
  graph.draw(printer, true);
  const std::string page = printer.text();
  EXPECT_EQ(page.rfind("SelectBrush 0 #ffffff\nFillRect 0 0 2400 1800 0 #ffffff\n", 0), 0u) << page.substr(0, 200);
  EXPECT_NE(page.find("BitBlt 0 0 2400 1800 0 0"), std::string::npos);
  EXPECT_EQ(page.find("#ffff00"), std::string::npos);  // the screen's chart colour
  // The screen keeps its own scheme and size.
  EXPECT_EQ(graph.colorScheme(), *Gpp_FindPresetScheme("MetaTrader 4"));
  EXPECT_EQ(graph.strip().width, 600);
  EXPECT_EQ(graph.metrics().priceRulerWidth, 54);
}

// Renders, changes the object list and runs the update pass on three
// threads at once (run it under ThreadSanitizer to see the locking hold).
TEST_F(GraphTest, ConcurrentRenderEditAndUpdate) {
  Add("Base", 0, 99, Pane(0));
  std::atomic<bool> stop{false};
  std::thread render([&] {
    for (int i = 0; i < 40; ++i) Render();
    stop = true;
  });
  std::thread updates([&] {
    while (!stop) graph.dataUpdatePass(nullptr);
  });
  int rounds = 0;
  while (!stop || rounds < 5) {
    Gpp_BoxObject* box = Add("Tmp", rounds % 90, rounds % 90 + 5, rounds % 2 ? Pane(0) : nullptr);
    std::string tooltip;
    graph.mouseMove(100, 100, tooltip, false);
    graph.selectObject(box);
    EXPECT_TRUE(graph.deleteSelected());
    ++rounds;
  }
  render.join();
  updates.join();
  EXPECT_EQ(graph.objects().size(), 1u);
  EXPECT_EQ(host.lockedCalls, 0);
}


// The object lock is re-entrant for its holder only: another thread's timed
// wait gives up while it is held at any depth, and a release by a thread
// that does not hold it ends nobody's hold.
TEST(GraphObjectLock, OnlyTheHolderReleasesIt) {
  Gpp_ObjectLock lock;
  const auto elsewhere = [&lock](auto act) { return std::async(std::launch::async, act).get(); };
  const auto otherTakes = [&] {
    return elsewhere([&lock] {
      const bool taken = lock.try_lock_for(std::chrono::milliseconds(10));
      if (taken) lock.unlock();
      return taken;
    });
  };
  lock.lock();
  ASSERT_TRUE(lock.try_lock_for(std::chrono::milliseconds(0)));  // depth 2
  EXPECT_TRUE(lock.heldByThisThread());
  EXPECT_FALSE(otherTakes());
  elsewhere([&lock] {
    lock.unlock();  // not the holder: refused
    return lock.heldByThisThread();
  });
  EXPECT_TRUE(lock.heldByThisThread());
  lock.unlock();
  EXPECT_TRUE(lock.heldByThisThread());
  EXPECT_FALSE(otherTakes());
  lock.unlock();
  EXPECT_FALSE(lock.heldByThisThread());
  EXPECT_TRUE(otherTakes());
  lock.unlock();  // not held at all: nothing happens
  EXPECT_TRUE(otherTakes());
}

}  // namespace
