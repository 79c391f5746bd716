// How often an idle logged-on terminal's threads wake, beside the messages
// they handle: the local dealing server in-process with its demo data (rates
// pushed when they move, about twice a second on a trading day, a chat of two
// rooms), a logged-on session and
// the data manager, its windows paced as the terminal's, with its four
// permanent tasks and, per argument, the two chat tasks of that many rooms
// (a chat view each, shown or hidden), left alone for a few seconds. A thread's wake-ups are the times it went to
// sleep and was woken: its voluntary context switches (/proc).
//
// BM_IdleWakeups/rooms:N counters: "messages_per_s" (rates messages the data
// manager handled), "data_wakeups_per_s" and "data_wakeups_per_message" (the
// data manager's thread), "connection_wakeups_per_s" (the two connection
// threads together).
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_processes.h"
#include "data/data_manager.h"
#include "data/tasks/task_params.h"
#include "data/tasks/view_task_key.h"
#include "platform/net/address.h"
#include "protocol/session_manager.h"
#include "tools/corvant-dealer/server/dealer.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kSettle = 2s;   // the logon's tables, the chat's first replies
constexpr auto kWindow = 8s;   // the idling measured: some 15 rates messages on a trading day

// Counts the rates messages: every one is broadcast to every task.
class MessageCounter : public SchedulerTask {
 public:
  void initNewViews() override {}
  void forceRefresh() override {}
  void refresh() override {}
  bool hasData() const override { return false; }
  bool execute() override { return false; }
  bool isDue() const override { return false; }
  bool waitResponse(int) override { return false; }
  bool dispatch() override { return false; }
  bool matches(const ViewTaskKey&) const override { return false; }
  void notifyFreshRates(const TickTable*, const TickTable*) override { ++messages; }
  std::string name() const override { return "MessageCounter"; }

  std::atomic<long> messages{0};
};

// The voluntary context switches of this process's threads whose name
// begins with `name`, summed.
long Wakeups(const std::string& name) {
  long total = 0;
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return -1;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string folder = std::string("/proc/self/task/") + entry->d_name;
    std::string comm;
    std::getline(std::ifstream(folder + "/comm"), comm);
    if (comm.rfind(name, 0) != 0) continue;
    std::ifstream status(folder + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
  }
  ::closedir(tasks);
  return total;
}

// The thread names (at most 15 bytes) of the data manager and a connection.
const std::string kDataThread = "Generic DataMan";
const std::string kConnectionThread = "Server Connecti";

void BM_IdleWakeups(benchmark::State& state) {
  const int rooms = static_cast<int>(state.range(0));
  std::string error;
  auto data = dealer::LoadDealerData(bench::DemoFolder() / "demo.dealer", error);
  if (!data) {
    state.SkipWithError(("the demo data: " + error).c_str());
    return;
  }
  dealer::Dealer server(std::move(*data));
  SessionManager session;
  if (!server.Start() || !session.SetServer(platform::net::kLoopback, server.Port(), 5000) ||
      !session.Logon("demo", "demo", 0, nullptr)) {
    state.SkipWithError("the dealer or the logon failed");
    return;
  }
  QueryResponse::SetPipSizeLookup([](int) { return 0.0001; });
  for (auto _ : state) {
    DataManager manager(SystemDataClock(), &session);
    manager.SetWindowsEveryMs(DataManager::kLiveWindowsEveryMs);  // as the terminal paces its windows
    manager.AddBuiltinTasks(platform::ui::kNoWindow);
    auto* counter = new MessageCounter;
    manager.AddPermanentTask(counter);
    // A window handle nobody registered: what the tasks send it goes
    // nowhere, as to a view that is gone.
    for (int room = 0; room < rooms; ++room) {
      const platform::ui::WindowHandle view = 900000 + room;
      manager.Attach(view, ViewTaskKey(Npp_ChatParam(room), task_kind::kChatMessages));
      manager.Attach(view, ViewTaskKey(Npp_ChatUsersParam(room), task_kind::kChatUsers));
    }
    manager.Start();
    std::this_thread::sleep_for(kSettle);
    const long data0 = Wakeups(kDataThread), connections0 = Wakeups(kConnectionThread);
    const long messages0 = counter->messages.load();
    const auto passes0 = manager.PassesEnded();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kWindow);
    const long data1 = Wakeups(kDataThread), connections1 = Wakeups(kConnectionThread);
    const long messages1 = counter->messages.load();
    const auto passes1 = manager.PassesEnded();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    manager.Shutdown();
    state.SetIterationTime(seconds);
    const double messages = static_cast<double>(messages1 - messages0);
    state.counters["messages_per_s"] = messages / seconds;
    state.counters["data_wakeups_per_s"] = static_cast<double>(data1 - data0) / seconds;
    state.counters["data_wakeups_per_message"] = messages > 0 ? static_cast<double>(data1 - data0) / messages : 0;
    state.counters["connection_wakeups_per_s"] = static_cast<double>(connections1 - connections0) / seconds;
    state.counters["tasks"] = static_cast<double>(5 + 2 * rooms);
    state.counters["passes_per_s"] = static_cast<double>(passes1 - passes0) / seconds;
  }
  session.Disconnect();
  server.Stop();
}
BENCHMARK(BM_IdleWakeups)->ArgName("rooms")->Arg(0)->Arg(1)->Arg(5)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

}  // namespace
