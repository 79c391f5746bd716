/*
 * Runs the worker base classes and InterlockedFlag on real threads and counts what happened
 * through atomics that the steps, hooks and destructors update. The tests let WaitFor poll for a
 * state before acting on it, and read final counts after Join or Stop where they can. A step that
 * throws leads to a fault box, answered from a script installed in place of the process's dialog
 * handler. In the last fixture the test's own thread counts as the GUI thread, so a box is
 * answered only while that thread waits inside a call that serves it.
 */
#include "foundation/threads/worker_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "foundation/log.h"
#include "foundation/threads/interlocked_flag.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/gui_calls.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;
using platform::ui::FaultAnswer;

// Polls until the condition holds; false after 10 seconds.
bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A worker whose step is given by the test, counting its hooks.
class TestWorker : public WorkerThread {
 public:
  using Step = std::function<void(TestWorker&)>;
  explicit TestWorker(Step step, std::string name = "Test Worker Fault")
      : WorkerThread(std::move(name)), m_step(std::move(step)) {}

  void Run() override {
    // Counted before the step runs, so a step reads its own number: the first sees 1, and a step
    // that throws is counted too.
    ++runs;
    m_step(*this);
  }
  void OnStart() override { ++starts; }
  void OnExit() override { ++exits; }

  std::atomic<int> runs{0}, starts{0}, exits{0};

 private:
  Step m_step;
};

void Idle(TestWorker&) { std::this_thread::sleep_for(1ms); }

// Installs a scripted fault-box handler for one test.
class ScriptedBoxes {
 public:
  explicit ScriptedBoxes(std::initializer_list<FaultAnswer> answers) {
    boxes_->QueueAnswers(answers);
    previous_ = platform::ui::SetDialogHandler(boxes_);
  }
  // Tests declare the boxes before the worker, so the worker is destroyed first and the old
  // handler returns once its thread is gone.
  ~ScriptedBoxes() { platform::ui::SetDialogHandler(previous_); }
  platform::ui::ScriptedDialogs& operator*() { return *boxes_; }
  platform::ui::ScriptedDialogs* operator->() { return boxes_.get(); }

 private:
  std::shared_ptr<platform::ui::ScriptedDialogs> boxes_ = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> previous_;
};

TEST(WorkerThread, StartOnceRunsOneStepBetweenTheHooks) {
  TestWorker worker(Idle);
  EXPECT_FALSE(worker.HasThread());  // nothing runs before Start
  worker.StartOnce();
  worker.Join();
  EXPECT_EQ(worker.runs, 1);
  EXPECT_EQ(worker.starts, 1);
  EXPECT_EQ(worker.exits, 1);
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_FALSE(worker.HasThread());

  worker.StartOnce();  // a joined worker can start again
  worker.Join();
  EXPECT_EQ(worker.runs, 2);
  EXPECT_EQ(worker.exits, 2);
}

TEST(WorkerThread, ASecondStartChangesNothing) {
  TestWorker worker(Idle);
  worker.Start();
  // Had this call switched the worker to a single run, the count could stop short of 5.
  worker.StartOnce();  // already running: the loop mode stays
  EXPECT_TRUE(WaitFor([&] { return worker.runs >= 5; }));
  EXPECT_TRUE(worker.IsRunning());
  worker.Stop();
  EXPECT_EQ(worker.starts, 1);
  EXPECT_EQ(worker.exits, 1);
}

TEST(WorkerThread, AStepThatRequestsTheStopIsTheLast) {
  TestWorker worker([](TestWorker& self) {
    if (self.runs == 3) self.RequestStop();
  });
  worker.Start();
  worker.Join();
  EXPECT_EQ(worker.runs, 3);
  EXPECT_EQ(worker.exits, 1);
}

