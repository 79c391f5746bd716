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

// Only a positive number is taken: atoi gives 0 for text without a leading number, so an unset
// variable, "abc", "0" and "-5" all end as 2, while "60" gives 60.
int StressSeconds() {
  const char* text = std::getenv("CORVANT_DM_STRESS_SECONDS");
  const int seconds = text ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 2;
}

// Three periods, so that views share some tasks and not others.
ViewTaskKey PeriodKey(int period) { return SettledKey(OleDateTime(2009, 3 - period, 1, 0, 0, 0)); }

// What one thread remembers of an attachment. A detach or re-attach names the key the view was
// attached with, so the period here must follow each change.
struct Attached {
  platform::ui::WindowHandle view;
  int period;
};

// One thread's views: made on a loop of the thread's own, attached and
// changed at random, and all detached at the end.
void Churn(DataManager& manager, unsigned seed, const std::atomic<bool>& stop, std::atomic<std::size_t>& messages) {
  // A fixed seed repeats the sequence of draws for each thread, but not how the threads
  // interleave.
  std::mt19937 rng(seed);
  const auto loop = platform::ui::ThreadMessageLoop::Start();
  std::vector<std::unique_ptr<RecordingView>> views;
  std::vector<Attached> attached;
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  while (!stop) {
    switch (rng() % 9) {
      case 0:
      case 1: {
        // At twelve attachments the draw does nothing and the loop goes on to its sleep. The cap
        // is on attachments, not on views: a detached view stays in the views list until the end.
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
          // The entry supplies both arguments, so it is erased only after the call.
          manager.Detach(attached[i].view, PeriodKey(attached[i].period));
          attached.erase(attached.begin() + static_cast<std::ptrdiff_t>(i));
        }
        break;
      case 3:
        if (!attached.empty()) {
          Attached& one = attached[pick(attached.size())];
          const int period = static_cast<int>(pick(3));
          // The new key comes first and the old one second, so one.period may change only after
          // the call. The draw can hit the period already held, which re-attaches a view to its
          // own key.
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
        // Its entry in the attached list stays, so later steps may detach or re-attach a window
        // that is gone, and the same view may be drawn here again.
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
  // Destroyed views are detached here too. The final task count relies on no period being left
  // attached.
  for (const Attached& one : attached) manager.Detach(one.view, PeriodKey(one.period));
  // The counts live in the views, so they are added up before the views are cleared.
  for (const auto& view : views) messages += view->Count();
  views.clear();
  loop->Stop();
}

}  // namespace

// The permanent task's period starts in January 2008, while the views' periods start in March,
// February or January 2009. No view can therefore share it, and it must be the one task left.
TEST_F(Road, ViewsChurningOnSeveralThreadsEndWithOnlyThePermanentTask) {
  Npp_SettledParams permanent;
  permanent.filter().Period().SetFrom(OleDateTime(2008, 1, 1, 0, 0, 0));
  manager.AddPermanentTask(new SettledTask(permanent));
  manager.Start();

  std::atomic<bool> stop{false};
  std::atomic<std::size_t> messages{0};
  std::vector<std::thread> threads;
  // std::thread copies its arguments, so the manager and the atomics, which all threads share, are
  // passed by reference wrappers.
  for (unsigned seed = 1; seed <= 4; ++seed)
    threads.emplace_back(Churn, std::ref(manager), seed, std::cref(stop), std::ref(messages));
  std::this_thread::sleep_for(std::chrono::seconds(StressSeconds()));
  stop = true;
  for (std::thread& thread : threads) thread.join();

  // The joins above ensure that every thread has issued its last detaches before these passes are
  // awaited.
  ASSERT_TRUE(manager.WaitForPass(30000)) << "the data manager is stuck";
  ASSERT_TRUE(manager.WaitForPass(30000));
  EXPECT_EQ(manager.TaskCount(), 1u);
  EXPECT_EQ(manager.QueuedCommands(), 0u);
  EXPECT_EQ(dialogs->FaultCount(), 0u);
  EXPECT_GT(messages.load(), 0u) << "the views were fed";
  EXPECT_GT(Queries(73), 1);
}

namespace {

// A key of one of the kinds the program's own tasks serve, by number.
ViewTaskKey MixedKey(int which) {
  switch (which) {
    case 0: return ViewTaskKey(Npp_RatesParam(), task_kind::kRates);
    case 1: return ViewTaskKey(Npp_TradesParam(), task_kind::kTrades);
    case 2: return ViewTaskKey(Npp_TickParams(1), task_kind::kTick);
    case 3: return ViewTaskKey(Npp_GTCOrdersParam(), task_kind::kPendingOrders);
    case 4: return ViewTaskKey(Npp_NewsParams(), task_kind::kNews);
    // Room 5 is also the number sent with the pushed events, so a chat event can concern this
    // task.
    case 5: return ViewTaskKey(Npp_ChatParam(5), task_kind::kChatMessages);
    default: return ViewTaskKey(Npp_SysMsgParams(), task_kind::kSysMessages);
  }
}

void ChurnMixed(DataManager& manager, unsigned seed, const std::atomic<bool>& stop) {
  std::mt19937 rng(seed);
  const auto loop = platform::ui::ThreadMessageLoop::Start();
  std::vector<std::unique_ptr<RecordingView>> views;
  std::vector<std::pair<platform::ui::WindowHandle, int>> attached;
  while (!stop) {
    // The last branch takes more than a draw of 4: it also gets 0 and 1 when ten views are
    // attached, and 2 when none is.
    const unsigned step = rng() % 5;
    if (step < 2 && attached.size() < 10) {
      // No row counter is given, since the row type differs from kind to kind and SettledRows
      // reads settled rows only.
      views.push_back(std::make_unique<RecordingView>(loop));
      attached.emplace_back(views.back()->handle(), static_cast<int>(rng() % 7));
      manager.Attach(attached.back().first, MixedKey(attached.back().second));
    } else if (step == 2 && !attached.empty()) {
      const std::size_t i = rng() % attached.size();
      manager.Detach(attached[i].first, MixedKey(attached[i].second));
      attached.erase(attached.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (step == 3) {
      double bid = 0, ask = 0;
      // Asks for instrument 1 or 2, of which the fixture's data lists only the first.
      manager.GetBidAsk(1 + static_cast<int>(rng() % 2), bid, ask);
    } else {
      manager.ResetAll();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500 + rng() % 1000));
  }
  for (const auto& [view, which] : attached) manager.Detach(view, MixedKey(which));
  views.clear();
  loop->Stop();
}

}  // namespace

TEST_F(Road, TheProgramsTasksUnderPushedRatesAndEventsEndWithTheFourPermanentOnes) {
  // The lookup is shared by the whole process, so it is set before any task runs and cleared only
  // after the shutdown below.
  QueryResponse::SetPipSizeLookup([](int) { return 0.0001; });
  const auto mainWindow = std::make_unique<RecordingView>(loop);
  manager.AddBuiltinTasks(mainWindow->handle());
  manager.Start();
  std::atomic<bool> stop{false};
  std::thread pusher([&] {
    const int types[] = {1, 2, 3, 5, 21, 24, 26, 28};
    for (unsigned i = 0; !stop; ++i) {
      server.PushRates(1);
      // Every tenth round sends the next type: round 0 sends 1, round 30 sends 5, and round 80
      // starts over with 1.
      if (i % 10 == 0) server.PushSysEvent(types[(i / 10) % 8], 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::vector<std::thread> threads;
  for (unsigned seed = 1; seed <= 3; ++seed)
    threads.emplace_back(ChurnMixed, std::ref(manager), seed, std::cref(stop));
  std::this_thread::sleep_for(std::chrono::seconds(StressSeconds()));
  stop = true;
  for (std::thread& thread : threads) thread.join();
  // The pusher uses this function's locals by reference, so it must end before they do. Joining it
  // here also stops the pushes before the final passes.
  pusher.join();

  ASSERT_TRUE(manager.WaitForPass(30000)) << "the data manager is stuck";
  ASSERT_TRUE(manager.WaitForPass(30000));
  // All views have been detached, so what remains are the tasks AddBuiltinTasks made.
  EXPECT_EQ(manager.TaskCount(), 4u);
  EXPECT_EQ(dialogs->FaultCount(), 0u);
  // Shut down here rather than left to TearDown, while the main window and the pip size lookup
  // still exist.
  manager.Shutdown();
  QueryResponse::SetPipSizeLookup(nullptr);
}
