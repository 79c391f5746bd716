// Views attaching, detaching, re-attaching, refreshing and vanishing from
// several threads at once while the data manager runs against the dealer.
// It must end with no deadlock, no fault box, every task but the permanent
// one gone and (under ThreadSanitizer) no report. The run lasts
// CORVANT_DM_STRESS_SECONDS seconds (2 by default; 60 for the long run).
#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>

#include "tests/data_manager/road_fixture.h"

using namespace roadtest;
using testsupport::RecordingView;

namespace {

int StressSeconds() {
  const char* text = std::getenv("CORVANT_DM_STRESS_SECONDS");
  const int seconds = text ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 2;
}

// Three periods, so that views share some tasks and not others.
ViewTaskKey PeriodKey(int period) { return SettledKey(OleDateTime(2009, 3 - period, 1, 0, 0, 0)); }

struct Attached {
  platform::ui::WindowHandle view;
  int period;
};

// One thread's views: made on a loop of the thread's own, attached and
// changed at random, and all detached at the end.
void Churn(DataManager& manager, unsigned seed, const std::atomic<bool>& stop, std::atomic<std::size_t>& messages) {
  std::mt19937 rng(seed);
  const auto loop = platform::ui::ThreadMessageLoop::Start();
  std::vector<std::unique_ptr<RecordingView>> views;
  std::vector<Attached> attached;
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  while (!stop) {
    switch (rng() % 9) {
      case 0:
      case 1: {
        if (attached.size() >= 12) break;
        views.push_back(std::make_unique<RecordingView>(loop, SettledRows));
        const int period = static_cast<int>(pick(3));
        attached.push_back({views.back()->handle(), period});
        manager.Attach(attached.back().view, PeriodKey(period));
        break;
      }
      case 2:
        if (!attached.empty()) {
          const std::size_t i = pick(attached.size());
          manager.Detach(attached[i].view, PeriodKey(attached[i].period));
          attached.erase(attached.begin() + static_cast<std::ptrdiff_t>(i));
        }
        break;
      case 3:
        if (!attached.empty()) {
          Attached& one = attached[pick(attached.size())];
          const int period = static_cast<int>(pick(3));
          manager.Reattach(one.view, PeriodKey(period), one.view, PeriodKey(one.period));
          one.period = period;
        }
        break;
      case 4:
        manager.Refresh(PeriodKey(static_cast<int>(pick(3))));
        break;
      case 5:
        manager.RefreshAll();
        break;
      case 6:
        if (!views.empty()) views[pick(views.size())]->Destroy();  // gone without a detach
        break;
      case 7: {
        double bid = 0, ask = 0;
        manager.GetBidAsk(1, bid, ask);
        manager.ResetAll();
        break;
      }
      default:
        manager.BroadcastSettledChanged();
        break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500 + pick(1000)));
  }
  for (const Attached& one : attached) manager.Detach(one.view, PeriodKey(one.period));
  for (const auto& view : views) messages += view->Count();
  views.clear();
  loop->Stop();
}

}  // namespace

TEST_F(Road, ViewsChurningOnSeveralThreadsEndWithOnlyThePermanentTask) {
  Npp_SettledParams permanent;
  permanent.filter().Period().SetFrom(OleDateTime(2008, 1, 1, 0, 0, 0));
  manager.AddPermanentTask(new SettledTask(permanent));
  manager.Start();

  std::atomic<bool> stop{false};
  std::atomic<std::size_t> messages{0};
  std::vector<std::thread> threads;
  for (unsigned seed = 1; seed <= 4; ++seed)
    threads.emplace_back(Churn, std::ref(manager), seed, std::cref(stop), std::ref(messages));
  std::this_thread::sleep_for(std::chrono::seconds(StressSeconds()));
  stop = true;
  for (std::thread& thread : threads) thread.join();

  ASSERT_TRUE(manager.WaitForPass(30000)) << "the data manager is stuck";
  ASSERT_TRUE(manager.WaitForPass(30000));
  EXPECT_EQ(manager.TaskCount(), 1u);
  EXPECT_EQ(manager.QueuedCommands(), 0u);
  EXPECT_EQ(dialogs->FaultCount(), 0u);
  EXPECT_GT(messages.load(), 0u) << "the views were fed";
  EXPECT_GT(Queries(73), 1);
}