TEST(WorkerThread, StopWaitsForTheStepInProgress) {
  std::atomic<bool> inStep{false}, release{false}, stepDone{false};
  TestWorker worker([&](TestWorker&) {
    inStep = true;
    while (!release) std::this_thread::sleep_for(1ms);
    stepDone = true;
  });
  worker.Start();
  ASSERT_TRUE(WaitFor([&] { return inStep.load(); }));
  std::atomic<bool> doneWhenStopReturned{false};
  // Stop blocks until the step ends, and the step waits for release, so Stop runs on a thread of
  // its own while this one stays free to release it.
  std::thread stopper([&] {
    worker.Stop();
    doneWhenStopReturned = stepDone.load();
  });
  // The step ends only once the stop was asked for (Stop's first act), so
  // the loop cannot start a second step whatever the scheduler does.
  ASSERT_TRUE(WaitFor([&] { return !worker.IsRunning(); }));
  release = true;
  stopper.join();
  EXPECT_TRUE(doneWhenStopReturned);
  EXPECT_EQ(worker.runs, 1);
  EXPECT_EQ(worker.exits, 1);
}

TEST(WorkerThread, RetryRepeatsAFailedStep) {
  // One answer for each failing step: runs 1 and 2 throw, the third asks for the stop. A retry is
  // a new call of Run, hence three runs.
  ScriptedBoxes boxes({FaultAnswer::Retry, FaultAnswer::Retry});
  TestWorker worker(
      [](TestWorker& self) {
        if (self.runs < 3) throw std::runtime_error("step failed");
        self.RequestStop();
      },
      "Generic DataManager Fault");
  worker.Start();
  worker.Join();
  EXPECT_EQ(worker.runs, 3);
  EXPECT_EQ(worker.exits, 1);
  const auto records = boxes->Records();
  ASSERT_EQ(records.size(), 2u);
  for (const auto& r : records) {
    EXPECT_TRUE(r.fault);
    EXPECT_EQ(r.caption, "Worker Error");
    EXPECT_EQ(r.text, "Generic DataManager Fault");
  }
}

TEST(WorkerThread, CancelEndsThatWorkerOnly) {
  ScriptedBoxes boxes({FaultAnswer::Cancel});
  TestWorker failing([](TestWorker&) { throw 42; });  // not even a std::exception
  TestWorker other(Idle);
  other.Start();
  failing.Start();
  failing.Join();  // ends by itself after Cancel
  EXPECT_EQ(failing.runs, 1);
  EXPECT_EQ(failing.exits, 1);  // its clean-up still runs
  EXPECT_EQ(boxes->FaultCount(), 1u);
  // Taken after the failing worker has ended, so a higher count proves that the other one kept
  // stepping afterwards.
  const int before = other.runs;
  EXPECT_TRUE(WaitFor([&] { return other.runs > before; }));  // the rest goes on
  other.Stop();
}

TEST(WorkerThread, ARetriedStepStillEndsARunOnceWorker) {
  ScriptedBoxes boxes({FaultAnswer::Retry});
  TestWorker worker([](TestWorker&) { throw std::logic_error("bad"); });
  // Retry does not override the single round asked for here: the step is not repeated, so one
  // answer is enough.
  worker.StartOnce();
  worker.Join();
  EXPECT_EQ(worker.runs, 1);
  EXPECT_EQ(worker.exits, 1);
  EXPECT_EQ(boxes->FaultCount(), 1u);
}

TEST(WorkerThread, TerminateEndsWithoutOnExit) {
  TestWorker worker(Idle);
  worker.Start();
  ASSERT_TRUE(WaitFor([&] { return worker.runs > 0; }));
  worker.Terminate();
  // Checked without waiting: the thread is already given up when Terminate returns, and the
  // clean-up hook has been skipped.
  EXPECT_FALSE(worker.HasThread());
  EXPECT_EQ(worker.exits, 0);

  worker.Start();
  ASSERT_TRUE(WaitFor([&] { return worker.runs > 1; }));
  worker.TerminateAndJoin();
  EXPECT_FALSE(worker.HasThread());
  EXPECT_EQ(worker.exits, 0);
}

TEST(WorkerThread, WithoutAThreadEverythingReturnsAtOnce) {
  TestWorker worker(Idle);
  worker.Join();
  worker.Stop();
  worker.Terminate();
  worker.TerminateAndJoin();
  EXPECT_EQ(worker.runs, 0);
  EXPECT_EQ(worker.exits, 0);
}

TEST(WorkerThread, StopFromItsOwnStepDoesNotDeadlock) {
  // A thread cannot join itself, so Stop called here has to return without waiting; the test's own
  // Join then collects the thread.
  TestWorker worker([](TestWorker& self) { self.Stop(); });
  worker.Start();
  ASSERT_TRUE(WaitFor([&] { return worker.exits == 1; }));
  worker.Join();
  EXPECT_EQ(worker.runs, 1);
}

TEST(WorkerThread, TheThreadCarriesTheName) {
  std::string seen;
  TestWorker worker([&](TestWorker&) {
    // Linux keeps thread names to 15 bytes and a terminating zero, hence the buffer of 16 and the
    // shortened name below.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen = name;
  }, "Garbage Collector Fault");
  worker.StartOnce();
  worker.Join();
  EXPECT_EQ(seen, "Garbage Collect");  // the first 15 bytes
}

// A worker destroyed while its thread runs: the base logs the mistake and
// stops it. Its step touches nothing of the derived object.
class SpinningWorker : public WorkerThread {
 public:
  explicit SpinningWorker(std::atomic<bool>& entered) : WorkerThread("Spinning Fault"), m_entered(entered) {}
  void Run() override {
    // The only use of the derived member, made before the test lets the object go: the derived
    // part is destroyed first, while the thread still loops.
    m_entered = true;
    while (IsRunning()) std::this_thread::sleep_for(1ms);
  }

 private:
  std::atomic<bool>& m_entered;
};

TEST(WorkerThread, DestroyedWhileRunningIsLoggedAndStopped) {
  testsupport::TempDir dir;
  SetLogPath(dir.path() / "Brimla.log");
  std::atomic<bool> entered{false};
  {
    SpinningWorker worker(entered);
    worker.Start();
    ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
  }
  SetLogPath({});
  EXPECT_NE(testsupport::ReadFile(dir.path() / "Brimla.log").find("'Spinning Fault' destroyed without Stop or Join"),
            std::string::npos);
}

// A self-deleting worker that reports its own destruction.
class OneShot : public SelfDestroyThread {
 public:
  OneShot(std::atomic<bool>& destroyed, std::atomic<int>& runs)
      : SelfDestroyThread("One Shot Fault"), m_destroyed(destroyed), m_runs(runs) {}
  ~OneShot() override { m_destroyed = true; }
  void Run() override {
    ++m_runs;
    std::this_thread::sleep_for(1ms);
  }

 private:
  // References to the test's own atomics, since the worker deletes itself and nothing can be read
  // from it afterwards.
  std::atomic<bool>& m_destroyed;
  std::atomic<int>& m_runs;
};

TEST(SelfDestroyThread, DeletesItselfAfterItsLoop) {
  std::atomic<bool> destroyed{false};
  std::atomic<int> runs{0};
  (new OneShot(destroyed, runs))->StartOnce();  // not touched again
  EXPECT_TRUE(WaitFor([&] { return destroyed.load(); }));
  EXPECT_EQ(runs, 1);
}

TEST(SelfDestroyThread, TerminateDeletesIt) {
  std::atomic<bool> destroyed{false};
  std::atomic<int> runs{0};
  auto* worker = new OneShot(destroyed, runs);
  worker->Start();
  ASSERT_TRUE(WaitFor([&] { return runs > 0; }));
  worker->Terminate();
  // No waiting here: the worker is deleted by the time Terminate returns, so the pointer must not
  // be used again.
  EXPECT_TRUE(destroyed);

  destroyed = false;
  (new OneShot(destroyed, runs))->Terminate();  // never started
  EXPECT_TRUE(destroyed);
}

TEST(InterlockedFlag, ChangesOnlyBetweenZeroAndOne) {
  InterlockedFlag flag(false);
  EXPECT_TRUE(flag.isClear());
  // The result tells whether this call changed the flag: zero means that it already had the wanted
  // value.
  EXPECT_EQ(flag.clear(), 0);  // already clear
  EXPECT_NE(flag.set(), 0);
  EXPECT_TRUE(flag.isSet());
  EXPECT_TRUE(flag.test());
  EXPECT_EQ(flag.set(), 0);  // already set
  EXPECT_TRUE(flag.isSet());
  EXPECT_NE(flag.clear(), 0);
  EXPECT_TRUE(flag.isClear());
  EXPECT_TRUE(InterlockedFlag(true).isSet());
}

TEST(InterlockedFlag, OneOfManySettersWins) {
  InterlockedFlag flag(false);
  std::atomic<int> winners{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      // Testing and changing the flag has to be one atomic step, so that one of the eight threads
      // gets a nonzero result and the other seven get zero.
      if (flag.set()) ++winners;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(winners, 1);
}

}  // namespace

namespace {

// The test's thread plays the GUI thread; boxes are answered there, as the
// terminal's real boxes are, so a box waits until the GUI thread serves it.
class TestGuiLoop : public platform::ui::MessageLoop {
 public:
  bool InLoopThread() const override { return std::this_thread::get_id() == gui_; }
  // Only counts the request and drops the function, so posting alone answers no box. The count
  // tells the tests that a worker has reached its box.
  bool Post(std::function<void()>) override {
    ++posts;
    return true;
  }
  std::atomic<int> posts{0};

 private:
  // Taken when the object is built, so it must be created on the thread that is to play the GUI
  // thread.
  std::thread::id gui_ = std::this_thread::get_id();
};

class BoxesOnTheGuiThread : public platform::ui::DialogHandler {
 public:
  explicit BoxesOnTheGuiThread(std::shared_ptr<platform::ui::ScriptedDialogs> answers)
      : answers_(std::move(answers)) {}
  FaultAnswer AskFault(const std::string& caption, const std::string& text) override {
    // Stays Cancel if the call comes back without having run the function, as it does once
    // shutdown has begun. The function writes to locals by reference, so this thread has to wait
    // for it.
    FaultAnswer answer = FaultAnswer::Cancel;
    platform::ui::CallOnGuiThread([&] { answer = answers_->AskFault(caption, text); });
    return answer;
  }
  void ShowNotice(const std::string&, const std::string&, platform::ui::NoticeKind) override {}

 private:
  std::shared_ptr<platform::ui::ScriptedDialogs> answers_;
};

class WorkerBoxDuringGuiWait : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::SetGuiLoop(loop);
    previous = platform::ui::SetDialogHandler(std::make_shared<BoxesOnTheGuiThread>(answers));
  }
  void TearDown() override {
    platform::ui::SetDialogHandler(previous);
    platform::ui::SetGuiLoop(nullptr);
    // One test begins the shutdown, which is state of the whole process; left set, it would answer
    // boxes in later tests unasked.
    platform::ui::ResetShutdown();
  }
  std::shared_ptr<TestGuiLoop> loop = std::make_shared<TestGuiLoop>();
  std::shared_ptr<platform::ui::ScriptedDialogs> answers = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> previous;
};

}  // namespace

TEST_F(WorkerBoxDuringGuiWait, TheGuiThreadStoppingAWorkerAnswersTheBoxTheWorkerWaitsIn) {
  answers->QueueAnswers({FaultAnswer::Retry});
  TestWorker worker([](TestWorker&) { throw std::runtime_error("step failed"); }, "Dispatcher Fault");
  worker.Start();
  ASSERT_TRUE(WaitFor([&] { return loop->posts > 0; }));  // the box waits for the GUI thread
  // The worker waits for this thread while this thread waits for the worker; the join has to serve
  // the waiting box, or neither would ever go on.
  worker.Stop();                                         // and the GUI thread joins the worker
  EXPECT_GE(answers->FaultCount(), 1u);
  EXPECT_EQ(answers->Records()[0].text, "Dispatcher Fault");
  EXPECT_EQ(worker.exits, 1);
}

TEST_F(WorkerBoxDuringGuiWait, AfterShutdownBegunTheBoxAnswersCancelUnasked) {
  TestWorker worker([](TestWorker&) { throw std::runtime_error("step failed"); }, "Scheduler Fault");
  worker.Start();
  ASSERT_TRUE(WaitFor([&] { return loop->posts > 0; }));
  // Releases the waiting box without asking the script, so its answer stays Cancel and the count
  // of asked faults is 0.
  platform::ui::BeginShutdown();
  worker.Join();  // Cancel ends the worker by itself
  EXPECT_EQ(answers->FaultCount(), 0u);
  EXPECT_EQ(worker.runs, 1);
}
